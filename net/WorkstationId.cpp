#include "net/WorkstationId.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/UserConfig.h"
#include "foundation/Logger.h"
#include "foundation/MachineIds.h"
#include "foundation/PackedDateTime.h"
#include "stores/SimulatedDay.h"

#include <QCryptographicHash>
#include <QString>
#include <QUuid>

#include <cctype>
#include <map>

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

// The id this machine goes by: an earlier version's id the run keeps for the
// database it was found in, else the machine's.
QByteArray MachineId()
{
    const QByteArray id = WorkstationIdOfMachine(QByteArray::fromStdString(GetMachineKey()));
    if (!id.isEmpty())
        return id;
    static const QByteArray runId = QUuid::createUuid().toRfc4122().toHex();
    LOG_WARN("No machine key to derive the workstation id from: one id serves this run");
    return runId;
}

} // namespace

QByteArray WorkstationIdOfMachine(const QByteArray& machineKey)
{
    if (machineKey.isEmpty())
        return QByteArray();
    // The machine id is the system's secret; what goes on the wire is a digest
    // of it under this program's own name.
    return QCryptographicHash::hash("Velk workstation\n" + machineKey, QCryptographicHash::Sha256)
        .toHex()
        .left(32);
}

QByteArray WorkstationId()
{
    DatabaseManager* db = GetDatabase();
    if (!db || !db->Connection().isOpen())
        return MachineId();
    // An earlier version's id once kept for a database stays for the run: the
    // day's fills went to the counter under it.
    static std::map<QString, QByteArray> keptForRun;
    const QString database = db->Connection().hostName() + QLatin1Char('/') + db->Connection().databaseName();
    const auto kept = keptForRun.find(database);
    if (kept != keptForRun.end())
        return kept->second;
    const QByteArray earlier = GetUserConfig(kSettingsUser, kKey).trimmed().toLower().toLatin1();
    if (!IsId(earlier))
        return MachineId();
    if (HoldsDayFillsForCounter(GetToday())) {
        LOG_INFO("The database's own workstation id named today's fills at the counter: it serves this run");
        keptForRun[database] = earlier;
        return earlier;
    }
    if (SetUserConfig(kSettingsUser, kKey, QString()))
        LOG_INFO("The database's own workstation id is retired: the workstation goes by its machine's id");
    else
        LOG_WARN("The database's own workstation id could not be retired: the workstation goes by its machine's id");
    return MachineId();
}
