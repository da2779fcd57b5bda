#pragma once

#include "support/InstalledDatabase.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

class QTableWidget;

class SecuInfoManager;

namespace AdminTest {

// The installed scratch database of a backend, with fixtures from tests/admin/data.
class AdminDb : public TestDb::InstalledDb
{
public:
    explicit AdminDb(TestDb::Backend backend, const QStringList& fixtures = {});
};

// A case on both backends with its database installed (MariaDB skipped when no server runs).
class AdminDbTest : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override;
    void TearDown() override { db.reset(); }
    // Fixture scripts of the case; none by default.
    virtual QStringList Fixtures() const { return {}; }

    std::unique_ptr<AdminDb> db;
};

// A few securities (600000.SH, 000001.SZ) installed as the security table.
class Securities
{
public:
    Securities();
    ~Securities();

private:
    std::unique_ptr<SecuInfoManager> table;
};

// Text with a quote, a backslash and Chinese: must reach the database unchanged.
inline QString Awkward(const QString& base)
{
    return base + QStringLiteral("'引\\号");
}

std::string Name(const ::testing::TestParamInfo<TestDb::Backend>& info);

// The texts of one column of a table, top to bottom ("" for an empty cell).
QStringList Column(const QTableWidget* table, int column);

} // namespace AdminTest

#define ADMIN_BACKENDS(suite)                                                                             \
    INSTANTIATE_TEST_SUITE_P(Backends, suite,                                                             \
                             ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB), AdminTest::Name)
