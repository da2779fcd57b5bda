/*
 * Drives the dividend curve window through show, save, fit, import and delete, and the risk-free
 * rate window through draw, fit and copy, by setting child widgets and calling slots. One test
 * without a database pins the text of the curve where clause; the others run on the rows of
 * curves.sql. Answers are queued in a ScriptedDialogs object before the slot that opens the
 * dialogs is called, and the same object records what was shown. Outcomes are then read from those
 * records, the panel's table and dividend_rate.
 */
#include "EditorTestSupport.h"

#include "foundation/LocalCodec.h"
#include "foundation/PackedDateTime.h"
#include "marketdata_ui/MarketDataPanels.h"
#include "marketdata_ui/editors/CurveEdits.h"
#include "marketdata_ui/editors/DialogCopyParams.h"
#include "marketdata_ui/editors/PanelCurves.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/TableWidgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

using MarketDataTest::EditorDbTest;
using MarketDataTest::WriteTempFile;

namespace {

TEST(CurveStatements, FiltersQuoteValuesAndDropEmptyOnes)
{
    // The quote in the value is doubled, while "%1" must come through untouched, as it would not
    // if the text were later used as a pattern for arg(). The empty class adds no condition.
    EXPECT_EQ(CurveShowWhere(CurveTable::Dividend, QString::fromUtf8("万'得 %1"), "", "20240102"),
              QString::fromUtf8(" where Source='万''得 %1' and Date='20240102'"));
    EXPECT_EQ(CurveShowWhere(CurveTable::RiskFree, "Wind", "GC", "20240102"),
              " where ClassAbbr='GC' and Source='Wind' and Date='20240102'");
}

class CurveWindows : public EditorDbTest
{
protected:
    QStringList Fixtures() const override { return {QStringLiteral("curves.sql")}; }

    // Joins title and text as "title/text", so one list comparison covers wording, number and
    // order of the dialogs. A file dialog takes an entry too, which is why the import test looks
    // at index 1.
    QStringList Seen(const ScriptedDialogs& dialogs)
    {
        QStringList seen;
        for (const auto& r : dialogs.Seen())
            seen << r.title + "/" + r.text;
        return seen;
    }

    // Reads the first two columns of the rows on screen as "1M=0.01". Both cells must hold an
    // item, since item() gives null for an empty cell.
    QStringList Tenors(CurvePanelBase* panel)
    {
        QStringList tenors;
        for (int r = 0; r < panel->Table()->rowCount(); ++r)
            tenors << panel->Table()->item(r, 0)->text() + "=" + panel->Table()->item(r, 1)->text();
        return tenors;
    }
};

TEST_P(CurveWindows, DividendPresetShowSaveAndFit)
{
    RegisterMarketDataPanels();
    auto* panel = qobject_cast<PanelCurveDividend*>(GetPanel(80));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QString::fromUtf8("分红率曲线"));
    // The newest stored point chose the curve.
    auto* source = panel->findChild<QComboBox*>("sourceCombo");
    EXPECT_EQ(source->currentText(), QString::fromUtf8("Brennic估值"));
    EXPECT_EQ(panel->findChild<QDateEdit*>("dateEdit")->date(), QDate(2024, 1, 3));
    panel->findChild<QDateEdit*>("dateEdit")->setDate(QDate(2024, 1, 2));
    panel->on_pushButton_show_clicked();
    EXPECT_EQ(Tenors(panel), QStringList({"1M=0.01", "3M=0.015"}));

    ScriptedDialogs dialogs;
    // One answer for each box, in order: the refused save, the two accepted ones and the fit.
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    panel->on_pushButton_save_clicked();  // the maker's own source
    source->setCurrentText("Wind");
    panel->findChild<QLineEdit*>("rateEdit")->setText("0.05");
    panel->on_pushButton_save_clicked();
    panel->findChild<QLineEdit*>("rateEdit")->setText("0.06");
    panel->on_pushButton_save_clicked();  // the same key: its rate changes
    // Wind has a single point stored for this underlying, so the fit answers with its rate, 0.06.
    panel->findChild<QLineEdit*>("termEdit")->setText("22");
    panel->on_pushButton_fit_clicked();
    EXPECT_EQ(Seen(dialogs), QStringList({QString::fromUtf8("错误:/不能修改来源为'Brennic估值'的数据!"),
                                          QString::fromUtf8("提示：/保存成功"), QString::fromUtf8("提示：/保存成功"),
                                          QString::fromUtf8("分红率曲线/0.06")}));
    // A single row with 0.06 shows that the second save replaced 0.05 instead of adding a point.
    EXPECT_EQ(Rows("select InterestRate from dividend_rate where Source='Wind' and UndrlygSecuCode='000905.SH'"),
              QStringList{"0.06"});

    ScriptedDialogs more;
    more.Button(QMessageBox::Ok);
    // The unit must be a capital letter: "1M" is taken, "1m" is refused.
    panel->findChild<QLineEdit*>("tenorEdit")->setText("1m");
    panel->on_pushButton_save_clicked();
    EXPECT_EQ(more.Seen().at(0).title, QString::fromUtf8("期限格式错误："));
}

// A curve stored for a day ahead (the calendar's next month) is not the one
// the window opens on: it opens on the newest of today or before.
TEST_P(CurveWindows, OpensOnTheNewestCurveNotAfterToday)
{
    ASSERT_TRUE(Exec("insert into dividend_rate values ('000905.SH', 'Wind', '20240205', '1M', 0.02)"));
    // The day is pinned only while the constructor picks its date, and set back before the check.
    // Without the cut at 20240104 the window would open on 20240205.
    SetToday(20240104);
    PanelCurveDividend panel;
    SetToday(0);
    EXPECT_EQ(panel.findChild<QDateEdit*>("dateEdit")->date(), QDate(2024, 1, 3));
}

TEST_P(CurveWindows, DeleteRemovesTheShownPointWhateverTheSelectorsSay)
{
    // The two points differ in date and rate only, so a delete that followed the date selector
    // would remove the wrong one.
    ASSERT_TRUE(Exec("insert into dividend_rate values ('000905.SH', 'Wind', '20240102', '1M', 0.03)"));
    ASSERT_TRUE(Exec("insert into dividend_rate values ('000905.SH', 'Wind', '20240103', '1M', 0.04)"));
    PanelCurveDividend panel;
    panel.findChild<QComboBox*>("sourceCombo")->setCurrentText("Wind");
    panel.findChild<QDateEdit*>("dateEdit")->setDate(QDate(2024, 1, 2));
    panel.on_pushButton_show_clicked();
    ASSERT_EQ(panel.Table()->rowCount(), 1);

    // The selector moves on; the row still stands for its own point.
    panel.findChild<QDateEdit*>("dateEdit")->setDate(QDate(2024, 1, 3));
    // The action learns its row from the current cell; the slot called further down gets row and
    // column as arguments.
    panel.Table()->setCurrentCell(0, 0);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Yes);
    panel.Table()->on_action_delete();
    EXPECT_EQ(panel.Table()->rowCount(), 0);
    EXPECT_EQ(Rows("select Date from dividend_rate where Source='Wind' and UndrlygSecuCode='000905.SH'"),
              QStringList{"20240103"});

    // A point gone already: the row stays and the failure is told.
    panel.findChild<QDateEdit*>("dateEdit")->setDate(QDate(2024, 1, 3));
    panel.on_pushButton_show_clicked();
    // Removes the point behind the panel's back, so the row on screen has nothing left to delete
    // in the table.
    ASSERT_TRUE(Exec("delete from dividend_rate where Source='Wind'"));
    dialogs.Button(QMessageBox::Ok);
    // Called directly, the slot asks no question, so only the failure box needs an answer.
    panel.on_delete_curveTableWidget_row(0, 0);
    EXPECT_EQ(panel.Table()->rowCount(), 1);
    EXPECT_EQ(dialogs.Seen().back().text, QString::fromUtf8("删除失败"));

    // The maker's own points are not deleted here.
    panel.findChild<QComboBox*>("sourceCombo")->setCurrentText(QString::fromUtf8("Brennic估值"));
    panel.on_pushButton_show_clicked();
    dialogs.Button(QMessageBox::Ok);
    panel.on_delete_curveTableWidget_row(0, 0);
    EXPECT_EQ(dialogs.Seen().back().text, QString::fromUtf8("不能删除来源为'Brennic估值'的数据!"));
    // Wind's points are gone by now, so the one left on this date is the maker's.
    EXPECT_EQ(Rows("select count(*) from dividend_rate where Date='20240103'"), QStringList{"1"});
}

TEST_P(CurveWindows, ImportCountsTheMakersPointsAsFailedAndRefusesOverlongFields)
{
    PanelCurveDividend panel;
    // Four lines, of which only the first is stored: the second has a rate of eleven characters,
    // the third a lower-case tenor, the fourth the maker's source. The counts below are 1 and 1,
    // so two lines appear in neither.
    const QString path = WriteTempFile(
        "dividend.csv", "000905.SH,Wind,20240110,1M,0.02\n"
                        "000905.SH,Wind,20240110,3M,0.123456789\n"
                        "000905.SH,Wind,20240110,6m,0.02\n" +
                            ToLocal8(QString::fromUtf8("000905.SH,Brennic估值,20240110,1Y,0.03\n")));
    ScriptedDialogs dialogs;
    dialogs.Files({path}).Button(QMessageBox::Ok);
    panel.on_pushButton_load_clicked();
    EXPECT_EQ(Seen(dialogs).value(1), QString::fromUtf8("请检查源文件：/成功插入数据行数：1\n未成功插入数据行数：1"));
    EXPECT_EQ(Rows("select Duration, InterestRate from dividend_rate where Date='20240110'"),
              QStringList{"1M|0.02"});

    // An empty file list stands for a cancelled choice. The box has no title, hence the leading
    // slash in the expected text.
    ScriptedDialogs more;
    more.Files({}).Button(QMessageBox::Ok);
    panel.on_pushButton_load_clicked();
    EXPECT_EQ(Seen(more).value(1), QString::fromUtf8("/未选择文件!"));
}

TEST_P(CurveWindows, RateWindowShowsAClassAndFitsOnGc)
{
    RegisterMarketDataPanels();
    auto* panel = qobject_cast<PanelCurveRate*>(GetPanel(79));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QString::fromUtf8("利率曲线"));
    EXPECT_EQ(panel->findChild<QComboBox*>("classCombo")->currentText(), "GC");
    panel->findChild<QComboBox*>("sourceCombo")->setCurrentText(QString::fromUtf8("Brennic估值"));
    panel->findChild<QDateEdit*>("dateEdit")->setDate(QDate(2024, 1, 2));
    panel->on_pushButton_draw_clicked();
    EXPECT_EQ(Tenors(panel), QStringList({"1M=0.021", "1Y=0.025"}));

    QString copyTitle;
    ScriptedDialogs dialogs;
    // The callback sees the copy dialog while it is open, notes its title and rejects it, so
    // nothing is copied. A dialog of another class would leave copyTitle empty and fail the check
    // below.
    dialogs.Button(QMessageBox::Ok).Then([&copyTitle](const Dialogs::Request& request) {
        if (auto* copy = qobject_cast<DialogCopyParams*>(request.dialog))
            copyTitle = copy->windowTitle();
        Dialogs::Answer answer;
        answer.result = QDialog::Rejected;
        return answer;
    });
    panel->findChild<QLineEdit*>("termEdit")->setText("22");
    panel->on_pushButton_fit_clicked();
    panel->on_pushButton_copy_clicked();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    // At term 22 the fit gives the 1M point's 0.021, not the 1Y point's 0.025.
    EXPECT_EQ(dialogs.Seen()[0].text, "0.021");
    EXPECT_EQ(copyTitle, QString::fromUtf8("复制无风险利率参数"));

    ScriptedDialogs more;
    more.Button(QMessageBox::Ok);
    panel->findChild<QComboBox*>("classCombo")->setCurrentText("");
    panel->on_pushButton_draw_clicked();
    EXPECT_EQ(more.Seen().at(0).text, QString::fromUtf8("类别不能为空!"));
}

// GoogleTest runs TEST_P bodies only for an instantiated fixture, so the name here must stay that
// of the class above.
VELK_MARKETDATA_BACKENDS(CurveWindows);

} // namespace
