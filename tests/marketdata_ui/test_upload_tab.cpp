/*
 * Loads dividend, rate and volatility files into UploadData, writes them to the database under a
 * chosen source and compares the reported counts with the stored rows. The Upload tests call
 * UploadData directly; the OpenGlUpload test goes the same way through PanelUploadData, from
 * preview to upload to refresh. Loading has to come first, since an upload writes what the loads
 * have gathered. The expected numbers rest on the files in kFolder: 7 surface points, 12 dividend
 * points and 3 rates.
 */
#include "MarketDataTestSupport.h"
#include "OpenGlSupport.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "marketdata_ui/MarketDataPanels.h"
#include "marketdata_ui/data_market/PanelUploadData.h"
#include "marketdata_ui/data_market/UploadData.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/PlotCurve.h"
#include "ui/widgets/TableWidgets.h"

#include <qwt_plot_curve.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTableWidget>

namespace {

// The macro must expand to a string literal, because the folder name is joined to it at compile
// time.
const QString kFolder = QStringLiteral(VELK_TEST_DATA_DIR "/upload");

// A cell without an item gives an empty string, so the list has one entry per column and a gap
// keeps its position.
QStringList Row(QTableWidget* table, int row)
{
    QStringList texts;
    for (int c = 0; c < table->columnCount(); ++c)
        texts << (table->item(row, c) ? table->item(row, c)->text() : QString());
    return texts;
}

QStringList Column(QTableWidget* table, int column)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << (table->item(r, column) ? table->item(r, column)->text() : QString());
    return texts;
}

// Starts from tables without fixture rows, so the row counts in the tests come from the uploads
// alone.
class Upload : public MarketDataTest::DbTest
{
protected:
    QStringList Fixtures() const override { return {}; }
    MarketDataTest::Securities securities;
};

TEST_P(Upload, GroupsByCodeAndWritesEachKindUnderTheSource)
{
    UploadData data;
    // Two lines of the dividend file are dropped: an unknown code, a lower-case tenor.
    EXPECT_EQ(data.LoadDividend(kFolder), 2);
    // A load returns the number of lines it dropped, so 0 means that the whole file was taken.
    EXPECT_EQ(data.LoadRate(kFolder), 0);
    EXPECT_EQ(data.LoadVol(kFolder), 0);
    ASSERT_EQ(data.dividend.size(), 2u);
    const auto& set = data.dividend.at("000905.SH");
    // Three dates with two tenors each make the 6 records.
    EXPECT_EQ(set.count(), 6);
    EXPECT_EQ(set.dates.size(), 3u);
    EXPECT_EQ(set.durations.size(), 2u);
    EXPECT_EQ(data.rate.size(), 2u);
    EXPECT_EQ(data.vol.at("000905.SH").strikes.size(), 3u);
    EXPECT_EQ(data.CurveRows(data.rate, "国债").size(), 1u);
    // The files' source is GBK text.
    DividendRatePoint point;
    CurveCsvRecordToPoint(set.records[0], point);
    EXPECT_EQ(point.Source, "文件来源");
    EXPECT_EQ(point.InterestRate, "0.01");

    // The apostrophe checks that the source reaches SQL intact. It replaces the source named in
    // the files, the empty date keeps each point's own date, and the empty function refuses no
    // surface point.
    const UploadResult first = data.Upload("O'Neil", "", {});
    EXPECT_EQ(DescribeUpload(first), "波动率曲面：写入7，失败0\n分红率：写入12，失败0\n无风险利率：写入3，失败0");
    // The later of two records of one key stays.
    EXPECT_EQ(Rows("select count(*) from volatility_surface"), QStringList{"6"});
    // The written count is of points, not rows: 7 points leave 6 rows, two tenors by three
    // strikes.
    EXPECT_EQ(Rows("select Volatility from volatility_surface where Duration = '3M' and UndrlygPrice = 110"),
              QStringList{"0.2"});
    EXPECT_EQ(Rows("select distinct Source, Scenario from volatility_surface"), QStringList{"O'Neil|中性"});
    EXPECT_EQ(Rows("select count(*) from dividend_rate where Source = 'O''Neil'"), QStringList{"12"});
    EXPECT_EQ(Rows("select ClassAbbr from risk_free_rate order by ClassAbbr"), (QStringList{"GC", "GC", "国债"}));

    // Uploaded again: the same rows updated, nothing added.
    data.Upload("O'Neil", "", {});
    EXPECT_EQ(Rows("select count(*) from dividend_rate"), QStringList{"12"});

    // With a corrected date every point falls onto that date: the last of each key wins.
    const UploadResult moved = data.Upload("S", "20240201", {});
    // All 12 points are written, yet only 4 rows remain: two codes by two tenors, with three dates
    // fallen onto one.
    EXPECT_EQ(moved.dividend.written, 12);
    EXPECT_EQ(Rows("select count(*), min(Date), max(Date) from dividend_rate where Source = 'S'"),
              QStringList{"4|20240201|20240201"});
    EXPECT_EQ(Rows("select InterestRate from dividend_rate where Source = 'S' and UndrlygSecuCode = '000300.SH' "
                   "and Duration = '3M'"),
              QStringList{"0.025"});

    // Refused surface points count as failed.
    const UploadResult refused = data.Upload("T", "", [](const VolSurfacePoint&) { return false; });
    EXPECT_EQ(refused.vol.written, 0);
    EXPECT_EQ(refused.vol.failed, 7);
}

TEST_P(Upload, FailedWritesAreCounted)
{
    UploadData data;
    ASSERT_GE(data.LoadRate(kFolder), 0);
    // Dropped after loading, so the points are in memory and it is the writes that fail.
    ASSERT_TRUE(Exec("drop table risk_free_rate"));
    const UploadResult result = data.Upload("S", "", {});
    EXPECT_EQ(result.rate.written, 0);
    EXPECT_EQ(result.rate.failed, 3);
}

// When nothing can be written at all, every point of the files counts failed
// (7 surface points, 12 dividend points, 3 rates), never "0 written, 0 failed".
TEST_P(Upload, WithoutATransactionEveryPointCountsFailed)
{
    UploadData data;
    ASSERT_GE(data.LoadVol(kFolder), 0);
    ASSERT_GE(data.LoadDividend(kFolder), 0);
    ASSERT_GE(data.LoadRate(kFolder), 0);
    const QString allFailed = QString::fromUtf8("波动率曲面：写入0，失败7\n分红率：写入0，失败12\n无风险利率：写入0，失败3");

    if (GetParam() == TestDb::Backend::SQLite) {
        // A transaction already open on the connection: SQLite refuses a second begin.
        ASSERT_TRUE(Exec("begin"));
        EXPECT_EQ(DescribeUpload(data.Upload("S", "", {})), allFailed);
        // Ends the outer transaction so that the connection is free again for the rest of the
        // test.
        ASSERT_TRUE(Exec("rollback"));
        EXPECT_EQ(Rows("select count(*) from dividend_rate"), QStringList{"0"});
    }

    // The pointer is kept and put back straight after the upload, since the fixture still needs
    // its database when the test ends.
    DatabaseManager* installed = GetDatabase();
    InstallDatabase(nullptr);
    const UploadResult none = data.Upload("S", "", {});
    InstallDatabase(installed);
    EXPECT_EQ(DescribeUpload(none), allFailed);
}

// Reading files needs no database, so this runs once and not per backend. The -1 keeps a useless
// file apart from 0, a file with nothing dropped.
TEST(UploadFiles, MissingFileOrNoValidRecordGivesMinusOne)
{
    UploadData data;
    EXPECT_EQ(data.LoadVol(QStringLiteral(VELK_TEST_DATA_DIR "/no_such_folder")), -1);
    EXPECT_EQ(data.LoadDividend(QStringLiteral(VELK_TEST_DATA_DIR "/upload_bad")), -1);
    EXPECT_TRUE(data.dividend.empty());
}

VELK_MARKETDATA_BACKENDS(Upload);

// Kept apart from Upload so that the tests without a window do not depend on OpenGL.
class OpenGlUpload : public Upload
{
protected:
    void SetUp() override
    {
        VELK_NEED_OPENGL();
        Upload::SetUp();
    }
    void TearDown() override
    {
        // The panels go before the base class takes down the database they were working with.
        ResetPanelRegistryForTests();
        Upload::TearDown();
    }
};

TEST_P(OpenGlUpload, PreviewsShowsAGroupAndUploads)
{
    RegisterMarketDataPanels();
    auto* tab = qobject_cast<PanelUploadData*>(GetPanel(126));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->windowTitle(), "估值参数上传");
    // Before anything is loaded the point list holds a single placeholder row.
    EXPECT_EQ(Column(tab->dividendPoints, 0), QStringList{"-"});

    ScriptedDialogs script;
    tab->folderEdit->setText(kFolder);
    tab->on_pushButton_load_clicked();
    ASSERT_EQ(tab->tableWidget_q->rowCount(), 2);
    EXPECT_EQ(Row(tab->tableWidget_q, 0), (QStringList{"000905.SH", "中证500", "6", "3个日期", "2"}));
    EXPECT_EQ(Row(tab->tableWidget_q, 1), (QStringList{"000300.SH", "沪深300", "6", "3个日期", "2"}));
    // A group with one date shows the date itself, one with several shows their number, as the
    // dividend rows do with 3个日期. The last two cells count tenors and strikes.
    EXPECT_EQ(Row(tab->tableWidget_vol, 0), (QStringList{"000905.SH", "中证500", "7", "20240103", "2", "3"}));
    EXPECT_EQ(Column(tab->tableWidget_r, 0), (QStringList{"国债", "GC"}));
    EXPECT_EQ(Column(tab->tableWidget_r, 1), (QStringList{"-", "-"}));

    // A clicked group: its points in file order, the chart against 0, 1, 2 ...
    tab->on_tableWidget_q_cellClicked(1, 0);
    EXPECT_EQ(Column(tab->dividendPoints, 0), (QStringList{"1M", "3M", "1M", "3M", "1M", "3M"}));
    EXPECT_EQ(tab->dividendChart->Curves().at(0)->dataSize(), 6u);
    tab->on_tableWidget_vol_cellClicked(0, 0);
    EXPECT_EQ(tab->grid->rowCount(), 2);
    EXPECT_EQ(Row(tab->grid, 1), (QStringList{"3M", "0.260", "0.230", "0.200"}));
    tab->on_tableWidget_r_cellClicked(0, 0);
    EXPECT_EQ(Column(tab->ratePoints, 1), QStringList{"0.021"});

    // Without date correction, then with it.
    script.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    tab->sourceEdit->setText("我的估值");
    tab->on_pushButton_upload_clicked();
    tab->correctDateBox->setChecked(true);
    tab->correctDateEdit->setDate(QDate(2024, 2, 1));
    tab->on_pushButton_upload_clicked();
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[0].icon, QMessageBox::Information);
    EXPECT_EQ(script.Seen()[0].text, "波动率曲面：写入7，失败0\n分红率：写入12，失败0\n无风险利率：写入3，失败0");
    // The first upload spreads 12 points over three dates, 4 each; the corrected one puts its 12
    // onto 20240201, where 4 keys remain.
    EXPECT_EQ(Rows("select Date, count(*) from dividend_rate group by Date"),
              (QStringList{"20240102|4", "20240103|4", "20240104|4", "20240201|4"}));

    // The maker's own source is refused.
    script.Button(QMessageBox::Ok);
    tab->sourceEdit->setText("Brennic估值");
    tab->on_pushButton_upload_clicked();
    EXPECT_EQ(script.Seen().back().title, "错误:");
    EXPECT_EQ(script.Seen().back().text, "不能修改来源为'Brennic估值'的数据!");

    // Refresh: what the database holds for the code and date, every source.
    tab->refreshDateEdit->setDate(QDate(2024, 2, 1));
    tab->codeEdit->setText("000300.SH");
    script.Button(QMessageBox::Ok).Button(QMessageBox::Ok);  // no surface for 000300.SH: told twice
    tab->on_pushButton_refresh_vol_clicked();
    EXPECT_EQ(Column(tab->dividendPoints, 1), (QStringList{"0.024", "0.025"}));
    // The code does not narrow the rates: the three stored for the date are listed.
    EXPECT_EQ(Column(tab->ratePoints, 0).size(), 3);

    // A click on a code without data.
    script.Button(QMessageBox::Ok);
    // The click looks the group up by the text in the first cell, so changing that text is enough
    // to ask for an unknown code.
    tab->tableWidget_q->item(0, 0)->setText("nothing");
    tab->on_tableWidget_q_cellClicked(0, 0);
    EXPECT_EQ(script.Seen().back().text, "无效的利率名称");
    // No queued answer is left over, so each box that was expected did appear.
    EXPECT_EQ(script.Pending(), 0);
}

VELK_MARKETDATA_BACKENDS(OpenGlUpload);

} // namespace
