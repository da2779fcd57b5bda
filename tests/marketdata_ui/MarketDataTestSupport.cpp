/*
 * Prepares what the market data tests run against. DbTest installs a scratch database before each
 * case and then makes the application object that works on it. Securities fills a manager with two
 * indices and one stock and keeps it installed for as long as the object lives.
 */
#include "MarketDataTestSupport.h"

#include "net/ApplicationOTC_Client.h"

namespace MarketDataTest {

void DbTest::SetUp()
{
    VELK_NEED_BACKEND(GetParam());
    db = std::make_unique<TestDb::InstalledDb>(GetParam(), QStringLiteral(VELK_TEST_DATA_DIR), Fixtures());
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    app = std::make_unique<ApplicationOTC_Client>();
    app->SetUserName(QStringLiteral("demo"));
}

void DbTest::TearDown()
{
    // The reverse of SetUp, so the application object never outlives the installed database;
    // resetting a pointer that SetUp left null does nothing.
    app.reset();
    db.reset();
}

} // namespace MarketDataTest

#include "foundation/LocalCodec.h"
#include "stores/SecuInfoManager.h"

#include <cstring>

namespace MarketDataTest {

Securities::Securities() : manager(std::make_unique<SecuInfoManager>())
{
    manager->LoadBuiltinClasses();
    const struct
    {
        INSTRUMENT id;
        const char* code;
        const char* name;
        uint8_t cls;
        uint8_t type;
    } rows[] = {{120000000000000905LL, "000905", "中证500", SECU_INDEX, SECU_TYPE_INDEX},
                {120000000000000300LL, "000300", "沪深300", SECU_INDEX, SECU_TYPE_INDEX},
                {180000000000600000LL, "600000", "浦发银行", SECU_STOCK, SECU_TYPE_STOCK}};
    for (const auto& r : rows) {
        SecuInfo s;
        s.Id = r.id;
        std::strcpy(s.Code, r.code);
        CopyToField(s.Name, sizeof s.Name, QString::fromUtf8(r.name));
        s.SecurityClass = r.cls;
        s.Market = MARKET_SSE;
        s.Class = manager->FindClass(r.type);
        manager->AddSecuInfo(s);
    }
    InstallSecuInfoManager(manager.get());
}

Securities::~Securities()
{
    // This body runs before the member manager is destroyed, so no installed pointer is left
    // dangling.
    InstallSecuInfoManager(nullptr);
}

} // namespace MarketDataTest
