/*
 * Moves fund and position lines between the four day tables and memory. Each ReadFrom takes a
 * result row apart by column number, LoadFunds and LoadPositions query the tables for a date and
 * account and turn the rows into Fund and Position1 records, and the Insert functions build the
 * statement that stores a row. The member-pointer arrays fix the order of the numeric columns for
 * reads and inserts alike, so changing one array changes both directions. Row texts pass through
 * Escaped and table names through UsableTableName before they enter a statement.
 */
#include "stores/FundPositionTables.h"

#include "foundation/CLocaleFormat.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"
#include "stores/SecuInfoManager.h"
#include "stores/TradeNames.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace {

using StockAmount = double FundAccountStockRow::*;
using FutOptAmount = double FundAccountFutOptRow::*;
using StockValue = double PositionStockRow::*;
using FutOptValue = double PositionFutOptRow::*;

// Columns 3-21 of fund_account_stock.
const StockAmount kStockAmounts[] = {
    &FundAccountStockRow::FundBalanceCurrent, &FundAccountStockRow::FrozenAmount,
    &FundAccountStockRow::PendingAmount,      &FundAccountStockRow::FundAvail,
    &FundAccountStockRow::TradeAmount,        &FundAccountStockRow::DepositWithdrawal,
    &FundAccountStockRow::FundBalanceLast,    &FundAccountStockRow::StockMarketValue,
    &FundAccountStockRow::AdjustAmount,       &FundAccountStockRow::TotalAsset,
    &FundAccountStockRow::TotalFee,           &FundAccountStockRow::StampTax,
    &FundAccountStockRow::Brokerage,          &FundAccountStockRow::TransferFee,
    &FundAccountStockRow::ManagementFee,      &FundAccountStockRow::CommissionFee,
    &FundAccountStockRow::OtherFee,           &FundAccountStockRow::DueInterest,
    &FundAccountStockRow::ActualInterest,
};

// Columns 2-30 of fund_account_fut_opt.
const FutOptAmount kFutOptAmounts[] = {
    &FundAccountFutOptRow::BalanceBeginPerDay,   &FundAccountFutOptRow::BalanceBeginPerDeal,
    &FundAccountFutOptRow::DepositWithdrawal,    &FundAccountFutOptRow::PLPerDay,
    &FundAccountFutOptRow::PLPerDeal,            &FundAccountFutOptRow::AccumPLPerDeal,
    &FundAccountFutOptRow::ExercisePL,           &FundAccountFutOptRow::Commission,
    &FundAccountFutOptRow::TradingFee,           &FundAccountFutOptRow::ExerciseFee,
    &FundAccountFutOptRow::DeliveryFee,          &FundAccountFutOptRow::PremiumTotal,
    &FundAccountFutOptRow::PremiumReceived,      &FundAccountFutOptRow::PremiumPaid,
    &FundAccountFutOptRow::MonetaryOffsetAmount, &FundAccountFutOptRow::NonMonetaryOffsetAmount,
    &FundAccountFutOptRow::MarginOccupied,       &FundAccountFutOptRow::DeliveryMargin,
    &FundAccountFutOptRow::BalanceClosePerDay,   &FundAccountFutOptRow::BalanceClosePerDeal,
    &FundAccountFutOptRow::MarketValue_long,     &FundAccountFutOptRow::MarketValue_short,
    &FundAccountFutOptRow::MarketValue_equity,   &FundAccountFutOptRow::ClientEquity,
    &FundAccountFutOptRow::MonetaryFund,         &FundAccountFutOptRow::FundAvail,
    &FundAccountFutOptRow::RiskDegree,           &FundAccountFutOptRow::MarginCall,
    &FundAccountFutOptRow::FrozenFund,
};

// Columns 11-16 of position_stock.
const StockValue kStockValues[] = {
    &PositionStockRow::Cost,       &PositionStockRow::Close,       &PositionStockRow::PreClose,
    &PositionStockRow::FloatingPL, &PositionStockRow::MarketValue, &PositionStockRow::FrozenMarketValue,
};

// Columns 8-17 of position_fut_opt.
const FutOptValue kFutOptValues[] = {
    &PositionFutOptRow::Position,        &PositionFutOptRow::Frozen,   &PositionFutOptRow::Available,
    &PositionFutOptRow::Margin,          &PositionFutOptRow::Cost,     &PositionFutOptRow::PreSettle,
    &PositionFutOptRow::Settle,          &PositionFutOptRow::FloatingPLDaily,
    &PositionFutOptRow::FloatingPLDeal,  &PositionFutOptRow::MarketValue,
};

QString Escaped(const QString& text)
{
    return SqlEscapeQuotes(text);
}

// The prefix and table must make one plain table name: both come from code,
// and a prefix that does not keeps the statement from running at all.
bool UsableTableName(const QString& prefix, const char* table)
{
    // The joined name is checked, not the prefix alone, since that is what the statement will
    // contain.
    if (IsSqlIdentifier(prefix + QLatin1String(table)))
        return true;
    LOG_ERROR("Day table prefix refused: %s", prefix.toUtf8().constData());
    return false;
}

QString DayWhere(int32_t tradeDate, int32_t account)
{
    // Account 0 is passed as an empty text, which puts no condition on the account, so the lines
    // of every account are read.
    return BuildWhereClause({QString::number(tradeDate), account == 0 ? QString() : QString::number(account)},
                            {QStringLiteral("TradeDate"), QStringLiteral("Account")});
}

int32_t DecimalOrZero(const QString& text)
{
    bool ok = false;
    const int32_t value = text.trimmed().toInt(&ok);
    // The text must be a whole decimal number apart from spaces around it: " 12 " gives 12, while
    // "2024-01-02", "3.5" and an empty text give 0.
    return ok ? value : 0;
}

// A futures quantity column truncated toward zero; 0 when it is no number or
// does not fit.
int32_t TruncatedQuantity(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double truncated = std::trunc(value);
    // The range is tested on the double because casting a value that does not fit into int32_t is
    // undefined behaviour. Truncating first lets 2147483647.5 through as 2147483647.
    if (truncated > std::numeric_limits<int32_t>::max() || truncated < std::numeric_limits<int32_t>::min())
        return 0;
    return static_cast<int32_t>(truncated);
}

INSTRUMENT InstrumentOfCode(const QString& code)
{
    // The lookup takes the code in the local 8-bit encoding. The loads treat an id of 0 as an
    // unknown code.
    return GetInstrumentId(ToLocal8(code).constData());
}

} // namespace

void FundAccountStockRow::ReadFrom(const SqlRow& row)
{
    TradeDate = row.Text(0);
    Account = row.Int(1);
    SecurityFundAccountCode = row.Text(2);
    int column = 3;
    // The loop fills 19 members from columns 3 to 21, which is why Currency is read from 22. An
    // amount added to the array shifts the columns after it and needs that number changed too.
    for (StockAmount amount : kStockAmounts)
        this->*amount = row.Double(column++);
    Currency = row.Text(22);
}

void FundAccountFutOptRow::ReadFrom(const SqlRow& row)
{
    // Account comes before the trade date here, the reverse of the other three tables;
    // InsertFundAccountFutOpt writes them in the same order.
    Account = row.Int(0);
    TradeDate = row.Text(1);
    int column = 2;
    // The 29 amounts take columns 2 to 30, leaving 31 for Currency.
    for (FutOptAmount amount : kFutOptAmounts)
        this->*amount = row.Double(column++);
    Currency = row.Text(31);
}

void PositionStockRow::ReadFrom(const SqlRow& row)
{
    TradeDate = row.Text(0);
    Account = row.Text(1);
    StockFundAccountNo = row.Text(2);
    TradingCode = row.Text(3);
    SecurityAccountCode = row.Text(4);
    SecuCode = row.Text(5);
    SecuName = row.Text(6);
    // Stock quantities are whole numbers and are read as such; in the futures and options table
    // they are doubles that LoadPositions truncates.
    Position = row.Int(7);
    Available = row.Int(8);
    FrozenQuantity = row.Int(9);
    PendingQuantity = row.Int(10);
    int column = 11;
    for (StockValue value : kStockValues)
        this->*value = row.Double(column++);
}

void PositionFutOptRow::ReadFrom(const SqlRow& row)
{
    TradeDate = row.Text(0);
    Account = row.Text(1);
    SecurityFundAccountCode = row.Text(2);
    TradingCode = row.Text(3);
    SecurityAccountCode = row.Text(4);
    SecuCode = row.Text(5);
    Direction = row.Text(6);
    Hedge = row.Text(7);
    int column = 8;
    // The ten values, quantities first, take columns 8 to 17, and the option's own fields follow
    // from 18.
    for (FutOptValue value : kFutOptValues)
        this->*value = row.Double(column++);
    OptionType = row.Text(18);
    Strike = row.Double(19);
    UndrlygCode = row.Text(20);
    Covered = row.Text(21);
}

// Lines are appended and what `out` already holds is kept. Futures and options lines are appended
// too but are not in the returned count, so a caller can tell them from the stock lines before
// them.
int LoadFunds(int32_t tradeDate, int32_t account, int selector, std::vector<Fund>& out,
              const QString& tablePrefix, bool* whole)
{
    const QString where = DayWhere(tradeDate, account);
    int stockCount = 0;
    bool read = true;
    if ((selector == DT_Stock || selector == DT_Both) && UsableTableName(tablePrefix, "fund_account_stock")) {
        FundAccountStockTable table;
        read = table.Query(SelectAllStatement(tablePrefix + QLatin1String("fund_account_stock"), where)) && read;
        for (const FundAccountStockRow& row : table) {
            Fund fund;
            fund.LineDate = DecimalOrZero(row.TradeDate);
            fund.Account = row.Account;
            fund.AccountType = AT_Stock;
            fund.InitialEquity = row.FundBalanceLast;
            fund.Balance = row.FundBalanceCurrent;
            // The stock counter's own available figure is not trusted here.
            fund.Available = row.FundBalanceCurrent;
            // Carried beside Available, not taken off it: a balance of 1000 with 200 frozen gives
            // Available 1000 and Frozen 200.
            fund.Frozen = row.FrozenAmount;
            out.push_back(fund);
        }
        // Every row read becomes a fund line, so the table's size is the count; LoadPositions
        // skips rows and has to count as it goes.
        stockCount = static_cast<int>(table.size());
    }
    if ((selector == DT_FutOpt || selector == DT_Both) && UsableTableName(tablePrefix, "fund_account_fut_opt")) {
        FundAccountFutOptTable table;
        // The query stands to the left of && so that it runs even when the stock table could not
        // be read. An earlier failure still keeps `read` false.
        read = table.Query(SelectAllStatement(tablePrefix + QLatin1String("fund_account_fut_opt"), where)) && read;
        for (const FundAccountFutOptRow& row : table) {
            Fund fund;
            fund.LineDate = DecimalOrZero(row.TradeDate);
            fund.Account = row.Account;
            fund.AccountType = AT_Futures;
            // The balance without 持仓盈亏 where the row keeps it apart; a row
            // of an earlier version (or a new account's) has only its equity.
            const double balance = row.BalanceClosePerDay != 0.0 ? row.BalanceClosePerDay : row.ClientEquity;
            // With BalanceClosePerDay 90000 and ClientEquity 100000, both figures are 90000 and
            // DynamicEquity is 100000, the difference being the floating result. With
            // BalanceClosePerDay 0 all three are 100000.
            fund.InitialEquity = balance;
            fund.Balance = balance;
            fund.DynamicEquity = row.ClientEquity;
            fund.Available = row.FundAvail;
            out.push_back(fund);
        }
    }
    if (whole)
        *whole = read;
    return stockCount;
}

// Follows the same course as LoadFunds, with two filters on each row: the code must be known and
// the quantity above 0.
int LoadPositions(int32_t tradeDate, int32_t account, int selector, std::vector<Position1>& out,
                  const QString& tablePrefix, bool* whole)
{
    const QString where = DayWhere(tradeDate, account);
    int stockCount = 0;
    bool read = true;
    if ((selector == DT_Stock || selector == DT_Both) && UsableTableName(tablePrefix, "position_stock")) {
        PositionStockTable table;
        read = table.Query(SelectAllStatement(tablePrefix + QLatin1String("position_stock"), where)) && read;
        for (const PositionStockRow& row : table) {
            const INSTRUMENT instrument = InstrumentOfCode(row.SecuCode);
            if (instrument == 0) {
                LOG_ERROR("position_stock of %s is NOT recognized.", row.SecuCode.toUtf8().constData());
                // Only this row is dropped. An unknown code does not count as a failed read, so
                // `whole` is not affected by it.
                continue;
            }
            Position1 position;
            position.Slot = PS_Stock;
            position.LineDate = DecimalOrZero(row.TradeDate);
            position.Account = DecimalOrZero(row.Account);
            position.Instrument = instrument;
            position.Total = row.Position;
            position.Available = row.Available;
            position.Frozen = row.FrozenQuantity;
            // Only the total decides: a row with Total 0 is dropped even if it has a frozen or
            // available quantity. The count rises together with the append, so it matches the
            // lines really added.
            if (position.Total > 0) {
                out.push_back(position);
                ++stockCount;
            }
        }
    }
    if ((selector == DT_FutOpt || selector == DT_Both) && UsableTableName(tablePrefix, "position_fut_opt")) {
        PositionFutOptTable table;
        read = table.Query(SelectAllStatement(tablePrefix + QLatin1String("position_fut_opt"), where)) && read;
        for (const PositionFutOptRow& row : table) {
            const INSTRUMENT instrument = InstrumentOfCode(row.SecuCode);
            if (instrument == 0) {
                LOG_ERROR("position_fut_opt of %s is NOT recognized.", row.SecuCode.toUtf8().constData());
                continue;
            }
            Position1 position;
            // Stock lines have one fixed slot; here the slot comes from the row's direction and
            // hedge texts, so the long and the short side of one contract stay separate lines.
            position.Slot = static_cast<uint8_t>(PositionSlotOfDirectionHedge(row.Direction, row.Hedge));
            position.LineDate = DecimalOrZero(row.TradeDate);
            position.Account = DecimalOrZero(row.Account);
            position.Instrument = instrument;
            // Truncated before the test for a quantity above 0, so a stored 0.6 becomes 0 and the
            // line is dropped, while 2.9 is kept as 2.
            position.Total = TruncatedQuantity(row.Position);
            position.Available = TruncatedQuantity(row.Available);
            position.Frozen = TruncatedQuantity(row.Frozen);
            if (position.Total > 0)
                out.push_back(position);
        }
    }
    if (whole)
        *whole = read;
    return stockCount;
}

QString InsertFundAccountStock(const FundAccountStockRow& row, QString& out, const QString& tablePrefix)
{
    // Cleared before the prefix is checked, so a refused prefix cannot leave the statement of an
    // earlier row in `out`.
    out.clear();
    if (!UsableTableName(tablePrefix, "fund_account_stock"))
        return out;
    QStringList amounts;
    for (StockAmount amount : kStockAmounts)
        amounts << SqlQuotedNumber(row.*amount, 2);
    // No column names are listed, so the values must stand in the table's own order, the one
    // ReadFrom uses. The amounts bring their own quotes, which is why the text around them closes
    // its quote before the list and opens a new one after it.
    out = QLatin1String("insert into ") + tablePrefix + QLatin1String("fund_account_stock values ('")
        + Escaped(row.TradeDate) + QLatin1String("','") + QString::number(row.Account) + QLatin1String("','")
        + Escaped(row.SecurityFundAccountCode) + QLatin1String("',") + amounts.join(QLatin1Char(','))
        + QLatin1String(",'") + Escaped(row.Currency) + QLatin1String("')");
    return out;
}

QString InsertFundAccountFutOpt(const FundAccountFutOptRow& row, QString& out, const QString& tablePrefix)
{
    out.clear();
    if (!UsableTableName(tablePrefix, "fund_account_fut_opt"))
        return out;
    QStringList amounts;
    for (FutOptAmount amount : kFutOptAmounts) {
        // Comparing member pointers picks the columns by identity, not by position. These three
        // keep four decimals and the rest two: 12.34567 is written as 12.3457 or as 12.35.
        const bool fine = amount == &FundAccountFutOptRow::MarginOccupied
                          || amount == &FundAccountFutOptRow::ClientEquity
                          || amount == &FundAccountFutOptRow::FundAvail;
        amounts << SqlQuotedNumber(row.*amount, fine ? 4 : 2);
    }
    out = QLatin1String("insert into ") + tablePrefix + QLatin1String("fund_account_fut_opt values ('")
        + QString::number(row.Account) + QLatin1String("','") + Escaped(row.TradeDate) + QLatin1String("',")
        + amounts.join(QLatin1Char(',')) + QLatin1String(",'") + Escaped(row.Currency) + QLatin1String("')");
    return out;
}

QString InsertPositionStock(const PositionStockRow& row, QString& out, const QString& tablePrefix)
{
    out.clear();
    if (!UsableTableName(tablePrefix, "position_stock"))
        return out;
    // These are columns 0 to 10. They are joined with quotes between them, so the integers are
    // quoted like the texts.
    const QStringList fields = {
        Escaped(row.TradeDate),           Escaped(row.Account),
        Escaped(row.StockFundAccountNo),  Escaped(row.TradingCode),
        Escaped(row.SecurityAccountCode), Escaped(row.SecuCode),
        Escaped(row.SecuName),            QString::number(row.Position),
        QString::number(row.Available),   QString::number(row.FrozenQuantity),
        QString::number(row.PendingQuantity),
    };
    QStringList values;
    for (StockValue value : kStockValues)
        values << SqlQuotedNumber(row.*value, 2);
    // The position statements end in a semicolon and the fund statements do not, which matters to
    // code that strings several together.
    out = QLatin1String("insert into ") + tablePrefix + QLatin1String("position_stock values ('")
        + fields.join(QLatin1String("','")) + QLatin1String("',") + values.join(QLatin1Char(','))
        + QLatin1String(");");
    return out;
}

QString InsertPositionFutOpt(const PositionFutOptRow& row, QString& out, const QString& tablePrefix)
{
    out.clear();
    if (!UsableTableName(tablePrefix, "position_fut_opt"))
        return out;
    // Columns 0 to 7. Unlike in the other inserts, every later value joins this same list, so one
    // join quotes them all.
    QStringList fields = {
        Escaped(row.TradeDate),           Escaped(row.Account),  Escaped(row.SecurityFundAccountCode),
        Escaped(row.TradingCode),         Escaped(row.SecurityAccountCode),
        Escaped(row.SecuCode),            Escaped(row.Direction), Escaped(row.Hedge),
    };
    // Formatted without quotes, because the join adds them; a number that came quoted already
    // would be quoted twice.
    for (FutOptValue value : kFutOptValues)
        fields << QString::fromLatin1(CFormat("%.2f", row.*value));
    // The strike stands between texts, as columns 18 to 21 require.
    fields << Escaped(row.OptionType) << QString::fromLatin1(CFormat("%.2f", row.Strike))
           << Escaped(row.UndrlygCode) << Escaped(row.Covered);
    out = QLatin1String("insert into ") + tablePrefix + QLatin1String("position_fut_opt values ('")
        + fields.join(QLatin1String("','")) + QLatin1String("');");
    return out;
}
