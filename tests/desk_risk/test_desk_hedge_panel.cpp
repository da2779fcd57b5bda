#include "ClientTestSupport.h"
#include "LegTestSupport.h"
#include "RiskNotices.h"
#include "Shots.h"
#include "TradingTestSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/records/SysInfo.h"
#include "desk_risk/DeskHedgeModel.h"
#include "desk_risk/DeskRiskPanels.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeManagers.h"
#include "desk_risk/PanelDeskHedge.h"
#include "foundation/LocalCodec.h"
#include "foundation/NumberFormat.h"
#include "foundation/PackedDateTime.h"
#include "net/DispatchTargets.h"
#include "stores/AccountManager.h"
#include "stores/OrderStore.h"
#include "stores/SimulatedExchange.h"
#include "stores/SysInfoLog.h"
#include "stores/TickStore.h"
#include "support/LayoutFit.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionFaults.h"
#include "trading/TradingPanels.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/ButtonStartStop.h"
#include "ui/widgets/RTableWidget.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTime>
#include <QTimeEdit>
#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace ClientTest;
using TradingTest::kStock;

namespace {

constexpr int32_t kBook = 10001;  // the book account is the trade account
const int kToday = 20240306;

Tick StockTick(double last, double preClose = 10.0)
{
    Tick tick;
    tick.Instrument = kStock;
    tick.Status = MS_Normal;
    tick.Last = last;
    tick.PreClose = preClose;
    tick.High = last + 0.1;
    tick.Low = preClose - 0.1;
    tick.AskPrice[0] = last + 0.01;
    tick.BidPrice[0] = last - 0.01;
    tick.AskVolume[0] = tick.BidVolume[0] = 100000;
    return tick;
}

QString Cell(QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

bool RunScript(const QString& name)
{
    QFile file(legtest::DataPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QSqlQuery query(GetDatabase()->Connection());
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        const QString statement = line.trimmed();
        if (statement.isEmpty() || statement.startsWith(QLatin1String("--")))
            continue;
        if (!query.exec(statement))
            return false;
    }
    return true;
}

// The desk's orders of the stock that the local book holds.
std::vector<Order> StockOrders()
{
    std::vector<Order> orders;
    OrderFilter filter;
    filter.Accounts.insert(kBook);
    filter.Instruments.insert(kStock);
    OrderStore::Instance()->QueryOrderCopies(orders, filter);
    return orders;
}

// The real program on a desk server over 127.0.0.1: trading starts when the
// panel opens, both hedge managers load the books of data/desk_hedge_books.sql.
class DeskHedgePanelTest : public DeskClientTest
{
protected:
    void SetUp() override
    {
        DeskClientTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(calendar.ok());
        SetToday(kToday);
        securities = std::make_unique<TradingTest::Securities>();
        TickStore::SetInstance(&ticks);
        ticks.Update(StockTick(10.0));
        Fund fund;
        fund.Account = kBook;
        fund.AccountType = AT_Stock;
        fund.Balance = fund.Available = fund.InitialEquity = 10000000.0;
        AccountManager::Instance()->LocalAccounts().SetFund(fund);
        // Shares to hedge with: a stock account never sells short.
        Position1 held;
        held.Account = kBook;
        held.Instrument = kStock;
        held.Total = held.Available = 100000;
        AccountManager::Instance()->LocalAccounts().SetPosition(held);
        ASSERT_TRUE(RunScript(QStringLiteral("desk_hedge_books.sql")));
        dictionary = std::make_unique<legtest::LoadedDictionary>();
        ConnectVerification();
        RegisterTradingPanels();
        RegisterDeskRiskPanels();
    }
    void TearDown() override
    {
        ResetPanelRegistryForTests();
        // The run's managers are never freed (a link may still call them);
        // kept reachable here, the next case starts its own.
        static auto* const finished = new std::vector<HedgeManager_OTC*>;
        for (int mode = 0; mode < 2; ++mode) {
            DispatchTargets::SetHedgeManager(mode, nullptr);
            if (HedgeManager_OTC* manager = DeskRisk::HedgeManager(mode))
                finished->push_back(manager);
            DeskRisk::InstallHedgeManager(mode, nullptr);
        }
        TickStore::SetInstance(nullptr);
        securities.reset();
        dictionary.reset();
        SetToday(0);
        MoveClockTo(0, 0);
        // The history keeps messages by their time of day: those posted on the
        // moved clock would sort after a later case's and shift what it reads.
        SysInfoLog::ClearForTests();
    }

    PanelDeskHedge* Open()
    {
        OpenPanel(105);
        return qobject_cast<PanelDeskHedge*>(GetPanel(105));
    }
    // Starts monitoring and waits for the tick the server sends on the subscription.
    void StartMonitoring(PanelDeskHedge* panel)
    {
        desk.Server().ClearReceived();
        panel->MonitorButton()->click();
        ASSERT_TRUE(panel->MonitorButton()->IsRunning());
        ASSERT_TRUE(desk.Server().WaitForReceived(4, 1, kWaitMs));
        ASSERT_TRUE(PumpUntil([&] {
            Tick tick;
            return ticks.Get(kStock, tick) && tick.Last < 9;
        })) << "the server's demo tick";
        // Trading's start and the monitor each subscribe the stock, and the
        // server answers each with its demo tick: let the later answer land
        // before a test pushes its own prices.
        PumpUntil([] { return false; }, 300);
    }
    static QPushButton* Button(QWidget* panel, const QString& text)
    {
        for (QPushButton* button : panel->findChildren<QPushButton*>())
            if (button->text() == text)
                return button;
        return nullptr;
    }

    legtest::WeekdayCalendar calendar;
    std::unique_ptr<TradingTest::Securities> securities;
    std::unique_ptr<legtest::LoadedDictionary> dictionary;
    TickStore ticks;
};

TEST_F(DeskHedgePanelTest, MonitorTicksHedgeFillFlatAndInitialPrice)
{
    ScriptedDialogs dialogs;
    PanelDeskHedge* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isMaximized());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("场外衍生品复制对冲"));
    HedgeManager_OTC* manager = DeskRisk::HedgeManager(0);
    ASSERT_NE(manager, nullptr);

    // The desk's two replica books, split over the two tables; the trading book is the clients'.
    ASSERT_EQ(panel->LeftBooks()->rowCount(), 1);
    ASSERT_EQ(panel->RightBooks()->rowCount(), 1);
    EXPECT_EQ(Cell(panel->LeftBooks(), 0, 1), QStringLiteral("复制一号"));
    EXPECT_EQ(Cell(panel->LeftBooks(), 0, 2), "10001");
    EXPECT_EQ(Cell(panel->LeftBooks(), 0, 3), QStringLiteral("复制"));
    EXPECT_EQ(Cell(panel->LeftBooks(), 0, 16), QStringLiteral("标的分类"));
    EXPECT_EQ(Cell(panel->RightBooks(), 0, 1), "-");
    EXPECT_EQ(Cell(panel->RightBooks(), 0, 2), "10002");
    EXPECT_EQ(Cell(panel->RightBooks(), 0, 16), QStringLiteral("账户市值"));
    EXPECT_EQ(Cell(panel->DeskTable(), 0, 0), "2");  // books
    EXPECT_EQ(Cell(panel->DeskTable(), 0, 2), "2");  // trades

    // The lines and legs of the first book.
    emit panel->LeftBooks()->cellDoubleClicked(0, 2);
    ASSERT_EQ(panel->Underliers()->rowCount(), 1);
    EXPECT_EQ(panel->CurrentBook(), kBook);
    EXPECT_EQ(Cell(panel->Underliers(), 0, 4), "600000.SH");
    ASSERT_EQ(panel->Legs()->rowCount(), 1);
    EXPECT_EQ(Cell(panel->Legs(), 0, 1), "H1");
    // No tick has valued the line yet: its figures and the book's market value
    // read "-", not 0; the exposure totals say how many lines they miss (the
    // book's one, the desk's two).
    for (int c : {12, 13, 14, 16, 17, 19, 20, 21, 22, 23, 24, 27, 28})
        EXPECT_EQ(Cell(panel->Underliers(), 0, c), "-") << c;
    EXPECT_EQ(Cell(panel->LeftBooks(), 0, 7), "-");
    EXPECT_EQ(Cell(panel->LeftBooks(), 0, 8), QStringLiteral("1条未知"));
    EXPECT_EQ(Cell(panel->DeskTable(), 0, 8), QStringLiteral("2条未知"));
    EXPECT_EQ(Cell(panel->Legs(), 0, 24), "-");
    // Every header and value reads whole.
    for (QTableWidget* table : {panel->DeskTable(), static_cast<QTableWidget*>(panel->LeftBooks()),
                                static_cast<QTableWidget*>(panel->RightBooks()),
                                static_cast<QTableWidget*>(panel->Underliers()), panel->Legs()})
        EXPECT_EQ(ColumnsCutShort(table), QStringList());

    // Monitoring subscribes the underlying's ticks.
    StartMonitoring(panel);
    EXPECT_TRUE(manager->Monitoring());
    DeskReceived subscription;
    ASSERT_TRUE(desk.Server().WaitForReceived(4, 1, kWaitMs, &subscription));
    int64_t subscribed = 0;
    std::memcpy(&subscribed, subscription.payload.constData(), sizeof subscribed);
    EXPECT_EQ(subscribed, kStock);

    // A pushed tick revalues the line: the rows change.
    ASSERT_EQ(desk.Server().PushTick(StockTick(10.2)), 1);
    ASSERT_TRUE(PumpUntil([&] { return Cell(panel->Underliers(), 0, 6) == "10.20"; }));
    EXPECT_EQ(Cell(panel->Underliers(), 0, 7), "2.00%");
    EXPECT_NE(Cell(panel->Underliers(), 0, 16), "-");
    EXPECT_NE(Cell(panel->Legs(), 0, 24), "-");
    for (int c : {12, 14, 20, 23})
        EXPECT_NE(Cell(panel->Underliers(), 0, c), "-") << c;
    EXPECT_TRUE(StockOrders().empty()) << "auto hedge is off";

    // A long call far above the band: with auto hedge on, the next tick sells 10 %.
    AccountInstrumentHedge* line = manager->Find(kBook, kStock);
    ASSERT_NE(line, nullptr);
    // The account holds the shares the hedge sells, as a counter requires;
    // bought after the line was built, they are not the line's.
    Position1 held;
    held.Account = kBook;
    held.Instrument = kStock;
    held.Total = held.Available = 1000000;
    ASSERT_NE(AccountManager::Instance()->AddPositionDelta(held), nullptr);
    {
        std::lock_guard<std::mutex> guard(manager->Lock());
        line->AutoHedge = 1;
        line->MinInterval = 0;
        line->VolQuantile = 0;
    }
    ASSERT_EQ(desk.Server().PushTick(StockTick(10.3)), 1);
    ASSERT_TRUE(PumpUntil([&] { return StockOrders().size() == 1; }));
    Order hedge = StockOrders()[0];
    EXPECT_EQ(hedge.Direction, Side_Sell);
    EXPECT_EQ(hedge.Quantity % 100, 0);
    EXPECT_DOUBLE_EQ(hedge.Price, 10.29);  // bid 1
    ASSERT_TRUE(PumpUntil([&] { return Cell(panel->Underliers(), 0, 15).startsWith('-'); }))
        << "the working sell shows";

    // Its fill books into the line.
    MockOrderSuccess(hedge);
    const QString traded = InsertThousandsSeparators(QString::number(-hedge.Quantity));
    ASSERT_TRUE(PumpUntil([&] { return Cell(panel->Underliers(), 0, 25) == traded; }))
        << Cell(panel->Underliers(), 0, 25).toStdString();
    {
        std::lock_guard<std::mutex> guard(manager->Lock());
        EXPECT_EQ(line->TradedQuantity, -hedge.Quantity);
        EXPECT_DOUBLE_EQ(line->WorkingAmount, 0.0);
    }

    // "全平" on the checked first book, confirmed.
    panel->ConfirmBox()->setChecked(true);
    panel->LeftBooks()->item(0, 0)->setCheckState(Qt::Checked);
    dialogs.Button(QMessageBox::Yes);
    const size_t before = StockOrders().size();
    Button(panel, QStringLiteral("全平"))->click();
    ASSERT_FALSE(dialogs.Seen().empty());
    EXPECT_EQ(dialogs.Seen().back().title, QStringLiteral("请确认!"));
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("确定平掉选中的1只标的的敞口吗？"));
    ASSERT_TRUE(PumpUntil([&] { return StockOrders().size() == before + 1; }));

    // The initial price of the leg; the premium asked next is left as booked (none here).
    dialogs.Text("12.5").Text(QString());
    QPushButton* modify = qobject_cast<QPushButton*>(panel->Legs()->cellWidget(0, 33));
    ASSERT_NE(modify, nullptr);
    modify->click();
    ASSERT_GE(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("未簿记权利金，如需簿记请输入："));
    EXPECT_EQ(Cell(panel->Legs(), 0, 11), "12.5");
    EXPECT_DOUBLE_EQ(manager->FindTrade("H1")->initialPrice, 12.5);
    QSqlQuery query(GetDatabase()->Connection());
    ASSERT_TRUE(query.exec("select ParamValue from option_structure_tier where TradeID = 'H1' and "
                           "ParamName = '期初价格'"));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), "12.5");

    SaveShot(panel, "23-105");
    panel->MonitorButton()->click();
    EXPECT_FALSE(manager->Monitoring());
    EXPECT_EQ(dialogs.Pending(), 0);
}

TEST_F(DeskHedgePanelTest, RefusalsKeepEverythingAsItWas)
{
    ScriptedDialogs dialogs;
    PanelDeskHedge* panel = Open();
    ASSERT_NE(panel, nullptr);
    HedgeManager_OTC* manager = DeskRisk::HedgeManager(0);

    // Nothing checked: no flat, no timed flat.
    dialogs.Button(QMessageBox::Ok);
    Button(panel, QStringLiteral("半平"))->click();
    EXPECT_EQ(dialogs.Seen().back().title, QStringLiteral("错误:"));
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("无敞口被选中。"));
    dialogs.Button(QMessageBox::Ok);
    panel->AutoFlatButton()->click();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("无账户被选中进行定时对冲。"));
    EXPECT_FALSE(panel->AutoFlatButton()->IsRunning());

    // A flat time already past on the desk's clock is refused; the button stays stopped.
    Button(panel, QStringLiteral("选择全部"))->click();
    // (Before 15:00: the close taken at 15:00 would stay with the day for later cases.)
    MoveClockTo(kToday, 14 * 3600000);
    panel->FlatTime()->setTime(QTime(13, 0));
    dialogs.Button(QMessageBox::Ok);
    panel->AutoFlatButton()->click();
    MoveClockTo(0, 0);
    EXPECT_EQ(dialogs.Seen().back().title, QStringLiteral("错误:"));
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("定时对冲的时间已过，请重新设置。"));
    EXPECT_FALSE(panel->AutoFlatButton()->IsRunning());
    EXPECT_EQ(panel->AutoFlatTimerId(), -1);

    // A book without lines, an initial price that is no number, a reload while monitoring.
    dialogs.Button(QMessageBox::Ok);
    panel->ShowBookLines(20001);
    ASSERT_FALSE(dialogs.Seen().empty());
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("20001账户没有OTC成交持仓"));
    emit panel->LeftBooks()->cellDoubleClicked(0, 2);
    ASSERT_EQ(panel->Legs()->rowCount(), 1);
    for (const char* bad : {"abc", "0", "-3", "nan"}) {
        dialogs.Text(bad).Button(QMessageBox::Ok);
        qobject_cast<QPushButton*>(panel->Legs()->cellWidget(0, 33))->click();
        EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("无效的期初价格!")) << bad;
    }
    EXPECT_DOUBLE_EQ(manager->FindTrade("H1")->initialPrice, 10);
    EXPECT_EQ(Cell(panel->Legs(), 0, 11), "10");

    panel->MonitorButton()->click();
    dialogs.Button(QMessageBox::Ok);
    Button(panel, QStringLiteral("重新加载"))->click();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("请先停止对冲监控!"));
    panel->MonitorButton()->click();
    // Options set before the reload stay with the line and show in its row
    // built again.
    AccountInstrumentHedge* line = manager->Find(kBook, kStock);
    ASSERT_NE(line, nullptr);
    {
        std::lock_guard<std::mutex> guard(manager->Lock());
        line->VolQuantile = 80;
        line->MoveRatio = 100;
    }
    dialogs.Button(QMessageBox::Ok);
    Button(panel, QStringLiteral("重新加载"))->click();
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("已重新从数据库加载期权复制对冲账户和成交"));
    EXPECT_EQ(panel->LeftBooks()->rowCount(), 1);
    emit panel->LeftBooks()->cellDoubleClicked(0, 2);
    ASSERT_EQ(panel->Underliers()->rowCount(), 1);
    EXPECT_EQ(Cell(panel->Underliers(), 0, 36), "80");
    EXPECT_EQ(Cell(panel->Underliers(), 0, 37), "100");
    EXPECT_EQ(dialogs.Pending(), 0);
}

// 重新加载 reads the trades whole before it drops what it holds: a read that
// fails at any of its statements is said and leaves the book, its line and H1
// in place (it once left empty tables, a desk reading flat, under a box
// saying the reload was made).
TEST_F(DeskHedgePanelTest, AReloadWhoseReadFailsKeepsTheBooksAndSaysSo)
{
    ScriptedDialogs dialogs;
    PanelDeskHedge* panel = Open();
    ASSERT_NE(panel, nullptr);
    HedgeManager_OTC* manager = DeskRisk::HedgeManager(0);
    ASSERT_NE(manager, nullptr);
    const QString made = QStringLiteral("已重新从数据库加载期权复制对冲账户和成交");
    const QString kept = QStringLiteral("未能读取场外交易（数据库读取失败），未重新加载，对冲线保持不变");
    int statements = 0;
    {
        TestDb::FailingStatement counter;
        dialogs.Button(QMessageBox::Ok);
        Button(panel, QStringLiteral("重新加载"))->click();
        statements = counter.Count();
    }
    ASSERT_EQ(dialogs.Seen().back().text, made);
    ASSERT_GT(statements, 1);
    int refused = 0;
    for (int n = 1; n <= statements; ++n) {
        SCOPED_TRACE("statement " + std::to_string(n));
        dialogs.Button(QMessageBox::Ok);
        {
            TestDb::FailingStatement fault(n);
            Button(panel, QStringLiteral("重新加载"))->click();
        }
        // Failed at the read, or past it (the tables' own reads): the books either way.
        const QString said = dialogs.Seen().back().text;
        EXPECT_TRUE(said == made || said == kept) << said.toStdString();
        refused += said == kept ? 1 : 0;
        EXPECT_NE(manager->FindTrade("H1"), nullptr);
        EXPECT_NE(manager->Find(kBook, kStock), nullptr);
        EXPECT_EQ(panel->LeftBooks()->rowCount(), 1);
    }
    EXPECT_GT(refused, 0) << "a failed read is said";
    dialogs.Button(QMessageBox::Ok);
    Button(panel, QStringLiteral("重新加载"))->click();
    EXPECT_EQ(dialogs.Seen().back().text, made);
    EXPECT_EQ(dialogs.Pending(), 0);
}

// "计算风险指标" on chosen structures says what it did, or why it did nothing.
TEST_F(DeskHedgePanelTest, RiskEvaluationOfChosenStructuresAlwaysAnswersInOneBox)
{
    ScriptedDialogs dialogs;
    PanelDeskHedge* panel = Open();
    ASSERT_NE(panel, nullptr);
    QRadioButton* chosen = nullptr;
    for (QRadioButton* radio : panel->findChildren<QRadioButton*>())
        if (radio->text() == QStringLiteral("选中结构"))
            chosen = radio;
    ASSERT_NE(chosen, nullptr);
    chosen->setChecked(true);

    dialogs.Button(QMessageBox::Ok);
    Button(panel, QStringLiteral("计算风险指标"))->click();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("未选中结构：请先在场外结构表中选中要计算的结构。"));

    emit panel->LeftBooks()->cellDoubleClicked(0, 2);
    ASSERT_GE(panel->Legs()->rowCount(), 1);
    panel->Legs()->selectRow(0);
    dialogs.Button(QMessageBox::Ok);
    Button(panel, QStringLiteral("计算风险指标"))->click();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen().back().title, QStringLiteral("提示："));
    EXPECT_EQ(dialogs.Seen().back().text, QStringLiteral("风险矩阵计算完毕"));
    EXPECT_EQ(dialogs.Pending(), 0);
}

TEST_F(DeskHedgePanelTest, TimedFlatFiresOnceAndLineUpdatesStopWithThePanel)
{
    ScriptedDialogs dialogs;
    PanelDeskHedge* panel = Open();
    ASSERT_NE(panel, nullptr);
    HedgeManager_OTC* manager = DeskRisk::HedgeManager(0);
    StartMonitoring(panel);
    ASSERT_EQ(desk.Server().PushTick(StockTick(10.1)), 1);
    ASSERT_TRUE(PumpUntil([&] {
        AccountInstrumentHedge copy;
        return manager->CopyLine(kBook, kStock, copy) && std::fabs(copy.Move - 0.01) < 1e-9;
    }));

    // The flat goes by the desk's clock: nothing before its time, one flat of
    // the checked book once the clock reaches it, then the timer is gone.
    panel->LeftBooks()->item(0, 0)->setCheckState(Qt::Checked);
    MoveClockTo(kToday, (14 * 60 + 29) * 60000);
    panel->FlatTime()->setTime(QTime(14, 30));
    panel->AutoFlatButton()->click();
    ASSERT_TRUE(panel->AutoFlatButton()->IsRunning());
    EXPECT_NE(panel->AutoFlatTimerId(), -1);
    PumpUntil([] { return false; }, 1200);
    EXPECT_TRUE(StockOrders().empty()) << "a minute before its time";
    MoveClockTo(kToday, (14 * 60 + 30) * 60000);
    EXPECT_TRUE(PumpUntil([&] { return StockOrders().size() == 1; }, 3000));
    EXPECT_EQ(panel->AutoFlatTimerId(), -1);
    PumpUntil([] { return false; }, 1200);
    EXPECT_EQ(StockOrders().size(), 1u) << "the timer fires once";
    panel->AutoFlatButton()->click();
    EXPECT_FALSE(panel->AutoFlatButton()->IsRunning());

    // Armed for later in the day and the day goes by: the next morning sends
    // nothing and says the flat was missed.
    MoveClockTo(kToday, (14 * 60 + 40) * 60000);
    panel->FlatTime()->setTime(QTime(14, 45));
    panel->AutoFlatButton()->click();
    ASSERT_TRUE(panel->AutoFlatButton()->IsRunning());
    SetToday(kToday + 1);
    MoveClockTo(kToday + 1, 9 * 3600000);
    const QString missed = QStringLiteral("定时对冲未执行：%1日的对冲时间14:45:00已过").arg(kToday);
    EXPECT_TRUE(PumpUntil([&] { return RiskNotices(0).contains(missed); }, 3000))
        << RiskNotices(0).join('|').toStdString();
    EXPECT_EQ(panel->AutoFlatTimerId(), -1);
    EXPECT_EQ(StockOrders().size(), 1u) << "a missed flat sends nothing";
    panel->AutoFlatButton()->click();
    EXPECT_FALSE(panel->AutoFlatButton()->IsRunning());
    SetToday(kToday);
    MoveClockTo(0, 0);

    // Once the panel is gone the connection's updates reach nothing.
    ResetPanelRegistryForTests();
    EXPECT_FALSE(DispatchTargets::DeskHedgePanel().Installed());
    ASSERT_EQ(desk.Server().PushTick(StockTick(10.4)), 1);
    ASSERT_TRUE(PumpUntil([&] {
        AccountInstrumentHedge copy;
        return manager->CopyLine(kBook, kStock, copy) && copy.Move > 0.035;
    }));
    EXPECT_EQ(dialogs.Pending(), 0);
}

TEST_F(DeskHedgePanelTest, EvaluationNoticesOfUnaskedEvaluationsAndOnlyForSelectedLegs)
{
    ScriptedDialogs dialogs;
    PanelDeskHedge* panel = Open();
    ASSERT_NE(panel, nullptr);
    const QString done = QStringLiteral("风险矩阵计算完毕");

    // The end of an evaluation that no window asked for is told in the system messages (no box).
    for (int mode : {1, 0}) {
        HedgeManager_OTC* manager = DeskRisk::HedgeManager(mode);
        ASSERT_NE(manager, nullptr);
        const size_t before = SysInfoLog::Count();
        manager->StartEvaluation();
        manager->WaitForEvaluation();
        EXPECT_EQ(RiskNotices(before), QStringList{done}) << "mode " << mode;
    }

    // "选中结构" evaluates the selected legs: none selected, nothing is done and no notice is
    // posted (a box says why).
    emit panel->LeftBooks()->cellDoubleClicked(0, 2);
    ASSERT_EQ(panel->Legs()->rowCount(), 1);
    for (QRadioButton* radio : panel->findChildren<QRadioButton*>())
        if (radio->text() == QStringLiteral("选中结构"))
            radio->setChecked(true);
    ASSERT_FALSE(panel->AllUncalculated()->isChecked());
    panel->Legs()->clearSelection();
    size_t before = SysInfoLog::Count();
    dialogs.Button(QMessageBox::Ok);
    Button(panel, QStringLiteral("计算风险指标"))->click();
    EXPECT_TRUE(RiskNotices(before).isEmpty());

    panel->Legs()->selectRow(0);
    before = SysInfoLog::Count();
    dialogs.Button(QMessageBox::Ok);
    Button(panel, QStringLiteral("计算风险指标"))->click();
    EXPECT_EQ(RiskNotices(before), QStringList{done});
    EXPECT_EQ(dialogs.Pending(), 0);
}

} // namespace

// A timed flat is due from its time on its own day; a clock moved back waits;
// once its day has gone by it is missed, never sent the next morning.
TEST(TimedFlat, DueOnItsDayMissedAfter)
{
    using S = DeskHedge::AutoFlatState;
    const struct
    {
        int32_t today;
        QTime now;
        S state;
    } cases[] = {
        {kToday, QTime(14, 29, 59), S::Waiting},
        {kToday, QTime(14, 30), S::Due},
        {kToday, QTime(23, 59, 59), S::Due},
        {kToday - 1, QTime(15, 0), S::Waiting},
        {kToday + 1, QTime(9, 0), S::Missed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeskHedge::AutoFlatStateAt(kToday, QTime(14, 30), c.today, c.now), c.state)
            << c.today << " " << c.now.toString().toStdString();
}
