#include "app/HandedNumberWrite.h"

#include "app/DatabaseManager.h"
#include "app/OwnQuery.h"
#include "app/records/OtcTradeRecords.h"
#include "foundation/DialogSeam.h"

#include <QSqlError>
#include <QSqlQuery>

bool HandedNumberTaken(DatabaseManager& db, const QStringList& tables, const QString& column, const QString& number)
{
    // Tables and column come from the callers' fixed names.
    for (const QString& table : tables)
        if (RowExists(db, QStringLiteral("select 1 from %1 where %2 = ?").arg(table, column), {number}))
            return true;
    return false;
}

void ShowBeginFailure(DatabaseManager& db, const QString& what, QWidget* parent)
{
    const CommitResult begin = BeginFailed(db, what);
    Dialogs::Critical(parent, QStringLiteral("未能正确插入数据库"),
                      WriteFailureText(begin.error.nativeErrorCode(), QStringLiteral("begin")));
}

namespace {

enum class Try { Written, Taken, Failed };

void ShowRefusal(const HandedNumberWrite& write, bool taken, const QSqlError& error, const QString& sql)
{
    if (taken && write.takenNamesNumber)
        Dialogs::Critical(write.parent, QStringLiteral("错误："),
                          QStringLiteral("插入失败，已存在重复的记录：") + write.number());
    else
        ShowInsertFailureNotice(taken, error.nativeErrorCode(), error.text(), sql, write.parent);
}

Try WriteOnce(DatabaseManager& db, const HandedNumberWrite& write, bool last, HandedWriteFailure& failure)
{
    failure = HandedWriteFailure{};
    // Made before the begin: a read inside a write transaction would hold
    // SQLite's shared lock and meet another desk's write as busy.
    const QStringList statements = write.statements();
    if (!db.Transaction()) {
        failure.stage = HandedWriteFailure::Begin;
        ShowBeginFailure(db, write.what, write.parent);
        return Try::Failed;
    }
    for (int i = 0; i < statements.size(); ++i) {
        QSqlError error;
        if (db.Exec(statements[i], error))
            continue;
        failure = HandedWriteFailure{HandedWriteFailure::Statement, i};
        RollBackGroup(db);
        const bool taken = HandedNumberTaken(db, write.keyTables, write.keyColumn, write.number());
        if (taken && !last)
            return Try::Taken;
        // A refusal that is no taken number is told as what it is, never as a duplicate.
        ShowRefusal(write, taken, error, statements[i]);
        return Try::Failed;
    }
    return Try::Written;
}

} // namespace

HandedWriteResult WriteRecordUnderHandedNumber(DatabaseManager& db, const HandedNumberWrite& write,
                                               HandedWriteFailure* failure)
{
    HandedWriteFailure stopped;
    for (int made = 1;; ++made) {
        const bool last = made >= write.tries || !write.takeNext;
        const Try result = WriteOnce(db, write, last, stopped);
        if (failure)
            *failure = stopped;
        if (result == Try::Failed)
            return HandedWriteResult::Failed;
        if (result == Try::Written)
            break;
        write.takeNext();
    }
    const CommitResult commit = CommitOrRollBack(db, write.what);
    if (commit.Stored())
        return HandedWriteResult::Written;
    // A lost reply is no failure: the record may be stored, and writing it again would double it.
    if (commit.Unknown()) {
        ShowOutcomeUnknownNotice(write.number(), write.parent);
        return HandedWriteResult::Unknown;
    }
    if (failure)
        failure->stage = HandedWriteFailure::Commit;
    const QString code = commit.error.nativeErrorCode();
    Dialogs::Critical(write.parent, WriteFailureTitle(code, QStringLiteral("未能正确插入数据库")),
                      WriteFailureText(code, QStringLiteral("commit")));
    return HandedWriteResult::Failed;
}
