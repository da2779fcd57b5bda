// The response desk apart from its windows, on SQLite and MariaDB: the
// inquiry list's filter, reading and entering responses, comparing quotes,
// the snowball quote join, and booking a quoted response.

#include "app/DatabaseManager.h"
#include "foundation/PackedDateTime.h"
#include "pricing/params/OptionStructure.h"
#include "quotes/ResponseComparison.h"
#include "quotes/ResponseDesk.h"
#include "quotes/SnowballQuotes.h"
#include "stores/AccountManager.h"
#include "stores/SecuInfo.h"
#include "stores/SecuInfoManager.h"
#include "support/FailingReads.h"
#include "support/ScriptedDialogs.h"
#include "tests/pricing/LegTestSupport.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using TestDb::Backend;

namespace {

// Stands for an implied volatility that has not been solved.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Lets the case tables hold Chinese text as plain char pointers and still compare as QString.
QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// An initiator of blanks counts as not given and adds no condition. Given fields come before the
// time range, code first, and a quote inside a value is doubled so that a'b stays one SQL literal.
TEST(InquiryListFilter, TimeBoundsAlwaysAndTrimmedFieldsWhenGiven)
{
    const QDate start(2025, 1, 3);
    const QDate end(2025, 1, 10);
    const struct
    {
        const char* name;
        const char* code;
        const char* initiator;
        const char* expected;
    } cases[] = {
        {"time only", "", "  ",
         " where InquiryTime between '20250103 0:0:0' and '20250110 23:59:59' order by InquiryTime desc"},
        {"code trimmed", " 600000.SH ", "",
         " where UnderlierCode='600000.SH' and InquiryTime between '20250103 0:0:0' and '20250110 23:59:59' "
         "order by InquiryTime desc"},
        {"both, quote doubled", "a'b", "张三",
         " where UnderlierCode='a''b' and Initiator='张三' and InquiryTime between '20250103 0:0:0' and "
         "'20250110 23:59:59' order by InquiryTime desc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResponseDesk::InquiryListFilter(U(c.code), U(c.initiator), start, end), U(c.expected)) << c.name;
}

// A complete entry that passes the check; tests change single fields of it. The inquiry asks for
// 敲出票息 with "-", which the quote answers, and the size of 3000000 replaces the inquiry's notional
// of 1000000. The blanks around 0.18 are there to show where trimming happens.
ResponseDesk::ResponseEntry Entry()
{
    ResponseDesk::ResponseEntry entry;
    entry.responseNo = "2";
    entry.inquiryNo = "P202501060001";
    entry.counterparty = U("券商B");
    entry.time = QDateTime(QDate(2025, 1, 7), QTime(9, 5, 6));
    entry.inquiryParams = {{U("敲出票息"), "-"}, {U("名义本金"), "1000000"}, {U("行权价"), "10"}};
    entry.quoteField = U("敲出票息");
    entry.quoteValue = " 0.18 ";
    entry.size = "3000000";
    return entry;
}

// An empty refusal means the entry is accepted. The second case leaves all three fields blank and
// gets the inquiry's refusal alone, so the check stops at the first fault. Blanks are trimmed
// before judging, which makes " - " the same as the unanswered dash.
TEST(ResponseEntryCheck, RefusalsInTheirOrder)
{
    const struct
    {
        const char* name;
        const char* inquiryNo;
        const char* counterparty;
        const char* quote;
        const char* refusal;
    } cases[] = {
        {"stored", "P1", "券商B", "0.18", ""},
        {"no inquiry first", " ", "", "", "请填写'询价编号'，可以尝试双击列表中的一行"},
        {"no counterparty", "P1", "  ", "0.18", "请填写'交易对手'"},
        {"empty quote", "P1", "券商B", " ", "请填写正确的'报价'"},
        {"unanswered dash", "P1", "券商B", " - ", "请填写正确的'报价'"},
    };
    for (const auto& c : cases) {
        ResponseDesk::ResponseEntry entry = Entry();
        entry.inquiryNo = U(c.inquiryNo);
        entry.counterparty = U(c.counterparty);
        entry.quoteValue = U(c.quote);
        EXPECT_EQ(ResponseDesk::CheckResponseEntry(entry), U(c.refusal)) << c.name;
    }
}

TEST(ResponseEntryBuild, QuoteAndSizeReplaceTheInquirysValues)
{
    const ResponseRow row = ResponseDesk::BuildEnteredResponse(Entry());
    EXPECT_EQ(row.ResponseNO, "2");
    EXPECT_EQ(row.responsetime, "20250107 09:05:06");
    EXPECT_EQ(row.responsetype, U("已报价"));
    // The response column gets the trimmed quote, while the parameter text below keeps it as
    // typed, blanks included.
    EXPECT_EQ(row.response, "0.18");
    EXPECT_DOUBLE_EQ(row.notional, 3e6);
    const ResponseDesk::ParamPairs pairs = ResponseDesk::JsonTextPairs(row.param);
    const ResponseDesk::ParamPairs expected = {
        {U("名义本金"), "3000000"}, {U("报价字段"), U("敲出票息")}, {U("敲出票息"), " 0.18 "}, {U("行权价"), "10"}};
    // Compared as maps because the order of the members does not matter here. The added 报价字段
    // member records which parameter carries the quote.
    std::map<QString, QString> got(pairs.begin(), pairs.end());
    EXPECT_EQ(got, (std::map<QString, QString>(expected.begin(), expected.end())));
    // Indented text, one member a line.
    EXPECT_TRUE(row.param.contains("\n    \"")) << row.param.toStdString();

    ResponseDesk::ResponseEntry wordy = Entry();
    wordy.size = U("三百万");
    const ResponseRow stored = ResponseDesk::BuildEnteredResponse(wordy);
    // A size in words has no numeric value, so the notional becomes 0, but the words themselves
    // are kept in the parameters.
    EXPECT_DOUBLE_EQ(stored.notional, 0.0);
    EXPECT_TRUE(stored.param.contains(U("三百万")));
}

// Unreadable text gives an empty list instead of an error, and "-" is treated the same way.
// Readable members come out sorted by key, so "b" written first lands after "a", and the number 5
// becomes the text "5".
TEST(JsonTextPairs, KeyOrderAndBadTexts)
{
    EXPECT_TRUE(ResponseDesk::JsonTextPairs("").empty());
    EXPECT_TRUE(ResponseDesk::JsonTextPairs("-").empty());
    EXPECT_TRUE(ResponseDesk::JsonTextPairs("{broken").empty());
    const auto pairs = ResponseDesk::JsonTextPairs(R"({"b": "2", "a": "1", "n": 5})");
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0], std::make_pair(QString("a"), QString("1")));
    EXPECT_EQ(pairs[2], std::make_pair(QString("n"), QString("5")));
}

// A response with nothing but its quote text, which is all the summary's extremes depend on.
ResponseRow Quote(const char* text)
{
    ResponseRow row;
    row.response = U(text);
    return row;
}

// A quote counts towards the extremes when its whole text is a number, so both "-" and "5%" are
// passed over. In "words left out" that leaves 0.05 and 0.08, with a spread of 0.03. One number
// gives a spread of 0, and none gives dashes in all three cells.
TEST(ResponseSummaryCells, NumericQuotesOnlyMakeTheExtremes)
{
    const struct
    {
        const char* name;
        std::vector<const char*> quotes;
        const char* highest;
        const char* lowest;
        const char* spread;
    } cases[] = {
        {"no responses", {}, "-", "-", "-"},
        {"only unanswered", {"-", "-"}, "-", "-", "-"},
        {"one quote", {"0.05"}, "0.05", "0.05", "0"},
        {"words left out", {"0.05", "-", "5%", "0.08"}, "0.08", "0.05", "0.03"},
        {"negative", {"-0.5", "1.25"}, "1.25", "-0.5", "1.75"},
    };
    for (const auto& c : cases) {
        ResponseSummary summary;
        summary.inquiry.PriceNO = "P1";
        summary.inquiry.Notional = "10000000";
        summary.inquiry.Direction = U("买");
        std::vector<ResponseRow> rows;
        for (const char* q : c.quotes)
            rows.push_back(Quote(q));
        summary.SetResponses(rows);
        const QStringList cells = summary.Cells();
        // Cells are addressed by position: 6 is the notional with group separators, 7 the
        // direction, and 9 to 11 the highest quote, the lowest and their difference. Moving a
        // column means changing these indexes and the mid(9) calls further down.
        ASSERT_EQ(cells.size(), 12) << c.name;
        EXPECT_EQ(cells[6], "10,000,000") << c.name;
        EXPECT_EQ(cells[7], U("买")) << c.name;
        EXPECT_EQ(cells[9], c.highest) << c.name;
        EXPECT_EQ(cells[10], c.lowest) << c.name;
        EXPECT_EQ(cells[11], c.spread) << c.name;
    }
}

TEST(IvCurves, GroupedByMakerAndDateWithMeans)
{
    // The samples are deliberately out of order: makers come out sorted by name, and dates ascend
    // within a maker. A has two quotes on 20250108, whose mean is (0.20 + 0.24) / 2 = 0.22.
    const std::vector<IvSample> samples = {
        {"3", "B", "20250109", 0.30}, {"1", "A", "20250108", 0.20}, {"2", "A", "20250108", 0.24},
        {"4", "A", "20250106", 0.10}, {"5", "C", "20250110", kNaN}, {"6", "C", "20250110", 0.2},
    };
    // The caller supplies the conversion from date to x value. This one subtracts 20250100, so
    // 20250108 is drawn at 8.
    const auto curves = SnowballQuotes::BuildCurves(samples, [](int32_t date) { return date - 20250100; });
    ASSERT_EQ(curves.size(), 3u);
    EXPECT_EQ(curves[0].title, "A");
    EXPECT_EQ(curves[0].x, (std::vector<double>{6, 8}));
    EXPECT_DOUBLE_EQ(curves[0].y[0], 0.10);
    EXPECT_DOUBLE_EQ(curves[0].y[1], 0.22);
    EXPECT_EQ(curves[1].title, "B");
    EXPECT_EQ(curves[1].x, (std::vector<double>{9}));
    // One unsolved quote leaves its date without a mean.
    EXPECT_TRUE(std::isnan(curves[2].y[0]));
}

// Gives the database tests one known security, 600000, and a fixed today of 20250110. The database
// itself is opened in each test by RESPONSE_DB, not here.
class ResponseDeskDb : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        // The braces zero the whole record, so fields not set below are 0 and not leftover memory.
        SecuInfo pufa{};
        pufa.Id = 180000000000600000LL;
        std::strcpy(pufa.Code, "600000");
        pufa.SecurityClass = 8;
        pufa.Market = 1;
        secu.AddSecuInfo(pufa);
        InstallSecuInfoManager(&secu);
        SetToday(20250110);
    }
    void TearDown() override
    {
        // The installed pointer refers to a member of this fixture, so it has to be cleared before
        // the fixture is destroyed.
        SetToday(0);
        InstallSecuInfoManager(nullptr);
    }

    SecuInfoManager secu;
};

// A macro and not a function, because the objects must live in the test's own scope until it ends,
// and a failed ASSERT must return from the test itself. It declares db, dictionary and calendar,
// so those names are taken in the test. The last ASSERT has no semicolon; the one at the call ends
// it.
#define RESPONSE_DB(db)                                                                          \
    VELK_NEED_BACKEND(GetParam());                                                               \
    legtest::LegDatabase db(GetParam(), {legtest::DemoCatalogue(), QStringLiteral("response_desk.sql")});                  \
    ASSERT_TRUE(db.ok()) << db.error().toStdString();                                            \
    legtest::LoadedDictionary dictionary;                                                        \
    legtest::WeekdayCalendar calendar;                                                           \
    ASSERT_TRUE(calendar.ok())

// Runs the filter text against real rows, with the newest inquiry expected first. The code with a
// leading blank must still match, and a range without inquiries is a successful query with no
// rows, not a failure.
TEST_P(ResponseDeskDb, InquiryListKeepsTheRangeNewestFirst)
{
    RESPONSE_DB(db);
    const struct
    {
        const char* name;
        QDate start;
        QDate end;
        const char* code;
        QStringList expected;
    } cases[] = {
        {"last week", QDate(2025, 1, 3), QDate(2025, 1, 10), "", {"P202501080001", "P202501060001"}},
        {"bounds are whole days", QDate(2024, 12, 20), QDate(2025, 1, 6), "",
         {"P202501060001", "P202412200001"}},
        {"by code", QDate(2024, 12, 1), QDate(2025, 1, 10), " 000905.SH", {"P202501080001"}},
        {"nothing", QDate(2025, 2, 1), QDate(2025, 2, 3), "", {}},
    };
    for (const auto& c : cases) {
        InquiryTable table;
        ASSERT_TRUE(table.Query("inquiry", ResponseDesk::InquiryListFilter(U(c.code), "", c.start, c.end)))
            << c.name;
        QStringList got;
        for (const InquiryRow& row : table.rows)
            got << row.InquiryNO;
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_P(ResponseDeskDb, ReadsOneResponseOrInquiryByItsNumber)
{
    RESPONSE_DB(db);
    ResponseRow response;
    // The blanks around the number are trimmed before the lookup.
    ASSERT_TRUE(ResponseDesk::ReadResponse(" 3 ", response));
    EXPECT_EQ(response.CounterParty, U("券商A"));
    EXPECT_EQ(response.InquiryNO, "P202501080001");
    // An unknown number is reported as false, so callers can tell it from a response that was
    // read.
    EXPECT_FALSE(ResponseDesk::ReadResponse("99", response));
    // An empty number would otherwise read the first of all rows.
    EXPECT_FALSE(ResponseDesk::ReadResponse("", response));
    InquiryRow inquiry;
    EXPECT_TRUE(ResponseDesk::ReadInquiry("P202501060001", inquiry));
    EXPECT_EQ(inquiry.Struct, U("香草"));
    EXPECT_FALSE(ResponseDesk::ReadInquiry("", inquiry));
}

// The update finds its row by inquiry number together with counterparty. 券商A's response to the
// same inquiry keeps its quote of 50000 and its old time, while 券商B's takes the entered quote,
// size and time.
TEST_P(ResponseDeskDb, EnteredResponseLandsOnItsPairOnly)
{
    RESPONSE_DB(db);
    ResponseDesk::ResponseEntry entry = Entry();
    ASSERT_TRUE(ResponseDesk::BuildEnteredResponse(entry).Update());
    // The notional is divided by 1000 in SQL, so 2000000 and 3000000 are compared as the short
    // numbers 2000 and 3000.
    EXPECT_EQ(db.Rows("select ResponseNO, CounterParty, responsetype, response, notional/1000, responsetime "
                      "from response where InquiryNO='P202501060001'"),
              (QStringList{U("1|券商A|已报价|50000|2000|20250106 11:00:00"),
                           U("2|券商B|已报价|0.18|3000|20250107 09:05:06")}));
    // Another counterparty of the inquiry has no row: nothing matched.
    entry.counterparty = U("券商C");
    // The entry still carries response number 2, yet no row is changed: the number alone does not
    // select it. Update reports false and does not insert a row for the new counterparty.
    EXPECT_FALSE(ResponseDesk::BuildEnteredResponse(entry).Update());
    EXPECT_EQ(db.Rows("select count(*) from response where CounterParty='" + U("券商C") + "'"), QStringList{"0"});
}

TEST_P(ResponseDeskDb, ComparisonGroupsByPricingNumber)
{
    RESPONSE_DB(db);
    // A second inquiry of the vanilla's number adds nothing to its group.
    ASSERT_TRUE(db.Exec("insert into inquiry values ('P202501060002', 'P202501060001', '600000.SH', 'x', 'y', '', "
                        "'1', '', '', '', '20250107 10:00:00')"));
    // The map is keyed by pricing number, and inquiries without one share the empty key.
    ResponseSummaryMap map;
    ASSERT_TRUE(ResponseComparison::Load(ResponseComparison::Filter("", "", ""), map));
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.begin()->first, "");  // the single inquiry without a pricing number
    const ResponseSummary& vanilla = map.at("P202501060001");
    // The group goes on showing its original inquiry, not the one inserted above.
    EXPECT_EQ(vanilla.inquiry.InquiryNO, "P202501060001");
    EXPECT_EQ(vanilla.responses.size(), 2u);
    // Two responses but a single numeric quote, so highest and lowest are both 50000 and the
    // spread is 0. The snowball below has 0.15 and 0.12, which differ by 0.03.
    EXPECT_EQ(vanilla.Cells().mid(9), (QStringList{"50000", "50000", "0"}));
    EXPECT_EQ(map.at("P202501080001").Cells().mid(9), (QStringList{"0.15", "0.12", "0.03"}));
    EXPECT_EQ(map.at("").Cells().mid(9), (QStringList{"-", "-", "-"}));

    // The same map is passed again. It must end up with one group, so loading replaces the three
    // earlier ones and does not add to them.
    ResponseComparison::Load(ResponseComparison::Filter(" 000905.SH ", "", ""), map);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(ResponseSummary::DetailCells(map.begin()->second.responses[1]),
              (QStringList{"P202501080001", U("券商B"), "0.12", "1e+06"}));
}

TEST_P(ResponseDeskDb, SnowballQuotesJoinTheirInquiries)
{
    // The new time puts response 2 inside the ranges that include 8 January, so its structure is
    // the one thing left that can keep it out of the results.
    RESPONSE_DB(db);
    // Quoted on a vanilla inquiry: not a snowball quote.
    ASSERT_TRUE(db.Exec("update response set responsetime='20250108 12:00:00' where ResponseNO=2"));
    const struct
    {
        const char* name;
        const char* code;
        QDate start;
        QDate end;
        QStringList numbers;
    } cases[] = {
        {"both days", "000905.SH", QDate(2025, 1, 1), QDate(2025, 1, 10), {"3", "4"}},
        {"any underlying", "", QDate(2025, 1, 1), QDate(2025, 1, 10), {"3", "4"}},
        {"first day only", "000905.SH", QDate(2025, 1, 8), QDate(2025, 1, 8), {"3"}},
        {"other underlying", "000300.SH", QDate(2025, 1, 1), QDate(2025, 1, 10), {}},
    };
    for (const auto& c : cases) {
        std::vector<SnowballQuote> quotes;
        ASSERT_TRUE(SnowballQuotes::Query(c.code, c.start, c.end, quotes)) << c.name;
        QStringList numbers;
        for (const SnowballQuote& q : quotes)
            numbers << q.responseNo;
        // The query's order is not part of what is tested, so the numbers are sorted before
        // comparing.
        numbers.sort();
        EXPECT_EQ(numbers, c.numbers) << c.name;
    }
    std::vector<SnowballQuote> quotes;
    ASSERT_TRUE(SnowballQuotes::Query("000905.SH", QDate(2025, 1, 9), QDate(2025, 1, 9), quotes));
    ASSERT_EQ(quotes.size(), 1u);
    EXPECT_EQ(quotes[0].counterparty, U("券商B"));
    EXPECT_EQ(quotes[0].quoteDate, "20250109");
    EXPECT_EQ(quotes[0].structure, U("雪球"));
    // The volatility is not read from the database; it stays NaN until it is solved.
    EXPECT_TRUE(std::isnan(quotes[0].impliedVolatility));
    const QStringList cells = quotes[0].Cells();
    // Cells 8 to 10 end with the quote itself, 0.12.
    EXPECT_EQ(cells.mid(8, 3), (QStringList{"103", "80", "0.12"}));
    EXPECT_EQ(cells[7], U("买"));
}

TEST_P(ResponseDeskDb, SnowballLegOfAQuote)
{
    RESPONSE_DB(db);
    std::vector<SnowballQuote> quotes;
    ASSERT_TRUE(SnowballQuotes::Query("000905.SH", QDate(2025, 1, 8), QDate(2025, 1, 8), quotes));
    ASSERT_EQ(quotes.size(), 1u);
    // The second argument is the dividend rate to use when the response does not give one.
    OptionStructure leg = SnowballQuotes::LegOfQuote(quotes[0], "0.05");
    // A response without a pricing number of its own gets its response number, here 3.
    EXPECT_EQ(leg.GetParam(U("定价编号")), "3");
    EXPECT_EQ(leg.GetParam(U("分红率")), "0.05");
    EXPECT_EQ(leg.GetParam(U("无风险利率")), "0.015");
    // Without a volatility the pricer would refuse the trade before solving.
    EXPECT_EQ(leg.GetParam(U("波动率")), "0.3");
    // Monthly from the start's trading day, then the expiry.
    EXPECT_EQ(leg.GetParam(U("敲出观察日")), "20250203_20250303_20250402");

    // The response's own values stay; "-" as the frequency keeps its dates.
    SnowballQuote own = quotes[0];
    // Each of these members would otherwise be filled in: the pricing number with 3, the dividend
    // rate with 0.05 and the observation dates with the monthly schedule.
    own.param = U(R"({"定价编号": "Q1", "分红率": "0.02", "观察频率": "-", "敲出观察日": "20250301"})");
    leg = SnowballQuotes::LegOfQuote(own, "0.05");
    EXPECT_EQ(leg.GetParam(U("定价编号")), "Q1");
    EXPECT_EQ(leg.GetParam(U("分红率")), "0.02");
    EXPECT_EQ(leg.GetParam(U("敲出观察日")), "20250301");
}

// Every refusal has to leave the leg empty, since the caller's leg might otherwise be booked half
// filled. Booking that empty leg must then fail as well. A price with a group separator is refused
// here, although the notional accepts one.
TEST_P(ResponseDeskDb, RefusedBookingsLeaveTheLegAndTheTablesAlone)
{
    RESPONSE_DB(db);
    const struct
    {
        const char* name;
        const char* responseNo;
        int book;
        const char* price;
        const char* refusal;
        // Cases that leave this out get nullptr and run with all reads working.
        const char* failing = nullptr;  // a read made to fail
    } cases[] = {
        {"unknown response", "99", 8, "10", "成交簿记失败，没有找到'券商A'的回应"},
        {"still awaited", "2", 8, "10", "请先输入'券商A'的回应"},
        {"no book", "1", 0, "10", "请输入正确的簿记账户"},
        {"negative book", "1", -3, "10", "请输入正确的簿记账户"},
        {"no initial price", "1", 8, "", "成交簿记失败，无效的'初始价格'"},
        {"initial price with a separator", "1", 8, "3,500", "成交簿记失败，无效的'初始价格'"},
        {"initial price no number", "1", 8, "abc", "成交簿记失败，无效的'初始价格'"},
        // The response's fields alone would book a deal of no product asked about.
        {"product unread", "1", 8, "10", "成交簿记失败，询价P202501060001的产品读取失败", "from option_structure_tier"},
    };
    for (const auto& c : cases) {
        OptionStructure leg;
        std::unique_ptr<TestDb::FailingReads> failing;
        // Reads containing this text fail for as long as the object lives, so it is created just
        // before the load.
        if (c.failing)
            failing = std::make_unique<TestDb::FailingReads>(QStringList{QString::fromLatin1(c.failing)});
        EXPECT_EQ(ResponseDesk::LoadResponseStructure(leg, c.responseNo, U("券商A"), c.book, c.price, "2000000",
                                                      U("Wind")),
                  U(c.refusal))
            << c.name;
        // Ends the forced failure before the booking, so that the -1 below comes from the empty
        // leg and not from a failing read.
        failing.reset();
        EXPECT_TRUE(leg.Params().empty()) << c.name;
        EXPECT_EQ(ResponseDesk::BookResponseLeg(leg, "T1", c.price, c.book, U("券商A")), -1) << c.name;
    }
    EXPECT_EQ(db.Rows("select count(*) from transaction_info"), QStringList{"0"});
}

// Two users' books in one database: a deal typed into the other user's book
// is refused with the book named before any row is written, at the check of
// the deal and at its booking; the user's own book still books.
TEST_P(ResponseDeskDb, AnotherUsersBookIsRefusedWithTheBookNamed)
{
    RESPONSE_DB(db);
    ASSERT_TRUE(db.Exec("insert into account_user values('trader1', 8, 20250102)"));
    ASSERT_TRUE(db.Exec("insert into account_user values('trader2', 20002, 20250102)"));
    // The store is not passed to ResponseDesk, so it has to exist before the calls below. Its
    // account ids are loaded after the two inserts, or trader1 would have no book at all.
    AccountManager store(QStringLiteral("trader1"), false);
    store.LoadUserAccountIds();

    const QString refusal = U("簿记账户20002不是当前用户trader1的账户，不能在其中簿记");
    OptionStructure leg;
    EXPECT_EQ(ResponseDesk::LoadResponseStructure(leg, "1", U("券商A"), 20002, "10", "2000000", U("Wind")), refusal);
    EXPECT_TRUE(leg.Params().empty());

    // The leg is loaded for the user's own book 8 and then booked into 20002. The booking must
    // check the book it is given and not rely on the check made at loading.
    ASSERT_EQ(ResponseDesk::LoadResponseStructure(leg, "1", U("券商A"), 8, "10", "2000000", U("Wind")), "");
    QString said;
    EXPECT_EQ(ResponseDesk::BookResponseLeg(leg, "T2025011000001", "10", 20002, U("券商A"), {}, nullptr, &said), -1);
    EXPECT_EQ(said, refusal);
    EXPECT_EQ(db.Rows("select count(*) from transaction_info"), QStringList{"0"});

    // The refused attempt did not spoil the leg: the same one is now booked into book 8 under a
    // new trade number.
    ASSERT_EQ(ResponseDesk::BookResponseLeg(leg, "T2025011000002", "10", 8, U("券商A")), 0);
    EXPECT_EQ(db.Rows("select TradeID, BookID from transaction_info"), QStringList{"T2025011000002|8"});
}

// A deal whose term runs past the desk calendar's last day (2025-12-31 here)
// has no count of open days: refused with the reason, nothing written.
TEST_P(ResponseDeskDb, ATermPastTheCalendarIsRefusedWithItsLastDay)
{
    RESPONSE_DB(db);
    ASSERT_TRUE(db.Exec("insert into account_user values('trader1', 8, 20250102)"));
    AccountManager store(QStringLiteral("trader1"), false);
    store.LoadUserAccountIds();
    OptionStructure leg;
    ASSERT_EQ(ResponseDesk::LoadResponseStructure(leg, "1", U("券商A"), 8, "10", "2000000", U("Wind")), "");
    // The expiry is changed after loading, so it is the booking that has to notice it. 20280102
    // lies beyond the calendar's end of 20251231, and the refusal names both days.
    leg.SetParam(U("到期日"), QStringLiteral("20280102"));
    QString said;
    EXPECT_EQ(ResponseDesk::BookResponseLeg(leg, "T2025011000001", "10", 8, U("券商A"), {}, nullptr, &said), -1);
    EXPECT_EQ(said, U("到期日20280102晚于交易日历的最后一日20251231，无法计算剩余交易日"));
    EXPECT_EQ(db.Rows("select count(*) from transaction_info"), QStringList{"0"});
}

// The total notional of a deal: written with group separators it is the
// number; any other text is refused with its field named instead of being
// booked as no size.
TEST_P(ResponseDeskDb, TheDealsNotionalTakesSeparatorsAndNamesItsFieldWhenRefused)
{
    // Separators are accepted when they cut off groups of three digits: "2,000,000.5" becomes
    // 2000000.5, while "3,5" and "35,00" are refused and not read as 35 or 3500.
    RESPONSE_DB(db);
    const struct
    {
        const char* typed;
        const char* stored;   // the leg's 名义本金; empty: refused
    } cases[] = {
        {"3,500", "3500"},
        {"2,000,000.5", "2000000.5"},
        {"2000000", "2000000"},
        {"3,5", ""},
        {"35,00", ""},
        {"abc", ""},
        {"-3,500", ""},
    };
    for (const auto& c : cases) {
        OptionStructure leg;
        const QString refusal =
            ResponseDesk::LoadResponseStructure(leg, "1", U("券商A"), 8, "10", QString::fromLatin1(c.typed), U("Wind"));
        if (*c.stored) {
            EXPECT_EQ(refusal, QString()) << c.typed;
            EXPECT_EQ(leg.GetParam(U("名义本金")), QString::fromLatin1(c.stored)) << c.typed;
        } else {
            // The refusal repeats the text exactly as typed after the field's name, and the leg
            // stays empty.
            EXPECT_EQ(refusal, U("成交簿记失败，无效的'总名义本金'：") + QString::fromLatin1(c.typed)) << c.typed;
            EXPECT_TRUE(leg.Params().empty()) << c.typed;
        }
    }
}

// A percent leg whose premium cannot become an amount (no notional, or an
// amount given as the premium) is refused with the reason, and nothing is
// booked: it was once booked in raw percent.
TEST_P(ResponseDeskDb, AnUnconvertiblePercentLegIsRefused)
{
    RESPONSE_DB(db);
    const struct
    {
        const char* name;
        const char* notional;
        const char* premium;
    } cases[] = {{"no notional", "-", "1.5"}, {"amount as premium", "12345678", "1234567.89"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptionStructure leg;
        ASSERT_EQ(ResponseDesk::LoadResponseStructure(leg, "1", U("券商A"), 8, "6.66", "2000000", U("Wind")), "");
        // Loading succeeds first, and the leg is then turned into a percent leg by hand, so the
        // refusal comes from the booking's conversion.
        leg.SetParam(U("价格模式"), U("百分比"));
        leg.SetParam(U("名义本金"), QString::fromLatin1(c.notional));
        leg.SetParam(U("权利金"), QString::fromLatin1(c.premium));
        QString bookedAs;
        QString refusal;
        EXPECT_EQ(ResponseDesk::BookResponseLeg(leg, "T2025011000002", "6.66", 8, U("券商A"), {}, &bookedAs, &refusal),
                  -1);
        // Only the beginning is compared, because the reason that follows depends on the case.
        EXPECT_TRUE(refusal.startsWith(U("T2025011000002的权利金或价格水平无法换算为金额，未簿记：")))
            << refusal.toStdString();
    }
    // A deal spreads over three tables. All of them are checked, so a booking that stopped halfway
    // would show up.
    for (const char* table : {"transaction_info", "option_structure", "option_structure_tier"})
        EXPECT_EQ(db.Rows(QStringLiteral("select count(*) from %1 where TradeID = 'T2025011000002'")
                              .arg(QString::fromLatin1(table))),
                  QStringList{"0"})
            << table;
}

// Follows one response the whole way: the inquiry's product and the response's answers form the
// leg, the leg is booked, and the deal is read back by its trade number.
TEST_P(ResponseDeskDb, AQuotedResponseIsBookedAndReadBack)
{
    RESPONSE_DB(db);
    OptionStructure leg;
    ASSERT_EQ(ResponseDesk::LoadResponseStructure(leg, "1", U("券商A"), 8, "10", "2000000", U("Wind")), "");
    // The product of the inquiry under the response's answers.
    EXPECT_EQ(leg.GetParam(U("结构")), U("香草"));
    // The premium is the response's quote, placed in the field that 报价字段 names. The notional is
    // the total passed in, not the product's own 1000000.
    EXPECT_EQ(leg.GetParam(U("权利金")), "50000");
    EXPECT_EQ(leg.GetParam(U("名义本金")), "2000000");
    EXPECT_EQ(leg.GetParam(U("报价字段")), U("权利金"));

    ASSERT_EQ(ResponseDesk::BookResponseLeg(leg, "T2025011000001", "10", 8, U("券商A")), 0);
    // The test passes the counterparty by name, so CP01 and 10005 must have been looked up during
    // booking. The notional is compared inside SQL and gives 1, which avoids depending on how a
    // backend prints the number.
    EXPECT_EQ(db.Rows("select TradeID, BookID, CounterpartyID, ClientAccount, OperationType, "
                      "NotinalPrincipleAmt=2000000 from transaction_info"),
              QStringList{U("T2025011000001|8|CP01|10005|-|1")});
    EXPECT_EQ(db.Rows("select InitialValue from option_structure"), QStringList{"50000"});
    OptionStructure stored;
    ASSERT_TRUE(LoadOptionStructure("T2025011000001", stored));
    // The stored leg carries the trade number as its pricing number. Keeping the inquiry's number
    // would tie the deal to the product it was built from.
    EXPECT_EQ(stored.GetParam(U("定价编号")), "T2025011000001");
    EXPECT_EQ(stored.GetParam(U("名义本金")), "2000000");
    EXPECT_EQ(stored.GetParam(U("标的物")), "600000.SH");
    // The inquiry's product stays as it was stored.
    OptionStructure product;
    ASSERT_TRUE(LoadOptionStructure("P202501060001", product));
    EXPECT_EQ(product.GetParam(U("名义本金")), "1000000");
}

TEST_P(ResponseDeskDb, WithoutATotalNotionalTheProductKeepsItsOwn)
{
    RESPONSE_DB(db);
    // An empty object takes away the response's own parameters, leaving the product as the one
    // source of a notional.
    ASSERT_TRUE(db.Exec("update response set param='{}' where ResponseNO=1"));
    OptionStructure leg;
    // A blank total counts as not given, unlike "abc", which is refused as invalid.
    ASSERT_EQ(ResponseDesk::LoadResponseStructure(leg, "1", U("券商A"), 8, "10", " ", U("Wind")), "");
    EXPECT_EQ(leg.GetParam(U("名义本金")), "1000000");
}

// The backend's name becomes part of the test name, so a failure shows which database it happened
// on.
INSTANTIATE_TEST_SUITE_P(Backends, ResponseDeskDb, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const auto& info) { return std::string(TestDb::BackendName(info.param)); });

} // namespace
