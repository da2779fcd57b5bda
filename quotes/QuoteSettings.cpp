/*
 * Answers each setting from the running application's AppSettings, or from a built-in default when
 * there is no application, no settings object or a blank value. The accessors go through one
 * lookup and cache nothing, so a changed setting shows at the next call.
 */
#include "quotes/QuoteSettings.h"

#include "app/AppSettings.h"
#include "net/ApplicationOTC_Client.h"

#include <QDir>
#include <QFileInfo>

namespace {

const AppSettings* Loaded()
{
    const ApplicationOTC_Client* app = ApplicationOTC_Client::Current();
    return app ? app->GetSettings() : nullptr;
}

QString Or(QString AppSettings::*field, const QString& fallback)
{
    // Trimmed before the test, so a value of spaces alone counts as missing.
    const AppSettings* s = Loaded();
    const QString value = s ? (s->*field).trimmed() : QString();
    return value.isEmpty() ? fallback : value;
}

} // namespace

namespace QuoteSettings {

QString HouseDeskName()
{
    return Or(&AppSettings::HouseDeskName, QStringLiteral("Brennic估值"));
}

QString QRLinkEndpoint()
{
    const QString fallback = QStringLiteral("https://www.brennic.cn");
    const QString value = Or(&AppSettings::QRLinkEndpoint, fallback);
    return value.contains(QLatin1Char('=')) ? fallback : value;
}

QString DefaultQRImagePath()
{
    return Or(&AppSettings::QRImagePath, QDir::home().filePath(QStringLiteral("QR/qrCode.png")));
}

QString OfferedQRImagePath()
{
    const QFileInfo configured(DefaultQRImagePath());
    if (configured.absoluteDir().exists())
        return configured.absoluteFilePath();
    // With "D:/codes/a.png" configured, no D:/codes folder and C:/work as working folder, this
    // gives "C:/work/a.png".
    return QDir::current().absoluteFilePath(configured.fileName());
}

QString AboutLink()
{
    return Or(&AppSettings::AboutLink, QStringLiteral("https://www.brennic.cn"));
}

} // namespace QuoteSettings
