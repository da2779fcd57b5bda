/*
 * Gives editor tests a small set of securities and helpers for clicking buttons and writing files.
 * The fixture creates the securities once the database setup has succeeded, and their constructor
 * fills a manager and installs it. Teardown resets the panel registry first, then drops the
 * securities, then the database.
 */
#include "EditorTestSupport.h"

#include "foundation/LocalCodec.h"
#include "stores/SecuInfo.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>

namespace MarketDataTest {

namespace {
void Add(SecuInfoManager& manager, INSTRUMENT id, const char* code, const char* name, uint8_t cls, uint8_t market,
         const SecuClass* secuClass)
{
    SecuInfo s;
    s.Id = id;
    std::strcpy(s.Code, code);
    const QByteArray gbk = ToLocal8(QString::fromUtf8(name));
    // The limit counts encoded bytes, not characters.
    std::strncpy(s.Name, gbk.constData(), sizeof s.Name - 1);
    s.SecurityClass = cls;
    s.Market = market;
    s.Class = secuClass;
    manager.AddSecuInfo(s);
}
} // namespace

SecuritiesInMemory::SecuritiesInMemory()
    : manager(std::make_unique<SecuInfoManager>())
{
    manager->LoadBuiltinClasses();
    const SecuClass* stock = manager->FindClass(SECU_TYPE_STOCK);
    Add(*manager, 180000000000600000LL, "600000", "浦发银行", SECU_STOCK, MARKET_SSE, stock);
    Add(*manager, 280000000000000001LL, "000001", "平安银行", SECU_STOCK, MARKET_SZSE, stock);
    Add(*manager, 140000000000510050LL, "510050", "50ETF", SECU_FUND, MARKET_SSE, nullptr);
    Add(*manager, 140000000000510500LL, "510500", "500ETF", SECU_FUND, MARKET_SSE, nullptr);
    Add(*manager, 120000000000000905LL, "000905", "中证500", SECU_INDEX, MARKET_SSE, nullptr);
    // Only a raw pointer is handed over; this object keeps ownership.
    InstallSecuInfoManager(manager.get());
}

SecuritiesInMemory::~SecuritiesInMemory()
{
    // Runs before the member manager is destroyed, so no dangling pointer stays installed.
    InstallSecuInfoManager(nullptr);
}

void EditorDbTest::SetUp()
{
    DbTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that call, so it is checked
    // here.
    if (IsSkipped() || HasFatalFailure())
        return;
    securities = std::make_unique<SecuritiesInMemory>();
}

void EditorDbTest::TearDown()
{
    ResetPanelRegistryForTests();
    securities.reset();
    DbTest::TearDown();
}

QPushButton* FindButton(QWidget* w, const QString& text)
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

void Click(QWidget* w, const QString& text)
{
    // A missing button ends only this function; the calling test runs on.
    QPushButton* b = FindButton(w, text);
    ASSERT_NE(b, nullptr) << text.toStdString();
    b->click();
}

QString WriteTempFile(const QString& name, const QByteArray& bytes)
{
    // Static, so files last until the process exits; reusing a name overwrites the earlier file.
    static QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return path;
}

} // namespace MarketDataTest
