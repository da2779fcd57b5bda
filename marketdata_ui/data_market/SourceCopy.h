#pragma once

#include <QString>

// Saving a stretch of one source's surfaces or curves under another source
// name: the checks, the filter and the copy, apart from the dialog.
struct SourceCopyRequest
{
    QString table;          // volatility_surface, dividend_rate or risk_free_rate
    QString currentSource;  // as typed
    QString code;           // underlying code, or rate class for risk_free_rate
    QString startDate;      // yyyyMMdd
    QString endDate;        // yyyyMMdd
    QString targetSource;   // as typed
};

// The maker's own valuation source, which no window writes under.
QString OwnValuationSource();

// "证券代码", or "类别" for the rate table.
QString SourceCopyCodeLabel(const QString& table);

// The first failed check as (title, text); an empty text when all pass.
struct SourceCopyProblem
{
    QString title;
    QString text;
};
SourceCopyProblem CheckSourceCopy(const SourceCopyRequest& request);

// " where Source='S' and UndrlygSecuCode='C' and Date between 'd1' and 'd2'"
// (ClassAbbr for the rate table); blank-only texts add no condition.
QString SourceCopyWhere(const SourceCopyRequest& request);

// Runs the copy of a checked request: -1 when nothing was selected, else 0;
// `failed` counts the points whose insert failed.
int RunSourceCopy(const SourceCopyRequest& request, int* failed);
