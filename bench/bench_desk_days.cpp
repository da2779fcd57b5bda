// A desk left running for a month: thirty trading days' turns on SQLite,
// three accounts and the desk's two hedge managers following the desk's day,
// each day a morning of fills and orders of IF at 10:00 in every account, its
// close stored, and the clock moved past midnight so that the desk takes the
// next day up (weekends announced as closed dates on the way). It reads the
// resident size after the first week and at the month's end: a desk left
// running stays flat (counters rss_week_MB, rss_month_MB, growth_MB); growth
// beyond kGrowthBoundMB, or an account or manager left on an earlier day,
// fails the run.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>

#include "BenchSupport.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/DialogSeam.h"
#include "foundation/PackedDateTime.h"
#include "desk_risk/DeskRiskDay.h"
#include "desk_risk/HedgeManager_OTC.h"
#include "desk_risk/HedgeManagers.h"
#include "stores/AccountManager.h"
#include "stores/DeskDay.h"
#include "stores/OrderNumbering.h"
#include "stores/OrderStore.h"
#include "stores/SecuInfoManager.h"
#include "stores/SimulatedDay.h"
#include "stores/SimulatedExchange.h"

namespace {

constexpr int32_t kAccounts[] = {10001, 10002, 20001};
constexpr int32_t kFirstDay = 20260601;  // a Monday
constexpr int kOrdersADay = 20;
// What a month of turns may add after its first week: the day's records and
// books are let go with their day, so more is a leak.
constexpr double kGrowthBoundMB = 8.0;

int32_t At(int hour, int minute)
{
    return (hour * 60 + minute) * 60 * 1000;
}

int32_t NextDate(int32_t date)
{
    return IntToDate(date).addDays(1).toString(QStringLiteral("yyyyMMdd")).toInt();
}

// IF2606 (CFFEX, multiplier 300), a futures line of 100,000,000 in each
// account, and the hedge managers of the desk's own and the clients' trades.
struct DeskStores
{
    DeskStores()
    {
        securities.LoadBuiltinClasses();
        securities.AddClass(SECU_TYPE_FIRST_FUTURES + 1, "IF", 2000, 1, 300);
        SecuInfo s;
        std::strcpy(s.Code, "IF2606");
        std::strcpy(s.Name, "IF2606");
        s.SecurityClass = SECU_FUTURES;
        s.Market = MARKET_CFFEX;
        s.Id = MakeInstrumentId(s.Code, "CFFEX", SECU_FUTURES);
        s.Class = securities.FindClass(SecuTypeOf(s));
        securities.AddSecuInfo(s);
        instrument = s.Id;
        InstallSecuInfoManager(&securities);
        for (int32_t account : kAccounts) {
            Fund fund;
            fund.Account = account;
            fund.AccountType = AT_Futures;
            fund.InitialEquity = fund.Balance = fund.Available = fund.DynamicEquity = 1e8;
            accounts.LocalAccounts().AddFund(fund);
        }
        for (int mode : {0, 1}) {
            managers[mode] = std::make_unique<HedgeManager_OTC>("bench", mode, false);
            DeskRisk::InstallHedgeManager(mode, managers[mode].get());
        }
        DeskRisk::FollowDeskDay();
    }
    ~DeskStores()
    {
        for (int mode : {0, 1})
            DeskRisk::InstallHedgeManager(mode, nullptr);
        InstallSecuInfoManager(nullptr);
    }

    SecuInfoManager securities;
    OrderStore orders;
    AccountManager accounts{QString(), false};
    INSTRUMENT instrument = 0;
    std::unique_ptr<HedgeManager_OTC> managers[2];
};

Order IfOrder(int32_t account, INSTRUMENT instrument, uint8_t direction, uint8_t offset, double price)
{
    Order order;
    order.Account = account;
    order.Instrument = instrument;
    order.Direction = direction;
    order.Offset = offset;
    order.Price = price;
    order.Quantity = 1;
    order.HedgeFlag = HF_Speculation;
    return order;
}

// One trading day at 10:00: fills that open and close, one order left working
// (it ends with the day), the day's close stored.
void TradeTheDay(DeskStores& desk, int32_t date, double close)
{
    SetToday(date);
    MoveClockTo(date, At(10, 0));
    for (int32_t account : kAccounts) {
        for (int i = 0; i < kOrdersADay; ++i) {
            Order order = IfOrder(account, desk.instrument, i % 2 == 0 ? Side_Buy : Side_Sell,
                                  i % 2 == 0 ? OF_Open : OF_Close, close);
            MockSubmitOrder(order);
            if (order.Status == OS_Reported)
                MockOrderSuccess(order);
        }
        Order working = IfOrder(account, desk.instrument, Side_Buy, OF_Open, close - 20.0);
        MockSubmitOrder(working);
    }
    QSqlQuery query(GetDatabase()->Connection());
    query.prepare(QStringLiteral("insert into daily_quote (Date, SecuCode, SecuName, Close) values (?,?,'',?)"));
    query.addBindValue(QString::number(date));
    query.addBindValue(QString::fromLatin1(GetSecuCode(desk.instrument)));
    query.addBindValue(close);
    query.exec();
    QCoreApplication::processEvents();
}

// Past midnight into the next date: the desk takes the turn up.
int32_t TurnTheDate(int32_t date)
{
    const int32_t next = NextDate(date);
    SetToday(next);
    MoveClockTo(next, At(0, 1));
    DeskDay::Instance().Check();
    QCoreApplication::processEvents();
    return next;
}

void BM_MonthOfTurns(benchmark::State& state)
{
    const int days = static_cast<int>(state.range(0));
    // Nothing may wait on a box: each is answered at once.
    Dialogs::SetHandler([](const Dialogs::Request&) {
        Dialogs::Answer answer;
        answer.button = QMessageBox::Ok;
        return answer;
    });
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    ResetOrderNumberingForTests();
    DatabaseManager manager;
    if (!BenchSupport::InstallSqliteFile(manager, dir.filePath(QStringLiteral("desk.db")))) {
        state.SkipWithError("database set-up failed");
        return;
    }
    BenchSupport::WeekdayCalendar calendar(kFirstDay);
    double week = 0.0;
    double month = 0.0;
    int taken = 0;
    for (auto _ : state) {
        DeskStores desk;
        SetToday(kFirstDay);
        MoveClockTo(kFirstDay, At(9, 0));
        RestoreSimulatedDay();
        DeskDay::Instance().Start();
        int32_t date = kFirstDay;
        double close = 4000.0;
        for (taken = 0; taken < days;) {
            if (DeskDay::IsOpenDay(date)) {
                TradeTheDay(desk, date, close);
                close += taken % 3 == 0 ? -12.4 : 8.2;
                ++taken;
                if (taken == 5)
                    week = BenchSupport::ResidentBytes();
            }
            date = TurnTheDate(date);
        }
        month = BenchSupport::ResidentBytes();
        const int32_t today = DeskDay::Instance().Date();
        bool behind = SimulatedRunningDay() != today;
        for (const auto& manager : desk.managers)
            behind = behind || manager->ValuationDate() != today;
        if (behind) {
            std::fprintf(stderr, "running day %d, managers on %d and %d, the desk's date %d\n", SimulatedRunningDay(),
                         desk.managers[0]->ValuationDate(), desk.managers[1]->ValuationDate(), today);
            state.SkipWithError("a day was not taken up");
        } else if ((month - week) / 1048576.0 > kGrowthBoundMB) {
            std::fprintf(stderr, "resident size grew %.1f MB after the first week\n", (month - week) / 1048576.0);
            state.SkipWithError("the desk grew with its days");
        }
        DeskDay::Instance().ResetForTests();
        ClearSimulatedBookForTests();
        DropWaitingDayRecordsForTests();
    }
    MoveClockTo(0, 0);
    SetToday(0);
    InstallDatabase(nullptr);
    Dialogs::SetHandler(nullptr);
    state.counters["days"] = taken;
    state.counters["rss_week_MB"] = week / 1048576.0;
    state.counters["rss_month_MB"] = month / 1048576.0;
    state.counters["growth_MB"] = (month - week) / 1048576.0;
}
BENCHMARK(BM_MonthOfTurns)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
