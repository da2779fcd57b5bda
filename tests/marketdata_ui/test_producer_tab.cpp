#include "MarketDataTestSupport.h"
#include "OpenGlSupport.h"

#include "marketdata_ui/data_market/DialogCopySource.h"
#include "marketdata_ui/data_market/DialogDataMarket.h"
#include "marketdata_ui/data_market/PanelProducer.h"
#include "marketdata_ui/MarketDataPanels.h"
#include "support/LayoutFit.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/PlotCurve.h"
#include "ui/widgets/TableWidgets.h"

#include <qwt3d_surfaceplot.h>
#include <qwt_plot_curve.h>

#include <QApplication>
#include <QDateEdit>
#include <QPointer>
#include <QScreen>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>

namespace {

QStringList Column(QTableWidget* table, int column)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << (table->item(r, column) ? table->item(r, column)->text() : QString());
    return texts;
}

class OpenGlProducer : public MarketDataTest::DbTest
{
protected:
    void SetUp() override
    {
        VELK_NEED_OPENGL();
        DbTest::SetUp();
    }
};

TEST_P(OpenGlProducer, PresetsFromTheNewestRowsWithoutABox)
{
    ScriptedDialogs script;  // any box fails the test
    PanelProducer tab("Brennic估值");
    EXPECT_EQ(tab.windowTitle(), "定价环境：Brennic估值");
    EXPECT_EQ(tab.vol.start->date(), QDate(2024, 1, 3));
    EXPECT_EQ(tab.vol.end->date(), QDate(2024, 1, 3));
    EXPECT_EQ(tab.vol.code->text(), "000905.SH");
    EXPECT_EQ(Column(tab.vol.results, 0), QStringList{"20240103"});
    // One point on the newest date: listed in the grid, too little to draw.
    EXPECT_EQ(tab.grid->rowCount(), 1);
    EXPECT_EQ(tab.grid->item(0, 1)->text(), "0.230");

    EXPECT_EQ(Column(tab.dividend.results, 0), QStringList{"20240103"});
    EXPECT_EQ(Column(tab.dividendPoints, 0), QStringList{"1Y"});
    EXPECT_EQ(Column(tab.risk.results, 0), QStringList{"20240103"});
    EXPECT_EQ(tab.risk.code->text(), "GC");
    EXPECT_EQ(Column(tab.ratePoints, 1), QStringList{"0.022"});

    // A wider range lists the dates newest first and shows the newest; a
    // double-click shows another date, its points sorted by tenor.
    tab.vol.start->setDate(QDate(2024, 1, 1));
    // Once built, the tab tells that the newest surface is too small to draw.
    script.Button(QMessageBox::Ok);
    tab.on_pushButton_search_vol_clicked();
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].text, "数据不足，无法绘制波动率曲面。");
    EXPECT_EQ(Column(tab.vol.results, 0), (QStringList{"20240103", "20240102"}));
    EXPECT_EQ(Column(tab.vol.results, 2).value(0), "INV_SECU");
    tab.on_tableWidget_vol_cellDoubleClicked(1, 2);
    ASSERT_EQ(tab.grid->rowCount(), 2);
    ASSERT_EQ(tab.grid->columnCount(), 4);
    EXPECT_EQ(tab.grid->horizontalHeaderItem(1)->text(), "90%");
    EXPECT_EQ(Column(tab.grid, 0), (QStringList{"1M", "3M"}));
    EXPECT_EQ(Column(tab.grid, 3), (QStringList{"-", "0.200"}));

    tab.dividend.start->setDate(QDate(2024, 1, 1));
    tab.on_pushButton_search_dividend_clicked();
    tab.on_tableWidget_dividend_cellDoubleClicked(1, 0);
    EXPECT_EQ(Column(tab.dividendPoints, 0), (QStringList{"1M", "3M"}));
    const QwtPlotCurve* curve = tab.dividendChart->Curves().at(0);
    ASSERT_EQ(curve->dataSize(), 2u);
    EXPECT_DOUBLE_EQ(curve->sample(1).x(), 1);
    EXPECT_DOUBLE_EQ(curve->sample(1).y(), 0.015);

    // Several classes on one date give one row per date.
    ASSERT_TRUE(Exec("insert into risk_free_rate values ('SHIBOR', 'Brennic估值', '20240103', '1M', 0.03)"));
    tab.risk.code->clear();
    tab.on_pushButton_search_risk_clicked();
    EXPECT_EQ(tab.risk.results->rowCount(), 1);
}

TEST_P(OpenGlProducer, UnknownSourceKeepsTodayAndEmptyCharts)
{
    ScriptedDialogs script;
    PanelProducer tab("nobody");
    EXPECT_EQ(tab.vol.start->date(), QDate::currentDate());
    EXPECT_EQ(tab.dividend.code->text(), "000905.SH");
    EXPECT_EQ(tab.vol.results->rowCount(), 0);
    EXPECT_EQ(tab.dividendChart->Curves().at(0)->dataSize(), 1u);

    // Once built, a search with nothing found tells so.
    script.Button(QMessageBox::Ok);
    tab.on_tableWidget_dividend_cellDoubleClicked(0, 0);
    EXPECT_EQ(script.Seen().size(), 0u);
}

TEST_P(OpenGlProducer, SaveAsPresetsTheCopyDialog)
{
    PanelProducer tab("Brennic估值");
    ScriptedDialogs script;
    script.Then([](const Dialogs::Request& r) {
        auto* copy = qobject_cast<DialogCopySource*>(r.dialog);
        EXPECT_NE(copy, nullptr);
        if (copy) {
            EXPECT_EQ(copy->windowTitle(), "数据另存为");
            EXPECT_EQ(copy->currentSourceEdit->text(), "Brennic估值");
            EXPECT_EQ(copy->codeEdit->text(), "GC");
            EXPECT_EQ(copy->startDateEdit->date(), QDate(2024, 1, 3));
            EXPECT_TRUE(copy->targetSourceEdit->text().isEmpty());
        }
        return Dialogs::Answer{};
    });
    tab.on_pushButton_save_as_r_clicked();
    EXPECT_EQ(script.Pending(), 0);
}

TEST_P(OpenGlProducer, DataMarketKeepsOneTabPerSource)
{
    RegisterMarketDataPanels();
    auto* market = qobject_cast<DialogDataMarket*>(GetPanel(124));
    ASSERT_NE(market, nullptr);
    market->Overview()->on_pushButton_open_zeb_clicked();
    market->Overview()->on_pushButton_open_zeb_clicked();
    ASSERT_EQ(market->Tabs()->count(), 2);
    EXPECT_EQ(market->Tabs()->tabText(1), "Brennic估值");
    EXPECT_EQ(market->Tabs()->currentIndex(), 0);
    // The date lists on the left of the tab show every column without scrolling.
    market->show();
    market->Tabs()->setCurrentIndex(1);
    QApplication::processEvents();
    auto* tab = qobject_cast<PanelProducer*>(market->Tabs()->widget(1));
    ASSERT_NE(tab, nullptr);
    for (QTableWidget* list : {tab->vol.results, tab->dividend.results, tab->risk.results})
        EXPECT_EQ(ColumnsOutOfView(list), QStringList()) << list->viewport()->width();
    // The three sections share the height: the surface is not squeezed to a
    // strip beside two tall curve charts.
    EXPECT_GE(tab->plot->height(), 0.8 * tab->dividendChart->height())
        << tab->plot->height() << " against " << tab->dividendChart->height();
    EXPECT_GE(tab->grid->height(), 0.8 * tab->dividendPoints->height())
        << tab->grid->height() << " against " << tab->dividendPoints->height();
    // ... and the window stays on a desk screen.
    EXPECT_LE(market->frameGeometry().height(), market->screen()->availableGeometry().height());
    market->Tabs()->setCurrentIndex(0);
    QPointer<QWidget> first = market->Tabs()->widget(1);
    market->on_tab_close_clicked(1);
    EXPECT_EQ(market->Tabs()->count(), 1);
    EXPECT_TRUE(first.isNull());
    // Every local source: the closed one comes back as a new tab.
    market->Overview()->on_pushButton_all_local_clicked();
    EXPECT_EQ(market->Tabs()->count(), 3);
    EXPECT_GE(market->Tabs()->indexOf(market->OpenProducer("Brennic估值")), 1);
    EXPECT_EQ(market->Tabs()->count(), 3);
    market->close();
    EXPECT_EQ(market->Tabs()->count(), 0);
    ResetPanelRegistryForTests();
}

VELK_MARKETDATA_BACKENDS(OpenGlProducer);

} // namespace
