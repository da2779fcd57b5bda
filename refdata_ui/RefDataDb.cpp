#include "refdata_ui/RefDataDb.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"

#include <QByteArray>

#include <cstdio>
#include <cstring>

namespace RefUi {

bool RunRefSql(const QString& sql, QString* errCode)
{
    DatabaseManager* db = GetDatabase();
    if (!db) {
        std::fputs("NO database loaded.\n", stdout);
        return false;
    }
    return db->Exec(sql, errCode);
}

bool InTransaction(const std::function<bool()>& work, QString* errCode)
{
    DatabaseManager* db = GetDatabase();
    if (!db) {
        std::fputs("NO database loaded.\n", stdout);
        return false;
    }
    const QString what = QStringLiteral("of a reference data group");
    // Nothing runs outside a transaction: a group cut halfway would stay half done.
    if (!db->Transaction()) {
        const CommitResult result = BeginFailed(*db, what);
        if (errCode)
            *errCode = result.error.nativeErrorCode();
        return false;
    }
    if (!work()) {
        RollBackGroup(*db);
        return false;
    }
    const CommitResult result = CommitOrRollBack(*db, what);
    // The group's statements ran: a code here is the commit's (marked when its outcome is unknown).
    if (!result.Stored() && errCode)
        *errCode = result.error.nativeErrorCode();
    return result.Stored();
}

QByteArray FieldBytes(const char* record, int offset, int size)
{
    const char* start = record + offset;
    const void* end = std::memchr(start, '\0', static_cast<size_t>(size));
    const int length = end ? static_cast<int>(static_cast<const char*>(end) - start) : size;
    return QByteArray(start, length);
}

} // namespace RefUi
