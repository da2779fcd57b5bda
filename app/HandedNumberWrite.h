#pragma once

#include "foundation/SqlText.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class DatabaseManager;
class QWidget;

// How a record written under a handed number ended.
enum class HandedWriteResult
{
    Written,
    Failed,  // nothing stored; its box was shown
    Unknown, // the commit's reply was lost: it may be stored; its box was shown
};

// A record stored under a number handed out for it alone (a trade, a close-out).
struct HandedNumberWrite
{
    HandedNumberWrite(QString what, QStringList keyTables, QString keyColumn, std::function<QString()> number,
                      std::function<QStringList()> statements, std::function<void()> takeNext = {})
        : what(std::move(what)), keyTables(std::move(keyTables)), keyColumn(std::move(keyColumn)),
          number(std::move(number)), statements(std::move(statements)), takeNext(std::move(takeNext))
    {
    }

    QString what;      // names the group in the log ("of a close-out"); no values
    QStringList keyTables;  // the tables whose key the number is (all in keyColumn)
    QString keyColumn;
    std::function<QString()> number;          // the record's number now
    std::function<QStringList()> statements;  // its statements under that number, in order
    std::function<void()> takeNext;           // moves it to the next number; empty: one number only
    int tries = kHandedNumberTries;
    QWidget* parent = nullptr;  // of the boxes
    // A taken number's box names the number alone ("插入失败，已存在重复的记录：<number>")
    // rather than the database's text and the statement.
    bool takenNamesNumber = false;
};

// Whether a row of one of `tables` holds `number` in `column`: a refused
// write under a handed number gives way only when this reads true, never on
// the error's code alone (on SQLite every constraint failure has one code).
bool HandedNumberTaken(DatabaseManager& db, const QStringList& tables, const QString& column, const QString& number);

// The box of a transaction of a record write that cannot begin (logged too).
void ShowBeginFailure(DatabaseManager& db, const QString& what, QWidget* parent);

// Where a failed write stopped.
struct HandedWriteFailure
{
    enum Stage { None, Begin, Statement, Commit } stage = None;
    int statement = -1;  // the index of the refused statement
};

// Writes the record's statements in one transaction. When one is refused and
// the number proves taken by another desk, the record takes the next number
// and is written again, up to `tries` numbers in all; any other failure ends
// the write at once, told with the database's reason (a duplicate only when
// the number is taken). A failed begin, statement or commit shows its box; a
// commit whose reply was lost shows the unknown-outcome box with the number.
// failure, when given, says where a failed write stopped.
HandedWriteResult WriteRecordUnderHandedNumber(DatabaseManager& db, const HandedNumberWrite& write,
                                               HandedWriteFailure* failure = nullptr);
