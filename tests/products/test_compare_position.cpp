#include "ClientTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/records/TradingRecords.h"
#include "net/ApplicationOTC_Client.h"
#include "net/ClientFacade.h"
#include "products/PanelComparePosition.h"
#include "products/PositionCompare.h"
#include "products/ProductPanels.h"
#include "stores/AccountManager.h"
#include "stores/DailySettlement.h"
#include "stores/InstrumentIds.h"
#include "support/ScriptedDialogs.h"
#include "tools/desk_server/DeskServer.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/TableWidgets.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <cstring>
#include <thread>

using namespace ClientTest;

namespace {

constexpr int32_t kAccount = 10001;

QString Cell(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

// A futures fund's 持仓盈亏 in 柜台比对 is 104's, one function: the day's P&L
// (700) less its closes (300) with its fees (100) given back, 500. On a day
// that starts without yesterday's settlement the lines keep yesterday's cost,
// and 动态权益 - 余额 (1,500) holds yesterday's floating of 1,000 again.
TEST(FundHolding, ComparisonShowsTheDaysFigureAs104Does)
{
    AccountManager accounts{QString(), false};
    Fund futures;
    futures.Account = 30001;
    futures.AccountType = AT_Futures;
    futures.Balance = 2000000;
    futures.DynamicEquity = 2001500;
    futures.TodayPL = 700;
    accounts.LocalAccounts().SetFund(futures);
    FundDayFigures day;
    day.closeProfit = 300;
    day.fees = 100;
    accounts.SetDayFigures(30001, AT_Futures, day);
    std::vector<FundCompareRow> rows;
    PositionCompare::CollectFunds(rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].systemFloating, 500);
    EXPECT_DOUBLE_EQ(FundHoldingPL(futures, day), 500);
}

TEST(OtherFundRowSql, PositionalInsertWithTextsQuotedOnce)
{
    OtherFundRow row = OtherFundRow::ForCorrection(20240105, kAccount, QStringLiteral("股'票"), -250.5);
    EXPECT_EQ(row.Kind, QStringLiteral("红冲"));
    EXPECT_EQ(row.InsertSql(), QStringLiteral("insert into other_fund values ('20240105','10001','股''票','红冲',"
                                              "'250.50','开盘对账');"));
    EXPECT_EQ(OtherFundRow::ForCorrection(1, 1, "x", 1234.56).Kind, QStringLiteral("蓝补"));
    EXPECT_EQ(OtherFundRow::ForCorrection(1, 1, "x", 0).Kind, QStringLiteral("红冲"));
}

// The real application object logged in as the demo user against a desk
// server whose counter holds the demo account's lines.
class Reconciliation : public DeskClientTest
{
protected:
    void SetUp() override
    {
        DeskClientTest::SetUp();
        if (HasFatalFailure())
            return;
        App().SetLoginRequest(MakeLoginRequest("demo", "demo123"));
        App().Login();
        ASSERT_TRUE(env->WaitConnected());
        ASSERT_TRUE(PumpUntil([] { return CurrentUserInfo().UserID == QLatin1String("demo"); }));
        ASSERT_NE(AccountManager::Instance(), nullptr);
        RegisterProductPanels();
        window = qobject_cast<PanelComparePosition*>(GetPanel(110));
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        NoteSettledDay(kAccount, 0);
        ResetPanelRegistryForTests();
    }

    static void SetLocalLines()
    {
        AccountMap& local = AccountManager::Instance()->LocalAccounts();
        Fund stock;
        stock.Account = kAccount;
        stock.AccountType = AT_Stock;
        stock.Balance = 1000000;
        stock.DynamicEquity = 5;  // a stock fund compares by balance
        local.SetFund(stock);
        Fund futures;
        futures.Account = kAccount;
        futures.AccountType = AT_Futures;
        // Compared at the counter's marks (it holds no open lines): the
        // system's own marks add 7 that are no difference.
        futures.Balance = 2000000;
        futures.DynamicEquity = 2000007;
        local.SetFund(futures);
        for (auto line : {std::make_pair("600000", 1000), std::make_pair("000001", 300)}) {
            Position1 p;
            p.Account = kAccount;
            p.Slot = PS_Stock;
            p.Instrument = MakeInstrumentId(line.first, line.first[0] == '6' ? "SSE" : "SZSE", SECU_STOCK);
            p.Total = p.Available = line.second;
            local.SetPosition(p);
        }
    }

    static size_t CounterFunds()
    {
        std::vector<Fund> funds;
        AccountManager::Instance()->CounterAccounts().CopyFunds(funds);
        return funds.size();
    }
    static size_t CounterPositions()
    {
        std::vector<Position1> positions;
        AccountManager::Instance()->CounterAccounts().CopyPositions(positions);
        return positions.size();
    }

    PanelComparePosition* window = nullptr;
};

TEST_F(Reconciliation, QueriesCompareAndCorrect)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("对比资金与证券持仓"));
    ScriptedDialogs dialogs;
    // No system funds: nothing to ask for.
    dialogs.Button(QMessageBox::Ok);
    window->on_pushButton_fund_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("无账户，查询未发送"));

    SetLocalLines();
    desk.Server().ClearReceived();
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    window->on_pushButton_fund_clicked();
    window->on_pushButton_pos_clicked();
    EXPECT_EQ(dialogs.Seen().back().title, QStringLiteral("提示："));
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("已发送查询至柜台"));
    ASSERT_TRUE(PumpUntil([] { return CounterFunds() == 2 && CounterPositions() == 2; }));
    // The system settled at the close the counter says it settled at: the
    // difference is one of the books.
    {
        std::vector<Fund> replies;
        AccountManager::Instance()->CounterAccounts().CopyFunds(replies);
        for (const Fund& f : replies)
            if (f.AccountType == AT_Futures) {
                ASSERT_GT(f.SettledDay, 0);
                NoteSettledDay(kAccount, f.SettledDay);
            }
    }
    int fundQueries = 0, positionQueries = 0;
    for (const DeskReceived& r : desk.Server().Received()) {
        fundQueries += r.type == 9 && r.subtype == 0;
        positionQueries += r.type == 9 && r.subtype == 1;
    }
    EXPECT_EQ(fundQueries, 2);
    EXPECT_EQ(positionQueries, 2);

    window->on_pushButton_compare_clicked();
    QTableWidget* funds = window->tableWidget_fund;
    ASSERT_EQ(funds->rowCount(), 2);
    const QStringList stock = {"10001", "股票", "1,000,000.00", "1,000,000.00", "0.00", "0.00"};
    const QStringList futures = {"10001", "期货", "2,050,000.00", "2,000,000.00", "50,000.00", "50,000.00"};
    for (int c = 0; c < stock.size(); ++c) {
        EXPECT_EQ(Cell(funds, 0, c), stock[c]) << c;
        EXPECT_EQ(Cell(funds, 1, c), futures[c]) << c;
    }
    EXPECT_EQ(funds->item(1, 4)->background().color(), QColor(Qt::red));
    EXPECT_EQ(funds->item(0, 4)->background().style(), Qt::NoBrush);
    QTableWidget* positions = window->tableWidget_position;
    ASSERT_EQ(positions->rowCount(), 2);
    // Ascending instrument id: Shanghai before Shenzhen.
    EXPECT_EQ(Cell(positions, 0, 5), "0");
    EXPECT_EQ(Cell(positions, 1, 1), "股票");
    EXPECT_EQ(Cell(positions, 1, 3), "500");
    EXPECT_EQ(Cell(positions, 1, 4), "300");
    EXPECT_EQ(Cell(positions, 1, 5), "200");
    EXPECT_EQ(positions->item(1, 5)->background().color(), QColor(Qt::red));

    // The futures correction goes to the server and into other_fund.
    desk.Server().ClearReceived();
    qobject_cast<QPushButton*>(funds->cellWidget(1, 6))->click();
    DeskReceived sent;
    ASSERT_TRUE(desk.Server().WaitForReceived(8, 3, kWaitMs, &sent));
    ASSERT_EQ(sent.payload.size(), static_cast<int>(sizeof(Fund)));
    Fund correction;
    std::memcpy(&correction, sent.payload.constData(), sizeof correction);
    EXPECT_EQ(correction.Account, kAccount);
    EXPECT_EQ(correction.AccountType, AT_Futures);
    EXPECT_DOUBLE_EQ(correction.Balance, 50000);
    EXPECT_DOUBLE_EQ(correction.InitialEquity, 50000);
    QSqlQuery booked(GetDatabase()->Connection());
    ASSERT_TRUE(booked.exec(QStringLiteral("select Account, AccountType, Kind, Amount, Remark from other_fund")));
    ASSERT_TRUE(booked.next());
    EXPECT_EQ(booked.value(0).toInt(), kAccount);
    EXPECT_EQ(booked.value(1).toString(), QStringLiteral("期货"));
    EXPECT_EQ(booked.value(2).toString(), QStringLiteral("蓝补"));
    EXPECT_DOUBLE_EQ(booked.value(3).toDouble(), 50000);
    EXPECT_EQ(booked.value(4).toString(), QStringLiteral("开盘对账"));

    // A cancelled price box sends nothing; a confirmed one the position.
    dialogs.Text(QString(), false);
    qobject_cast<QPushButton*>(positions->cellWidget(1, 7))->click();
    dialogs.Text(QStringLiteral("0"));
    qobject_cast<QPushButton*>(positions->cellWidget(1, 7))->click();
    ASSERT_TRUE(desk.Server().WaitForReceived(8, 4, kWaitMs, &sent));
    int positionCorrections = 0;
    for (const DeskReceived& r : desk.Server().Received())
        positionCorrections += r.type == 8 && r.subtype == 4;
    EXPECT_EQ(positionCorrections, 1);
    Position1 moved;
    std::memcpy(&moved, sent.payload.constData(), sizeof moved);
    EXPECT_EQ(moved.Total, 200);
    // No security store here: the code shows as "INV_SECU", which names no instrument.
    EXPECT_EQ(Cell(positions, 1, 2), "INV_SECU");
    EXPECT_EQ(moved.Instrument, 0);
    EXPECT_EQ(moved.Account, kAccount);
}

// An account the counter holds no line of (a user the counter never opened,
// or a counter not asked yet): its rows read 0 on the counter's side, and an
// adjustment would write the system's whole balance off. 调整 is refused
// with the reason; nothing is told the counter or booked.
TEST_F(Reconciliation, AnAccountTheCounterHoldsNothingOfIsNotAdjusted)
{
    SetLocalLines();
    NoteSettledDay(kAccount, 20210601);
    window->on_pushButton_compare_clicked();
    QTableWidget* funds = window->tableWidget_fund;
    QTableWidget* positions = window->tableWidget_position;
    ASSERT_EQ(funds->rowCount(), 2);
    ASSERT_EQ(positions->rowCount(), 2);
    EXPECT_EQ(Cell(funds, 0, 4), "-1,000,000.00");
    desk.Server().ClearReceived();
    ScriptedDialogs dialogs;
    for (int row : {0, 1}) {
        dialogs.Button(QMessageBox::Ok);
        qobject_cast<QPushButton*>(funds->cellWidget(row, 6))->click();
    }
    dialogs.Button(QMessageBox::Ok);
    qobject_cast<QPushButton*>(positions->cellWidget(1, 7))->click();
    EXPECT_EQ(dialogs.Pending(), 0) << "refused before any price is asked";
    ASSERT_EQ(dialogs.Seen().size(), 3u);
    for (const auto& box : dialogs.Seen())
        EXPECT_TRUE(box.text.contains(QStringLiteral("柜台未返回账户10001"))) << box.text.toStdString();
    PositionCompare::SendCounterRequest(1, kAccount);
    ASSERT_TRUE(desk.Server().WaitForReceived(9, 0, kWaitMs));
    for (const DeskReceived& r : desk.Server().Received())
        EXPECT_FALSE(r.type == 8 && (r.subtype == 3 || r.subtype == 4)) << "nothing told the counter";
    QSqlQuery booked(GetDatabase()->Connection());
    ASSERT_TRUE(booked.exec(QStringLiteral("select count(*) from other_fund")));
    ASSERT_TRUE(booked.next());
    EXPECT_EQ(booked.value(0).toInt(), 0);
}

// Saturday's 20001: both sides on 静态权益 1,991,530.44, the counter marking
// its lines at -5,000.00, the system at -4,960.00 (资金: 动态权益
// 1,986,570.44). 系统权益 is the system's balance at the counter's marks,
// 1,986,530.44, no difference; its 持仓盈亏 is the system's own: each
// column says its mark.
TEST_F(Reconciliation, EachSystemColumnSaysItsMark)
{
    constexpr int32_t kClient = 20001;
    AccountManager* store = AccountManager::Instance();
    Fund system;
    system.Account = kClient;
    system.AccountType = AT_Futures;
    system.InitialEquity = system.Balance = 1991530.44;
    system.DynamicEquity = 1986570.44;
    system.TodayPL = -4960.00;
    store->LocalAccounts().SetFund(system);
    NoteSettledDay(kClient, 20270101);
    Fund counter = system;
    counter.DynamicEquity = 1986530.44;
    counter.TodayPL = -5000.00;
    counter.SettledDay = 20270101;
    ASSERT_TRUE(store->CounterAccounts().AddFund(counter));

    window->on_pushButton_compare_clicked();
    QTableWidget* funds = window->tableWidget_fund;
    ASSERT_EQ(funds->rowCount(), 1);
    const struct
    {
        int column;
        const char* header;
        const char* shown;
    } columns[] = {{2, "柜台权益", "1,986,530.44"},     {3, "系统权益（柜台价）", "1,986,530.44"},
                   {4, "权益差值", "0.00"},             {7, "柜台持仓盈亏", "-5,000.00"},
                   {8, "系统持仓盈亏（系统价）", "-4,960.00"}};
    for (const auto& c : columns) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(funds->horizontalHeaderItem(c.column)->text(), QString::fromUtf8(c.header));
        EXPECT_EQ(Cell(funds, 0, c.column), QString::fromUtf8(c.shown));
    }
    NoteSettledDay(kClient, 0);
}

// Replies keep arriving on the network thread while the window clears and
// reads the counter side.
TEST_F(Reconciliation, RepliesDuringAClear)
{
    SetLocalLines();
    std::vector<Fund> counterFunds;
    for (uint8_t kind : {AT_Stock, AT_Futures}) {
        Fund f;
        f.Account = kAccount;
        f.AccountType = kind;
        f.Balance = f.DynamicEquity = 123;
        counterFunds.push_back(f);
    }
    ASSERT_TRUE(desk.Server().SetCounterLines(QStringLiteral("demo"), counterFunds, {}));
    ScriptedDialogs dialogs;
    for (int i = 0; i < 20; ++i) {
        dialogs.Button(QMessageBox::Ok);
        window->on_pushButton_fund_clicked();
        window->on_pushButton_compare_clicked();
        PumpUntil([] { return false; }, 5);
    }
    ASSERT_TRUE(PumpUntil([] { return CounterFunds() == 2; }));
    window->on_pushButton_compare_clicked();
    ASSERT_EQ(window->tableWidget_fund->rowCount(), 2);
    EXPECT_EQ(Cell(window->tableWidget_fund, 1, 2), "123.00");
}

TEST_F(Reconciliation, NoServerLinkSendsNothing)
{
    SetLocalLines();
    desk.Server().DropClients();
    ASSERT_TRUE(PumpUntil([this] { return !App().IsConnected(); }));
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    window->on_pushButton_pos_clicked();
    EXPECT_EQ(dialogs.Seen().back().title, QStringLiteral("错误："));
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("未连接服务器，查询未发送"));
}

// 柜台比对 of a futures fund whose two sides hold 1,030,000 at one mark: the
// counter's 静态权益 1,000,000 with 30,000 floating, the system's 1,030,000
// with the 30,000 settled into it, so 权益差值 is -30,000. Whether 调整 books
// it (红冲 30,000) goes by the close each side says it settled at, never by
// the day of the counter's fund line; a side that says none cannot tell.
struct SettledCase
{
    const char* name;
    int32_t counterLineDay;
    int32_t counterSettled;
    int32_t systemSettled;
    const char* shown;    // the row's 结算日
    const char* refusal;  // said by the refusal; nullptr: booked
};

void PrintTo(const SettledCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettledDays : public Reconciliation, public ::testing::WithParamInterface<SettledCase>
{
};

TEST_P(SettledDays, AdjustGoesByTheDayEachSideSettled)
{
    const SettledCase& c = GetParam();
    AccountManager* store = AccountManager::Instance();
    Fund system;
    system.LineDate = 20210602;
    system.Account = kAccount;
    system.AccountType = AT_Futures;
    system.InitialEquity = system.Balance = system.Available = system.DynamicEquity = 1030000;
    store->LocalAccounts().SetFund(system);
    NoteSettledDay(kAccount, c.systemSettled);
    Fund counter;
    counter.LineDate = c.counterLineDay;
    counter.SettledDay = c.counterSettled;
    counter.Account = kAccount;
    counter.AccountType = AT_Futures;
    counter.InitialEquity = counter.Balance = 1000000;
    counter.Available = counter.DynamicEquity = 1030000;
    ASSERT_TRUE(store->CounterAccounts().AddFund(counter));

    window->on_pushButton_compare_clicked();
    QTableWidget* funds = window->tableWidget_fund;
    ASSERT_EQ(funds->rowCount(), 1);
    EXPECT_EQ(Cell(funds, 0, 1), QStringLiteral("期货"));
    EXPECT_EQ(Cell(funds, 0, 2), "1,030,000.00");
    EXPECT_EQ(Cell(funds, 0, 4), "-30,000.00");
    EXPECT_EQ(Cell(funds, 0, 9), QString::fromUtf8(c.shown));

    desk.Server().ClearReceived();
    {
        ScriptedDialogs dialogs;
        if (c.refusal)
            dialogs.Button(QMessageBox::Ok);
        qobject_cast<QPushButton*>(funds->cellWidget(0, 6))->click();
        if (c.refusal) {
            ASSERT_EQ(dialogs.Seen().size(), 1u);
            const QString text = dialogs.Seen()[0].text;
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.refusal))) << text.toStdString();
            for (int32_t day : {c.counterSettled, c.systemSettled}) {
                if (day > 0) {
                    EXPECT_TRUE(text.contains(QString::number(day))) << text.toStdString();
                }
            }
        } else {
            EXPECT_TRUE(dialogs.Seen().empty());
        }
    }
    // The link's messages go in order: a correction the click sent reached
    // the server before the query sent after it.
    PositionCompare::SendCounterRequest(1, kAccount);
    ASSERT_TRUE(desk.Server().WaitForReceived(9, 0, kWaitMs));
    std::vector<Fund> corrections;
    for (const DeskReceived& r : desk.Server().Received())
        if (r.type == 8 && r.subtype == 3 && r.payload.size() == static_cast<int>(sizeof(Fund))) {
            Fund f;
            std::memcpy(&f, r.payload.constData(), sizeof f);
            corrections.push_back(f);
        }
    QSqlQuery booked(GetDatabase()->Connection());
    ASSERT_TRUE(booked.exec(QStringLiteral("select Kind, Amount from other_fund")));
    if (c.refusal) {
        EXPECT_TRUE(corrections.empty()) << "nothing told the counter";
        EXPECT_FALSE(booked.next()) << "no 红冲 booked";
        return;
    }
    ASSERT_EQ(corrections.size(), 1u);
    EXPECT_DOUBLE_EQ(corrections[0].Balance, -30000);
    ASSERT_TRUE(booked.next());
    EXPECT_EQ(booked.value(0).toString(), QStringLiteral("红冲"));
    EXPECT_DOUBLE_EQ(booked.value(1).toDouble(), 30000);
    EXPECT_FALSE(booked.next());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettledDays,
    ::testing::Values(
        // The counter still on day 1 (its line is day 1's, settled at the day
        // before), the system settled day 1 and standing on day 2.
        SettledCase{"CounterStillOnDay1", 20210601, 20210531, 20210601,
                    "结算差：柜台20210531，系统20210601", "两边结算日不同"},
        SettledCase{"CounterSaysNoSettledDay", 20210601, 0, 20210601, "无法判断：柜台结算日未知，系统20210601",
                    "无法判断"},
        SettledCase{"SystemSettledDayUnknown", 20210602, 20210601, 0, "无法判断：柜台20210601，系统结算日未知",
                    "无法判断"},
        // Both on day 2, settled at day 1: a difference of the books.
        SettledCase{"BothSettledDay1", 20210602, 20210601, 20210601, "20210601", nullptr}),
    [](const ::testing::TestParamInfo<SettledCase>& info) { return std::string(info.param.name); });

// A fund difference is coloured beyond 1,000 either way: red above, green
// below; within it shows its figure uncoloured. The counter charging a close
// of an earlier day's IF contract at 3,500 the close-today rate (1,050,000 x
// 0.0003 = 315.00 where 0.00005 gives 52.50) is 262.50 short, shown plain; a
// late settlement the counter missed (8 points x 200 = 1,600) is over, red.
// Both sides settled at one close, so the difference is one of the books.
struct ColourCase
{
    const char* name;
    double systemBalance;  // the counter's is 2,000,000.00
    const char* shown;
    int colour;  // Qt::red, Qt::green, 0: none
};

void PrintTo(const ColourCase& c, std::ostream* os)
{
    *os << c.name;
}

class DifferenceColours : public Reconciliation, public ::testing::WithParamInterface<ColourCase>
{
};

TEST_P(DifferenceColours, ColouredBeyondAThousand)
{
    const ColourCase& c = GetParam();
    AccountManager* store = AccountManager::Instance();
    Fund system;
    system.Account = kAccount;
    system.AccountType = AT_Futures;
    system.InitialEquity = system.Balance = system.Available = system.DynamicEquity = c.systemBalance;
    store->LocalAccounts().SetFund(system);
    NoteSettledDay(kAccount, 20210601);
    Fund counter;
    counter.SettledDay = 20210601;
    counter.Account = kAccount;
    counter.AccountType = AT_Futures;
    counter.InitialEquity = counter.Balance = counter.Available = counter.DynamicEquity = 2000000;
    ASSERT_TRUE(store->CounterAccounts().AddFund(counter));

    window->on_pushButton_compare_clicked();
    QTableWidget* funds = window->tableWidget_fund;
    ASSERT_EQ(funds->rowCount(), 1);
    EXPECT_EQ(Cell(funds, 0, 4), QString::fromUtf8(c.shown));
    if (c.colour == 0)
        EXPECT_EQ(funds->item(0, 4)->background().style(), Qt::NoBrush);
    else
        EXPECT_EQ(funds->item(0, 4)->background().color(), QColor(static_cast<Qt::GlobalColor>(c.colour)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DifferenceColours,
    ::testing::Values(ColourCase{"CloseTodayFeeCharged", 2000262.50, "-262.50", 0},
                      ColourCase{"LateSettlementMissed", 1998400.00, "1,600.00", Qt::red},
                      ColourCase{"OneCent", 1999999.99, "0.01", 0},
                      ColourCase{"AboveAThousand", 2001500.00, "-1,500.00", Qt::green},
                      ColourCase{"ExactlyAThousandOver", 1999000.00, "1,000.00", 0},
                      ColourCase{"ExactlyAThousandShort", 2001000.00, "-1,000.00", 0},
                      ColourCase{"ACentOverAThousand", 1998999.99, "1,000.01", Qt::red},
                      ColourCase{"ACentShortOfAThousand", 2001000.01, "-1,000.01", Qt::green},
                      ColourCase{"NoiseIsNone", 2000000.004, "0.00", 0}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

} // namespace
