#pragma once

#include "app/RowTable.h"
#include "app/records/TransactionInfoRow.h"

#include <QString>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

class QWidget;

// The rows of one OTC trade besides transaction_info: its option leg summary,
// its side data, its close-outs and the revision log line of each close-out.
// The builders write every value once as an SQL literal (quotes doubled), so
// a statement says exactly what the record holds, "%1" and quotes included.

struct OptionStructureRow
{
    QString TradeID;                       // 0
    double UndrlygAssetInitialPrice = 0;   // 1
    QString ExerciseDate;                  // 2
    QString ExerciseApproach;              // 3
    QString OptionDirection;               // 4
    QString OptionStructureType;           // 5
    QString Annualized;                    // 6
    double ExercisePrice = 0;              // 7
    double NonAnnualOptionFee = 0;         // 8
    double InitialValue = 0;               // 9
    double OptionValuePerShare = 0;        // 10
    double Volatility = 0;                 // 11

    void ReadFrom(const SqlRow& row);
    // Positional insert; a NaN is written as null.
    QString InsertSql() const;
    // Overwrites the eleven value columns of the row with this TradeID.
    QString UpdateSql() const;
};

struct TransactionAssoInfoRow
{
    QString TradeID;                  // 0
    QString CounterpartyID;           // 1
    double ContractAmount = 0;        // 2
    QString PriceSymbol;              // 3
    QString ConfirmStatus = QStringLiteral("0"); // 4
    QString ConfirmationID;           // 5
    int32_t BookID = 0;               // 6
    QString MasterAgreement;          // 7
    QString SupplementAgreement;      // 8
    QString Currency;                 // 9
    QString SettlementCurrency;       // 10
    double ExchangeRate = 0;          // 11
    QString Trader;                   // 12
    QString Reviewer;                 // 13
    QString Channel;                  // 14
    QString Sales;                    // 15
    QString Remark;                   // 16

    static const QString InsertTemplate; // "insert into transaction_asso_info values %1"

    // Columns from `first` on (every caller passes 0).
    void ReadFrom(const SqlRow& row, int first);
    void ReadFrom(const SqlRow& row) { ReadFrom(row, 0); }
    // "('..','..',...)": the 17 values, each quoted.
    QString ValuesSql() const;
    QString InsertSql() const;
};

struct TerminationInfoRow
{
    QString TradeID;                   // 0
    QString SettlementID;              // 1
    QString TerminationType;           // 2
    QString TerminationDate;           // 3
    QString TerminationPrice;          // 4
    double TerminationPL = std::nan("");  // 5: profit or loss of the close-out; NaN (null) unknown
    QString TerminationQty;            // 6
    double TerminationNotionalAmt = 0; // 7
    double CurrentNotionalAmt = 0;     // 8: notional left afterwards
    double TerminationVolatility = 0;  // 9
    double TerminationFee = 0;         // 10
    QString SettleDate;                // 11
    double TerminationRatio = 0;       // 12
    QString PaymentDirection;          // 13
    QString Operator;                  // 14
    QString Reviewer;                  // 15
    QString Remark;                    // 16

    static const QString InsertTemplate; // "insert into termination_info values %1"

    void ReadFrom(const SqlRow& row);
    // The 17 values quoted; a NaN and a text that is exactly "null" are
    // written as SQL null.
    QString ValuesSql() const;
    QString InsertSql() const;
};

// One log_otc_revision row as 13 texts; text 0 (the id) is never written:
// the database assigns it.
struct OtcRevisionRow
{
    std::array<QString, 13> texts;

    void ReadFrom(const SqlRow& row);
    QString InsertSql() const;
    // The close-out's line: "A1007", "termination_info", "SettlementID", the
    // number, "BizID", the local time and the business date.
    static OtcRevisionRow ForTermination(const QString& settlementId);
};

using OptionStructureTable = RowTable<OptionStructureRow>;
using TransactionAssoInfoTable = RowTable<TransactionAssoInfoRow>;
using TerminationInfoTable = RowTable<TerminationInfoRow>;
using OtcRevisionTable = RowTable<OtcRevisionRow>;

// Close-outs read by one plain select (no retry, failures not reported).
class TerminationInfoList : public std::vector<std::unique_ptr<TerminationInfoRow>>
{
public:
    // "select * from <table> <where>;"; the number of rows then held.
    int Load(const QString& table, const QString& where);
};

// Inserts that tell the user the outcome: "添加成功" (titled with the
// parent's window title) or the critical box of the failure. True when the
// row was written.
bool InsertTerminationInfoWithNotice(const TerminationInfoRow& row, QWidget* parent);
bool InsertTransactionAssoInfoWithNotice(const TransactionAssoInfoRow& row, QWidget* parent);

// Inserts that show a box only on failure ("错误：" / "插入失败，已存在重复的
// 记录：<TradeID>" for a duplicate).
bool InsertOptionStructureRow(const OptionStructureRow& row, QWidget* parent);
bool InsertTransactionAssoInfoRow(const TransactionAssoInfoRow& row, QWidget* parent);
// The boxes of a failed insert-with-notice: "插入数据库错误：" for a
// duplicate, else "未能正确插入数据库" with the code, the database's text and
// the statement.
void ShowInsertFailureNotice(const QString& nativeCode, const QString& errorText, const QString& sql,
                             QWidget* parent);
// The same boxes where the caller knows whether the row was a duplicate.
void ShowInsertFailureNotice(bool duplicate, const QString& nativeCode, const QString& errorText, const QString& sql,
                             QWidget* parent);
// The same box for any quiet insert of a trade that failed with `nativeCode`.
void ShowQuietInsertFailure(const QString& tradeId, const QString& nativeCode, const QString& sql,
                            QWidget* parent);
