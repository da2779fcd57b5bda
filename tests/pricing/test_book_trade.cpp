// Booking a priced leg as an OTC trade, on SQLite and MariaDB: the rows it
// writes, and that a failed row leaves nothing of the trade behind.

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "pricing/params/OptionStructure.h"
#include "stores/SecuInfo.h"
#include "stores/SecuInfoManager.h"
#include "support/CutProxy.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionFaults.h"
#include "tests/pricing/LegTestSupport.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <cstring>
#include <future>
#include <memory>
#include <functional>
#include <initializer_list>
#include <utility>

using TestDb::Backend;

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

OptionStructure Leg(const QString& number, std::initializer_list<std::pair<const char*, const char*>> params)
{
    OptionStructure leg;
    leg.SetPricingNo(number);
    for (const auto& [name, value] : params)
        leg.SetParam(U(name), U(value));
    return leg;
}

// A vanilla leg whose premium is given: nothing to price.
OptionStructure PricedLeg(const QString& number)
{
    return Leg(number, {{"结构", "香草"}, {"交易", "卖"}, {"标的物", "600000.SH"}, {"期初价格", "10"},
                        {"名义本金", "1000000"}, {"起始日", "20240102"}, {"到期日", "20250102"},
                        {"权利金", "5000"}, {"波动率", "0.25"}});
}

class BookTrade : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        SecuInfo pufa{};
        pufa.Id = 180000000000600000LL;
        std::strcpy(pufa.Code, "600000");
        pufa.SecurityClass = 8;
        pufa.Market = 1;
        secu.AddSecuInfo(pufa);
        // A futures contract of 300 to the point.
        ASSERT_TRUE(secu.AddClass(SECU_TYPE_FIRST_FUTURES, "IF", 2000, 1, 300));
        SecuInfo future{};
        future.Id = 310805210600000000LL;
        std::strcpy(future.Code, "IF2106");
        future.SecurityClass = SECU_FUTURES;
        future.Market = MARKET_CFFEX;
        future.Class = secu.FindClass(SECU_TYPE_FIRST_FUTURES);
        secu.AddSecuInfo(future);
        InstallSecuInfoManager(&secu);
    }
    void TearDown() override { InstallSecuInfoManager(nullptr); }

    SecuInfoManager secu;
};

#define BOOK_DB(db)                                                                                     \
    LEG_DB_SETUP(db);                                                                                   \
    ASSERT_TRUE(db.Exec(QStringLiteral("insert into client_basic_info values ('C1','CP''01','客户甲',"  \
                                       "10005,'产品','','','')")));      \
    legtest::LoadedDictionary dictionary

TEST_P(BookTrade, WritesTheDealTheLegAndItsSideData)
{
    BOOK_DB(db);
    ASSERT_EQ(PricedLeg(QStringLiteral("P1")).BookTrade(2, 8, U("客户甲")), 0);

    EXPECT_EQ(db.Rows(QStringLiteral("select TradeID, BookID, CounterpartyID, ClientAccount, Direction, "
                                     "OperationType, StartDate, ExpirationDate, InstrumentType, "
                                     "UndrlygAssetContract, UndrlygAssetQty, NotinalPrincipleAmt=1000000 from transaction_info")),
              QStringList{U("P1|8|CP'01|10005|卖|-|20240102|20250102|OPTION|600000.SH|100000|1")});
    EXPECT_EQ(db.Rows(QStringLiteral("select TradeID, UndrlygAssetInitialPrice, OptionStructureType, InitialValue, "
                                     "OptionValuePerShare, Volatility from option_structure")),
              QStringList{U("P1|10|香草|5000|0.05|0.25")});
    EXPECT_EQ(db.Rows(QStringLiteral("select TradeID, ConfirmStatus, Currency, SettlementCurrency, Channel "
                                     "from transaction_asso_info")),
              QStringList{QStringLiteral("P1|0|Y|Y|1")});
    EXPECT_EQ(db.Rows(QStringLiteral("select count(*) from option_structure_tier where TradeID='P1'")),
              QStringList{QStringLiteral("9")});
}

// The strike goes in with the leg, as 组合定价's 保存 writes it (it was 0);
// a leg without one stores none.
TEST_P(BookTrade, TheStrikeIsWrittenWithTheLeg)
{
    BOOK_DB(db);
    OptionStructure leg = PricedLeg(QStringLiteral("P1"));
    leg.SetParam(U("行权价"), QStringLiteral("10.5"));
    ASSERT_EQ(leg.BookTrade(1, 8, U("客户甲")), 0);
    ASSERT_EQ(PricedLeg(QStringLiteral("P2")).BookTrade(1, 8, U("客户甲")), 0);
    EXPECT_EQ(db.Rows(QStringLiteral("select TradeID, ExercisePrice from option_structure order by TradeID")),
              (QStringList{QStringLiteral("P1|10.5"), QStringLiteral("P2|NULL")}));
}

// A leg booked without a 权利金 takes the model's value of the whole trade:
// the price of one unit times the units it holds (it once stored one unit's
// price as the whole premium). A one-year European call at the money, r 5 %,
// sigma 20 %, no dividend, T = 262/262 on the weekday calendar: 10.4506 per
// 100 of the underlying (Black-Scholes, textbook value 10.450583572185565),
// so 1,000,000 of notional holds a premium of 104,505.84 whatever the price:
// 10,000 units of 10.4506 at 100, 285.7142857142857 units of 365.7704 at
// 3,500, 0.9523809523809523 contracts of 300 x 365.7704 on a future.
TEST_P(BookTrade, WithoutAPremiumTheModelValuesEveryUnit)
{
    BOOK_DB(db);
    legtest::WeekdayCalendar calendar;
    ASSERT_TRUE(calendar.ok());
    const struct
    {
        const char* number;
        const char* underlying;
        const char* price;  // initial price and strike
        double quantity;
    } cases[] = {
        {"P100", "600000.SH", "100", 10000.0},
        {"P3500", "600000.SH", "3500", 1000000.0 / 3500},
        {"PIF", "IF2106.CFE", "3500", 1000000.0 / 3500 / 300},
    };
    const double premium = 1000000 * 10.450583572185565 / 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        OptionStructure leg =
            Leg(QString::fromLatin1(c.number),
                {{"结构", "香草"}, {"交易", "买"}, {"方向", "看涨"}, {"行权方式", "欧式"}, {"标的物", c.underlying},
                 {"期初价格", c.price}, {"行权价", c.price}, {"名义本金", "1000000"}, {"起始日", "20240102"},
                 {"到期日", "20250102"}, {"波动率", "0.2"}, {"无风险利率", "0.05"}, {"分红率", "0"}});
        ASSERT_EQ(leg.BookTrade(1, 8, U("客户甲")), 0);
        QSqlQuery query(GetDatabase()->Connection());
        query.prepare(QStringLiteral("select InitialValue, OptionValuePerShare from option_structure where TradeID = ?"));
        query.addBindValue(QString::fromLatin1(c.number));
        ASSERT_TRUE(query.exec() && query.next());
        const double booked = query.value(0).toDouble();
        const double perUnit = query.value(1).toDouble();
        EXPECT_NEAR(booked, premium, 0.01) << "per unit " << perUnit << ", quantity " << c.quantity;
        EXPECT_NEAR(perUnit, premium / c.quantity, 1e-6) << "booked " << booked;
    }
}

TEST_P(BookTrade, OperationAndClientCases)
{
    BOOK_DB(db);
    const struct
    {
        const char* number;
        int external;
        const char* client;
        const char* expected;  // OperationType|CounterpartyID|ClientAccount
    } cases[] = {
        {"P_own", 0, "客户甲", "SELF|CP'01|10005"},
        {"P_client", 1, "客户甲", "-|CP'01|10005"},
        {"P_unknown", 7, "无此客户", "-|-|-1"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(PricedLeg(QString::fromLatin1(c.number)).BookTrade(c.external, 1, U(c.client)), 0) << c.number;
        EXPECT_EQ(db.Rows(QStringLiteral("select OperationType, CounterpartyID, ClientAccount from transaction_info "
                                         "where TradeID='%1'").arg(QLatin1String(c.number))),
                  QStringList{U(c.expected)})
            << c.number;
    }
}

TEST_P(BookTrade, WithoutAStructureNothingIsWritten)
{
    BOOK_DB(db);
    OptionStructure leg = PricedLeg(QStringLiteral("P1"));
    OptionStructure bare;
    bare.SetPricingNo(QStringLiteral("P1"));
    for (const auto& [name, value] : leg.Params())
        if (name != U("结构"))
            bare.SetParam(name, value);
    EXPECT_EQ(bare.BookTrade(1, 1, U("客户甲")), -1);
    EXPECT_EQ(db.Rows(QStringLiteral("select count(*) from option_structure_tier")), QStringList{"0"});
}

TEST_P(BookTrade, NoInitialPriceBooksNoQuantityAndNoPerShareValue)
{
    BOOK_DB(db);
    OptionStructure leg = PricedLeg(QStringLiteral("P0"));
    leg.SetParam(U("期初价格"), QStringLiteral("0"));
    ASSERT_EQ(leg.BookTrade(1, 1, U("客户甲")), 0);
    EXPECT_EQ(db.Rows(QStringLiteral("select UndrlygAssetQty from transaction_info")), QStringList{"0"});
    EXPECT_EQ(db.Rows(QStringLiteral("select InitialValue, OptionValuePerShare from option_structure")),
              QStringList{"5000|NULL"});
}

// A repeat of a booked number is refused at the deal row, and the parameters
// of the first booking stay as they were.
TEST_P(BookTrade, ARepeatIsRefusedWholly)
{
    BOOK_DB(db);
    ASSERT_EQ(PricedLeg(QStringLiteral("P1")).BookTrade(1, 8, U("客户甲")), 0);
    OptionStructure again = PricedLeg(QStringLiteral("P1"));
    again.SetParam(U("名义本金"), QStringLiteral("2000000"));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    EXPECT_EQ(again.BookTrade(1, 8, U("客户甲")), -2);
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, U("错误："));
    EXPECT_EQ(dialogs.Seen()[0].text, U("插入失败，已存在重复的记录：P1"));
    EXPECT_EQ(db.Rows(U("select ParamValue from option_structure_tier where ParamName='名义本金'")),
              QStringList{"1000000"});
}

// A number booked by another desk since it was handed out gives way to the
// next one, a few numbers at most; then the booking is refused with the last
// number's box, and nothing of it stays.
TEST_P(BookTrade, ATakenNumberGivesWayToTheNextAFewTimes)
{
    const struct
    {
        const char* name;
        QStringList next;  // numbers handed out after T1, in order
        int result;
        const char* bookedAs;
        int boxes;
    } cases[] = {
        {"secondFree", {"T7"}, OptionStructure::Booked, "T7", 0},
        {"thirdFree", {"T2", "T7"}, OptionStructure::Booked, "T7", 0},
        {"allTaken", {"T2", "T3", "T4", "T5", "T6", "T7"}, OptionStructure::BookDealFailed, "T5", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BOOK_DB(db);
        for (int i = 1; i <= 6; ++i)
            ASSERT_TRUE(db.Exec(QStringLiteral("insert into transaction_info (TradeID) values ('T%1')").arg(i)));
        OptionStructure leg = PricedLeg(QStringLiteral("T1"));
        int handedOut = 0;
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        EXPECT_EQ(leg.BookTradeUnderNewNumber(1, 8, U("客户甲"), [&] { return c.next.value(handedOut++); }),
                  c.result);
        EXPECT_EQ(leg.PricingNo(), QString::fromLatin1(c.bookedAs));
        EXPECT_EQ(static_cast<int>(dialogs.Seen().size()), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(dialogs.Seen()[0].text, U("插入失败，已存在重复的记录：T5"));
        }
        const QString storedLegs = c.result == OptionStructure::Booked ? QStringLiteral("T7") : QString();
        EXPECT_EQ(db.Rows(QStringLiteral("select TradeID from option_structure")),
                  storedLegs.isEmpty() ? QStringList{} : QStringList{storedLegs});
        EXPECT_EQ(db.Rows(QStringLiteral("select distinct TradeID from option_structure_tier")),
                  storedLegs.isEmpty() ? QStringList{} : QStringList{storedLegs});
    }
}

// A refusal that is no taken number (a trigger's) takes one number and is
// told with the database's reason: on SQLite every constraint failure shares
// the duplicate's code.
TEST_P(BookTrade, ARefusalThatIsNoTakenNumberTakesOneNumber)
{
    BOOK_DB(db);
    QString error;
    ASSERT_TRUE(TestDb::RefuseWrites(db.manager(), "INSERT", "transaction_info", &error)) << error.toStdString();
    OptionStructure leg = PricedLeg(QStringLiteral("T1"));
    int handedOut = 0;
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    EXPECT_EQ(leg.BookTradeUnderNewNumber(1, 8, U("客户甲"), [&] { return QStringLiteral("T%1").arg(++handedOut + 1); }),
              OptionStructure::BookDealFailed);
    EXPECT_EQ(handedOut, 0);
    EXPECT_EQ(leg.PricingNo(), QStringLiteral("T1"));
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, U("未能正确插入数据库"));
    EXPECT_FALSE(dialogs.Seen()[0].text.contains(U("重复"))) << dialogs.Seen()[0].text.toStdString();
    EXPECT_TRUE(dialogs.Seen()[0].text.contains(QStringLiteral("refused by the test")))
        << dialogs.Seen()[0].text.toStdString();
    EXPECT_EQ(db.Rows(QStringLiteral("select count(*) from option_structure_tier")), QStringList{"0"});
}

// A stored draft holds its own parameter rows under its number: booking it
// and being refused for another reason says that reason, never that the
// number is taken; a number another trade was booked under still reads as
// taken.
TEST_P(BookTrade, AStoredDraftsRefusalSaysWhatIsWrong)
{
    BOOK_DB(db);
    const OptionStructure draft = PricedLeg(QStringLiteral("P5"));
    ASSERT_TRUE(draft.UpdateDb());
    QString error;
    ASSERT_TRUE(TestDb::RefuseWrites(db.manager(), "INSERT", "transaction_info", &error)) << error.toStdString();
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    EXPECT_EQ(draft.BookTrade(1, 8, U("客户甲")), OptionStructure::BookDealFailed);
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, U("未能正确插入数据库"));
    EXPECT_FALSE(dialogs.Seen()[0].text.contains(U("重复"))) << dialogs.Seen()[0].text.toStdString();
    EXPECT_TRUE(dialogs.Seen()[0].text.contains(QStringLiteral("refused by the test")))
        << dialogs.Seen()[0].text.toStdString();
    EXPECT_EQ(db.Rows(QStringLiteral("select count(*) from transaction_info")), QStringList{"0"});
}

TEST_P(BookTrade, AStoredDraftUnderABookedNumberIsTaken)
{
    BOOK_DB(db);
    const OptionStructure draft = PricedLeg(QStringLiteral("P6"));
    ASSERT_TRUE(draft.UpdateDb());
    ASSERT_TRUE(db.Exec(QStringLiteral("insert into transaction_info (TradeID) values ('P6')")));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    EXPECT_LT(draft.BookTrade(1, 8, U("客户甲")), 0);
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, U("插入失败，已存在重复的记录：P6"));
}

// A booking whose transaction cannot begin writes nothing and says so (SQLite
// refuses a begin inside an open transaction).
TEST_P(BookTrade, ABeginThatFailsSaysSo)
{
    if (GetParam() != Backend::SQLite)
        GTEST_SKIP() << "MariaDB commits an open transaction at a begin";
    BOOK_DB(db);
    ASSERT_TRUE(db.Exec(QStringLiteral("begin")));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    EXPECT_EQ(PricedLeg(QStringLiteral("P1")).BookTrade(1, 8, U("客户甲")), OptionStructure::BookDealFailed);
    ASSERT_TRUE(db.Exec(QStringLiteral("rollback")));
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, U("未能正确插入数据库"));
    EXPECT_TRUE(dialogs.Seen()[0].text.endsWith(QStringLiteral("\nbegin"))) << dialogs.Seen()[0].text.toStdString();
    for (const char* table : {"transaction_info", "option_structure_tier"})
        EXPECT_EQ(db.Rows(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))), QStringList{"0"})
            << table;
}

// Two desks book under the same number at once, each on its own connection:
// the other desk's rows are written but not yet committed when the booking
// here starts. It waits for them (a row lock on MariaDB, the file's lock on
// SQLite), is refused as a duplicate once they are committed, and books
// under the next number: both trades are stored.
TEST_P(BookTrade, TwoDesksRacingForOneNumberAreBothStored)
{
    BOOK_DB(db);
    std::promise<bool> held;
    std::future<bool> written = held.get_future();
    bool committed = false;
    std::unique_ptr<QThread> other(QThread::create([&] {
        // The manager's connection of this thread: a second connection.
        QSqlDatabase own = GetDatabase()->Connection();
        bool ok = own.transaction();
        for (const char* table : {"transaction_info", "option_structure", "transaction_asso_info"}) {
            QSqlQuery query(own);
            ok = ok && query.exec(QStringLiteral("insert into %1 (TradeID) values ('T1')").arg(QLatin1String(table)));
        }
        held.set_value(ok);
        QThread::msleep(300);
        committed = ok && own.commit();
    }));
    other->start();
    ASSERT_TRUE(written.get());

    OptionStructure leg = PricedLeg(QStringLiteral("T1"));
    ScriptedDialogs dialogs;
    const int result = leg.BookTradeUnderNewNumber(1, 8, U("客户甲"), [] { return QStringLiteral("T2"); });
    other->wait();
    EXPECT_TRUE(committed);
    EXPECT_EQ(result, OptionStructure::Booked);
    EXPECT_EQ(leg.PricingNo(), QStringLiteral("T2"));
    EXPECT_TRUE(dialogs.Seen().empty());
    EXPECT_EQ(db.Rows(QStringLiteral("select TradeID, BookID from transaction_info")),
              (QStringList{QStringLiteral("T1|"), QStringLiteral("T2|8")}));
    EXPECT_EQ(db.Rows(QStringLiteral("select distinct TradeID from option_structure_tier")), QStringList{"T2"});
}

// A failure at the last row takes back every row of the call.
TEST_P(BookTrade, ALateFailureRollsEverythingBack)
{
    BOOK_DB(db);
    ASSERT_TRUE(db.Exec(QStringLiteral("insert into transaction_asso_info (TradeID) values ('P2')")));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    EXPECT_EQ(PricedLeg(QStringLiteral("P2")).BookTrade(1, 8, U("客户甲")), -4);
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, U("插入失败，已存在重复的记录：P2"));
    for (const char* table : {"transaction_info", "option_structure", "option_structure_tier"})
        EXPECT_EQ(db.Rows(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))), QStringList{"0"})
            << table;
    // The connection is usable afterwards: the next booking goes through.
    EXPECT_EQ(PricedLeg(QStringLiteral("P3")).BookTrade(1, 8, U("客户甲")), 0);
}

// A booking whose parameter rows cannot be written is no booking: it says so
// with the database's reason, and nothing of it stays. The tier table alone refusing shows it (every other
// row would go in); a wholly read-only database fails the same way.
TEST_P(BookTrade, ABookingWhoseRowsCannotBeWrittenSaysItFailed)
{
    const struct
    {
        const char* name;
        std::function<bool(DatabaseManager&, QString*)> refuse;
    } cases[] = {
        {"tierRefused",
         [](DatabaseManager& m, QString* e) { return TestDb::RefuseWrites(m, "INSERT", "option_structure_tier", e); }},
        {"readOnly", [](DatabaseManager& m, QString* e) { return TestDb::MakeReadOnly(m, e); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BOOK_DB(db);
        QString error;
        ASSERT_TRUE(c.refuse(db.manager(), &error)) << error.toStdString();
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        EXPECT_EQ(PricedLeg(QStringLiteral("P1")).BookTrade(1, 8, U("客户甲")), OptionStructure::BookParamsFailed);
        // The parameter rows fail before any row of the trade, told as what they are.
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].title, U("未能正确插入数据库"));
        EXPECT_TRUE(dialogs.Seen()[0].text.contains(QStringLiteral("option_structure_tier")))
            << dialogs.Seen()[0].text.toStdString();
        ASSERT_TRUE(db.manager().Reopen());
        for (const char* table :
             {"transaction_info", "option_structure", "transaction_asso_info", "option_structure_tier"})
            EXPECT_EQ(db.Rows(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))), QStringList{"0"})
                << table;
    }
}

// The commit of a booking whose reply is lost: the booking is neither booked
// nor failed but unknown (its box names the number), and the server, which had committed, holds it once.
// A commit that is refused is a failure of its own, not the side row's -4.
TEST_P(BookTrade, ALostCommitReplyIsAnUnknownOutcome)
{
    if (GetParam() != Backend::MariaDB)
        GTEST_SKIP() << "only a network link can be cut";
    BOOK_DB(db);
    TestDb::CutProxy proxy(TestDb::MariaDb().host, TestDb::MariaDb().port);
    ASSERT_TRUE(proxy.ok());
    QString error;
    ASSERT_TRUE(TestDb::ConnectThrough(db.manager(), proxy.port(), &error)) << error.toStdString();

    proxy.Arm("commit", TestDb::CutProxy::Cut::DropReply);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    EXPECT_EQ(PricedLeg(QStringLiteral("P1")).BookTrade(1, 8, U("客户甲")), OptionStructure::BookOutcomeUnknown);
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, U("结果未知"));
    EXPECT_EQ(dialogs.Seen()[0].text, OutcomeUnknownText() + QStringLiteral("\nP1"));
    EXPECT_TRUE(proxy.CutDone());
    EXPECT_EQ(proxy.Forwarded(), 1) << "the commit was sent again";
    ASSERT_TRUE(db.manager().Reopen());
    for (const char* table : {"transaction_info", "option_structure", "transaction_asso_info"})
        EXPECT_EQ(db.Rows(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))), QStringList{"1"})
            << table;

    // The next booking goes through on the reopened link.
    EXPECT_EQ(PricedLeg(QStringLiteral("P2")).BookTrade(1, 8, U("客户甲")), OptionStructure::Booked);
}

INSTANTIATE_TEST_SUITE_P(Backends, BookTrade, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(TestDb::BackendName(info.param));
                         });

} // namespace
