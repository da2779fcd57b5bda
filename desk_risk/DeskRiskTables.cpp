/*
 * Builds the four tables of the desk risk windows and writes records into their rows. A builder's
 * header list fixes the column order and the fillers address cells by literal column number, so
 * moving a column means changing the list, the fillers, the hidden-column lists and the enums in
 * DeskRiskColumns together. A hedge line or trade leg is laid out by its Fill function, then
 * brought up to date by its Refresh function, which writes the valuation and the Greeks. Desk and
 * book rows have a Fill function alone. No state is kept here between calls.
 */
#include "desk_risk/DeskRiskTables.h"

#include "app/ReferenceSql.h"
#include "app/records/AccountInstrumentHedge.h"
#include "desk_risk/DeskRiskFormats.h"
#include "desk_risk/HedgeLine.h"
#include "desk_risk/HedgeOrders.h"
#include "foundation/LocalCodec.h"
#include "foundation/NumberFormat.h"
#include "pricing/evaluation/ObservedState.h"
#include "pricing/evaluation/PDE_Manager.h"
#include "pricing/params/StructureDictionary.h"
#include "stores/HedgeInstrumentMap.h"
#include "stores/SecuInfoManager.h"
#include "stores/TickStore.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/RTableWidget.h"
#include "ui/widgets/TableUtils.h"

#include <QAbstractItemView>
#include <QStringList>
#include <QTableWidget>

#include <cmath>
#include <vector>

using namespace DeskRisk;

namespace {

// Entry n of the list becomes column n, the number the fillers use. The listed widths are starting
// points: WidenColumnsToFit runs once the header is in place and may enlarge them.
void SetHeader(QTableWidget* table, std::initializer_list<std::pair<const char*, int>> columns)
{
    std::vector<HeaderColumn> header;
    for (const auto& column : columns)
        AppendHeaderColumn(HeaderColumn{QString::fromUtf8(column.first), -1, static_cast<int16_t>(column.second)},
                           header);
    SetTableHeader(table, header);
    WidenColumnsToFit(table);
}

// Sorting stays off because the fillers write a row cell by cell under a fixed row number. In a
// sorting QTableWidget a write to the sort column can move the row, and the cells after it would
// land in another line.
void ReadOnlyRows(QTableWidget* table)
{
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSortingEnabled(false);
}

void Text(QTableWidget* table, int row, int column, const QString& text)
{
    SetCellText(table, row, column, text);
}

// A cell without an item is passed over, so the cell must exist before its tip is set. An empty
// text takes an earlier tip away.
void ToolTip(QTableWidget* table, int row, int column, const QString& text)
{
    if (QTableWidgetItem* item = table->item(row, column))
        item->setToolTip(text);
}

void Background(QTableWidget* table, int row, int column, const QColor& colour)
{
    if (QTableWidgetItem* item = table->item(row, column))
        item->setBackground(colour);
}

// The checkable flag is added to the flags the item already has, so those survive. Qt draws the
// box once a check state is set, hence the explicit Unchecked.
void Unchecked(QTableWidget* table, int row, int column)
{
    SetCellText(table, row, column, QString());
    if (QTableWidgetItem* item = table->item(row, column)) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}


// Quantities add up only within one instrument: fills in several show their
// amounts (成交额, 买入/卖出金额), no quantity.
QString TradedQuantityText(const QString& text, int64_t instrument)
{
    return instrument == HedgeLineValues::kSeveralInstruments ? QStringLiteral("-") : text;
}

QString CodeText(int64_t instrument)
{
    return QString::fromLatin1(GetSecuCode2(instrument));
}

// What makes up 持仓金额, one instrument a line: the underlying and each
// hedge instrument held, also one whose link has moved since. None for an
// account-value line, whose holding is its whole account.
QString HoldingsTip(const AccountInstrumentHedge& line)
{
    // Entry may be null; such a line goes on to the listing by instrument.
    if (line.Entry && line.Entry->Mode == EM_AccountValue)
        return QString();
    QStringList rows;
    auto add = [&rows](int64_t instrument, int32_t position, double last, double multiplier) {
        // A position of 0 is worth 0 even without a price, because 0 times NaN would give NaN.
        // Otherwise 200 at 5.0 with a multiplier of 10 gives 10,000; a short position gives a
        // negative amount.
        const double value = position == 0 ? 0.0 : position * last * multiplier;
        rows << QStringLiteral("%1：%2，%3").arg(CodeText(instrument), IntThousandsText(position), AmountText(value));
    };
    // The initial position counts too: a holding that began at 300 and is now 0 still gets its
    // line, with quantity 0.
    if (line.Position != 0 || line.InitialPosition != 0)
        add(line.Underlying, line.Position, line.ValuedLast, line.UnderlyingMultiplier);
    for (const HedgeHolding& holding : line.Holdings)
        if (holding.Position != 0 || holding.InitialPosition != 0)
            add(holding.Instrument, holding.Position, holding.Last, holding.Multiplier);
    if (rows.isEmpty())
        return QStringLiteral("按合约持仓：无");
    return QStringLiteral("按合约持仓：\n") + rows.join(QLatin1Char('\n'));
}

// Takes the structure id as the double it is stored as in the parameters. The result is borrowed,
// not to be deleted, and is null for a missing or unknown id.
const StructureType* FindStructure(double type)
{
    // This test has to come before the cast: converting NaN to int is undefined in C++.
    if (std::isnan(type))
        return nullptr;
    const int id = static_cast<int>(type);
    // A dictionary that is present has the last word: an id it does not know is not looked up in
    // StructureTypeTable, which serves when there is no dictionary.
    if (const StructureDictionary* dictionary = GetStructureDictionary())
        return dictionary->FindType(id);
    for (const StructureType& known : StructureTypeTable)
        if (known.Id == id)
            return &known;
    return nullptr;
}

} // namespace

namespace DeskRisk {

QTableWidget* CreateDeskTable()
{
    auto* table = new QTableWidget;
    SetHeader(table, {{"产品数量", 60}, {"标的数量", 60}, {"合约数量", 60}, {"名义本金", 60},
                      {"合计买入金额", 80}, {"合计卖出金额", 80}, {"合计成交量", 80}, {"合计成交额", 80},
                      {"合计敞口", 120}});
    return table;
}

ITableWidget* CreateBookTable()
{
    auto* table = new ITableWidget;
    SetHeader(table, {{" ", 11}, {"产品名称", 160}, {"簿记账号", 80}, {"簿记\n类型", 45}, {"标的\n数量", 45},
                      {"合约\n数量", 45}, {"名义本金", 60}, {"持仓市值", 60}, {"合计敞口", 80},
                      {"合计\n买入金额", 60}, {"合计\n卖出金额", 60}, {"合计\n成交量", 90}, {"合计\n成交额", 60},
                      {"盈亏", 60}, {"最新净值", 60}, {"净值\n涨跌幅", 60}, {"敞口模式", 60}});
    ReadOnlyRows(table);
    // Hidden rather than left out of the list, so that 敞口模式 stays at column 16, the value of
    // BookExposureMode.
    for (int column : {13, 14, 15})
        table->setColumnHidden(column, true);
    return table;
}

ITableWidget* CreateUnderlierTable()
{
    auto* table = new ITableWidget;
    SetHeader(table, {{"", 20}, {"", 20}, {"账号", 60}, {"簿记类型", 60}, {"标的代码", 80}, {"标的名称", 70},
                      {"最新价", 60}, {"涨跌幅", 50}, {"振幅", 50}, {"合约\n数量", 30}, {"名义本金", 80},
                      {"期初估值", 70}, {"最新估值", 70}, {"场外盈亏", 75}, {"持仓金额", 80}, {"委托金额", 80},
                      {"敞口市值", 70}, {"敞比", 60}, {"关联合约", 70}, {"敞口股数", 85}, {"Delta\n数量", 80},
                      {"Gamma\n%1UDR数量", 70}, {"Gamma\n%1UDR金额", 70}, {"Vega\n%1", 60}, {"Theta\n1D", 60},
                      {"成交量", 70}, {"成交额", 80}, {"场内盈亏\n(未扣费)", 70}, {"合计盈亏", 80}, {"对冲模式", 80},
                      {"选项", 30}, {"平敞", 40}, {"平数", 60}, {"平价", 60}, {"开平", 45},
                      {"最新价格\n分位", 60}, {"波动对冲\n分位", 60}, {"对冲\n比例", 40}});
    ReadOnlyRows(table);
    // Hidden columns keep their numbers: 选项 and 平敞 remain at 30 and 31, where LineOptions and
    // LineFlat expect them.
    for (int column : {0, 1, 32, 33, 34})
        table->setColumnHidden(column, true);
    // The hedge P&L is before fees, the fund's 今日盈亏 after them: said beside it.
    if (QTableWidgetItem* item = table->horizontalHeaderItem(27))
        item->setToolTip(QStringLiteral("成交与持仓的盈亏，未扣手续费；资金的今日盈亏已扣手续费"));
    return table;
}

QTableWidget* CreateLegTable()
{
    auto* table = new QTableWidget;
    SetHeader(table, {{"", 20}, {"成交编号", 100}, {"敲入\n状态", 45}, {"结构名称", 70}, {"标的代码", 80},
                      {"标的名称", 90}, {"起始日", 70}, {"到期日", 70}, {"TTM", 35}, {"名义本金", 80},
                      {"买\n卖", 20}, {"期初\n价格", 55}, {"欧美", 40}, {"购沽", 40}, {"敲出\n价格", 55},
                      {"敲入\n价格", 55}, {"敲出\n票息", 40}, {"红利\n票息", 40}, {"保底\n价格", 30},
                      {"Delta\n上限", 40}, {"看涨\n行权价", 30}, {"看涨\n参与率", 30}, {"行权价", 50},
                      {"波动率", 40}, {"理论价格", 90}, {"Delta\n数量", 80}, {"Delta\nStd", 50},
                      {"Gamma\n%1UDR数量", 70}, {"Gamma\nStd", 60}, {"Gamma\n%1UDR金额", 70}, {"Vega\n%1", 60},
                      {"Theta\n1D", 60}, {"Rho", 60}, {"操作", 60}});
    ReadOnlyRows(table);
    // The check column is hidden but still counts, so 成交编号 stays at 1 (LegTradeNo) and 操作 at 33
    // (LegAction).
    table->setColumnHidden(0, true);
    return table;
}

void FillDeskRow(QTableWidget* table, int row, const HedgeSummary& desk)
{
    Text(table, row, 0, IntText(desk.AccountCount));
    Text(table, row, 1, IntText(desk.LineCount));
    Text(table, row, 2, IntText(desk.TradeCount));
    Text(table, row, 3, AmountText(desk.Notional));
    Text(table, row, 4, AmountText(desk.BuyAmount));
    Text(table, row, 5, AmountText(desk.SellAmount));
    Text(table, row, 6, TradedQuantityText(FormatThousands(desk.TradedQuantity, 2), desk.TradedInstrument));
    Text(table, row, 7, AmountText(desk.CashFlow));
    // The number of lines whose exposure is unknown goes along with the sum, since the sum alone
    // does not tell that lines are missing from it.
    Text(table, row, 8, ExposureTotalText(desk.Exposure, desk.UnknownExposureLines));
}

// Writes columns 4 to 12. Columns 0 to 3 and 16 belong to the windows, which address them through
// DeskRiskColumns, and 13 to 15 are hidden.
void FillBookRow(QTableWidget* table, int row, const HedgeSummary& account)
{
    Text(table, row, 4, IntText(account.LineCount));
    Text(table, row, 5, IntText(account.TradeCount));
    Text(table, row, 6, AmountText(account.Notional));
    Text(table, row, 7, MarketValueTotalText(account.MarketValue, account.UnknownValueLines));
    Text(table, row, 8, ExposureTotalText(account.Exposure, account.UnknownExposureLines));
    Text(table, row, 9, AmountText(account.BuyAmount));
    Text(table, row, 10, AmountText(account.SellAmount));
    Text(table, row, 11, TradedQuantityText(FormatThousands(account.TradedQuantity, 2), account.TradedInstrument));
    Text(table, row, 12, AmountText(account.CashFlow));
}

// Writes what identifies the line, its trade count, notional and initial valuation, then the
// exposure cells. Prices, latest valuation, gamma, vega and theta stay "-" until
// RefreshUnderlierRow is called, so a complete new row takes both calls.
void FillUnderlierRow(QTableWidget* table, int row, const AccountInstrumentHedge& line)
{
    Unchecked(table, row, 0);
    Text(table, row, 2, IntText(line.Account));
    Text(table, row, 3, GetBookType(line.Account));
    Text(table, row, 4, CodeText(line.Underlying));
    Text(table, row, 5, FromLocal8(GetSecuName(line.Underlying)));
    Text(table, row, 9, IntText(line.TradeCount));
    Text(table, row, 10, AmountText(line.Notional));
    Text(table, row, 11, AmountText(line.ClearingValue));
    // Lines in another mode, or without an entry, keep the "-" of a new row in 对冲模式.
    if (line.Entry && line.Entry->Mode == EM_AccountValue)
        Text(table, row, 29, HedgeModeText(line.HedgeKind));
    FillUnderlierExposure(table, row, line);
}

// Works on a row FillUnderlierRow has laid out: code, name, trade count, notional and initial
// valuation are not written again.
void RefreshUnderlierRow(QTableWidget* table, int row, const AccountInstrumentHedge& line)
{
    if (line.HedgeRef) {
        Tick hedgeTick;
        // The status is looked at after a successful read only, thanks to the short circuit. A
        // tick with status 255 counts as no data, just like one that cannot be read, and turns the
        // linked contract red.
        const bool noData = !ReadHedgeTick(*line.HedgeRef, hedgeTick) || hedgeTick.Status == 255;
        if (QTableWidgetItem* item = table->item(row, 18))
            item->setForeground(noData ? QColor(Qt::red) : QColor(Qt::black));
    }
    // The prices the line's figures were valued at: while monitoring is off
    // the row stands still as a whole.
    if (!std::isnan(line.ValuedLast)) {
        // With no valued price (NaN) the price and the amplitude keep what they last showed.
        Text(table, row, 6, PriceText(line.ValuedLast, GetPriceDecimals(line.Underlying)));
        Text(table, row, 8, FormatPercent(line.ValuedAmplitude, 2));
    }
    // The move has a NaN test of its own, so it is skipped or written independently of the price
    // above.
    if (!std::isnan(line.Move)) {
        Text(table, row, 7, MoveText(line.Move));
        if (QTableWidgetItem* item = table->item(row, 7))
            item->setForeground(MoveColour(line.Move));
    }
    // An amount with enough digits to read, as the notional beside it.
    Text(table, row, 12, AmountText(line.OptionValue));
    Text(table, row, 13, AmountText(line.OptionPL));
    Text(table, row, 21, ContractQuantityText(line.GammaQuantity));
    Text(table, row, 22, FixedThousandsText(line.GammaCash, 0));
    Text(table, row, 23, FixedThousandsText(line.Vega, 0));
    Text(table, row, 24, FixedThousandsText(line.Theta, 0));
    Text(table, row, 15, AmountText(line.WorkingAmountShown));
    // Coming from the same copy of the line, the exposure cells match the valuation and Greeks
    // just written.
    FillUnderlierExposure(table, row, line);
}

// Call it after RefreshUnderlierRow, which writes the plain price into the same cell and would
// remove the "(冻结)" again. Both text and colour are set in either state, so a line that goes live
// loses the suffix and the grey.
void MarkFrozenLast(QTableWidget* table, int row, const AccountInstrumentHedge& line, bool live)
{
    if (std::isnan(line.ValuedLast))
        return;
    const QString price = PriceText(line.ValuedLast, GetPriceDecimals(line.Underlying));
    Text(table, row, 6, live ? price : price + QStringLiteral("(冻结)"));
    if (QTableWidgetItem* item = table->item(row, 6))
        item->setForeground(live ? QColor(Qt::black) : QColor(Qt::gray));
}

// The part shared by a new row and a changed one: exposure, holdings, working amount, fills and
// P&L. It needs nothing from the other cells, so it can also be called alone when just these
// figures have changed.
void FillUnderlierExposure(QTableWidget* table, int row, const AccountInstrumentHedge& line)
{
    Text(table, row, 20, ContractQuantityText(line.DeltaQuantity));
    // The instrument the units are counted in, always beside them.
    Text(table, row, 18, CodeText(line.HedgeRef ? line.HedgeRef->Hedge : line.Underlying));
    Text(table, row, 19, FixedThousandsText(line.DeltaUnits, 1));
    // The exposure left as a fraction of the delta cash, sign included: -50,000 against 1,000,000
    // gives -0.05. The colour and the text both use this one number.
    const double ratio = line.Exposure / line.DeltaCash;
    Background(table, row, 17, ExposureRatioColour(ratio));
    Text(table, row, 17, FormatPercent(ratio, 2));
    Background(table, row, 16, ExposureColour(line.Exposure));
    Text(table, row, 16, LineExposureText(line.Exposure, line.UnvaluedTrades));
    Text(table, row, 14, AmountText(line.MarketValue));
    // One text serves both the amount and the linked contract. For an account-value line it is
    // empty, which leaves these cells without a tip.
    const QString holdings = HoldingsTip(line);
    ToolTip(table, row, 14, holdings);
    ToolTip(table, row, 18, holdings);
    Text(table, row, 15, AmountText(line.WorkingAmountShown));
    // Kept for the tip below, so cell and tip show the same account quantity. The hedge quantity
    // is tested against its own instrument: with account fills in two instruments and hedge fills
    // in one, the account shows "-" and the hedge a number.
    const QString traded = TradedQuantityText(IntThousandsText(line.TradedQuantity), line.TradedInstrument);
    Text(table, row, 25, traded);
    Text(table, row, 26, FixedThousandsText(line.CashFlow, 0));
    // The cells hold every fill of the account in the line's instruments
    // (its position and exposure are the account's); the line's own hedge
    // fills stand apart beside them.
    ToolTip(table, row, 25,
            QStringLiteral("对冲成交量：%1\n账户成交量：%2")
                .arg(TradedQuantityText(IntThousandsText(line.HedgeTradedQuantity), line.HedgeTradedInstrument),
                     traded));
    ToolTip(table, row, 26,
            QStringLiteral("对冲成交额：%1\n账户成交额：%2")
                .arg(FixedThousandsText(line.HedgeCashFlow, 0), FixedThousandsText(line.CashFlow, 0)));
    Text(table, row, 27, FixedThousandsText(line.HedgePL, 0));
    Text(table, row, 28, FixedThousandsText(line.TotalPL, 0));
}

// Writes the leg's terms; value and Greeks are left to RefreshLegRow. A term that does not apply,
// or a structure that is not found, leaves the "-" of the new row.
void FillLegRow(QTableWidget* table, int row, const TradeEval_OTC& leg)
{
    Unchecked(table, row, 0);
    Text(table, row, 1, QString::fromStdString(leg.tradeNo));
    Text(table, row, 2, ObservedState::StateText(leg.KnockedOut(), leg.knockedIn, leg.notional));
    const StructureType* structure = FindStructure(get_param(leg.values, ParamId::Structure));
    if (structure)
        Text(table, row, 3, FromLocal8(structure->Name));
    Text(table, row, 4, CodeText(leg.underlying));
    Text(table, row, 5, FromLocal8(GetSecuName(leg.underlying)));
    Text(table, row, 6, IntText(leg.startDate));
    Text(table, row, 7, IntText(leg.endDate));
    Text(table, row, 8, DaysValuedText(leg));
    Text(table, row, 9, FixedThousandsText(leg.notional, 0));
    // Direction 1 reads as bought, and every other value as sold.
    Text(table, row, 10, leg.direction == 1 ? QStringLiteral("买") : QStringLiteral("卖"));
    Text(table, row, 11, SignificantText(get_param(leg.values, ParamId::Spot)));
    // Exercise style and call/put are shown for structure id 1 alone; the null test comes first
    // because the structure may not have been found.
    if (structure && structure->Id == 1) {
        Text(table, row, 12, ExerciseStyleText(get_param(leg.values, ParamId::Exercise)));
        Text(table, row, 13, CallPutText(get_param(leg.values, ParamId::OptionType)));
    }
    // One buffer serves the three reads. front() needs at least one element, so this relies on
    // get_param_series returning true only with a non-empty series. Just the first value is shown:
    // levels 103, 102, 101 appear as 103.
    std::vector<double> series;
    if (get_param_series(leg.series, ParamId::KnockOutLevel, series))
        Text(table, row, 14, SignificantText(series.front()));
    if (get_param_series(leg.series, ParamId::KnockInLevel, series))
        Text(table, row, 15, SignificantText(series.front()));
    if (get_param_series(leg.series, ParamId::KnockOutCoupon, series))
        Text(table, row, 16, SignificantText(series.front()));
    Text(table, row, 17, SignificantText(get_param(leg.values, ParamId::BonusCoupon)));
    Text(table, row, 22, SignificantText(get_param(leg.values, ParamId::Strike)));
    Text(table, row, 23, FormatNumberOrDash(get_param(leg.values, ParamId::Volatility), 3));
}

// Writes the state, the value and the Greeks, and sets row colours from the stored tick. It has no
// step that takes a row colour off again.
void RefreshLegRow(QTableWidget* table, int row, const TradeEval_OTC& leg, const Tick* stored)
{
    Tick tick;
    // Without a readable tick the price is NaN, and that NaN goes into both colour tests below.
    const double last = TickStore::ReadStored(stored, tick) ? tick.Last : std::nan("");
    // Today's close may have knocked the leg in or out since its row was laid out.
    Text(table, row, 2, ObservedState::StateText(leg.KnockedOut(), leg.knockedIn, leg.notional));
    if (KnockInReached(get_param(leg.values, ParamId::KnockInLevel), last))
        SetRowBackground(table, row, QColor(Qt::green));
    // A leg not valued has no Greeks either: all its risk cells show "-".
    PositionRisk risk = leg.risk;
    // The value alone decides: a delta of 0.52 beside a NaN value is dropped too. The blanking is
    // done on the local copy, so the leg keeps its figures.
    if (std::isnan(risk.value))
        risk.delta = risk.deltaQuantity = risk.gamma = risk.gammaQuantity = risk.gammaCash = risk.vega =
            risk.theta = risk.rho = std::nan("");
    // A leg the pricing refuses says why, as 组合定价 says it.
    Text(table, row, 24,
         leg.termsFault.empty() ? FixedThousandsText(risk.value, 1) : QString::fromStdString(leg.termsFault));
    // Near expiry with a large move: wins over the knock-in colour.
    if (NearExpiryMove(last, leg.initialPrice, leg.daysLeft))
        SetRowBackground(table, row, QColor(Qt::magenta));
    // Not in column order: the per-unit Greeks sit at 26 and 28, their quantities at 25 and 27.
    // Check the number against CreateLegTable when changing one of these lines.
    Text(table, row, 26, FixedThousandsText(risk.delta, 4));
    Text(table, row, 28, FixedThousandsText(risk.gamma, 4));
    Text(table, row, 30, FixedThousandsText(risk.vega, 0));
    Text(table, row, 25, ContractQuantityText(risk.deltaQuantity));
    Text(table, row, 27, ContractQuantityText(risk.gammaQuantity));
    Text(table, row, 29, FixedThousandsText(risk.gammaCash, 1));
    Text(table, row, 31, FixedThousandsText(risk.theta, 1));
    Text(table, row, 32, FixedThousandsText(risk.rho, 1));
}

} // namespace DeskRisk
