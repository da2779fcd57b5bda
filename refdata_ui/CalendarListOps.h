#pragma once

#include "app/records/TradeCalendarRow.h"

#include <QString>
#include <QStringList>

// The named calendars of trade_calendar_list with their days.

// The parts of a ";"-separated exchange list that name no exchange
// (compared with exchange.UndrlygAssetTradgPlc, parts taken untrimmed). An
// empty part is invalid. An empty list has no invalid part.
QStringList InvalidExchangeParts(const QString& exchanges);

// Each in one transaction; 0 or -1 with the native error code.
int InsertCalendarList(const TradeCalendarListRow& row, QString* errCode = nullptr);
// Rewrites the entry named oldName. A new name carries the calendar's days and
// the exchanges naming it along.
int ModifyCalendarList(const TradeCalendarListRow& row, const QString& oldName, QString* errCode = nullptr);
// The days first, then the entry; "1451" then means an exchange names it.
bool DeleteCalendarList(const QString& name, QString* errCode = nullptr);
