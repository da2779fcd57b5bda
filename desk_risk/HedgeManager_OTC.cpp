#include "desk_risk/HedgeManager_OTC.h"
#include "pricing/params/LegConversion.h"

#include "app/Facade.h"
#include "app/OtcTradeSql.h"
#include "app/ReferenceSql.h"
#include "app/records/SysInfo.h"
#include "desk_risk/DeskRiskDay.h"
#include "desk_risk/HedgeLineDays.h"
#include "desk_risk/HedgeLineOwners.h"
#include "desk_risk/HedgeManagers.h"
#include "desk_risk/HedgeOrders.h"
#include "desk_risk/HedgeReview.h"
#include "desk_risk/OtcTradeLoading.h"
#include "desk_risk/TodaysCloseWatch.h"
#include "desk_risk/TradeInitialPrice.h"
#include "pricing/params/TradeTerms.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "pricing/closed_form/PricingDispatcher.h"
#include "pricing/evaluation/HedgeUnits.h"
#include "pricing/evaluation/KnownSum.h"
#include "pricing/pde/Calculator_PDE.h"
#include "pricing/params/StructureDictionary.h"
#include "pricing/params/TradeQuantity.h"
#include "stores/AccountManager.h"
#include "stores/DeskDay.h"
#include "stores/FillHours.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/OrderStore.h"
#include "stores/PrevDayQuoteStore.h"
#include "stores/SecuInfoManager.h"
#include "stores/SecurityTexts.h"
#include "stores/SysInfoLog.h"
#include "stores/TickStore.h"
#include "stores/TradingHours.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The day the desk last said that a feed trades outside the hours: once a day
// for both managers.
std::atomic<int32_t> offHoursSaidDay{0};

// Milliseconds from msOfDay to the close of the instrument's day (the end of
// its last session starting before 18:00) while msOfDay lies in that session;
// -1 otherwise (a session before it ends with the same day still to trade).
int64_t ToDaysClose(INSTRUMENT instrument, int32_t msOfDay)
{
    const TradingHours::Sessions sessions = TradingHours::Of(instrument);
    const TradingHours::Session* last = nullptr;
    for (const TradingHours::Session& session : sessions)
        if (session.From < 18 * 60 && (!last || session.From > last->From))
            last = &session;
    if (!last)
        return -1;
    const int64_t from = static_cast<int64_t>(last->From) * 60000;
    const int64_t to = static_cast<int64_t>(last->To) * 60000;
    return msOfDay >= from && msOfDay < to ? to - msOfDay : -1;
}

// True once per day: the caller says it.
bool OffHoursTicksSaidOn(int32_t day)
{
    int32_t said = offHoursSaidDay.load();
    while (said != day)
        if (offHoursSaidDay.compare_exchange_weak(said, day))
            return true;
    return false;
}

// Last price of a line's hedge instrument (NaN without one).
double HedgeLastOf(const HedgeLink* link)
{
    return HedgeLinkLast(link);
}

// A tick that never traded carries 0 as its last price: no price at all.
double PriceOrNaN(double last)
{
    return last > 0 ? last : kNaN;
}

// A line none of whose trades could be valued has no value or Greeks: they
// read "-" and stay out of the totals.
void SetRiskUnknown(AccountInstrumentHedge& line)
{
    line.OptionValue = line.Delta = line.DeltaQuantity = line.DeltaCash = kNaN;
    line.GammaQuantity = line.GammaCash = line.Vega = line.Theta = line.Rho = kNaN;
}

// The underlying's multiplier: contracts of a future or option, else 1.
double UnderlyingMultiplierOf(INSTRUMENT underlying)
{
    return UnderlyingMultiplier(underlying);
}

// A copy of the line's underlying's latest tick; false without one.
bool ReadUnderlyingTick(const AccountInstrumentHedge& line, Tick& out)
{
    if (TickStore::ReadStored(line.UnderlyingTick, out))
        return true;
    const TickStore* ticks = TickStore::Instance();
    return ticks && ticks->Get(line.Underlying, out);
}

const StructureType* StructureOf(const ParamValues& values)
{
    const double type = get_param(values, ParamId::Structure);
    if (std::isnan(type))
        return nullptr;
    if (const StructureDictionary* dictionary = GetStructureDictionary())
        return dictionary->FindType(static_cast<int>(type));
    // Before the catalogue is loaded the built-in type table answers.
    for (const StructureType& known : StructureTypeTable)
        if (known.Id == static_cast<int>(type))
            return &known;
    return nullptr;
}

} // namespace

bool PriceTrade(PDE_Manager* manager, TradeEval_OTC& trade, double spot, double years, PricingResult& result,
                bool allowSolve)
{
    const StructureType* structure = StructureOf(trade.values);
    if (!structure)
        return false;
    if (structure->Kind == 1) {
        if (manager && manager->ReadResults(trade.tradeNo, result, spot, years, trade.knockedIn))
            return true;
        if (!allowSolve)
            return false;
        Calculator_PDE* calculator = price_with_pde(structure->Id, true, trade.values, trade.series, &result, spot,
                                                    years, trade.knockedIn);
        if (!calculator)
            return false;
        if (manager)
            manager->SetCalculator(trade.tradeNo, calculator);
        else
            delete calculator;
        return true;
    }
    if (structure->Kind == 0) {
        // Priced on a copy: the trade's own parameter 5 is its booked initial price.
        ParamValues values = trade.values;
        if (!set_param(values, ParamId::Spot, spot) || !set_param(values, ParamId::Maturity, years))
            return false;
        return price_product(values, trade.series, result, -1, -1, trade.knockedIn) == PricingOk;
    }
    return false;
}

void SetHedgeLink(AccountInstrumentHedge& line, const HedgeLink* link)
{
    line.HedgeRef = const_cast<HedgeLink*>(link);
    // Held apart from the underlying from now on; an earlier hedge
    // instrument's holding stays on the line. The hedge kind says what the
    // line hedges with, so the options dialog opens on it.
    if (link) {
        EnsureHolding(line, link->Hedge, true);
        line.HedgeKind = HedgeKindOfLink(line.HedgeKind, link->Hedge);
    }
}

void SetHedgeInstrument(AccountInstrumentHedge& line, int64_t hedgeInstrument)
{
    SetHedgeLink(line, HedgeInstrumentMap::Instance().Find(line.Underlying, hedgeInstrument));
    SubscribeTick(hedgeInstrument);
}

HedgeManager_OTC::HedgeManager_OTC(const std::string& volatilitySource, int mode, bool load)
    : PDE_Manager(volatilitySource, GetToday(), 0), hedgeMode(mode)
{
    // Both managers report the end of their evaluations, whoever started them.
    SetCompletionCallback(&DeskRisk::EvaluationEnded);
    if (const AccountManager* store = AccountManager::Instance())
        linesUser = store->UserName();
    LOG_INFO("HedgeManager_OTC is created.");
    if (load)
        Load();
}

HedgeManager_OTC::~HedgeManager_OTC()
{
    StopEvaluation();
}

HedgeSummary HedgeManager_OTC::Load()
{
    followsDatabase.store(true);
    TradesRead read;
    if (!ReadTrades(ValuationDate(), read)) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (lines.empty())
                linesUnread.store(true);
        }
        NoteUnread(ValuationDate());
        return SumTotals();
    }
    return LoadRead(read);
}

bool HedgeManager_OTC::ReadTrades(int32_t day, TradesRead& out) const
{
    // What the load stands on, read before it: an edit made after it is told
    // from the trades as loaded.
    out.SignatureRead = ReadOtcTradeSignature(hedgeMode, GetToday(), out.Signature);
    // Unread account ids would make every book another user's.
    if (!OwnAccountsKnown() || !LoadOTCTrades(hedgeMode, out.Trades, day, &out.Closed))
        return false;
    KeepOwnTrades(out.Trades);
    KeepOwnTrades(out.Closed);
    for (const Trade_OTC& trade : out.Trades)
        if (!ReadTradeFacts(trade, out))
            return false;
    for (const Trade_OTC& trade : out.Closed) {
        if (out.ExposureModes.count(trade.book))
            continue;
        QString mode;
        if (!ReadBookExposureMode(trade.book, mode))
            return false;
        out.ExposureModes.emplace(trade.book, ParseExposureMode(mode));
    }
    return true;
}

bool HedgeManager_OTC::ReadTradeFacts(const Trade_OTC& trade, TradesRead& out)
{
    if (!out.ExposureModes.count(trade.book)) {
        QString mode;
        if (!ReadBookExposureMode(trade.book, mode))
            return false;
        out.ExposureModes.emplace(trade.book, ParseExposureMode(mode));
    }
    double clearing = kNaN;
    if (!ReadOtcClearValue(QString::fromStdString(trade.tradeNo), clearing))
        return false;
    out.Clearing[trade.tradeNo] = clearing;
    return true;
}

HedgeSummary HedgeManager_OTC::LoadRead(const TradesRead& read)
{
    BeginLoad();
    {
        std::lock_guard<std::mutex> guard(mutex);
        tradesSeen = read.Signature;
        tradesRead = read.SignatureRead;
    }
    for (const Trade_OTC& trade : read.Trades)
        AddTradeRead(trade, &read);
    KeepClosedLines(read);
    followsDatabase.store(true);
    linesUnread.store(false);
    if (owedDay.exchange(0) > 0) {
        const QString text = (hedgeMode == 0 ? QStringLiteral("复制对冲") : QStringLiteral("客户交易")) +
                             QStringLiteral("已重新读取场外交易");
        LOG_INFO("%s", text.toUtf8().constData());
        PostRiskNotice(text);
    }
    return FinishLoad();
}

void HedgeManager_OTC::NoteUnread(int32_t day, bool dropped)
{
    lastTry = PackedDateTime::Now();
    // Tried again on a timer, whether ticks come or not (a closed day, the evening).
    DeskRisk::RetryOwedTakeUpsLater();
    if (owedDay.exchange(day) > 0 && !dropped)
        return;
    const QString text = (hedgeMode == 0 ? QStringLiteral("复制对冲") : QStringLiteral("客户交易")) +
                         (dropped ? QStringLiteral("未能读取场外交易（数据库读取失败），对冲线已清空，稍后重试")
                                  : QStringLiteral("未能读取场外交易（数据库读取失败），对冲线保持不变，稍后重试"));
    LOG_ERROR("%s", text.toUtf8().constData());
    PostRiskNotice(text);
}

bool HedgeManager_OTC::RetryTakeUp()
{
    const int32_t day = owedDay.load();
    if (day <= 0)
        return false;
    const PackedDateTime now = PackedDateTime::Now();
    if (lastTry.GetDate() > 0 && now.GetDate() == lastTry.GetDate() &&
        now.GetMsOfDay() - lastTry.GetMsOfDay() < kRetrySeconds * 1000)
        return false;
    LOG_INFO("HedgeManager_OTC %d tries its owed take-up of %d again.", hedgeMode, day);
    return TakeUpAgain(day);
}

void HedgeManager_OTC::BeginLoad()
{
    // The first load of the run takes each line up where a start earlier
    // today left it, with automatic hedging off; a reload keeps its own.
    std::map<HedgeLineKey, KeptHedgeLine> today;
    QStringList wasOn;
    if (!dayTaken) {
        dayTaken = true;
        today = HedgeLineDays::LoadToday(&wasOn);
    }
    if (!wasOn.isEmpty()) {
        const QString text = QStringLiteral("上次运行中以下对冲线开启了自动对冲，已关闭：") + wasOn.join(QStringLiteral("、"));
        LOG_WARN("%s", text.toUtf8().constData());
        PostRiskNotice(text);
    }
    // Until the day is rebuilt, orders and fills are taken from the store, not as they come.
    std::lock_guard<std::mutex> guard(mutex);
    loading = true;
    for (const auto& kept : today)
        keptSettings.emplace(kept.first, kept.second);
}

void HedgeManager_OTC::KeepLineDay(int32_t account, int64_t underlying)
{
    std::vector<std::pair<HedgeLineKey, KeptHedgeLine>> kept;
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (const AccountInstrumentHedge* line = FindLocked(account, underlying))
            kept.emplace_back(KeyOfLine(*line), KeepLine(*line));
    }
    HedgeLineDays::Keep(kept);
}

HedgeSummary HedgeManager_OTC::FinishLoad()
{
    RebuildDay();
    return SumTotals();
}

void HedgeManager_OTC::UseTicksLocked(TickStore* ticks)
{
    for (const auto& line : lines)
        line->UnderlyingTick = ticks ? ticks->Find(line->Underlying) : nullptr;
}

void HedgeManager_OTC::ClearLines()
{
    std::lock_guard<std::mutex> guard(mutex);
    // The user's settings of a line, its count and last hedge outlive it.
    keptSettings.clear();
    for (const auto& line : lines)
        keptSettings[KeyOfLine(*line)] = KeepLine(*line);
    ledger.Restart();
    linesByUnderlying.clear();
    lines.clear();
    accounts.clear();
    unsolvable.clear();
    queuedSolves.clear();
    awaiting.clear();
    notes.clear();
    valuedPrices.clear();
    bookedTrades.clear();
    clearingOf.clear();
}

void HedgeManager_OTC::Reset()
{
    // The lines go first, under the lock: a tick being revalued holds them
    // and their trades until it releases it; the trades are freed after.
    ClearLines();
    Clear();
    {
        // A batch that ended between the two may have noted its failures.
        std::lock_guard<std::mutex> guard(mutex);
        unsolvable.clear();
        queuedSolves.clear();
    }
    LOG_INFO("HedgeManager_OTC is reset.");
}

int32_t HedgeManager_OTC::AddTrade(const Trade_OTC& trade)
{
    return AddTradeRead(trade, nullptr);
}

AccountInstrumentHedge* HedgeManager_OTC::LineLocked(int32_t book, INSTRUMENT underlying, const LineFacts& facts)
{
    AccountManager* store = AccountManager::Instance();
    TradeAccount* account = store ? store->LocalAccounts().Find(book) : nullptr;
    TickStore* ticks = TickStore::Instance();
    Tick* tick = ticks ? ticks->Find(underlying) : nullptr;
    const HedgeLink* hedge = HedgeInstrumentMap::Instance().FindDefault(underlying);

    std::unique_ptr<AccountHedgeEntry>& entry = accounts[book];
    if (!entry) {
        entry = std::make_unique<AccountHedgeEntry>();
        entry->Mode = facts.ExposureMode;
        entry->Account = book;
        entry->Desk = &desk;
    }
    AccountInstrumentHedge*& slot = entry->ByInstrument[underlying];
    if (slot)
        return slot;
    lines.push_back(std::make_unique<AccountInstrumentHedge>());
    AccountInstrumentHedge* line = lines.back().get();
    line->Account = book;
    line->Underlying = underlying;
    line->TradeAcc = account;
    line->UnderlyingMultiplier = UnderlyingMultiplierOf(underlying);
    line->FlatPrice = kNaN;
    // Not valued until a tick prices its trades; not revalued until a
    // tick gives the underlying's price.
    SetRiskUnknown(*line);
    line->OptionPL = line->TotalPL = kNaN;
    line->DeltaUnits = line->Exposure = line->MarketValue = line->HedgePL = kNaN;
    line->Entry = entry.get();
    if (account) {
        // A load's rebuild gives it its base with the day's fills; a line
        // made after has the base of the book's other lines, the same account.
        if (loading) {
            line->PreMarketValue = kNaN;
        } else if (entry->Mode == EM_AccountValue) {
            const auto other = std::find_if(entry->ByInstrument.begin(), entry->ByInstrument.end(),
                                            [line](const auto& item) { return item.second && item.second != line; });
            if (other != entry->ByInstrument.end()) {
                line->PreMarketValue = other->second->PreMarketValue;
            } else {
                std::vector<Trade> fills;
                CopyDayRecordsLocked(nullptr, fills);
                std::map<INSTRUMENT, int64_t> own;
                for (const Trade& fill : fills)
                    if (fill.Account == book)
                        own[fill.Instrument] += NetMoveOf(fill);
                line->PreMarketValue = StartOfDayValue(*account, own);
            }
        }
    } else
        LOG_ERROR("CAN'T found account %d for a line of %s", book, GetSecuCode2(underlying));
    line->UnderlyingTick = tick;
    if (!tick)
        LOG_ERROR("CAN'T found tick of underlying %lld", static_cast<long long>(underlying));
    line->PreClose = facts.PreClose;
    line->TargetVol = facts.TargetVol;
    linesByUnderlying[underlying].push_back(line);
    GiveUnderlying(*entry, *line);
    if (account) {
        line->InitialPosition = entry->Mode == EM_Spread ? 0 : account->GetNetPosition(underlying);
        line->Position = line->InitialPosition;
    }
    SetHedgeLink(*line, hedge);
    line->OffsetChoice = DeskRisk::NewLineOffsetChoice(hedge ? hedge->Hedge : underlying);
    line->LastHedgeTime = HedgeClockNow();
    auto kept = keptSettings.find(KeyOfLine(*line));
    if (kept != keptSettings.end()) {
        ApplyKept(*line, kept->second);
        const INSTRUMENT current = line->HedgeRef ? line->HedgeRef->Hedge : 0;
        const INSTRUMENT keptHedge = kept->second.HedgeInstrument;
        if (keptHedge != 0 && keptHedge != current) {
            // A contract kept from an earlier day may have expired since.
            if (KeptHedgeStillQuoted(underlying, keptHedge)) {
                SetHedgeInstrument(*line, keptHedge);
            } else {
                const QString text = QStringLiteral("%1的对冲合约%2已到期或无行情，改用默认对冲合约%3")
                                         .arg(HedgeLineDays::LineName(book, underlying))
                                         .arg(QString::fromLatin1(GetSecuCode2(keptHedge)))
                                         .arg(QString::fromLatin1(GetSecuCode2(current != 0 ? current : underlying)));
                LOG_WARN("%s", text.toUtf8().constData());
                PostRiskNotice(text);
            }
        }
        keptSettings.erase(kept);
    }
    // A lot held through a link that has moved since still counts.
    HoldLinkedInstruments(*line);
    entry->ByStrategy.emplace(0, line);
    entry->ByStrategy.emplace(-1, line);
    slot = line;
    return line;
}

void HedgeManager_OTC::KeepClosedLines(const TradesRead& read)
{
    const std::shared_ptr<const PrevDayQuoteStore> quotes = PrevDayQuoteStore::Hold();
    AccountManager* store = AccountManager::Instance();
    QStringList kept;
    for (const Trade_OTC& trade : read.Closed) {
        if (!store)
            break;
        // Held: the underlying, or an instrument the underlying is hedged through.
        TradeAccount* account = store->LocalAccounts().Find(trade.book);
        if (!account)
            continue;
        bool held = account->GetNetPosition(trade.underlying) != 0;
        std::vector<const HedgeLink*> links;
        HedgeInstrumentMap::Instance().List(trade.underlying, links);
        for (const HedgeLink* link : links)
            held = held || account->GetNetPosition(link->Hedge) != 0;
        if (!held)
            continue;
        LineFacts facts;
        const auto mode = read.ExposureModes.find(trade.book);
        facts.ExposureMode = mode != read.ExposureModes.end() ? mode->second : 0;
        const PrevDayQuote* quote = quotes ? quotes->Find(trade.underlying) : nullptr;
        facts.PreClose = quote ? quote->Close : kNaN;
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (FindLocked(trade.book, trade.underlying))
                continue;
            LineLocked(trade.book, trade.underlying, facts);
        }
        kept << QStringLiteral("账户%1的%2").arg(trade.book).arg(QString::fromLatin1(GetSecuCode2(trade.underlying)));
    }
    // Without a trade the line hedges nothing: what it holds is exposure to
    // unwind, by hand or by its band.
    for (const QString& name : kept) {
        SysInfo info(SIS_Risk, 4 /* 风控 */,
                     ToLocal8(name + QStringLiteral("的场外交易已全部了结，仍持有对冲头寸：对冲线保留至平仓")).constData());
        info.Level = SIL_Information;
        PostOnce("hedge-closed:" + std::to_string(hedgeMode) + ":" + name.toStdString(), info);
    }
}

int32_t HedgeManager_OTC::AddTradeRead(const Trade_OTC& trade, const TradesRead* read)
{
    double preClose = kNaN;
    const std::shared_ptr<const PrevDayQuoteStore> quotes = PrevDayQuoteStore::Hold();
    const PrevDayQuote* quote = quotes ? quotes->Find(trade.underlying) : nullptr;
    if (quote) {
        preClose = quote->Close;
    } else {
        WarnMissingPreviousClose(trade.underlying, QStringLiteral("对冲盈亏不计"));
    }
    TradeEval_OTC* stored = PDE_Manager::AddTrade(trade);
    if (!stored)
        return -1;
    {
        std::lock_guard<std::mutex> pdeGuard(Mutex());
        LoadMarketParams(*stored, Name(), ValuationDate(), preClose);
    }

    // Book settings are read before the lock: the database is not touched under it.
    const bool needEntry = !FindAccount(trade.book);
    LineFacts facts;
    double clearing = kNaN;
    if (read) {
        const auto mode = read->ExposureModes.find(trade.book);
        facts.ExposureMode = mode != read->ExposureModes.end() ? mode->second : 0;
        const auto cleared = read->Clearing.find(trade.tradeNo);
        clearing = cleared != read->Clearing.end() ? cleared->second : kNaN;
    } else {
        facts.ExposureMode = needEntry ? ParseExposureMode(GetBookExposureMode(trade.book)) : 0;
        clearing = FindOtcClearCurrentValue(QString::fromStdString(trade.tradeNo));
    }
    facts.PreClose = preClose;
    {
        std::lock_guard<std::mutex> pdeGuard(Mutex());
        facts.TargetVol = get_param(stored->values, ParamId::Volatility);
    }

    std::lock_guard<std::mutex> guard(mutex);
    AccountInstrumentHedge* slot = LineLocked(trade.book, trade.underlying, facts);
    slot->Trades.push_back(stored);
    slot->TradeCount += 1;
    slot->Notional += stored->notional;
    // A trade never cleared leaves the line without a known initial value (NaN),
    // and so without an OTC P&L.
    slot->ClearingValue += clearing;
    clearingOf[trade.tradeNo] = clearing;
    addedTrades[trade.tradeNo] = trade;
    return 0;
}

HedgeSummary HedgeManager_OTC::SumTotals()
{
    std::lock_guard<std::mutex> guard(mutex);
    return SumTotalsLocked();
}

HedgeSummary HedgeManager_OTC::SumTotalsLocked()
{
    desk = HedgeSummary();
    std::set<INSTRUMENT> underlyings;
    KnownSum deskExposure;
    for (auto& item : accounts) {
        AccountHedgeEntry& entry = *item.second;
        desk.AccountCount += 1;
        HedgeSummary& sum = entry.Summary;
        sum = HedgeSummary();
        KnownSum exposure, marketValue;
        for (auto& byInstrument : entry.ByInstrument) {
            const AccountInstrumentHedge& line = *byInstrument.second;
            sum.LineCount += 1;
            sum.TradeCount += line.TradeCount;
            sum.Notional += line.Notional;
            sum.BuyAmount += line.BuyAmount;
            sum.SellAmount += line.SellAmount;
            sum.TradedQuantity += line.TradedQuantity;
            sum.TradedInstrument = CombineTradedInstrument(sum.TradedInstrument, line.TradedInstrument);
            sum.CashFlow += line.CashFlow;
            exposure.Add(line.Exposure);
            if (std::isnan(line.Exposure))
                sum.UnknownExposureLines += 1;
            marketValue.Add(line.MarketValue);
            if (std::isnan(line.MarketValue))
                sum.UnknownValueLines += 1;
            underlyings.insert(line.Underlying);
        }
        sum.Exposure = exposure.Value();
        sum.MarketValue = marketValue.Value();
        AddTradedFigures(desk, sum);
        deskExposure.Add(sum.Exposure);
    }
    desk.Exposure = accounts.empty() ? 0.0 : deskExposure.Value();
    desk.LineCount = static_cast<int32_t>(underlyings.size());
    return desk;
}

HedgeSummary HedgeManager_OTC::DeskSummary() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return desk;
}

AccountInstrumentHedge* HedgeManager_OTC::FindLocked(int32_t account, int64_t underlying) const
{
    auto entry = accounts.find(account);
    if (entry == accounts.end())
        return nullptr;
    auto line = entry->second->ByInstrument.find(underlying);
    return line == entry->second->ByInstrument.end() ? nullptr : line->second;
}

AccountInstrumentHedge* HedgeManager_OTC::FindByStrategyLocked(int32_t account, int16_t strategy) const
{
    auto entry = accounts.find(account);
    if (entry == accounts.end())
        return nullptr;
    auto line = entry->second->ByStrategy.find(strategy);
    return line == entry->second->ByStrategy.end() ? nullptr : line->second;
}

AccountInstrumentHedge* HedgeManager_OTC::Find(int32_t account, int64_t underlying) const
{
    std::lock_guard<std::mutex> guard(mutex);
    return FindLocked(account, underlying);
}

AccountInstrumentHedge* HedgeManager_OTC::FindByStrategy(int32_t account, int16_t strategy) const
{
    std::lock_guard<std::mutex> guard(mutex);
    return FindByStrategyLocked(account, strategy);
}

AccountHedgeEntry* HedgeManager_OTC::FindAccount(int32_t account) const
{
    std::lock_guard<std::mutex> guard(mutex);
    auto entry = accounts.find(account);
    return entry == accounts.end() ? nullptr : entry->second.get();
}

void HedgeManager_OTC::ListAccountLines(int32_t account, std::vector<AccountInstrumentHedge*>& out) const
{
    std::lock_guard<std::mutex> guard(mutex);
    auto entry = accounts.find(account);
    if (entry == accounts.end())
        return;
    for (auto& line : entry->second->ByInstrument)
        out.push_back(line.second);
}

void HedgeManager_OTC::ListAccounts(std::vector<std::pair<int32_t, AccountHedgeEntry*>>& out) const
{
    std::lock_guard<std::mutex> guard(mutex);
    for (auto& entry : accounts)
        out.emplace_back(entry.first, entry.second.get());
}

void HedgeManager_OTC::ListLines(std::vector<AccountInstrumentHedge*>& out) const
{
    const size_t first = out.size();
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (auto& entry : accounts)
            for (auto& line : entry.second->ByInstrument)
                out.push_back(line.second);
    }
    std::sort(out.begin() + first, out.end(),
              [](const AccountInstrumentHedge* a, const AccountInstrumentHedge* b) {
                  return a->Underlying < b->Underlying;
              });
}

bool HedgeManager_OTC::CopyLine(int32_t account, int64_t underlying, AccountInstrumentHedge& out) const
{
    std::lock_guard<std::mutex> guard(mutex);
    AccountInstrumentHedge* line = FindLocked(account, underlying);
    if (!line)
        return false;
    out = *line;
    return true;
}

bool HedgeManager_OTC::ModifyInitialPrice(const std::string& tradeNo, double price, double premium, QString* why)
{
    const auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!(price > 0))
        return fail(QStringLiteral("期初价格须大于0"));
    TradeEval_OTC* trade = FindTrade(std::string(tradeNo));
    if (!trade)
        return fail(QStringLiteral("交易不在本对冲管理中"));
    // A copy is priced and stored; the trade held changes only once the rows did.
    ParamValues values;
    ParamSeries series;
    INSTRUMENT underlying = 0;
    {
        std::lock_guard<std::mutex> guard(mutex);
        std::lock_guard<std::mutex> pdeGuard(Mutex());
        underlying = trade->underlying;
        values = trade->values;
        series = trade->series;
    }
    set_param(values, ParamId::Spot, price);
    // A barrier's rebate is a share of the booked price: it moves with it.
    set_param(values, ParamId::InitialPrice, price);
    // A finite-difference structure is solved here: never under the lock.
    PricingResult result;
    if (price_product(values, series, result, -1, -1, false) != PricingOk) {
        LOG_ERROR("Trade %s can't be priced at %f; initial price not stored", tradeNo.c_str(), price);
        return fail(QStringLiteral("无法按此期初价格定价"));
    }
    // The trade is held as its booked notional less the close-outs in force
    // on the manager's day, as it was taken up: read before anything is written.
    const QString number = QString::fromStdString(tradeNo);
    double closedInForce = 0;
    if (!ReadTerminatedNotional(number, ValuationDate(), closedInForce)) {
        LOG_ERROR("Trade %s: close-outs unread; initial price not stored", tradeNo.c_str());
        return fail(QStringLiteral("未能写入数据库"));
    }
    // The model's value only tells that the trade prices: the booked premium
    // is what the desk agreed on and every close-out books from it.
    TermsFigures written;
    if (!StoreNewInitialPrice(number, price, underlying, premium, &written)) {
        LOG_ERROR("Trade %s: initial price %f not stored", tradeNo.c_str(), price);
        return fail(QStringLiteral("未能写入数据库"));
    }
    TradeEval_OTC* held = FindTrade(std::string(tradeNo));
    if (!held)
        return true;
    std::lock_guard<std::mutex> guard(mutex);
    std::lock_guard<std::mutex> pdeGuard(Mutex());
    held->initialPrice = price;
    // The notional as the rows now hold it (another window may have stored a
    // new one since the trade was taken up), what is left of it over the price.
    if (std::isfinite(written.notional))
        held->notional = written.notional - (std::isnan(closedInForce) ? 0.0 : closedInForce);
    held->quantity = held->notional / price;
    set_param(held->values, ParamId::Spot, price);
    set_param(held->values, ParamId::InitialPrice, price);
    return true;
}

bool HedgeManager_OTC::CopyIfHeld(const AccountInstrumentHedge* line, AccountInstrumentHedge& out) const
{
    std::lock_guard<std::mutex> guard(mutex);
    for (const auto& held : lines)
        if (held.get() == line) {
            out = *line;
            return true;
        }
    return false;
}

bool HedgeManager_OTC::AwaitsCalculatorsLocked(const AccountInstrumentHedge& line,
                                               std::vector<std::string>* toQueue)
{
    bool awaiting = false;
    for (Trade_OTC* trade : line.Trades) {
        const std::string& tradeNo = trade->tradeNo;
        // A trade held unvalued is never built: the line values the rest.
        if (HasCalculatorLocked(tradeNo) || unsolvable.count(tradeNo) ||
            static_cast<const TradeEval_OTC*>(trade)->HeldUnvalued())
            continue;
        const StructureType* structure = StructureOf(trade->values);
        if (!structure || structure->Kind != 1)
            continue;
        awaiting = true;
        if (toQueue && queuedSolves.insert(tradeNo).second)
            toQueue->push_back(tradeNo);
    }
    return awaiting;
}

void HedgeManager_OTC::OnQueuedSolved(const std::vector<std::string>& solved, const std::vector<std::string>& failed)
{
    std::set<int64_t> ready;
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (const std::string& tradeNo : solved)
            queuedSolves.erase(tradeNo);
        for (const std::string& tradeNo : failed) {
            queuedSolves.erase(tradeNo);
            unsolvable.insert(tradeNo);
        }
        std::lock_guard<std::mutex> pdeGuard(Mutex());
        for (auto it = awaiting.begin(); it != awaiting.end();) {
            if (AwaitsCalculatorsLocked(**it, nullptr)) {
                ++it;
                continue;
            }
            ready.insert((*it)->Underlying);
            it = awaiting.erase(it);
        }
    }
    // The tick that found them waiting may be the last one (after the close
    // the server sends one a subscription): valued now at the latest tick.
    if (!ready.empty() && !QueuedSolvesStopping())
        DeskRisk::RevalueAtStoredTicksOnce(*this, ready);
}

void HedgeManager_OTC::OnEvaluationOver()
{
    // Ticks that came while the evaluation ran did nothing, and after the
    // close none follows: every line is valued at its latest tick now.
    std::set<int64_t> underlyings;
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (const auto& line : lines)
            underlyings.insert(line->Underlying);
    }
    DeskRisk::RevalueAtStoredTicksOnce(*this, underlyings);
}

void HedgeManager_OTC::OnQueuedDropped(const std::vector<std::string>& tradeNos)
{
    // Never tried: a later tick that finds them without a calculator queues them again.
    std::lock_guard<std::mutex> guard(mutex);
    for (const std::string& tradeNo : tradeNos)
        queuedSolves.erase(tradeNo);
}

bool HedgeManager_OTC::AwaitsCalculators(const AccountInstrumentHedge* line) const
{
    std::lock_guard<std::mutex> guard(mutex);
    return awaiting.count(line) != 0;
}

void HedgeManager_OTC::RevalueLocked(AccountInstrumentHedge& line, const Tick* underlyingTick)
{
    ResolveTradeAccount(line);
    // With monitoring off the row stands still at the prices its trades were
    // last valued at: a fill or a position change revalues the holdings
    // there, never at a later tick the trades' Greeks never saw.
    const bool frozen = !underlyingTick && !monitoring.load() && !std::isnan(line.ValuedLast);
    const HedgeHolding* hedgeHeld =
        frozen && line.HedgeRef ? FindHolding(line, line.HedgeRef->Hedge) : nullptr;
    Tick stored;
    if (!underlyingTick && !frozen && TickStore::ReadStored(line.UnderlyingTick, stored))
        underlyingTick = &stored;
    const double underlyingLast = frozen ? line.ValuedLast : PriceOrNaN(underlyingTick ? underlyingTick->Last : kNaN);
    // Kept beside the figures valued at it: while monitoring is off the row
    // stays at this price, not at ticks its figures never saw.
    line.ValuedLast = underlyingLast;
    if (!frozen)
        line.ValuedAmplitude = underlyingTick ? underlyingTick->GetAmplitude() : kNaN;
    double hedgeLast = hedgeHeld && !std::isnan(hedgeHeld->Last) ? hedgeHeld->Last
                                                                 : PriceOrNaN(HedgeLastOf(line.HedgeRef));
    const double hedgeMultiplier = line.HedgeRef ? line.HedgeRef->Multiplier : 1.0;
    if (line.Entry && line.Entry->Mode == EM_AccountValue) {
        // The account at the row's prices: frozen, its holdings stay at the
        // prices of the last valuation (one first held since at its latest,
        // kept from there on) beside the cash its fills moved.
        std::unordered_map<INSTRUMENT, double>& prices = valuedPrices[&line];
        if (!frozen) {
            prices.clear();
            if (underlyingLast > 0)
                prices[line.Underlying] = underlyingLast;
            if (line.HedgeRef && hedgeLast > 0)
                prices[line.HedgeRef->Hedge] = hedgeLast;
        } else if (line.HedgeRef) {
            auto kept = prices.find(line.HedgeRef->Hedge);
            if (kept != prices.end())
                hedgeLast = kept->second;
        }
        int32_t unpriced = 0;
        double value = line.TradeAcc ? line.TradeAcc->CalcNetMVAt(false, prices, &unpriced) : kNaN;
        // A holding without a price leaves the account's value unknown, not
        // that of the rest: an exposure on it would hedge what is not there.
        if (unpriced > 0)
            value = kNaN;
        RevalueAccount(line, value, underlyingLast, hedgeLast, hedgeMultiplier);
    } else {
        const TickStore* ticks = TickStore::Instance();
        for (HedgeHolding& holding : line.Holdings) {
            Tick copy;
            if (frozen && !std::isnan(holding.Last))
                continue;
            if (line.HedgeRef && holding.Instrument == line.HedgeRef->Hedge)
                holding.Last = hedgeLast;
            else
                holding.Last = PriceOrNaN(ticks && ticks->Get(holding.Instrument, copy) ? copy.Last : kNaN);
        }
        RevaluePosition(line, underlyingLast, hedgeLast, hedgeMultiplier);
    }
}

void HedgeManager_OTC::OnTick(const Tick& tick, int, std::vector<AccountInstrumentHedge*>& changed)
{
    OnTick(tick, nullptr, changed);
}

void HedgeManager_OTC::OnTick(const Tick& tick, std::vector<TradeEval_OTC*>* trades,
                              std::vector<AccountInstrumentHedge*>& changed)
{
    Review(tick, trades, changed, true);
}

void HedgeManager_OTC::OnClose(const Tick& tick, std::vector<AccountInstrumentHedge*>& changed)
{
    Review(tick, nullptr, changed, false);
}

void HedgeManager_OTC::HoldLine(int32_t account, int64_t underlying, bool hold)
{
    std::lock_guard<std::mutex> guard(mutex);
    const HedgeLineKey key(account, underlying);
    if (hold) {
        ++resending[key];
        return;
    }
    auto held = resending.find(key);
    if (held != resending.end() && --held->second <= 0)
        resending.erase(held);
}

void HedgeManager_OTC::Review(const Tick& tick, std::vector<TradeEval_OTC*>* trades,
                              std::vector<AccountInstrumentHedge*>& changed, bool fed)
{
    // A take-up whose read failed is tried again from the ticks, monitored or not.
    if (owedDay.load() > 0)
        AskForTheDay();
    if (!monitoring.load() || IsRunning())
        return;
    // Nothing is valued or decided on a day the manager has not taken up yet:
    // the take-up is asked for on the application's thread.
    if (!DayTakenUp()) {
        AskForTheDay();
        return;
    }

    // Taken before the lock and kept until the last send: a decision taken
    // here goes out in full, or (held) none is taken.
    HedgingPass pass;
    std::vector<Decision> decisions;
    std::vector<std::string> toSolve;
    HedgeReservations taken;
    std::vector<std::pair<HedgeLineKey, KeptHedgeLine>> keptDays;
    {
        std::lock_guard<std::mutex> guard(mutex);
        bool reviewed = false;
        auto found = linesByUnderlying.find(tick.Instrument);
        if (found != linesByUnderlying.end())
            for (AccountInstrumentHedge* line : found->second) {
                reviewed = true;
                ReviewLineLocked(*line, tick, trades, toSolve, changed, decisions, taken, pass.Held(), fed);
            }
        // A line holding or hedging through the instrument is valued at its
        // price too, with its underlying's latest tick: never at the hedge
        // instrument's price of a tick ago.
        for (const auto& held : lines) {
            AccountInstrumentHedge& line = *held;
            if (line.Underlying == tick.Instrument || !LineTrades(line, tick.Instrument))
                continue;
            reviewed = true;
            Tick underlying;
            if (ReadUnderlyingTick(line, underlying))
                ReviewLineLocked(line, underlying, trades, toSolve, changed, decisions, taken, pass.Held(), fed);
        }
        if (!reviewed)
            return;
        // A feed that trades outside the hours (a demo market kept open) is
        // said once a day for the whole desk: the figures follow it, no order
        // is decided on it. A snapshot (a subscription's reply, the close
        // sent again) trades nothing since the tick before and says nothing.
        const PackedDateTime now = HedgeClockNow();
        const auto before = tickVolumes.find(tick.Instrument);
        const bool traded = before != tickVolumes.end() && tick.Volume > before->second;
        tickVolumes[tick.Instrument] = tick.Volume;
        if (fed && traded && !TradingHours::Open(tick.Instrument, now.GetDate(), now.GetMsOfDay()) &&
            OffHoursTicksSaidOn(now.GetDate()))
            LOG_WARN("Ticks of %s come outside its trading hours (a market kept open for a demonstration?): "
                     "the lines are revalued on them, no hedge order is decided",
                     GetSecuCode2(tick.Instrument));
        SumTotalsLocked();
        for (const HedgeLineKey& key : daysToKeep)
            if (const AccountInstrumentHedge* line = FindLocked(key.first, key.second))
                keptDays.emplace_back(key, KeepLine(*line));
        daysToKeep.clear();
    }
    HedgeLineDays::Keep(keptDays);
    QueueSolve(std::move(toSolve));
    for (const Decision& decision : decisions) {
        if (decision.Cancels.empty())
            SendHedgeOrder(decision.Input, decision.Percent, pass);
        for (ORDER_ID id : decision.Cancels)
            CancelHedgeOrder(id, pass);
    }
    EndDecision(decisions);
}

HedgeManager_OTC::Decision HedgeManager_OTC::DecideLocked(const AccountInstrumentHedge& line)
{
    Decision decision;
    decision.Line = KeyOfLine(line);
    decision.Id = ++lastDecision;
    deciding[decision.Line] = decision.Id;
    return decision;
}

void HedgeManager_OTC::EndDecision(const std::vector<Decision>& decisions)
{
    if (decisions.empty())
        return;
    // The local order path reports an order, a refusal or a cancel before
    // its call returns: what the decision left working the ledger holds now.
    std::lock_guard<std::mutex> guard(mutex);
    for (const Decision& decision : decisions) {
        auto held = deciding.find(decision.Line);
        if (held != deciding.end() && held->second == decision.Id)
            deciding.erase(held);
    }
}

bool HedgeManager_OTC::OtherSideWorksLocked(const AccountInstrumentHedge& line, INSTRUMENT instrument,
                                            uint8_t side, double price, const HedgeReservations* taken,
                                            bool& foreign, ORDER_ID& crossing) const
{
    foreign = false;
    crossing = 0;
    bool found = false;
    if (taken) {
        auto planned = taken->Sides.find({line.Account, instrument});
        found = planned != taken->Sides.end() && (planned->second & (side == Side_Buy ? 2 : 1)) != 0;
    }
    OrderStore* store = OrderStore::Instance();
    if (!store)
        return found;
    OrderFilter filter;
    filter.Accounts.insert(line.Account);
    filter.Instruments.insert(instrument);
    std::vector<Order> orders;
    store->QueryOrderCopies(orders, filter);
    crossing = HedgeReview::CrossedOrder(orders, line.Underlying, side, price, foreign);
    return found || crossing != 0;
}

bool HedgeManager_OTC::Flat(int32_t account, int64_t underlying, uint32_t percent, uint8_t sentBy,
                            QString* refusal)
{
    auto refuse = [refusal](const QString& why) {
        if (refusal)
            *refusal = why;
        return false;
    };
    HedgingPass pass;
    if (pass.Held())
        return refuse(QStringLiteral("退出确认中，对冲暂停"));
    if (!DayTakenUp()) {
        AskForTheDay();
        return refuse(QStringLiteral("新交易日尚未接续，对冲暂停"));
    }
    const QString code = QString::fromLatin1(GetSecuCode2(underlying));
    std::vector<Decision> decision(1);
    {
        std::lock_guard<std::mutex> guard(mutex);
        AccountInstrumentHedge* line = FindLocked(account, underlying);
        if (!line)
            return refuse(QStringLiteral("无此对冲线"));
        if (deciding.count(KeyOfLine(*line)) || resending.count(KeyOfLine(*line)))
            return refuse(QStringLiteral("对冲委托处理中"));
        // The book takes none while the desk's start is owed: said, not sent to be refused.
        const QString bookRefusal = OrderRefusalWhileOwed();
        if (!bookRefusal.isEmpty()) {
            PostRiskNotice(QStringLiteral("账户%1的%2平仓未发出：%3").arg(account).arg(code).arg(bookRefusal));
            return refuse(bookRefusal);
        }
        // No exchange takes an order (or a cancel) outside its hours.
        const INSTRUMENT orderInstrument = line->HedgeRef ? line->HedgeRef->Hedge : line->Underlying;
        const PackedDateTime now = HedgeClockNow();
        if (!TradingHours::Open(orderInstrument, now.GetDate(), now.GetMsOfDay())) {
            // A weekend or a holiday is said as such: the hours alone would pass it.
            const QString why = TradingHours::ClosedDay(orderInstrument, now.GetDate(), now.GetMsOfDay())
                                    ? QStringLiteral("非交易日")
                                    : QStringLiteral("不在交易时段");
            PostRiskNotice(QStringLiteral("账户%1的%2%3，平仓未发出").arg(account).arg(code).arg(why));
            return refuse(why);
        }
        decision[0] = DecideLocked(*line);
        // Only what works with a rest open is cancelled: an order filled and
        // awaiting its trades has nothing left to cancel.
        const HedgeOrderLedger::Working working = ledger.WorkingOf(decision[0].Line);
        for (ORDER_ID id : working.Cancellable)
            ledger.CancelSent(id, now);
        decision[0].Cancels = working.Cancellable;
    }
    for (ORDER_ID id : decision[0].Cancels)
        CancelHedgeOrder(id, pass);
    bool go = false;
    bool nothing = false;
    QString why;
    {
        std::lock_guard<std::mutex> guard(mutex);
        AccountInstrumentHedge* line = FindLocked(account, underlying);
        const HedgeOrderLedger::Working working = ledger.WorkingOf(decision[0].Line);
        if (!line) {
            why = QStringLiteral("无此对冲线");
        } else if (working.Orders == 0) {
            HedgeOrderInput& input = decision[0].Input;
            input = TakeHedgeOrderInput(*line);
            input.SentBy = sentBy;
            // No flat goes that would trade with an order of the other side:
            // the exchange would refuse it as a trade with itself.
            const int32_t quantity = PlanHedgeQuantity(input, percent);
            const uint8_t side = quantity > 0 ? Side_Buy : Side_Sell;
            bool foreign = false;
            ORDER_ID crossing = 0;
            if (quantity != 0 && OtherSideWorksLocked(*line, OrderInstrumentOf(input), side,
                                                      PlannedHedgePrice(input, side == Side_Buy), nullptr,
                                                      foreign, crossing)) {
                PostRiskNotice(QStringLiteral("账户%1的%2平仓委托与委托%3价格交叉，平仓未发出")
                                 .arg(account)
                                 .arg(QString::fromLatin1(GetSecuCode2(OrderInstrumentOf(input))))
                                 .arg(crossing));
                why = QStringLiteral("与委托%1价格交叉").arg(crossing);
            } else {
                go = true;
                nothing = quantity == 0;
            }
        } else if (!working.CancelInFlight && working.TradeAwaited != 0) {
            PostRiskNotice(QStringLiteral("账户%1的%2对冲委托%3成交待回报，平仓未发出")
                             .arg(account)
                             .arg(code)
                             .arg(working.TradeAwaited));
            why = QStringLiteral("委托%1成交待回报").arg(working.TradeAwaited);
        } else {
            PostRiskNotice(QStringLiteral("账户%1的%2对冲委托撤单待确认，平仓未发出").arg(account).arg(code));
            why = QStringLiteral("撤单待确认");
        }
    }
    const bool sent = go && SendHedgeOrder(decision[0].Input, percent, pass);
    EndDecision(decision);
    if (go && !sent)
        why = nothing ? QStringLiteral("对冲量为零") : QStringLiteral("委托未发出");
    return sent || refuse(why);
}

void HedgeManager_OTC::ReviewLineLocked(AccountInstrumentHedge& line, const Tick& underlyingTick,
                                        std::vector<TradeEval_OTC*>* trades, std::vector<std::string>& toSolve,
                                        std::vector<AccountInstrumentHedge*>& changed,
                                        std::vector<Decision>& decisions, HedgeReservations& taken, bool held,
                                        bool fed)
{
    bool hedgePriced = false;
    if (ValueLineLocked(line, underlyingTick, trades, toSolve, changed, hedgePriced))
        DecideLineLocked(line, line.Move, hedgePriced, decisions, taken, held, fed);
}

bool HedgeManager_OTC::ValueLineLocked(AccountInstrumentHedge& line, const Tick& underlyingTick,
                                       std::vector<TradeEval_OTC*>* trades, std::vector<std::string>& toSolve,
                                       std::vector<AccountInstrumentHedge*>& changed, bool& hedgePriced)
{
    bool waits;
    {
        std::lock_guard<std::mutex> pdeGuard(Mutex());
        waits = AwaitsCalculatorsLocked(line, &toSolve);
    }
    if (waits) {
        awaiting.insert(&line);
        return false;
    }
    awaiting.erase(&line);
    // The trades are valued from the underlying's own tick. A hedge
    // instrument without a price yet (many never tick before the open) leaves
    // only what is counted in its units unknown: the hedge quantities, and so
    // the exposure and the orders.
    const double spot = underlyingTick.Last;
    if (!(spot > 0))
        return false;
    const double move = underlyingTick.GetChangeRatio();
    const double multiplier = UnderlyingMultiplier(underlyingTick.Instrument);
    // The units every risk window counts in, the valuation monitor's too.
    const HedgeUnit unit = HedgeUnitOf(line.Underlying, line.HedgeRef, spot);
    const double hedgeLast = PriceOrNaN(HedgeLastOf(line.HedgeRef));
    hedgePriced = !line.HedgeRef || !std::isnan(hedgeLast);
    for (Trade_OTC* trade : line.Trades) {
        auto* record = static_cast<TradeEval_OTC*>(trade);
        ValueTradeLocked(line, *record, spot, multiplier, unit);
        if (trades)
            trades->push_back(record);
    }
    SumRiskLocked(line);
    RevalueLocked(line, &underlyingTick);
    line.Move = move;
    changed.push_back(&line);
    return true;
}

void HedgeManager_OTC::ValueTradeLocked(const AccountInstrumentHedge& line, TradeEval_OTC& record, double spot,
                                        double multiplier, const HedgeUnit& unit)
{
    // Not valued (its risk stays NaN): the line counts it among its unvalued trades.
    if (record.HeldUnvalued())
        return;
    PricingResult result;
    const StructureType* structure = StructureOf(record.values);
    if (structure && structure->Kind == 1) {
        ReadResults(record.tradeNo, result, spot, record.yearsLeft, record.knockedIn);
    } else {
        std::lock_guard<std::mutex> pdeGuard(Mutex());
        PriceTrade(nullptr, record, spot, record.yearsLeft, result, false);
    }
    if (!std::isnan(line.DeltaCap) && result.delta > line.DeltaCap)
        result.delta = line.DeltaCap;
    PositionRisk risk;
    // Theta per open day of the trade's year, as the pricing windows show it.
    scale_greeks(result, risk, record.quantity, record.direction, record.initialPrice, spot, multiplier,
                 TradeYearDays(record));
    // In the units the hedge orders trade, as every risk window counts
    // them; a line without a link counts in its underlying's own units.
    const double shares = record.initialPrice > 0 ? record.notional / record.initialPrice : 0;
    hedge_unit_quantities(risk, shares, spot, unit.last, unit.multiplier);
    std::lock_guard<std::mutex> pdeGuard(Mutex());
    record.risk = risk;
}

void HedgeManager_OTC::DecideLineLocked(AccountInstrumentHedge& line, double move, bool hedgePriced,
                                        std::vector<Decision>& decisions, HedgeReservations& taken, bool held,
                                        bool fed)
{
    const HedgeLineKey key = KeyOfLine(line);
    const INSTRUMENT orderInstrument = line.HedgeRef ? line.HedgeRef->Hedge : line.Underlying;
    const PackedDateTime now = HedgeClockNow();
    HedgeReview::GateFacts facts;
    facts.Deciding = deciding.count(key) > 0;
    facts.Replacing = resending.count(key) > 0;
    facts.ExitQuestion = held;
    facts.Fed = fed;
    facts.HoursOpen = TradingHours::Open(orderInstrument, now.GetDate(), now.GetMsOfDay());
    const QString bookRefusal = OrderRefusalWhileOwed();
    facts.BookRefuses = !bookRefusal.isEmpty();
    const int gate = HedgeReview::GateOf(facts);
    if (gate == HedgeReview::LineDeciding)
        return;
    LineNotes& note = notes[&line];
    if (note.HeldSaid) {
        bool foreign = false;
        ORDER_ID crossing = 0;
        OtherSideWorksLocked(line, orderInstrument, note.HeldSide, note.HeldPrice, nullptr, foreign, crossing);
        if (HedgeReview::PauseEnds(note.HeldSaid, foreign)) {
            note.HeldSaid = false;
            PostRiskNotice(QStringLiteral("账户%1的%2已无价格交叉的非对冲反向委托，对冲恢复")
                             .arg(line.Account)
                             .arg(QString::fromLatin1(GetSecuCode2(orderInstrument))));
        }
    }
    // A new day starts at no hedge: yesterday's count holds back nothing today.
    if (StartHedgeDay(line, now)) {
        note.LimitSaid = 0;
        daysToKeep.push_back(key);
    }
    if (gate == HedgeReview::ExitQuestion)
        return;
    if (gate == HedgeReview::Closed) {
        SayClosedLocked(line, orderInstrument, hedgePriced, now);
        return;
    }
    closedSaid.erase(key);
    // Said once while automatic hedging is on, and its end said too: the
    // line hedges again by itself, no limit used up meanwhile.
    const auto name = [&line] {
        return QStringLiteral("账户%1的%2").arg(line.Account).arg(QString::fromLatin1(GetSecuCode2(line.Underlying)));
    };
    if (gate == HedgeReview::BookWaits) {
        if (!note.BookWaitSaid && line.AutoHedge) {
            note.BookWaitSaid = true;
            const QString text = name() + QStringLiteral("自动对冲暂停：") + bookRefusal;
            LOG_WARN("%s", text.toUtf8().constData());
            PostRiskNotice(text);
        }
        return;
    }
    if (note.BookWaitSaid) {
        note.BookWaitSaid = false;
        PostRiskNotice(name() + QStringLiteral("：交易日接续已完成，自动对冲恢复"));
    }
    // What works comes first, whatever the limits.
    const HedgeOrderLedger::Working working = ledger.WorkingOf(key);
    if (working.Orders > 0) {
        ReviewWorkingLocked(line, note, working, hedgePriced, now, decisions);
        return;
    }
    // The limits and the interval hold back a new order of this line only. A
    // line at a limit says which once while its automatic hedge is on.
    const int limit = HedgeReview::LimitOf(line, working.Decisions);
    SayLimitLocked(line, note, limit, working.Decisions);
    if (limit != HedgeReview::NoLimit || HedgeReview::IntervalHolds(line, now))
        return;
    // Nothing to size an order by: no order, and no hedge counted. The
    // exposure is unknown while any trade of the line is unvalued, so no
    // order goes out on part of the line's delta.
    if (!HedgeReview::MaySize(line, hedgePriced))
        return;
    // An order the line could not follow for its wait (a cancel, its trades)
    // before the close would stand after it: none goes out that late.
    const int64_t toClose = ToDaysClose(orderInstrument, now.GetMsOfDay());
    if (toClose >= 0 && toClose < HedgeReview::WaitOf(line)) {
        if (!note.NearCloseSaid && line.AutoHedge && HedgeReview::BeyondBand(line)) {
            note.NearCloseSaid = true;
            const QString text = QStringLiteral("账户%1的%2临近收盘，不再发出对冲委托，下一交易时段对冲")
                                     .arg(line.Account)
                                     .arg(QString::fromLatin1(GetSecuCode2(line.Underlying)));
            LOG_INFO("%s", text.toUtf8().constData());
            PostRiskNotice(text);
        }
        return;
    }
    note.NearCloseSaid = false;
    PlanLineLocked(line, note, move, orderInstrument, now, decisions, taken);
}

void HedgeManager_OTC::ReviewWorkingLocked(AccountInstrumentHedge& line, LineNotes& note,
                                           const HedgeOrderLedger::Working& working, bool hedgePriced,
                                           const PackedDateTime& now, std::vector<Decision>& decisions)
{
    note.Trigger = 0;
    // What works on one side, filled with the account's other orders of that
    // side, must not carry the line beyond the band's other bound.
    const double perUnit = ExposurePerUnit(TakeHedgeOrderInput(line));
    double coming = HedgeReview::ComingExposure(static_cast<int64_t>(working.Buys) - working.Sells, perUnit);
    if ((working.Buys > 0) != (working.Sells > 0)) {
        const INSTRUMENT orderInstrument = line.HedgeRef ? line.HedgeRef->Hedge : line.Underlying;
        coming = ComingExposureLocked(line, orderInstrument, perUnit, working.Buys > 0 ? Side_Buy : Side_Sell,
                                      working);
    }
    const HedgeReview::WorkingVerdict verdict =
        HedgeReview::ReviewWorking(line, working, now, HedgeReview::MayCancel(line), coming, perUnit);
    SayLateLocked(line, note, verdict);
    if (verdict.SettleShort != 0)
        ledger.SettleShort(verdict.SettleShort, line);
    std::vector<ORDER_ID> cancels = HedgeReview::CancelsOf(verdict);
    if (cancels.empty())
        return;
    for (ORDER_ID id : cancels)
        ledger.CancelSent(id, now);
    Decision cancel = DecideLocked(line);
    cancel.Cancels = std::move(cancels);
    decisions.push_back(std::move(cancel));
}

void HedgeManager_OTC::PlanLineLocked(AccountInstrumentHedge& line, LineNotes& note, double move,
                                      INSTRUMENT orderInstrument, const PackedDateTime& now,
                                      std::vector<Decision>& decisions, HedgeReservations& taken)
{
    const HedgeReview::Fired fired = HedgeReview::TriggerOf(line, move);
    LogTriggerLocked(line, note, fired.Kind, move);
    if (fired.Kind == HedgeReview::NoTrigger) {
        note.OvershootSaid = false;
        note.CoveredSaid.clear();
        return;
    }
    const uint32_t percent = fired.Percent;
    // The lines reviewed before this one have taken their part of the
    // account's funds and quantities.
    HedgeOrderInput input = TakeHedgeOrderInput(line, &taken);
    input.SentBy = fired.Kind == HedgeReview::MoveTrigger ? HO_Move : HO_Band;
    // The account's working orders of the side the line would trade (a
    // trader's buy beside its buy) are exposure to come: the line hedges
    // only what they leave. Those of the other side may yet be cancelled:
    // hedged now, the line would take its order back then.
    const int32_t wanted = HedgeOrderQuantity(input, percent);
    if (wanted != 0) {
        const double perUnit = ExposurePerUnit(input);
        std::vector<Order> covering;
        const double coming =
            ComingExposureLocked(line, orderInstrument, perUnit, wanted > 0 ? Side_Buy : Side_Sell,
                                 HedgeOrderLedger::Working(), &covering);
        input.Exposure = line.Exposure + coming;
        const HedgeReview::Fired left = HedgeReview::TriggerOf(line, move, coming);
        const int32_t rest = left.Kind == fired.Kind ? HedgeOrderQuantity(input, percent) : 0;
        if (rest == 0 || (rest > 0) != (wanted > 0)) {
            SayCoveredLocked(line, note, orderInstrument, wanted, covering);
            return;
        }
        note.CoveredSaid.clear();
        // Nor a lot that, filled, leaves more exposure than it finds: its
        // next look would take that back (and pay both ways).
        const int32_t unbound = PlanHedgeQuantity(input, percent);
        input.Most = HedgeReview::MostUnits(line, coming, perUnit, wanted > 0,
                                            HedgeLotUnits(input, wanted > 0 ? Side_Buy : Side_Sell));
        if (unbound != 0 && PlanHedgeQuantity(input, percent) == 0) {
            if (!note.OvershootSaid)
                PostRiskNotice(QStringLiteral("账户%1的%2对冲%3%4成交后敞口不会减小，未发出")
                                 .arg(line.Account)
                                 .arg(QString::fromLatin1(GetSecuCode2(orderInstrument)))
                                 .arg(unbound > 0 ? QStringLiteral("买入") : QStringLiteral("卖出"))
                                 .arg(std::abs(unbound)));
            note.OvershootSaid = true;
            return;
        }
    }
    note.OvershootSaid = false;
    // A sell the account cannot cover, or a close beyond what may be closed,
    // is cut; with nothing left to send no hedge is counted.
    bool cut = false;
    const int32_t quantity = PlanHedgeQuantity(input, percent, &cut);
    HedgeReview::Said said;
    said.Cut = note.CutSaid;
    said.Nothing = note.NothingSaid;
    const HedgeReview::SizeVerdict size = HedgeReview::SizeOf(quantity, cut, said);
    input.TellCut = size.TellCut;
    note.CutSaid = size.Now.Cut;
    note.NothingSaid = size.Now.Nothing;
    if (size.Kind == HedgeReview::CutToNothing) {
        if (input.TellCut) {
            Decision told = DecideLocked(line);
            told.Input = input;
            told.Percent = percent;
            decisions.push_back(std::move(told));
        }
        return;
    }
    if (size.Kind == HedgeReview::BelowALot) {
        if (size.SayNothing)
            PostRiskNotice(QStringLiteral("账户%1的%2对冲量为零，无需交易")
                             .arg(line.Account)
                             .arg(QString::fromLatin1(GetSecuCode2(line.Underlying))));
        return;
    }
    const uint8_t side = quantity > 0 ? Side_Buy : Side_Sell;
    if (HeldByCrossLocked(line, note, orderInstrument, side, PlannedHedgePrice(input, side == Side_Buy), taken))
        return;
    ReserveHedgeOrder(input, quantity, taken);
    line.HedgeCount += 1;
    line.LastHedgeTime = now;
    daysToKeep.push_back(KeyOfLine(line));
    Decision send = DecideLocked(line);
    send.Input = input;
    send.Percent = percent;
    decisions.push_back(std::move(send));
}

void HedgeManager_OTC::SayCoveredLocked(const AccountInstrumentHedge& line, LineNotes& note,
                                        INSTRUMENT orderInstrument, int32_t wanted,
                                        const std::vector<Order>& covering)
{
    // A working order far from the market may never fill, and holds the
    // line as long as it works: the user is told which orders hold it, at
    // what price, once for each set of them.
    std::vector<ORDER_ID> ids;
    for (const Order& order : covering)
        ids.push_back(order.OrderId);
    if (ids == note.CoveredSaid)
        return;
    note.CoveredSaid = ids;
    QStringList named;
    for (const Order& order : covering)
        named << QStringLiteral("委托%1 %2%3@%4")
                     .arg(order.OrderId)
                     .arg(order.Direction == Side_Buy ? QStringLiteral("买") : QStringLiteral("卖"))
                     .arg(order.Unfilled)
                     .arg(FormatPrice(order.Price, order.Instrument));
    const QString text = QStringLiteral("账户%1的%2对冲%3%4未发出：账户在途委托%5成交后即可覆盖，"
                                        "待其成交或撤单后再对冲")
                             .arg(line.Account)
                             .arg(QString::fromLatin1(GetSecuCode2(orderInstrument)))
                             .arg(wanted > 0 ? QStringLiteral("买入") : QStringLiteral("卖出"))
                             .arg(std::abs(wanted))
                             .arg(named.isEmpty() ? QString() : QStringLiteral("（") + named.join(QStringLiteral("、")) +
                                                                    QStringLiteral("）"));
    LOG_INFO("%s", text.toUtf8().constData());
    PostRiskNotice(text);
}

void HedgeManager_OTC::LogTriggerLocked(const AccountInstrumentHedge& line, LineNotes& note, int trigger,
                                        double move)
{
    // A decision is logged when it changes, not at every tick it stands.
    if (trigger != note.Trigger) {
        const double ratio = line.Exposure / line.Notional;
        if (trigger == HedgeReview::MoveTrigger)
            LOG_INFO("updown:%f, target_vol:%f, hedge_vol:%f", move, line.TargetVol, line.VolQuantile);
        else if (trigger == HedgeReview::BelowBand)
            LOG_INFO("delta ratio:%f below band, upper:%f, lower:%f", ratio, line.UpperBound, line.LowerBound);
        else if (trigger == HedgeReview::AboveBand)
            LOG_INFO("delta ratio:%f above band, upper:%f, lower:%f", ratio, line.UpperBound, line.LowerBound);
    }
    note.Trigger = trigger;
}

bool HedgeManager_OTC::HeldByCrossLocked(const AccountInstrumentHedge& line, LineNotes& note,
                                         INSTRUMENT orderInstrument, uint8_t side, double price,
                                         const HedgeReservations& taken)
{
    // Nothing goes that would trade with an order of the other side; one no
    // line sent is named once, and the end of the hold is said too.
    bool foreign = false;
    ORDER_ID crossing = 0;
    const bool crosses = OtherSideWorksLocked(line, orderInstrument, side, price, &taken, foreign, crossing);
    const HedgeReview::CrossVerdict cross = HedgeReview::CrossOf(crosses, foreign, note.HeldSaid);
    if (cross.SayPaused) {
        note.HeldSaid = true;
        note.HeldSide = side;
        note.HeldPrice = price;
        PostRiskNotice(QStringLiteral("账户%1的%2对冲委托与委托%3价格交叉，对冲暂停")
                         .arg(line.Account)
                         .arg(QString::fromLatin1(GetSecuCode2(orderInstrument)))
                         .arg(crossing));
    }
    if (cross.Hold)
        return true;
    // The market moved off the order that paused the line: it hedges again,
    // and says so first.
    if (cross.SayResumed) {
        note.HeldSaid = false;
        PostRiskNotice(QStringLiteral("账户%1的%2对冲委托价格已不与委托交叉，对冲恢复")
                         .arg(line.Account)
                         .arg(QString::fromLatin1(GetSecuCode2(orderInstrument))));
    }
    return false;
}

void HedgeManager_OTC::SayClosedLocked(const AccountInstrumentHedge& line, INSTRUMENT orderInstrument,
                                       bool hedgePriced, const PackedDateTime& now)
{
    const int32_t ms = now.GetMsOfDay();
    const HedgeLineKey key = KeyOfLine(line);
    if (!line.AutoHedge || (hedgePriced && !HedgeReview::BeyondBand(line))) {
        closedSaid.erase(key);
        return;
    }
    // An exposure not known yet (its hedge contract unpriced) changes nothing.
    // Inside the hours (today's close revalued early) the next tick decides.
    if (!hedgePriced || TradingHours::Open(orderInstrument, now.GetDate(), ms))
        return;
    const QString when = TradingHours::ClosedDay(orderInstrument, now.GetDate(), ms) ? QStringLiteral("非交易日")
                         : TradingHours::AfterClose(orderInstrument, ms)             ? QStringLiteral("收盘后")
                                                                                     : QStringLiteral("非交易时段");
    const QString text = QStringLiteral("账户%1的%2")
                             .arg(line.Account)
                             .arg(QString::fromLatin1(GetSecuCode2(line.Underlying))) +
                         when + QStringLiteral("敞口超出区间，下一交易时段对冲");
    QString& said = closedSaid[key];
    if (said == text)
        return;
    said = text;
    LOG_INFO("%s", text.toUtf8().constData());
    PostRiskNotice(text);
}

void HedgeManager_OTC::SayLateLocked(AccountInstrumentHedge& line, LineNotes& note,
                                     const HedgeReview::WorkingVerdict& verdict)
{
    if (verdict.Late == 0)
        return;
    const long long wait = static_cast<long long>(HedgeReview::WaitOf(line));
    if (verdict.RetryCancel != 0)
        LOG_INFO("Cancel of hedge order %lld sent again: not confirmed after %lld ms",
                 static_cast<long long>(verdict.RetryCancel), wait);
    if (verdict.SettleShort != 0)
        LOG_INFO("Hedge order %lld settled at its trades: no further trade after %lld ms",
                 static_cast<long long>(verdict.SettleShort), wait);
    // The user is told once per order, not at every retry.
    if (note.WaitSaid == verdict.Late)
        return;
    note.WaitSaid = verdict.Late;
    const QString text = QStringLiteral("账户%1的%2对冲线：委托%3%4")
                             .arg(line.Account)
                             .arg(QString::fromLatin1(GetSecuCode2(line.Underlying)))
                             .arg(verdict.Late)
                             .arg(verdict.CancelLate ? QStringLiteral("撤单待确认，已再次撤单")
                                                     : QStringLiteral("成交待回报"));
    LOG_WARN("%s", text.toUtf8().constData());
    PostRiskNotice(text);
}

void HedgeManager_OTC::SayLimitLocked(AccountInstrumentHedge& line, LineNotes& note, int limit, int32_t working)
{
    if (limit == 0) {
        note.LimitSaid = 0;
        return;
    }
    if (!line.AutoHedge || note.LimitSaid == limit)
        return;
    note.LimitSaid = limit;
    LOG_WARN("Failed in CheckTradeWorking: Trade:%d>%d; Working:%d>%d;", line.HedgeCount, line.MaxHedges, working,
             line.MaxWorking);
    const QString code = QString::fromLatin1(GetSecuCode2(line.Underlying));
    if (limit == 1)
        PostRiskNotice(QStringLiteral("账户%1的%2自动对冲次数已达上限（对冲%3次，上限%4），不再自动下单")
                         .arg(line.Account)
                         .arg(code)
                         .arg(line.HedgeCount)
                         .arg(line.MaxHedges));
    else
        PostRiskNotice(QStringLiteral("账户%1的%2在途委托已达上限（在途委托%3笔，上限%4），成交或撤单后继续自动下单")
                         .arg(line.Account)
                         .arg(code)
                         .arg(working)
                         .arg(line.MaxWorking));
}

void HedgeManager_OTC::ForgetOffHoursNoticeForTests()
{
    offHoursSaidDay.store(0);
}
