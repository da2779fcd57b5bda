/*
 * Checks the ways deals come into the program: long and short CSV files, binary key files and the
 * transactions table of a database. Each loader fills a vector of Trade, which can be filtered in
 * memory or turned into the text row shown to the user. The database test closes the circle by
 * saving rows, querying them with different conditions, and deleting one by its displayed texts.
 * It runs once for each database backend, while the file tests need none.
 */
#include "FreshStart.h"
#include "TradingTestSupport.h"

#include "support/InstalledDatabase.h"
#include "support/ScriptedDialogs.h"
#include "stores/RecordConversions.h"
#include "trading/TransactionsTable.h"
#include "trading/deals/DealImport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace TradingTest;
using TestDb::Backend;

namespace {

QString Fixture(const char* name)
{
    return QString::fromUtf8(VELK_TRADING_DATA) + "/" + name;
}

// Builds one key file record: the key in the first four bytes, the trade from byte 12 on, and
// zeros elsewhere. The trade is copied as raw memory, so the record follows the in-memory layout
// of Trade and changes with it.
QByteArray KeyRecord(int32_t key, const Trade& trade)
{
    QByteArray record(KeyFile::kRecordSize, '\0');
    std::memcpy(record.data(), &key, sizeof key);
    std::memcpy(record.data() + 12, static_cast<const void*>(&trade), sizeof trade);
    return record;
}

// Number, order id, quantity and counter id all derive from tradeNo, so a mixed-up record shows.
// For 2 they are 2, 20000002, 200 and K2.
Trade KeyTrade(int32_t tradeNo)
{
    Trade trade;
    trade.TradingDay = 20240315;
    trade.TradeNo = tradeNo;
    trade.OrderId = 20000000 + tradeNo;
    trade.Account = 10001;
    trade.Instrument = kStock;
    trade.MatchedQuantity = 100 * tradeNo;
    trade.MatchedPrice = 10.5;
    trade.Direction = Side_Buy;
    std::snprintf(trade.CounterTradeId, sizeof trade.CounterTradeId, "K%d", tradeNo);
    return trade;
}

// The local QFile closes when the function returns, so the bytes are written out before the caller
// opens the path.
QString WriteFile(QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

} // namespace

TEST(DealCsv, LongFileSkipsFirstLineCommentsAndEmptyFills)
{
    Securities securities;
    std::vector<Trade> deals;
    ASSERT_EQ(DealImport::LoadDealCsv(Fixture("deals_long.csv"), deals), 2);
    EXPECT_EQ(deals[0].TradeNo, 501);
    EXPECT_EQ(deals[0].Instrument, kStock);
    EXPECT_EQ(deals[0].GroupId, 7);
    EXPECT_EQ(deals[0].Direction, Side_Buy);
    EXPECT_EQ(deals[0].Offset, OF_Open);
    EXPECT_EQ(deals[0].HedgeFlag, 1);
    EXPECT_STREQ(deals[0].CounterTradeId, "C001");
    // The long format leaves the time empty here, which is why the row text below shows a dash in
    // column 1.
    EXPECT_TRUE(deals[0].TradeTime.IsEmpty());
    EXPECT_EQ(deals[1].Instrument, kEtf);
    EXPECT_EQ(deals[1].Direction, Side_Sell);
    EXPECT_EQ(deals[1].Offset, OF_Close);

    std::vector<Trade> none;
    EXPECT_EQ(DealImport::LoadDealCsv(Fixture("deals_long_zero.csv"), none), 0);
    // A missing file also returns 0, so the result alone does not tell it from a file without
    // usable deals.
    EXPECT_EQ(DealImport::LoadDealCsv(Fixture("no_such_deals.csv"), none), 0);
    EXPECT_TRUE(none.empty());

    const QStringList row = DealImport::DealRowTexts(deals[0]);
    // The size is asserted first because the checks below index as far as column 13.
    ASSERT_EQ(row.size(), 16);
    EXPECT_EQ(row[0], "20240315");
    EXPECT_EQ(row[1], "-");
    EXPECT_EQ(row[7], "600000");
    EXPECT_EQ(row[8], Gbk("\xc6\xd6\xb7\xa2\xd2\xf8\xd0\xd0"));
    EXPECT_EQ(row[11], "10.25");
    EXPECT_EQ(row[12], "1,500");
    EXPECT_EQ(row[13], "C001");
}

TEST(DealCsv, ShortFileTimesAndNumbersAcrossLoads)
{
    Securities securities;
    FreshStart start;
    std::vector<Trade> deals;
    ASSERT_EQ(DealImport::LoadDealCsvShort(Fixture("deals_short.csv"), deals), 2);
    EXPECT_EQ(deals[0].TradeTime.GetDate(), 20240315);
    // 34200 seconds are nine and a half hours, shown as 09:30:00.
    EXPECT_EQ(deals[0].TradeTime.GetMsOfDay(), 34200 * 1000);
    EXPECT_EQ(DealImport::DealRowTexts(deals[0])[1], "09:30:00");
    EXPECT_EQ(deals[0].StrategyId, 0);
    EXPECT_EQ(deals[1].Direction, Side_Sell);
    EXPECT_EQ(deals[1].Offset, OF_Close);
    ASSERT_EQ(DealImport::LoadDealCsvShort(Fixture("deals_short.csv"), deals), 2);
    // Numbers run on from one load to the next.
    for (size_t i = 1; i < deals.size(); ++i)
        EXPECT_EQ(deals[i].TradeNo, deals[i - 1].TradeNo + 1) << i;
}

TEST(DealCsv, FilterByAccountInstrumentAndDates)
{
    Securities securities;
    std::vector<Trade> deals;
    DealImport::LoadDealCsv(Fixture("deals_long.csv"), deals);
    // A 0 for account or instrument means no restriction. Both dates are inclusive: the same day
    // as begin and end still finds that day's deal.
    struct Case
    {
        const char* name;
        int32_t begin, end, account;
        INSTRUMENT instrument;
        size_t count;
    } cases[] = {
        {"dates only", 20240301, 20240331, 0, 0, 2},
        {"first day", 20240315, 20240315, 0, 0, 1},
        {"account", 20240301, 20240331, 10002, 0, 1},
        {"instrument", 20240301, 20240331, 0, kStock, 1},
        {"nothing in range", 20240401, 20240430, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DealImport::FilterDeals(deals, c.begin, c.end, c.account, c.instrument).size(), c.count) << c.name;
}

TEST(KeyFileRead, RecordsTailsDuplicatesAndMissingFiles)
{
    QTemporaryDir dir;
    const int mark = TestLog::Mark();
    // Three extra bytes cannot hold a four-byte key, so they pass as the end of the file. Ten hold
    // a key but not its trade, which gives -3. A key seen before gives -100 and adds no third
    // trade. In both failures the two records already read are kept.
    const QByteArray two = KeyRecord(1, KeyTrade(1)) + KeyRecord(2, KeyTrade(2));
    struct Case
    {
        const char* name;
        QByteArray bytes;
        int64_t result;
        size_t held;
        const char* log;
    } cases[] = {
        {"two records", two, 2, 2, nullptr},
        {"empty file", QByteArray(), 0, 0, nullptr},
        {"short key tail", two + QByteArray(3, 'x'), 2, 2, nullptr},
        {"short value", two + QByteArray(10, 'x'), -3, 2, "no value for key in keyfile:"},
        {"repeated key", two + KeyRecord(1, KeyTrade(3)), -100, 2, "error or full"},
    };
    for (const Case& c : cases) {
        KeyFile file;
        // The case name is also the file name, so names must be unique and valid as file names.
        // The two records file is opened again at the end of the test.
        EXPECT_EQ(file.Open(WriteFile(dir, c.name, c.bytes), true), c.result) << c.name;
        const std::vector<Trade> trades = file.Trades();
        ASSERT_EQ(trades.size(), c.held) << c.name;
        if (c.held) {
            // Index 1 is valid here because each case that holds anything holds exactly two
            // trades.
            EXPECT_EQ(trades[1].TradeNo, 2);
            EXPECT_EQ(trades[1].MatchedQuantity, 200);
            EXPECT_STREQ(trades[1].CounterTradeId, "K2");
        }
        if (c.log) {
            EXPECT_TRUE(Logged(mark, c.log)) << c.name;
        }
    }

    KeyFile missing;
    const QString path = dir.filePath("absent.key");
    EXPECT_EQ(missing.Open(path, true), -2);
    EXPECT_TRUE(Logged(mark, "Can't read keyfile:" + path + "."));
    // Opening a missing key file for reading must not create it.
    EXPECT_FALSE(QFileInfo::exists(path));
    KeyFile unloaded;
    // With false as second argument the result is 0 although the file holds two records, so its
    // content is not loaded.
    EXPECT_EQ(unloaded.Open(dir.filePath("two records"), false), 0);
}

namespace {

// Gives each test its own database on the backend named by the parameter. It is created in SetUp
// and not as a plain member, so that the backend check comes first and a failed installation stops
// the test with its error text.
class DealList : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        db = std::make_unique<TestDb::InstalledDb>(GetParam(), QString(VELK_TEST_DATA_DIR), QStringList());
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
    }
    std::unique_ptr<TestDb::InstalledDb> db;
};

// Varies just the four fields that the queries tell apart and keeps the rest fixed. The time has
// milliseconds so that the test can see them dropped in the display.
TransactionsRow Row(const QString& date, const QString& account, const QString& code, const QString& transNo)
{
    TransactionsRow row;
    row.TradeDate = date;
    row.FundAccountCode = account;
    row.SecuCode = code;
    row.Action = "买";
    row.Property = "开";
    row.Hedge = "-";
    row.DealVolume = 500;
    row.DealPrice = "10.5";
    row.OrderNo = "20000001";
    row.TransNo = transNo;
    row.TransTime = "09:31:02.125";
    row.GroupNo = "-1";
    row.StrategyNo = "0";
    row.Reserved1 = row.Reserved2 = row.Reserved3 = "-";
    return row;
}

} // namespace

TEST_P(DealList, QueryFiltersAndDeleteByRow)
{
    Securities securities;
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    ASSERT_TRUE(SaveTransactionsRow(Row("20240315", "10001", "600000.SH", "T1"), nullptr));
    ASSERT_TRUE(SaveTransactionsRow(Row("20240318", "10002", "510050.SH", "T2"), nullptr));
    ASSERT_TRUE(SaveTransactionsRow(Row("20240401", "10001", "600000.SH", "T3"), nullptr));

    // Empty texts mean no restriction. The March range leaves out the deal of 1 April, and the
    // prefix 6000 finds the first and third deals. The last two cases return nothing because quote
    // and percent sign are matched as ordinary characters; as a wildcard, the percent sign would
    // find all three.
    struct Case
    {
        const char* name;
        QString code, account;
        int32_t begin, end;
        size_t count;
    } cases[] = {
        {"dates only", "", "", 20240301, 20240331, 2},
        {"code prefix", "6000", "", 20240101, 20241231, 2},
        {"account", "", "10002", 20240101, 20241231, 1},
        {"quote in code is data", "60'0", "", 20240101, 20241231, 0},
        {"wildcard in code is data", "%", "", 20240101, 20241231, 0},
    };
    for (const Case& c : cases) {
        std::vector<Trade> deals;
        ASSERT_TRUE(DealImport::QueryDeals(DealImport::TransactionsWhere(c.code, c.account, c.begin, c.end), deals))
            << c.name;
        EXPECT_EQ(deals.size(), c.count) << c.name;
    }

    std::vector<Trade> deals;
    ASSERT_TRUE(DealImport::QueryDeals(DealImport::TransactionsWhere("", "10002", 20240101, 20241231), deals));
    ASSERT_EQ(deals.size(), 1u);
    const QStringList row = DealImport::DealRowTexts(deals[0]);
    EXPECT_EQ(row[13], "T2");
    EXPECT_EQ(row[1], "09:31:02");
    // An empty row has no cells to identify a deal by, so the call reports failure.
    EXPECT_FALSE(DealImport::DeleteDealOfRow(QStringList()));
    // The deal is found from its displayed texts, so the column order of DealRowTexts matters for
    // deletion as well as for display.
    ASSERT_TRUE(DealImport::DeleteDealOfRow(row));
    // Emptied first, so the deal found by the previous query cannot be counted again. Two of the
    // three saved deals must remain.
    deals.clear();
    ASSERT_TRUE(DealImport::QueryDeals(DealImport::TransactionsWhere("", "", 20240101, 20241231), deals));
    EXPECT_EQ(deals.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Backends, DealList, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             // The backend name becomes part of the test name, so it may contain
                             // only letters, digits and underscores.
                             return std::string(TestDb::BackendName(info.param));
                         });
