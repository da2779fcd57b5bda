#pragma once

#include "app/RowTable.h"
#include "app/records/TradingRecords.h"

#include <QString>

#include <cstdint>
#include <vector>

// The four day tables of fund and position lines, one line per trade date and
// account (positions also per instrument and side). Trade date 0 holds the
// desk's running lines. Row fields follow the tables' column order, which the
// positional reads and the insert statements rely on.

struct FundAccountStockRow
{
    QString TradeDate;
    qint32 Account = 0;
    QString SecurityFundAccountCode;
    double FundBalanceCurrent = 0.0;
    double FrozenAmount = 0.0;
    double PendingAmount = 0.0;
    double FundAvail = 0.0;
    double TradeAmount = 0.0;
    double DepositWithdrawal = 0.0;
    double FundBalanceLast = 0.0;
    double StockMarketValue = 0.0;
    double AdjustAmount = 0.0;
    double TotalAsset = 0.0;
    double TotalFee = 0.0;
    double StampTax = 0.0;
    double Brokerage = 0.0;
    double TransferFee = 0.0;
    double ManagementFee = 0.0;
    double CommissionFee = 0.0;
    double OtherFee = 0.0;
    double DueInterest = 0.0;
    double ActualInterest = 0.0;
    QString Currency = QStringLiteral("RMB");

    void ReadFrom(const SqlRow& row);
};

struct FundAccountFutOptRow
{
    qint32 Account = 0;
    QString TradeDate;
    double BalanceBeginPerDay = 0.0;
    double BalanceBeginPerDeal = 0.0;
    double DepositWithdrawal = 0.0;
    double PLPerDay = 0.0;
    double PLPerDeal = 0.0;
    double AccumPLPerDeal = 0.0;
    double ExercisePL = 0.0;
    double Commission = 0.0;
    double TradingFee = 0.0;
    double ExerciseFee = 0.0;
    double DeliveryFee = 0.0;
    double PremiumTotal = 0.0;
    double PremiumReceived = 0.0;
    double PremiumPaid = 0.0;
    double MonetaryOffsetAmount = 0.0;
    double NonMonetaryOffsetAmount = 0.0;
    double MarginOccupied = 0.0;
    double DeliveryMargin = 0.0;
    double BalanceClosePerDay = 0.0;
    double BalanceClosePerDeal = 0.0;
    double MarketValue_long = 0.0;
    double MarketValue_short = 0.0;
    double MarketValue_equity = 0.0;
    double ClientEquity = 0.0;
    double MonetaryFund = 0.0;
    double FundAvail = 0.0;
    double RiskDegree = 0.0;
    double MarginCall = 0.0;
    double FrozenFund = 0.0;
    QString Currency = QStringLiteral("RMB");

    void ReadFrom(const SqlRow& row);
};

struct PositionStockRow
{
    QString TradeDate;
    QString Account;
    QString StockFundAccountNo;
    QString TradingCode;
    QString SecurityAccountCode;
    QString SecuCode;
    QString SecuName;
    qint32 Position = 0;
    qint32 Available = 0;
    qint32 FrozenQuantity = 0;
    qint32 PendingQuantity = 0;
    double Cost = 0.0;
    double Close = 0.0;
    double PreClose = 0.0;
    double FloatingPL = 0.0;
    double MarketValue = 0.0;
    double FrozenMarketValue = 0.0;

    void ReadFrom(const SqlRow& row);
};

struct PositionFutOptRow
{
    QString TradeDate;
    QString Account;
    QString SecurityFundAccountCode;
    QString TradingCode;
    QString SecurityAccountCode;
    QString SecuCode;
    QString Direction;  // "买" long, "卖" short
    QString Hedge = QStringLiteral("S");  // "投机" speculation, "套保" hedge
    double Position = 0.0;
    double Frozen = 0.0;
    double Available = 0.0;
    double Margin = 0.0;
    double Cost = 0.0;
    double PreSettle = 0.0;
    double Settle = 0.0;
    double FloatingPLDaily = 0.0;
    double FloatingPLDeal = 0.0;
    double MarketValue = 0.0;
    QString OptionType;
    double Strike = 0.0;
    QString UndrlygCode;
    QString Covered;

    void ReadFrom(const SqlRow& row);
};

using FundAccountStockTable = RowTable<FundAccountStockRow>;
using FundAccountFutOptTable = RowTable<FundAccountFutOptRow>;
using PositionStockTable = RowTable<PositionStockRow>;
using PositionFutOptTable = RowTable<PositionFutOptRow>;

// Which day tables a load reads: stock only, futures and options only, or both
// (stock first). Any other value reads neither.
enum DayTableSelector : int { DT_Stock = 0, DT_FutOpt = 1, DT_Both = 255 };

// Appends the fund lines of a trade date (and account; 0 for every account)
// as Fund records, stock lines first; returns how many came from the stock
// table. The prefix goes in front of each table name; one that would not make
// a plain table name loads nothing.
// whole (when given) says whether every table asked for was read.
int LoadFunds(int32_t tradeDate, int32_t account, int selector, std::vector<Fund>& out,
              const QString& tablePrefix, bool* whole = nullptr);
// The same for positions; rows of unknown codes are skipped with an error line,
// rows without a quantity above 0 silently. Returns the stock positions added.
int LoadPositions(int32_t tradeDate, int32_t account, int selector, std::vector<Position1>& out,
                  const QString& tablePrefix, bool* whole = nullptr);

// Insert statements of one row; written to `out` and returned, not run. Texts
// go in quoted once; an unusable prefix gives an empty statement.
QString InsertFundAccountStock(const FundAccountStockRow& row, QString& out, const QString& tablePrefix);
QString InsertFundAccountFutOpt(const FundAccountFutOptRow& row, QString& out, const QString& tablePrefix);
QString InsertPositionStock(const PositionStockRow& row, QString& out, const QString& tablePrefix);
QString InsertPositionFutOpt(const PositionFutOptRow& row, QString& out, const QString& tablePrefix);
