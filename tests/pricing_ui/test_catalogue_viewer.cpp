// The structure catalogue viewer (123): a structure's catalogue rows with
// their codes by name, and its description and payoff picture.

#include "tests/pricing_ui/PricingUiTestSupport.h"

#include "app/OtcReports.h"
#include "app/RowTables.h"
#include "pricing_ui/PricingUiPanels.h"
#include "pricing_ui/catalogue/CatalogueCodes.h"
#include "pricing_ui/catalogue/DialogStrucutreParam.h"
#include "support/FailingReads.h"
#include "support/ScriptedDialogs.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QTableWidget>
#include <QTextEdit>

using namespace pricinguitest;

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(CatalogueCodes, NamesOfTheStoredCharacters)
{
    // Each row gives one stored character and the combo index expected from each of the three
    // mappings. A type is its distance from '0', so ':' (the character after '9') is 10; a flag is
    // one less than its digit, so '4' is 3. Characters that name no flag or type, such as 0 or
    // 'Y', give index 0. For yes/no only 'Y' gives 0 here; the other codes give 1.
    const struct
    {
        char code;
        int flag, type, yesNo;
    } cases[] = {{'1', 0, 1, 1}, {'4', 3, 4, 1}, {'5', 0, 5, 1}, {':', 0, 10, 1},
                 {'0', 0, 0, 1}, {0, 0, 0, 1},   {'Y', 0, 0, 0}, {'N', 0, 0, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(catalogue::FlagIndex(c.code), c.flag) << int(c.code);
        EXPECT_EQ(catalogue::ParamTypeIndex(c.code), c.type) << int(c.code);
        EXPECT_EQ(catalogue::YesNoIndex(c.code), c.yesNo) << int(c.code);
    }
    // Eleven names make 10 the last valid index, the one ':' maps to.
    EXPECT_EQ(catalogue::ParamTypeNames().size(), 11);
    EXPECT_EQ(catalogue::ParamTypeNames().at(10), U("频率"));
    // The height is fixed at 400 and the width follows the picture's proportions: 300 x 400 / 600
    // = 200. A picture already 400 high keeps its size.
    EXPECT_EQ(catalogue::PictureLabelSize(400, QSize(300, 600)), QSize(200, 400));
    EXPECT_EQ(catalogue::PictureLabelSize(400, QSize(800, 400)), QSize(800, 400));
    // A quote in the name stays inside its literal.
    EXPECT_EQ(catalogue::StructureRowsSql(QStringLiteral("a'b")),
              QStringLiteral("select * from structure_param_list_clean  where Type='a''b' order by NO;"));
}

// Encodes a plain picture in memory, so a test can choose the pixel size that the viewer's label
// is worked out from.
QByteArray Jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

class CatalogueViewer : public LegDb
{
protected:
    void TearDown() override
    {
        // The registry is reset while the database and dictionary still stand; the base class
        // releases them next.
        ResetPanelRegistryForTests();
        LegDb::TearDown();
    }
};

TEST_P(CatalogueViewer, ListsRowsAndSizesThePicture)
{
    // Saved before the query, because the viewer reads the description back from the database when
    // the button's slot runs.
    StructureInfo info;
    info.name = U("雪球");
    info.payoff_pic = Jpeg(300, 600);
    info.term = U("每月观察敲出");
    info.market = U("震荡市");
    info.risk = U("敲入后承担下跌");
    info.risk_level = U("高");
    info.feature = U("高票息");
    ASSERT_TRUE(SaveStructureInfo(info));

    RegisterPricingUiPanels();
    auto* dialog = qobject_cast<DialogStrucutreParam*>(GetPanel(123));
    ASSERT_NE(dialog, nullptr);
    // Asking again gives the same dialog, not a second one.
    EXPECT_EQ(GetPanel(123), dialog);
    dialog->StructureCombo()->setCurrentText(U("雪球"));
    dialog->on_pushButton_query_clicked();

    QTableWidget* table = dialog->ParamTable();
    ASSERT_EQ(table->rowCount(), 12);
    EXPECT_TRUE(table->isColumnHidden(0));
    EXPECT_TRUE(table->isColumnHidden(5));
    EXPECT_FALSE(table->isColumnHidden(4));
    EXPECT_EQ(Cell(table, 0, 1), U("敲出障碍价"));
    EXPECT_EQ(Cell(table, 0, 2), QStringLiteral("1"));
    EXPECT_EQ(Cell(table, 0, 3), QStringLiteral("103"));
    // Catalogue cells are for reading only, so their items are not enabled.
    EXPECT_FALSE(table->item(0, 1)->flags() & Qt::ItemIsEnabled);
    // The coded columns hold combo boxes set as cell widgets, not items, so Cell cannot read their
    // text.
    auto combo = [table](int row, int column) { return qobject_cast<QComboBox*>(table->cellWidget(row, column)); };
    EXPECT_EQ(combo(0, 4)->currentText(), U("必须"));
    EXPECT_EQ(combo(0, 7)->currentText(), U("价格"));
    EXPECT_EQ(combo(0, 9)->currentText(), U("是"));
    EXPECT_FALSE(combo(0, 9)->isEnabled());
    const int frequency = 4;  // NO 5: no flag, no type
    EXPECT_EQ(Cell(table, frequency, 1), U("观察频率"));
    EXPECT_EQ(combo(frequency, 4)->currentText(), U("必须"));
    // A missing type falls back to index 0, whose name is this one, as in the code table above.
    EXPECT_EQ(combo(frequency, 7)->currentText(), U("字符串"));
    EXPECT_EQ(combo(frequency, 8)->currentText(), U("否"));

    EXPECT_EQ(dialog->TermsText()->toPlainText(), U("每月观察敲出"));
    EXPECT_EQ(dialog->FeatureText()->toPlainText(), U("高票息"));
    EXPECT_EQ(dialog->RiskRating()->currentText(), U("高"));
    // The 300 x 600 picture saved above, brought to a height of 400.
    EXPECT_EQ(dialog->Picture()->size(), QSize(200, 400));

    // No rows and no description: empty table and texts, picture and rating kept.
    dialog->StructureCombo()->setCurrentText(U("香草"));
    dialog->on_pushButton_query_clicked();
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(dialog->TermsText()->toPlainText(), QString());
    EXPECT_EQ(dialog->RiskRating()->currentText(), U("高"));
    EXPECT_EQ(dialog->Picture()->size(), QSize(200, 400));

    // The answer is queued before the query, which raises a message box when the name is blank.
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    // Blanks alone count as an empty name. The refused query leaves the three rows of the
    // structure shown before.
    dialog->StructureCombo()->setCurrentText(QStringLiteral("  "));
    dialog->on_pushButton_query_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, U("错误:"));
    EXPECT_EQ(dialogs.Seen()[0].text, U("结构名称不能为空!"));
    EXPECT_EQ(table->rowCount(), 3);
}

// A read that fails is told, not shown as a structure without rows or
// without a description; read again, the rows and the description come.
TEST_P(CatalogueViewer, AFailedReadSaysSo)
{
    StructureInfo info;
    info.name = U("雪球");
    info.term = U("每月观察敲出");
    ASSERT_TRUE(SaveStructureInfo(info));
    RegisterPricingUiPanels();
    auto* dialog = qobject_cast<DialogStrucutreParam*>(GetPanel(123));
    ASSERT_NE(dialog, nullptr);
    dialog->StructureCombo()->setCurrentText(U("雪球"));
    QTableWidget* table = dialog->ParamTable();
    // One of the two reads fails in each case and the other must still show its result: failed
    // rows leave a single message row beside the real description, a failed description leaves all
    // 12 rows beside a message in the terms.
    const struct
    {
        const char* failing;
        int rows;           // of the table while failing
        const char* terms;  // the description's text while failing
    } cases[] = {
        {"from structure_param_list_clean", 1, "每月观察敲出"},
        {"from structure_info", 12, "读取失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        {
            // Reads fail only while this object lives; the inner block ends it, so the second
            // query below reads normally.
            TestDb::FailingReads failing({QString::fromLatin1(c.failing)});
            dialog->on_pushButton_query_clicked();
            EXPECT_EQ(failing.Failed(), 1);
        }
        ASSERT_EQ(table->rowCount(), c.rows);
        const bool rowsFailed = c.rows == 1;
        EXPECT_EQ(Cell(table, 0, 0) == U("读取失败"), rowsFailed);
        // The message stretches over the full width of the table, while an ordinary first row
        // spans one column.
        EXPECT_EQ(table->columnSpan(0, 0), rowsFailed ? table->columnCount() : 1);
        EXPECT_EQ(dialog->TermsText()->toPlainText(), U(c.terms));
        dialog->on_pushButton_query_clicked();
        EXPECT_EQ(table->rowCount(), 12);
        // The message row's span has to be undone on the next good read, or it would cover the
        // other cells of the first row.
        EXPECT_EQ(table->columnSpan(0, 0), 1);
        EXPECT_EQ(Cell(table, 0, 1), U("敲出障碍价"));
        EXPECT_EQ(dialog->TermsText()->toPlainText(), U("每月观察敲出"));
    }
}

VELK_PRICING_UI_BACKENDS(CatalogueViewer);

// A new run database: every structure the combo offers shows its description
// and its payoff sketch (they showed neither).
TEST(DemoCatalogueViewer, EveryDemoStructureShowsItsDescriptionAndPicture)
{
    // Installs the demo scripts from the source tree's db folder instead of the test data, on
    // SQLite alone.
    TestDb::InstalledDb db(TestDb::Backend::SQLite, QStringLiteral(VELK_SOURCE_DIR "/db"),
                           QStringList{QStringLiteral("demo_structure_catalogue.sql"),
                                       QStringLiteral("demo_structure_info.sql")});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    RegisterPricingUiPanels();
    auto* dialog = qobject_cast<DialogStrucutreParam*>(GetPanel(123));
    ASSERT_NE(dialog, nullptr);
    QStringList offered;
    for (int i = 0; i < dialog->StructureCombo()->count(); ++i)
        if (!dialog->StructureCombo()->itemText(i).isEmpty())
            offered << dialog->StructureCombo()->itemText(i);
    // Sorted so that the check does not depend on the combo's order; the expected names stand in
    // code point order.
    offered.sort();
    EXPECT_EQ(offered, (QStringList{U("牛市价差"), U("雪球"), U("香草")}));
    const QStringList ratings = {U("很低"), U("较低"), U("低"), U("中"), U("高"), U("很高")};
    for (const QString& name : offered) {
        SCOPED_TRACE(name.toStdString());
        // The viewer keeps the last picture when a structure has none, so without this a missing
        // sketch would pass on the one before it.
        dialog->Picture()->clear();
        dialog->StructureCombo()->setCurrentText(name);
        dialog->on_pushButton_query_clicked();
        EXPECT_GT(dialog->ParamTable()->rowCount(), 0);
        for (QTextEdit* text : {dialog->TermsText(), dialog->FeatureText(), dialog->MarketText(), dialog->RiskText()})
            EXPECT_FALSE(text->toPlainText().isEmpty());
        const QString rating = dialog->RiskRating()->currentText();
        EXPECT_TRUE(ratings.contains(rating)) << rating.toStdString();
        // The pixmap keeps the sketch's own pixels; only the label around it takes the size worked
        // out for a height of 400.
        const QPixmap shown = dialog->Picture()->pixmap(Qt::ReturnByValue);
        EXPECT_EQ(shown.size(), QSize(330, 240));
        // 400 high at 330 x 240: 400 x 330 / 240 = 550 wide.
        EXPECT_EQ(dialog->Picture()->size(), QSize(550, 400));
    }
    // No fixture does this for a plain TEST. It runs before the local database is destroyed at the
    // end of the scope.
    ResetPanelRegistryForTests();
}

} // namespace
