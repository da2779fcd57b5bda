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
    app.reset();
    db.reset();
}

} // namespace MarketDataTest
