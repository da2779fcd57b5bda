/*
 * Checks what market data panels show when a select on their table fails. The first test walks
 * kLists: it stores a row, queries the panel, repeats the query with reads failing, then queries
 * once more. The second clicks the fit button of two curve panels while their table is unreadable.
 * Both take the panel from the registry, so RegisterMarketDataPanels has to run before GetPanel,
 * and both queue the answer to the message box before the action that opens it.
 */
#include "EditorTestSupport.h"

#include "marketdata_ui/MarketDataPanels.h"
#include "marketdata_ui/editors/PanelAssetCorrelation.h"
#include "marketdata_ui/editors/PanelCurves.h"
#include "marketdata_ui/editors/PanelDailyQuote.h"
#include "marketdata_ui/editors/PanelVanilla.h"
#include "support/FailingReads.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/TableWidgets.h"

#include <QDate>
#include <QDateEdit>
#include <QLineEdit>
#include <QTableWidget>

#include <functional>

using MarketDataTest::EditorDbTest;

namespace {

// The editors' lists, each read by one select of its table.
struct ListCase
{
    const char* name;
    int panelId;
    const char* table;   // the text that fails the list's read
    const char* insert;  // one stored row the list shows
    // Takes a plain QWidget, as GetPanel returns it. Each entry casts to its own panel class, so
    // panelId and the class in the lambdas must belong together: qobject_cast gives null for
    // another class.
    std::function<void(QWidget*)> query;  // the range of that row, then 查询/筛选
    std::function<QTableWidget*(QWidget*)> list;
};

// Finds the date edits by object name; a panel used here needs children named fromDate and toDate.
void SetRange(QWidget* panel, const QDate& from, const QDate& to)
{
    panel->findChild<QDateEdit*>("fromDate")->setDate(from);
    panel->findChild<QDateEdit*>("toDate")->setDate(to);
}

// Each stored row is dated 20240105, inside the January range its query sets, so a good read gives
// exactly one row. The inserts name no columns, so their values must follow the table's column
// order and count.
const ListCase kLists[] = {
    {"日行情管理", 56, "from daily_quote",
     "insert into daily_quote values ('20240105','600000.SH','浦发银行',10,10,10,10,10,0,0,0,0,0,0,0,"
     "'2024-01-05 15:00:00','Wind')",
     [](QWidget* w) {
         SetRange(w, QDate(2024, 1, 1), QDate(2024, 1, 31));
         qobject_cast<PanelDailyQuote*>(w)->on_pushButton_query_data_clicked();
     },
     [](QWidget* w) { return qobject_cast<PanelDailyQuote*>(w)->Table(); }},
    {"标的关联", 18, "from correlation",
     "insert into correlation values ('20240105','510050.SH','000905.SH',0.9,1.1,0,'')",
     [](QWidget* w) {
         SetRange(w, QDate(2024, 1, 1), QDate(2024, 1, 31));
         qobject_cast<PanelAssetCorrelation*>(w)->on_pushButton_query_clicked();
     },
     [](QWidget* w) { return static_cast<QTableWidget*>(qobject_cast<PanelAssetCorrelation*>(w)->Table()); }},
    {"香草期权估值", 135, "from vanilla_evaluation",
     "insert into vanilla_evaluation values ('20240105','510050.SH','名称',0.2,0.2,0.2,0.2,0.2,"
     "3,0,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,'2024-01-05 15:00:00')",
     [](QWidget* w) {
         SetRange(w, QDate(2024, 1, 1), QDate(2024, 1, 31));
         qobject_cast<PanelVanilla*>(w)->on_pushButton_query_clicked();
     },
     [](QWidget* w) { return static_cast<QTableWidget*>(qobject_cast<PanelVanilla*>(w)->Table()); }},
};

class FailedEditorReads : public EditorDbTest
{
};

// A list whose read fails says 读取失败 and keeps the rows it showed, never an
// empty list that reads as nothing stored; asked again, it reads the row.
TEST_P(FailedEditorReads, AListWhoseReadFailsSaysSoAndKeepsItsRows)
{
    RegisterMarketDataPanels();
    for (const ListCase& c : kLists) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Exec(QString::fromUtf8(c.insert)));
        QWidget* panel = GetPanel(c.panelId);
        ASSERT_NE(panel, nullptr);
        // This read succeeds and puts the row on screen; without it the later check for kept rows
        // would have nothing to compare.
        c.query(panel);
        QTableWidget* list = c.list(panel);
        ASSERT_EQ(list->rowCount(), 1);
        // The text is kept because a row count of 1 alone would not notice a row whose content had
        // changed.
        const QString shown = list->item(0, 1)->text();
        {
            // The block limits the failure: both objects end at its closing brace, so the query
            // after it reads normally again.
            ScriptedDialogs dialogs;
            dialogs.Button(QMessageBox::Ok);
            TestDb::FailingReads away({QString::fromLatin1(c.table)});
            c.query(panel);
            // Proves that the table text matched a read of this panel; a text that matches nothing
            // would leave the failure untested.
            EXPECT_GT(away.Failed(), 0);
            ASSERT_EQ(dialogs.Seen().size(), 1u);
            EXPECT_EQ(dialogs.Seen()[0].text, QString::fromUtf8("读取失败"));
        }
        ASSERT_EQ(list->rowCount(), 1);
        EXPECT_EQ(list->item(0, 1)->text(), shown);
        c.query(panel);
        EXPECT_EQ(list->rowCount(), 1);
    }
}

// 拟合 on a curve whose table cannot be read says 读取失败, not 无数据 (a
// missing curve) nor the user's risk-free setting in its place.
TEST_P(FailedEditorReads, AFitWhoseCurveCannotBeReadSaysSo)
{
    RegisterMarketDataPanels();
    // The fit slots belong to different classes, so each case wraps its own call, as in kLists.
    const struct
    {
        int panelId;
        const char* table;
        std::function<void(QWidget*)> fit;
    } cases[] = {
        {80, "from dividend_rate", [](QWidget* w) { qobject_cast<PanelCurveDividend*>(w)->on_pushButton_fit_clicked(); }},
        {79, "from risk_free_rate", [](QWidget* w) { qobject_cast<PanelCurveRate*>(w)->on_pushButton_fit_clicked(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        QWidget* panel = GetPanel(c.panelId);
        ASSERT_NE(panel, nullptr);
        panel->findChild<QLineEdit*>("termEdit")->setText("22");
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        TestDb::FailingReads away({QString::fromLatin1(c.table)});
        c.fit(panel);
        // Exactly one failed read: the click asks for the curve once and does not try again after
        // the failure.
        EXPECT_EQ(away.Failed(), 1);
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, QString::fromUtf8("读取失败"));
    }
}

VELK_MARKETDATA_BACKENDS(FailedEditorReads);

} // namespace
