/*
 * Supplies what the admin cases share: a scratch database per case, a small security table and
 * readers for test names and table columns. SetUp installs the database for the backend the case
 * is run with, and TearDown drops it. Securities installs its table globally for as long as the
 * object lives.
 */
#include "AdminTestSupport.h"

#include <QTableWidget>

#include "stores/SecuInfoManager.h"

#include <cstring>

namespace AdminTest {

AdminDb::AdminDb(TestDb::Backend backend, const QStringList& fixtures)
    : TestDb::InstalledDb(backend, QStringLiteral(VELK_TEST_DATA_DIR), fixtures)
{
}

void AdminDbTest::SetUp()
{
    VELK_NEED_BACKEND(GetParam());
    db = std::make_unique<AdminDb>(GetParam(), Fixtures());
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
}

namespace {

void Add(SecuInfoManager& manager, INSTRUMENT id, const char* code, uint8_t cls, uint8_t market)
{
    SecuInfo s;
    s.Id = id;
    std::strncpy(s.Code, code, sizeof s.Code - 1);
    s.SecurityClass = cls;
    s.Market = market;
    // The class is found from the type and market set above, so those come first, and the built-in
    // classes must be loaded already.
    s.Class = manager.FindClass(SecuTypeOf(s));
    manager.AddSecuInfo(s);
}

} // namespace

Securities::Securities() : table(std::make_unique<SecuInfoManager>())
{
    table->LoadBuiltinClasses();
    Add(*table, 180000000000600000LL, "600000", SECU_STOCK, MARKET_SSE);
    Add(*table, 280000000000000001LL, "000001", SECU_STOCK, MARKET_SZSE);
    InstallSecuInfoManager(table.get());
}

Securities::~Securities()
{
    // Uninstalled before the member frees the table, so the global pointer does not outlive it.
    InstallSecuInfoManager(nullptr);
}

std::string Name(const ::testing::TestParamInfo<TestDb::Backend>& info)
{
    return TestDb::BackendName(info.param);
}

QStringList Column(const QTableWidget* table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

} // namespace AdminTest
