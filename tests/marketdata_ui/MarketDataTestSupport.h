#pragma once

#include "support/InstalledDatabase.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDatabases.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

#include "net/ApplicationOTC_Client.h"

namespace MarketDataTest {

inline std::string BackendName(const ::testing::TestParamInfo<TestDb::Backend>& info)
{
    return TestDb::BackendName(info.param);
}

// A scratch database of the backend with the curve fixture, installed as the
// program's database, and an application object whose user is "demo".
class DbTest : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Rows of a select as "a|b|c" texts, sorted.
    QStringList Rows(const QString& select) { return db->Rows(select); }
    bool Exec(const QString& sql) { return db->Exec(sql); }
    virtual QStringList Fixtures() const { return {QStringLiteral("curves.sql")}; }

    std::unique_ptr<TestDb::InstalledDb> db;
    std::unique_ptr<ApplicationOTC_Client> app;
};

} // namespace MarketDataTest

#define VELK_MARKETDATA_BACKENDS(suite)                                                                \
    INSTANTIATE_TEST_SUITE_P(Backends, suite,                                                         \
                             ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB), \
                             MarketDataTest::BackendName)

class SecuInfoManager;

namespace MarketDataTest {

// The security information of the fixtures (000905.SH 中证500, 000300.SH
// 沪深300, 600000.SH 浦发银行), installed for the life of the object.
class Securities
{
public:
    Securities();
    ~Securities();

private:
    std::unique_ptr<SecuInfoManager> manager;
};

} // namespace MarketDataTest
