#include "net/WorkstationId.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/UserConfig.h"
#include "foundation/Logger.h"

#include <QString>
#include <QUuid>

#include <cctype>

namespace {

const QString kSettingsUser = QStringLiteral("local_config");
const QString kKey = QStringLiteral("workstation_id");

bool IsId(const QByteArray& id)
{
    if (id.size() != 32)
        return false;
    for (const char c : id)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

QByteArray NewId()
{
    return QUuid::createUuid().toRfc4122().toHex();
}

} // namespace

QByteArray WorkstationId()
{
    DatabaseManager* db = GetDatabase();
    if (!db || !db->Connection().isOpen()) {
        static const QByteArray runId = NewId();
        LOG_WARN("No database to keep the workstation id in: one id serves this run");
        return runId;
    }
    const QByteArray kept = GetUserConfig(kSettingsUser, kKey).trimmed().toLower().toLatin1();
    if (IsId(kept))
        return kept;
    const QByteArray made = NewId();
    if (SetUserConfig(kSettingsUser, kKey, QString::fromLatin1(made)))
        LOG_INFO("Workstation id made and kept");
    else
        LOG_ERROR("The workstation id made could not be kept: the next start makes another");
    return made;
}
