#include "LegTestSupport.h"
#include "TradingTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/records/AccountInstrumentHedge.h"
#include "desk_risk/HedgeManagers.h"
#include "desk_risk/OtcTradeLoading.h"
#include "foundation/PackedDateTime.h"
#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/params/TradeOTC.h"
#include "stores/AccountManager.h"
#include "stores/Calendar.h"
#include "stores/MarketCurves.h"
#include "stores/OpenDiskInfoLog.h"

#include <QFile>
#include <QDate>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// The statements run.sh gives a new run database for the demo desk: its
// trades, then the desk around them, on one connection.
QStringList DemoDeskStatements()
{
    QStringList lines;
    for (const char* name : {"/db/demo_trades.sql", "/db/demo_desk_risk.sql"}) {
        QFile file(QStringLiteral(VELK_SOURCE_DIR) + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n'))
            if (!line.trimmed().startsWith(QLatin1String("--")))
                lines << line;
    }
    QStringList statements;
    for (const QString& part : lines.join('\n').split(QStringLiteral(";\n")))
        if (!part.trimmed().isEmpty())
            statements << part.trimmed();
    return statements;
}

// Runs those statements on the test database.
::testing::AssertionResult LoadDemoDesk(QSqlQuery& query)
{
    const QStringList statements = DemoDeskStatements();
    if (statements.isEmpty())
        return ::testing::AssertionFailure() << "the demo desk's files were not read";
    for (const QString& statement : statements)
        if (!query.exec(statement))
            return ::testing::AssertionFailure() << statement.toStdString() << ": "
                                                 << query.lastError().text().toStdString();
    return ::testing::AssertionSuccess();
}

// A new run database on today's date: the demo desk loads into both sides,
// every trade priced with the "Brennic估值" curves.
TEST(DemoDesk, BooksAndTradesOfBothSidesLoadAndPrice)
{
    legtest::LegDatabase db(TestDb::Backend::SQLite, {});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    legtest::LoadedDictionary dictionary;
    TradingTest::Securities securities;  // 600000.SH and 000300.SH
    // Twice: a second run leaves the rows as they are.
    for (int pass = 0; pass < 2; ++pass) {
        QSqlQuery query(GetDatabase()->Connection());
        ASSERT_TRUE(LoadDemoDesk(query));
    }
    Calendar calendar(0);
    ASSERT_TRUE(calendar.LoadFromDatabase(QStringLiteral("CAL_CNY")));
    InstallCalendar(&calendar);
    OpenDiskInfoLog::ResetForTests();

    std::vector<Trade_OTC> own;
    LoadOTCTrades(0, own);
    std::vector<Trade_OTC> clients;
    LoadOTCTrades(1, clients);
    InstallCalendar(nullptr);
    OpenDiskInfoLog::ResetForTests();

    std::map<std::string, Trade_OTC> byNumber;
    for (const auto* side : {&own, &clients})
        for (const Trade_OTC& trade : *side)
            byNumber.emplace(trade.tradeNo, trade);
    EXPECT_EQ(own.size(), 4u);
    EXPECT_EQ(clients.size(), 2u);
    EXPECT_EQ(byNumber.at("DH001").book, 10001);
    EXPECT_EQ(byNumber.at("DH004").book, 10002);
    EXPECT_EQ(byNumber.at("DC001").book, 20001);
    for (auto& [number, trade] : byNumber) {
        SCOPED_TRACE(number);
        EXPECT_GT(trade.underlying, 0);
        EXPECT_GT(trade.notional, 0);
        PricingResult result;
        ParamValues values = trade.values;
        EXPECT_EQ(price_product(values, trade.series, result, -1, -1, false), PricingOk);
        EXPECT_TRUE(std::isfinite(result.price));
    }
    const int today = GetToday();
    EXPECT_NEAR(GetVolatility(QStringLiteral("Brennic估值"), QStringLiteral("600000.SH"), today, 100, 120), 0.24,
                0.03);
    EXPECT_NEAR(GetRiskFreeRate(QStringLiteral("Brennic估值"), today, 120), 0.025, 1e-12);
}

// The index futures of the month the file is made in trade until their last
// day beside the next month's: they have the demo's 12 % margin and fees too
// (the rows began with the next month, so a fill of this month's contract
// took its whole value as margin and no fee). The file dates its rows by the
// machine's date, and so does the case.
TEST(DemoDesk, TheMonthsOwnIndexFuturesHaveTheirRates)
{
    legtest::LegDatabase db(TestDb::Backend::SQLite, {});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    QSqlQuery query(GetDatabase()->Connection());
    ASSERT_TRUE(LoadDemoDesk(query));
    const QString month = QDate::currentDate().toString(QStringLiteral("yyMM"));
    for (const char* product : {"IF", "IC"}) {
        const QString code = QLatin1String(product) + month;
        SCOPED_TRACE(code.toStdString());
        query.prepare(QStringLiteral("select Margin1 from info_margin where Account = 0 and Instrument = ?"));
        query.addBindValue(code);
        ASSERT_TRUE(query.exec());
        ASSERT_TRUE(query.next()) << "no margin row";
        EXPECT_DOUBLE_EQ(query.value(0).toDouble(), 0.12);
        query.prepare(QStringLiteral("select Fee1, Fee3 from info_fee where Account = 0 and Security = ?"));
        query.addBindValue(code);
        ASSERT_TRUE(query.exec());
        ASSERT_TRUE(query.next()) << "no fee row";
        EXPECT_DOUBLE_EQ(query.value(0).toDouble(), 0.00005);
        EXPECT_DOUBLE_EQ(query.value(1).toDouble(), 0.0003);
    }
}

// The hedge managers find the account of every book the demo trades are in
// (run.sh gives the demo user 10001, the desk data the other books).
TEST(DemoDesk, EveryOtherBookIsAnAccountOfTheDemoUser)
{
    legtest::LegDatabase db(TestDb::Backend::SQLite, {});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    QSqlQuery query(GetDatabase()->Connection());
    ASSERT_TRUE(LoadDemoDesk(query));
    ASSERT_TRUE(query.exec("select distinct BookID from transaction_info where BookID <> '10001'"));
    std::vector<int32_t> books;
    while (query.next())
        books.push_back(query.value(0).toInt());
    EXPECT_EQ(books.size(), 2u);
    AccountManager store(QStringLiteral("demo"), false);
    store.LoadAccounts();
    store.LoadFundsAndPositions(0);
    for (int32_t book : books)
        EXPECT_NE(store.LocalAccounts().Find(book), nullptr) << book;
    OpenDiskInfoLog::ResetForTests();
}

} // namespace

// The demo desk's hedge lines close first (先平): a buy against a short
// future closes it before it opens. A user without the setting keeps 1 (开).
TEST(DemoDesk, HedgeLinesCloseFirst)
{
    legtest::LegDatabase db(TestDb::Backend::SQLite, {});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    QSqlQuery query(GetDatabase()->Connection());
    for (const QString& statement : DemoDeskStatements())
        ASSERT_TRUE(query.exec(statement)) << statement.toStdString();
    DeskRisk::UseConfiguredHedgeOffset(QStringLiteral("demo"));
    EXPECT_EQ(AccountInstrumentHedge().OffsetChoice, OF_CloseOldFirst);
    DeskRisk::UseConfiguredHedgeOffset(QStringLiteral("nobody"));
    EXPECT_EQ(AccountInstrumentHedge().OffsetChoice, OF_Open);
}
