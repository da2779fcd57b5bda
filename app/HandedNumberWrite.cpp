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

namespace {

enum class Try { Written, Taken, Failed };

Try WriteOnce(DatabaseManager& db, const HandedNumberWrite& write, bool last)
{
    if (!db.Transaction()) {
        const CommitResult begin = BeginFailed(db, write.what);
        Dialogs::Critical(write.parent, QStringLiteral("未能正确插入数据库"),
                          WriteFailureText(begin.error.nativeErrorCode(), QStringLiteral("begin")));
        return Try::Failed;
    }
    for (const QString& sql : write.statements()) {
        QSqlError error;
        if (db.Exec(sql, error))
            continue;
        RollBackGroup(db);
        const bool taken = HandedNumberTaken(db, write.keyTables, write.keyColumn, write.number());
        if (taken && !last)
            return Try::Taken;
        // A refusal that is no taken number is told as what it is, never as a duplicate.
        ShowInsertFailureNotice(taken, error.nativeErrorCode(), error.text(), sql, nullptr);
        return Try::Failed;
    }
    return Try::Written;
}

} // namespace

HandedWriteResult WriteRecordUnderHandedNumber(DatabaseManager& db, const HandedNumberWrite& write)
{
    for (int made = 1;; ++made) {
        const bool last = made >= write.tries || !write.takeNext;
        const Try result = WriteOnce(db, write, last);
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
    const QString code = commit.error.nativeErrorCode();
    Dialogs::Message(commit.Unknown() ? QMessageBox::Warning : QMessageBox::Critical, write.parent,
                     WriteFailureTitle(code, QStringLiteral("未能正确插入数据库")),
                     WriteFailureText(code, QStringLiteral("commit")));
    return commit.Unknown() ? HandedWriteResult::Unknown : HandedWriteResult::Failed;
}
