#include "RefDataTestSupport.h"

#include "refdata_ui/CalendarYearOps.h"
#include "refdata_ui/PanelLists.h"
#include "refdata_ui/PanelSecurityInfo.h"
#include "refdata_ui/PanelTradeCalendar_1Y.h"
#include "support/FailingReads.h"

#include <QComboBox>
#include <QFile>

#include <functional>
#include <memory>

using namespace RefTest;

namespace {

class FailedRefReads : public DbCase
{
};

// The reference lists, each read by one select of its table.
struct ListCase
{
    const char* name;
    const char* table;  // the text that fails the list's read
    std::function<std::unique_ptr<QWidget>()> make;
    std::function<void(QWidget*)> query;
    std::function<QTableWidget*(QWidget*)> list;
};

template <class P>
ListCase Case(const char* name, const char* table, void (P::*query)())
{
    return {name, table, [] { return std::unique_ptr<QWidget>(new P); },
            [query](QWidget* w) { (static_cast<P*>(w)->*query)(); },
            [](QWidget* w) { return static_cast<P*>(w)->Table(); }};
}

// A list whose read fails says 读取失败 and keeps the rows it showed, never an
// empty list (or 无符合条件结果) that reads as nothing stored.
TEST_P(FailedRefReads, AListWhoseReadFailsSaysSoAndKeepsItsRows)
{
    LoadSecurities();
    ListCase cases[] = {
        Case("品种信息", "from info_type", &PanelTypeInfo::on_pushButton_query_clicked),
        Case("合约保证金", "from info_margin", &PanelMargin::on_pushButton_query_clicked),
        Case("股票期权信息", "from info_stock_option", &PanelStockOptionInfo::on_pushButton_query_clicked),
        Case("标的基础合约", "from secu_basic_info", &PanelInstrumentInfo::on_pushButton_query_data_clicked),
    };
    // The securities' page is built by its window's tab.
    cases[3].make = [] {
        auto* page = new PanelInstrumentInfo;
        page->setupUi();
        return std::unique_ptr<QWidget>(page);
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QWidget> panel = c.make();
        c.query(panel.get());
        QTableWidget* list = c.list(panel.get());
        const int rows = list->rowCount();
        ASSERT_GT(rows, 0);
        const QStringList shown = ColumnTexts(list, 1);
        {
            ScriptedDialogs dialogs;
            dialogs.Button(QMessageBox::Ok);
            TestDb::FailingReads away({QString::fromLatin1(c.table)});
            c.query(panel.get());
            EXPECT_GT(away.Failed(), 0);
            ASSERT_EQ(dialogs.Seen().size(), 1u);
            EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("读取失败"));
        }
        EXPECT_EQ(list->rowCount(), rows);
        EXPECT_EQ(ColumnTexts(list, 1), shown);
        c.query(panel.get());
        EXPECT_EQ(list->rowCount(), rows);
    }
}

// A year whose days cannot be read is no year without trading days: the
// window keeps the days and the counts it showed (not 0 trading days of
// 366), keeps its holidays, and an export writes no file and says why.
TEST_P(FailedRefReads, AYearWhoseDaysCannotBeReadIsNotAnEmptyYear)
{
    ASSERT_EQ(GenerateDefaultTradeDays("CAL_HK", 2024), CalendarWrite::Ok);
    ASSERT_EQ(WriteSolarHolidays("CAL_HK", 2024), 12);
    PanelTradeCalendar_1Y view;
    view.CalendarBox()->setCurrentIndex(view.CalendarBox()->findText("CAL_HK"));
    view.YearBox()->setEditText("2024");
    view.on_pushButton_query_clicked();
    // 262 weekdays of 2024, 10 of them solar holidays: 252 of 366 days trade.
    const QStringList summary{"CAL_HK", "2024", "366", "252", "114"};
    ASSERT_EQ(ColumnTexts(view.SummaryTable(), 1), summary);
    ASSERT_EQ(view.HolidayTable()->rowCount(), 12);

    using Step = std::function<void()>;
    const std::pair<const char*, Step> steps[] = {
        {"查询", [&] { view.on_pushButton_query_clicked(); }},
        {"查询公众假期", [&] { view.on_button_query_holiday_clicked(); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.first);
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        TestDb::FailingReads away({QStringLiteral("from trade_calendar")});
        step.second();
        EXPECT_GT(away.Failed(), 0);
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("读取失败"));
        EXPECT_EQ(view.TradingDayTable()->rowCount(), 252);
        EXPECT_EQ(ColumnTexts(view.SummaryTable(), 1), summary);
        EXPECT_EQ(view.HolidayTable()->rowCount(), 12);
    }

    QTemporaryDir dir;
    const QString path = dir.filePath("days.csv");
    {
        TestDb::FailingReads away({QStringLiteral("from trade_calendar")});
        EXPECT_EQ(ExportCalendarDays("CAL_HK", "20240101", "20241231", true, path), kCalendarUnread);
    }
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(ExportCalendarDays("CAL_HK", "20240101", "20241231", true, path), 252);
}

INSTANTIATE_TEST_SUITE_P(Backends, FailedRefReads,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB), BackendName);

} // namespace
