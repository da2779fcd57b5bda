#pragma once

#include "app/RowTable.h"

#include <QString>

#include <cstdint>
#include <vector>

class QWidget;

// One row of table correlation as the correlation window holds it.
struct CorrelationRow
{
    QString Date;  // yyyyMMdd
    QString Origin;
    QString Target;
    double Correlation = 0.0;
    double Beta = 0.0;
    int32_t IsDefault = 0;
    QString OpDatetime;  // the current time when the row is made

    CorrelationRow();
    void ReadFrom(const SqlRow& row);

    // Statements of the row's key (date, origin, target); values quoted.
    QString SelectSql() const;
    QString InsertSql() const;
    QString UpdateSql() const;
    QString DeleteSql() const;
    // Clears the default flag of the origin's rows with other targets.
    QString ClearOtherDefaultsSql() const;
    // Run the insert or the delete; a failure shows "错误代码：…" over the
    // parent. False also without a database ("NO database loaded." printed).
    bool Insert(QWidget* parent) const;
    bool Delete(QWidget* parent) const;
};

using CorrelationTable = RowTable<CorrelationRow>;

// "select * from correlation <where>;": origin and target as prefixes, the
// date between the bounds given (an empty bound is no bound).
QString CorrelationQuerySql(const QString& origin, const QString& target, const QString& fromDate,
                            const QString& toDate);

// Replaces the stored row of the key: delete and insert in one transaction,
// so that a failed insert keeps the stored row. A row saved as the default
// takes the default from the origin's other partners in the same transaction,
// so the origin never has no default link nor two.
struct CorrelationWrite
{
    // Unknown: the commit went out and its reply was lost.
    enum Step { Written, NoDatabase, DeleteFailed, InsertFailed, Unknown };
    Step step = NoDatabase;
    QString errCode;
    QString statement;
    bool ok() const { return step == Written; }
};
CorrelationWrite ReplaceCorrelationRow(const CorrelationRow& row);
// Updates the stored row of the key or inserts the row; false when the
// statement failed or there is no database.
bool UpsertCorrelationRow(const CorrelationRow& row);
// A stored row takes effect in the running process: the hedge link of its
// pair follows it (see HedgeInstrumentMap::Update).
void ApplyToHedgeLinks(const CorrelationRow& row);

// The typed-CSV record of "4Date,5Origin,5Target,dCorr,dBeta,iIs_default".
inline constexpr const char* kCorrelationCsvHeader = "4Date,5Origin,5Target,dCorr,dBeta,iIs_default";
struct CorrelationCsvRecord
{
    char Date[16];
    char Origin[32];
    char Target[32];
    double Corr;
    double Beta;
    int32_t Is_default;
};
static_assert(sizeof(CorrelationCsvRecord) == 104, "laid out as its typed-CSV header");

// Reads a file and appends the records whose date, codes and flag (0 or 1)
// pass, in file order; the others are logged. The number dropped, or -1
// (logged) when the file cannot be read or holds no data line.
int ReadCorrelationCsv(const QString& path, std::vector<CorrelationCsvRecord>& out);
CorrelationRow CorrelationRowOf(const CorrelationCsvRecord& record);
