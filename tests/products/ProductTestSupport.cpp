/*
 * Sets up and clears the state that the trade window tests share, and writes their scratch files.
 * SetUp opens the database for the backend under test, then adds the dictionary, the calendar and
 * one known security; TearDown releases them in reverse, withdrawing the security manager first.
 */
#include "tests/products/ProductTestSupport.h"

#include "stores/SecuInfo.h"

#include <QFile>

#include <cstring>

namespace producttest {

void TradeDb::SetUp()
{
    VELK_NEED_BACKEND(GetParam());
    db = std::make_unique<TestDb::InstalledDb>(
        GetParam(), QStringLiteral(VELK_TEST_DATA_DIR),
        QStringList{legtest::DemoCatalogue(), QStringLiteral("otc_book.sql")});
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    dictionary = std::make_unique<legtest::LoadedDictionary>();
    // Past the terms the windows book from today: a term beyond the calendar is refused.
    calendar = std::make_unique<legtest::WeekdayCalendar>(20291231, std::initializer_list<int>{});
    ASSERT_TRUE(calendar->ok());
    SecuInfo pufa{};
    pufa.Id = 180000000000600000LL;
    std::strcpy(pufa.Code, "600000");
    pufa.SecurityClass = 8;
    pufa.Market = 1;
    secu.AddSecuInfo(pufa);
    InstallSecuInfoManager(&secu);
}

void TradeDb::TearDown()
{
    InstallSecuInfoManager(nullptr);
    calendar.reset();
    dictionary.reset();
    db.reset();
}

// The file object closes on return, so the bytes are flushed before the caller uses the path.
QString WriteFile(const QString& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

} // namespace producttest
