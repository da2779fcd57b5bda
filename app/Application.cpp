/*
 * Finds config.ini, reads it in two passes and brings up the desk database. The constructor makes
 * the first pass, which settles the root and index-weight directories. LoadSettings makes the
 * second from the same path and fills AppSettings; InitDatabase calls it when no settings are held
 * yet. The database manager belongs to this object but is reached elsewhere through GetDatabase(),
 * so it is withdrawn there before it is replaced or destroyed.
 */
#include "app/Application.h"

#include "app/AppSettings.h"
#include "app/DataDirs.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OtcTradeSql.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTextCodec>
#include <QVariant>

namespace {

// A missing key yields an empty text through the default value, so callers need no separate test
// for absence.
QString ReadText(const QSettings& ini, const QString& key)
{
    const QVariant value = ini.value(key, QString());
    // An unquoted value with commas comes back as a list: give it back whole.
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// Text that is not a whole number gives 0, the same as a missing key: " 2 " reads as 2, "2.5" as
// 0.
int ReadInt(const QSettings& ini, const QString& key)
{
    return ReadText(ini, key).trimmed().toInt();
}

// The decimal sign is a point whatever the system locale: "0.03" reads as 0.03, while "3%" does
// not parse and gives 0.
double ReadDouble(const QSettings& ini, const QString& key)
{
    return ReadText(ini, key).trimmed().toDouble();
}

} // namespace

Application::Application()
{
    ReadBasicSettings();
    // Qt owns the codec object, so nothing here frees it.
    LocalTextCodec = QTextCodec::codecForName("GBK");
}

Application::~Application()
{
    // The members are destroyed after this body, so the pointer is withdrawn while the manager
    // still exists. A different manager installed in the meantime stays in place.
    if (database && ::GetDatabase() == database.get())
        InstallDatabase(nullptr);
}

bool Application::LocateConfigFile()
{
    const QDir current = QDir::current();
    configPath = current.absolutePath() + QStringLiteral("/config.ini");
    if (QFileInfo(configPath).isFile())
        return true;
    LOG_INFO("%s no exists.", configPath.toUtf8().constData());

    // cleanPath folds the "..": from D:/desk/bin the second candidate is D:/desk/config.ini.
    configPath = QDir::cleanPath(current.absoluteFilePath(QStringLiteral(".."))) + QStringLiteral("/config.ini");
    if (QFileInfo(configPath).isFile()) {
        LOG_INFO("%s configured.", configPath.toUtf8().constData());
        return true;
    }
    LOG_ERROR("%s no exists.", configPath.toUtf8().constData());
    return false;
}

void Application::ReadBasicSettings()
{
    // The result can be ignored: with neither file present the path names the parent's config.ini,
    // which QSettings reads as empty, so the texts below stay empty and app_pos counts as 0.
    LocateConfigFile();
    QString dataDir;
    QString appPosText;
    QString indexWeightDir;
    {
        QSettings ini(configPath, QSettings::IniFormat);
        // Set before the first read, so that directory names beyond ASCII decode properly.
        // LoadSettings opens the same file without a codec and would give such names differently.
        ini.setIniCodec("utf-8");
        dataDir = ReadText(ini, QStringLiteral("global/data_dir"));
        appPosText = ReadText(ini, QStringLiteral("global/app_pos"));
        indexWeightDir = ReadText(ini, QStringLiteral("global/index_weight_dir"));
    }

    SetIndexWeightDir(indexWeightDir);
    LOG_INFO("index_weight_dir:%s", indexWeightDir.toUtf8().constData());

    // A missing, unreadable, 0, 1 or negative app_pos makes the working directory the root; 2
    // takes data_dir as it stands, even when empty. Any other value, such as 3, is logged and
    // leaves the root as it was.
    const int appPos = appPosText.trimmed().toInt();
    if (appPos <= 1) {
        const QString workingDir = QDir::currentPath();
        LOG_INFO("RootDir:%s", workingDir.toUtf8().constData());
        SetRootDir(workingDir);
    } else if (appPos == 2) {
        SetRootDir(dataDir);
    } else {
        LOG_INFO("不持支的app_pos参数值：%s", QByteArray::number(appPos).constData());
    }
}

void Application::LoadSettings()
{
    // Filled aside and moved in at the end, so GetSettings() does not show a half-read object. A
    // second call frees the earlier one, and pointers taken from GetSettings() before it go stale.
    auto loaded = std::make_unique<AppSettings>();
    {
        // No codec: values beyond ASCII are taken byte by byte.
        QSettings ini(configPath, QSettings::IniFormat);
        loaded->Today = ReadInt(ini, QStringLiteral("global/today"));
        loaded->AppPos = ReadInt(ini, QStringLiteral("global/app_pos"));
        loaded->Speak = ReadInt(ini, QStringLiteral("global/speak"));
        loaded->RiskFreeRate = ReadDouble(ini, QStringLiteral("global/risk_free_rate"));

        const QString db = QStringLiteral("database_client");
        loaded->DbType = ReadText(ini, db + QStringLiteral("/db_type"));
        loaded->DbFile = ReadText(ini, db + QStringLiteral("/db_file"));
        loaded->DbServer = ReadText(ini, db + QStringLiteral("/server"));
        loaded->DbPort = ReadInt(ini, db + QStringLiteral("/port"));
        loaded->DbName = ReadText(ini, db + QStringLiteral("/database"));
        loaded->DbUser = ReadText(ini, db + QStringLiteral("/user"));
        loaded->DbPassword = ReadText(ini, db + QStringLiteral("/passwd"));
        loaded->DbCipherKey = ReadText(ini, db + QStringLiteral("/cipher_key"));

        loaded->Server = ReadText(ini, QStringLiteral("OTC_KR/server"));
        loaded->Port = ReadInt(ini, QStringLiteral("OTC_KR/port"));
        loaded->SmsServer = ReadText(ini, QStringLiteral("OTC_KR/sms_server"));
        loaded->SmsPort = ReadInt(ini, QStringLiteral("OTC_KR/sms_port"));

        loaded->HouseDeskName = ReadText(ini, QStringLiteral("quotes/house_desk"));
        loaded->QRLinkEndpoint = ReadText(ini, QStringLiteral("quotes/qr_endpoint"));
        loaded->QRImagePath = ReadText(ini, QStringLiteral("quotes/qr_image"));
        loaded->AboutLink = ReadText(ini, QStringLiteral("quotes/about_link"));
        // global/config_NO, mode_enter, time_open, time_close and the sections
        // server and OTC_trader may be present; they have no effect.
    }
    settings = std::move(loaded);

    // Zero, a missing key or a negative number leaves today's date alone.
    if (settings->Today > 0) {
        SetToday(settings->Today);
        LOG_INFO("Today is set as %d from config.", settings->Today);
    }
}

void Application::InitDatabase()
{
    if (!settings)
        LoadSettings();
    // The old manager is destroyed when `database` is assigned below, so it must stop being the
    // installed one first.
    if (database && ::GetDatabase() == database.get())
        InstallDatabase(nullptr);

    auto manager = std::make_unique<DatabaseManager>();
    // Upper-cased because Connect compares the type with upper-case driver names and Qt looks
    // drivers up by exact name: "qsqlite" becomes "QSQLITE". The type and the cipher key keep the
    // manager's defaults when empty; the other values overwrite theirs, even with an empty text or
    // port 0.
    if (!settings->DbType.isEmpty())
        manager->SetDatabaseType(settings->DbType.toUpper());
    manager->SetSqliteFile(settings->DbFile);
    manager->SetServer(settings->DbServer);
    manager->SetPort(settings->DbPort);
    manager->SetDatabaseName(settings->DbName);
    manager->SetUser(settings->DbUser);
    manager->SetPassword(settings->DbPassword);
    if (!settings->DbCipherKey.isEmpty())
        manager->SetCipherKey(settings->DbCipherKey);

    database = std::move(manager);
    // Installed before connecting, so the manager stays installed when Connect fails.
    InstallDatabase(database.get());
    if (!database->Connect())
        return;
    // This runs after each successful connect, not once per database. The table names are matched
    // with case, and a step whose table is absent is skipped.
    const QStringList tables = database->Connection().tables();
    if (tables.contains(QStringLiteral("termination_info")))
        TerminationVolatilitiesAsFractions();
    if (tables.contains(QStringLiteral("otc_clear_detail")))
        ClearingQuantitiesAsFractions();
}
