#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Parameter names from the catalogue table structure_param_list_clean, column
// Param of every row appended to out. False when there is no database or the
// statement fails (nothing appended); true otherwise, also for no rows. The
// structure name goes into the statement as a quoted literal.

// Price levels given relative to the initial price (ParamType '1').
bool QueryPriceParams(const QString& type, std::vector<QString>& out);
// Strikes (IsStrike 'Y').
bool QueryStrikeParams(const QString& type, std::vector<QString>& out);
// Parameters a quote must answer (MustReply 'Y'), of 通用 and of the structure.
bool QueryMustReplyParams(const QString& type, std::vector<QString>& out);
// Parameters required when trades are imported for booking (flag '1'), of 通用
// and of the structure.
bool QueryFlaggedParams(const QString& type, std::vector<QString>& out);
// Every structure name (not the groups 通用, 定价, 输出, 保留).
bool QueryStructureTypeList(std::vector<QString>& out);

// Param of the catalogue rows that match every non-empty value of the filter
// (columns from the caller's fixed list); false when the rows cannot be read.
bool QueryCatalogueParams(const QStringList& values, const QStringList& columns, std::vector<QString>& out);
