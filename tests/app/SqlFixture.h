/*
 * Gives SQL tests a scratch database per backend and helpers to seed and read it. Fixture connects
 * a manager of its own and installs it for the facade; Run, Rows and Value use that manager's
 * connection, so they see what was written through it. VELK_SQL_BACKENDS runs a suite built on the
 * fixture once for SQLite and once for MariaDB.
 */
#pragma once

#include "DbTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <string>

namespace SqlTest {

// Texts that break statements built without quoting: a quote, a backslash
// (MySQL's escape character), an argument marker that a later QString::arg
// would expand, and Chinese.
inline const QStringList& TrickyTexts()
{
    // Built once and shared by the files that include the header. The fourth text combines a
    // backslash, quotes and an argument marker in one value.
    static const QStringList texts = {QStringLiteral("O'Neil"), QStringLiteral("back\\slash"),
                                      QStringLiteral("%1 %2 %6"), QStringLiteral("it\\'s'' %1"),
                                      QStringLiteral("沪深300 '雪球'")};
    return texts;
}

// The result becomes the last part of the test's name, so a failure tells which backend it came
// from.
inline std::string BackendParamName(const ::testing::TestParamInfo<TestDb::Backend>& info)
{
    return TestDb::BackendName(info.param);
}

// A scratch database with the project schema, connected through an installed
// DatabaseManager, for each backend.
class Fixture : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        scratch = std::make_unique<TestDb::Scratch>(GetParam());
        ASSERT_TRUE(scratch->ok()) << scratch->error().toStdString();
        TestDb::Configure(manager, *scratch);
        ASSERT_TRUE(manager.Connect());
        InstallDatabase(&manager);
    }

    void TearDown() override { InstallDatabase(nullptr); }

    // Seeding and checking run on the manager's own connection, with values bound.
    void Run(const QString& sql, const QVariantList& values = {})
    {
        // The ASSERT macros leave only Run: the calling test is marked as failed but goes on with
        // its next statement.
        QSqlQuery query(manager.Connection());
        ASSERT_TRUE(query.prepare(sql)) << query.lastError().text().toStdString();
        for (const QVariant& v : values)
            query.addBindValue(v);
        ASSERT_TRUE(query.exec()) << sql.toStdString() << ": " << query.lastError().text().toStdString();
    }

    // A failed statement adds a test failure and returns an empty list, which by itself looks like
    // a query without rows. ASSERT cannot be used here because it needs a function returning void.
    QList<QVariantList> Rows(const QString& sql, const QVariantList& values = {})
    {
        QList<QVariantList> rows;
        QSqlQuery query(manager.Connection());
        if (!query.prepare(sql)) {
            ADD_FAILURE() << query.lastError().text().toStdString();
            return rows;
        }
        for (const QVariant& v : values)
            query.addBindValue(v);
        if (!query.exec()) {
            ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
            return rows;
        }
        while (query.next()) {
            QVariantList row;
            // The width comes from the result, so a select of two columns gives lists of two
            // values.
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i);
            rows << row;
        }
        return rows;
    }

    // Takes the first column of the first row and drops the rest; without a row the QVariant is
    // invalid.
    QVariant Value(const QString& sql, const QVariantList& values = {})
    {
        const QList<QVariantList> rows = Rows(sql, values);
        return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
    }

    // Declared before the manager and so destroyed after it: the database outlives the manager
    // connected to it.
    std::unique_ptr<TestDb::Scratch> scratch;
    DatabaseManager manager;
};

} // namespace SqlTest

// The suite must take a TestDb::Backend parameter, as classes derived from Fixture do. The prefix
// is fixed, so use it once per suite.
#define VELK_SQL_BACKENDS(suite)                                                              \
    INSTANTIATE_TEST_SUITE_P(Backends, suite,                                                 \
                             ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB), \
                             SqlTest::BackendParamName)
