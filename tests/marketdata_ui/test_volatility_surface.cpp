#include "EditorTestSupport.h"

#include "foundation/LocalCodec.h"
#include "foundation/TenorSchedule.h"
#include "marketdata_ui/curves/VolSurfaceViews.h"
#include "marketdata_ui/editors/DialogCopyParams.h"
#include "marketdata_ui/editors/PanelVolatilitySurface.h"
#include "marketdata_ui/editors/SurfaceCells.h"
#include "ui/widgets/TableWidgets.h"

#include <qwt3d_surfaceplot.h>

#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLineEdit>

using MarketDataTest::EditorDbTest;
using MarketDataTest::WriteTempFile;

namespace {

TEST(SurfaceKeys, StoredKeyQuotedAndNeverWidened)
{
    VolSurfacePoint p;
    p.FromTexts({QString::fromUtf8("51'0 %1"), "20240102", QString::fromUtf8("万得"), "", "5D", "97.5", "0.2"});
    EXPECT_EQ(SurfacePointKeyWhere(p),
              QString::fromUtf8(" where UndrlygSecuCode='51''0 %1' and Date='20240102' and Source='万得' and "
                                "Duration='5D' and UndrlygPrice='97.5'"));
    p.Source.clear();
    EXPECT_EQ(SurfacePointKeyWhere(p), QString());
}

// The plot is a QGLWidget: these cases need a display (their own ctest entry).
class VolatilitySurfaceGl : public EditorDbTest
{
protected:
    QStringList Fixtures() const override { return {QStringLiteral("curves.sql")}; }

    void SetUp() override
    {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "needs OpenGL: runs under xvfb-run";
        EditorDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        panel = std::make_unique<PanelVolatilitySurface>();
    }
    void TearDown() override
    {
        panel.reset();
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            EditorDbTest::TearDown();
    }

    void Select(const QString& source, const QString& date)
    {
        panel->findChild<QComboBox*>("sourceCombo")->setCurrentText(source);
        panel->findChild<QDateEdit*>("dateEdit")->setDate(QDate::fromString(date, "yyyyMMdd"));
    }

    QStringList Grid()
    {
        QStringList out;
        QTableWidget* g = panel->Grid();
        for (int r = 0; r < g->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < g->columnCount(); ++c)
                cells << g->item(r, c)->text();
            out << cells.join(' ');
        }
        return out;
    }

    std::unique_ptr<PanelVolatilitySurface> panel;
};

TEST_P(VolatilitySurfaceGl, QueryDrawsAndATooSmallGridComplainsOnlyWhenAsked)
{
    // The newest stored surface chose the selectors.
    EXPECT_EQ(panel->findChild<QDateEdit*>("dateEdit")->date(), QDate(2024, 1, 3));
    EXPECT_EQ(panel->findChild<QLineEdit*>("codeEdit")->text(), "000905.SH");
    Select(QString::fromUtf8("Brennic估值"), "20240102");
    panel->on_pushButton_query_clicked();
    EXPECT_EQ(Grid(), QStringList({"1M 0.240 0.210 -", "3M 0.250 0.220 0.200"}));
    EXPECT_EQ(panel->Grid()->horizontalHeaderItem(3)->text(), "110%");
    EXPECT_EQ(panel->Plot()->windowTitle(), QString::fromUtf8("波动率曲面"));
    // The axes read the grid's terms in days and its levels in percent (they
    // read the row and column numbers 0..2).
    const Qwt3D::ParallelEpiped hull = panel->Plot()->hull();
    EXPECT_DOUBLE_EQ(hull.minVertex.x, TenorToDays("1M"));
    EXPECT_DOUBLE_EQ(hull.maxVertex.x, TenorToDays("3M"));
    EXPECT_DOUBLE_EQ(hull.minVertex.y, panel->Grid()->horizontalHeaderItem(1)->text().remove('%').toDouble());
    EXPECT_DOUBLE_EQ(hull.maxVertex.y, 110);
    EXPECT_DOUBLE_EQ(hull.maxVertex.z, 0.25);

    // One point: no drawing, and no box unless asked for.
    Select("Wind", "20240102");
    panel->on_pushButton_query_clicked();
    EXPECT_EQ(Grid(), QStringList({"1M 0.300"}));
    panel->on_pushButton_draw_clicked();
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    DrawVolSurfaceFromGrid(panel->Grid(), panel->Plot(), true);
    EXPECT_EQ(dialogs.Seen().at(0).text, QString::fromUtf8("数据不足，无法绘制波动率曲面。"));

    // Nothing stored: the notice, and an empty grid.
    Select("Wind", "20200101");
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_query_clicked();
    EXPECT_EQ(dialogs.Seen().back().title, QString::fromUtf8("通知"));
    EXPECT_EQ(panel->Grid()->rowCount(), 0);
}

TEST_P(VolatilitySurfaceGl, SaveThenDeleteTheCellsStoredPoint)
{
    Select("Wind", "20240102");
    panel->findChild<QComboBox*>("tenorCombo")->setCurrentText("5D");
    panel->findChild<QLineEdit*>("levelEdit")->setText("100");
    panel->findChild<QLineEdit*>("volEdit")->setText("0.35");
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_save_clicked();
    EXPECT_EQ(dialogs.Seen().at(0).text, QString::fromUtf8("保存成功"));
    EXPECT_EQ(Grid(), QStringList({"1W 0.350", "1M 0.300"}));  // refreshed; 5D shows as 1W
    EXPECT_EQ(Rows("select Scenario, UndrlygPrice, Volatility from volatility_surface where Duration='5D'"),
              QStringList{"|100|0.35"});

    // The 1W cell stands for the stored 5D point.
    panel->on_delete_clicked(0, 1);
    EXPECT_EQ(Rows("select count(*) from volatility_surface where Source='Wind'"), QStringList{"1"});

    // Column 0, the maker's own source and a cell without a point are refused.
    ASSERT_TRUE(Exec("insert into volatility_surface values ('000905.SH','20240102','Wind','',"
                     "'3M',90,0.4)"));
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    panel->on_delete_clicked(0, 0);
    panel->on_pushButton_query_clicked();
    ASSERT_EQ(Grid(), QStringList({"1M - 0.300", "3M 0.400 -"}));
    panel->on_delete_clicked(0, 1);
    Select(QString::fromUtf8("Brennic估值"), "20240102");
    panel->on_pushButton_query_clicked();
    panel->on_delete_clicked(0, 1);
    QStringList seen;
    for (const auto& r : dialogs.Seen())
        seen << r.title + "/" + r.text;
    EXPECT_EQ(seen.mid(1), QStringList({QString::fromUtf8("错误：/请选择波动率数据！"),
                                        QString::fromUtf8("波动率错误：/请输入数字"),
                                        QString::fromUtf8("错误:/不能删除来源为'Brennic估值'的数据!")}));
    EXPECT_EQ(Rows("select count(*) from volatility_surface where Source='Wind'"), QStringList{"2"});
    EXPECT_EQ(Rows("select count(*) from volatility_surface where Source='Brennic估值'"), QStringList{"6"});
}

TEST_P(VolatilitySurfaceGl, ImportCountsTheMakersPointsAsFailedAndFitReadsTheStoredSurface)
{
    const QString path = WriteTempFile(
        "vol.csv", "510050.SH,Wind,20240110,1M,100,0.25\n"
                   "510050.SH,Wind,20240110,1m,100,0.25\n" +
                       ToLocal8(QString::fromUtf8("510050.SH,Brennic估值,20240110,1M,100,0.3\n")));
    ScriptedDialogs dialogs;
    dialogs.Files({path}).Button(QMessageBox::Ok);
    panel->on_pushButton_load_clicked();
    EXPECT_EQ(dialogs.Seen().at(1).text, QString::fromUtf8("成功插入数据行数：1\n未成功插入数据行数：1"));
    EXPECT_EQ(Rows("select Scenario, Volatility from volatility_surface where Date='20240110'"),
              QStringList{QString::fromUtf8("中性|0.25")});

    Select("Wind", "20240110");
    panel->findChild<QLineEdit*>("codeEdit")->setText("510050.SH");
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_fit_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, "0.25");
    EXPECT_EQ(dialogs.Seen().back().title, QString::fromUtf8("波动率曲面"));

    // The copy dialog starts on the shown date and copies the surfaces of that date.
    dialogs.Then([](const Dialogs::Request& request) {
        auto* copy = qobject_cast<DialogCopyParams*>(request.dialog);
        EXPECT_NE(copy, nullptr);
        if (copy) {
            EXPECT_EQ(copy->findChild<QDateEdit*>("sourceDate")->date(), QDate(2024, 1, 10));
            copy->findChild<QDateEdit*>("targetDate")->setDate(QDate(2024, 1, 11));
            copy->on_pushButton_copy_clicked();
        }
        Dialogs::Answer answer;
        answer.result = QDialog::Rejected;
        return answer;
    });
    dialogs.Button(QMessageBox::Ok);
    panel->on_pushButton_copy_clicked();
    EXPECT_EQ(dialogs.Seen().back().text, QString::fromUtf8("数据复制保存成功"));
    EXPECT_EQ(Rows("select Source, Volatility from volatility_surface where Date='20240111'"),
              QStringList{"Wind|0.25"});
}

VELK_MARKETDATA_BACKENDS(VolatilitySurfaceGl);

} // namespace
