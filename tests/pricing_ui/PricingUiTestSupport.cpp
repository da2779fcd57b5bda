/*
 * Builds and takes down what a pricing window needs around it in a test: a scratch database on the
 * backend under test, then the dictionary and calendar, then a security store installed for
 * lookups. The table helpers read widgets by row name or position and tolerate cells that hold no
 * item.
 */
#include "tests/pricing_ui/PricingUiTestSupport.h"

#include "stores/SecuInfo.h"

#include <QTableWidget>

#include <cstring>

namespace pricinguitest {

void LegDb::SetUp()
{
    VELK_NEED_BACKEND(GetParam());
    db = std::make_unique<TestDb::InstalledDb>(GetParam(), QStringLiteral(VELK_TEST_DATA_DIR),
                                               QStringList{legtest::DemoCatalogue(),
                                                                       QStringLiteral("pricing_curves.sql"),
                                                                       QStringLiteral("books.sql")});
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    dictionary = std::make_unique<legtest::LoadedDictionary>();
    calendar = std::make_unique<legtest::WeekdayCalendar>();
    ASSERT_TRUE(calendar->ok());
    // Zeroed first, so the fields not set below hold zero.
    SecuInfo pufa{};
    pufa.Id = 180000000000600000LL;
    std::strcpy(pufa.Code, "600000");
    pufa.SecurityClass = 8;
    pufa.Market = 1;
    secu.AddSecuInfo(pufa);
    InstallSecuInfoManager(&secu);
}

void LegDb::TearDown()
{
    // The installed pointer aims at this fixture's own member, so it is withdrawn before the
    // fixture goes.
    InstallSecuInfoManager(nullptr);
    calendar.reset();
    dictionary.reset();
    db.reset();
}

int RowOf(QTableWidget* table, const QString& name)
{
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0) && table->item(row, 0)->text() == name)
            return row;
    return -1;
}

QString Cell(QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace pricinguitest
