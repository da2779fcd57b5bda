/*
 * Tests the quick menu editor from stored settings to table, back to settings, and on to the panel
 * that shows them. Titles are stored as one ";"-separated list and buttons as "row,column,caption"
 * entries, where column 0 is the first button and so the table's column 1. The dialog reads both
 * settings while it is constructed, so a test stores its values and takes its log mark before
 * building one. Tests that depend on stored values run once per database backend, while those on
 * the dialog's own layout use SQLite alone.
 */
#include "ui/mainwindow/DialogCustomQuick.h"
#include "ui/mainwindow/PanelQuick_PC.h"

#include "QuickTestSupport.h"
#include "support/LayoutFit.h"
#include "support/ScriptedDialogs.h"
#include "support/TestLog.h"

#include "app/UserConfig.h"

#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QLayout>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>

using TestDb::Backend;
using UiTest::PageText;
using UiTest::QuickUserEnv;

namespace {

// The table as rows of "title|button1|button2|button3|button4"; a cell
// without an item shows as "<none>".
QStringList TableRows(const QTableWidget& table)
{
    QStringList rows;
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.columnCount(); ++c) {
            const QTableWidgetItem* item = table.item(r, c);
            cells << (item ? item->text() : QStringLiteral("<none>"));
        }
        rows << cells.join('|');
    }
    return rows;
}

QPushButton* ButtonNamed(QWidget& parent, const QString& text)
{
    // The search covers nested children and needs the exact caption; the first match wins.
    for (QPushButton* button : parent.findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QStringList MessagesWith(int mark, const QString& part)
{
    QStringList lines;
    // Messages logged before the mark are left out. Order and repeats are kept, so callers can
    // compare the whole list and notice an extra line.
    for (const QString& message : TestLog::MessagesSince(mark)) {
        if (message.contains(part))
            lines << message;
    }
    return lines;
}

// The first cell of a row is its title and the other four are buttons, with "-" where there is no
// button. Several tests compare against these rows, so a changed default arrangement has to be
// changed here too.
const QStringList kDefaultRows = {
    "产品研究|市场产品|雪球试算|组合定价|学习交流",
    "估值参数|波动率分析|数据集市|雪球业绩比较基准|香草理论估值",
    "场外交易|成交簿记|场外估值|询价管理|-",
    "场内交易|场内交易|套利交易|场外期权复制|算法交易",
    "交易信息|日行情|证券信息|交易日历|-",
    "联系我们|Bug报告|-|我的信息|-",
};

class CustomQuickDb : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can use env
        // without checking it.
        VELK_NEED_BACKEND(GetParam());
        env = std::make_unique<QuickUserEnv>(GetParam());
        ASSERT_TRUE(env->ok()) << env->error().toStdString();
    }

    std::unique_ptr<QuickUserEnv> env;
};

} // namespace

TEST(CustomQuickDialog, BuiltAsDescribed)
{
    QuickUserEnv env(Backend::SQLite);
    ASSERT_TRUE(env.ok()) << env.error().toStdString();
    DialogCustomQuick dialog;
    EXPECT_EQ(dialog.windowTitle(), "自定义快捷菜单");
    // 700 x 400, wider where the captions need it.
    EXPECT_GE(dialog.width(), 700);
    EXPECT_EQ(dialog.height(), 400);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);

    QTableWidget* table = dialog.Table();
    ASSERT_EQ(table->columnCount(), 5);
    const QStringList headers = {"行标题", "按钮1", "按钮2", "按钮3", "按钮4"};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(table->horizontalHeaderItem(c)->text(), headers[c]);
        EXPECT_GE(table->columnWidth(c), 80);
    }
    // Cells are placeholders aligned right and centred vertically.
    EXPECT_EQ(table->item(5, 3)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));

    auto* offered = dialog.findChild<QListWidget*>();
    ASSERT_NE(offered, nullptr);
    // Asserted, since item(16) would be null in a shorter list. The blank entry comes last, after
    // the captions.
    ASSERT_EQ(offered->count(), 17);
    EXPECT_EQ(offered->item(0)->text(), "市场产品");
    EXPECT_EQ(offered->item(15)->text(), "证券信息");
    EXPECT_EQ(offered->item(16)->text(), "");

    ASSERT_NE(ButtonNamed(dialog, "保存"), nullptr);
    ASSERT_NE(ButtonNamed(dialog, "关闭"), nullptr);
}

// The default captions read whole ("雪球业绩…", "香草理论…", "场外期权…" were
// cut), and every column fits the table's width with no scrolling.
TEST(CustomQuickDialog, CaptionsReadWhole)
{
    QuickUserEnv env(Backend::SQLite);
    ASSERT_TRUE(env.ok()) << env.error().toStdString();
    DialogCustomQuick dialog;
    // The dialog is not shown, so its layout has to be activated by hand before widths are
    // measured; otherwise the table would not yet have its final size.
    dialog.layout()->activate();
    QTableWidget* table = dialog.Table();
    EXPECT_EQ(TableRows(*table), kDefaultRows);
    EXPECT_EQ(ColumnsCutShort(table), QStringList());
    // Column widths, row header and the frame on both sides together must not exceed the table's
    // width, or it would need to scroll sideways.
    EXPECT_LE(table->horizontalHeader()->length() + table->verticalHeader()->sizeHint().width() +
                  2 * table->frameWidth(),
              table->width());
}

// Either setting empty: the editor offers the default arrangement.
TEST_P(CustomQuickDb, DefaultsWhenEitherSettingIsEmpty)
{
    // In each case at least one of the two settings is empty. A null pointer is stored as a null
    // QString and "" as an empty one, so both forms are covered.
    const struct
    {
        const char* name;
        const char* titles;
        const char* buttons;
    } cases[] = {
        {"nothing stored", nullptr, nullptr},
        {"titles only", "A;B", nullptr},
        {"buttons only", nullptr, "0,0,日行情"},
        {"titles empty", "", "0,0,日行情"},
    };
    for (const auto& c : cases) {
        QuickUserEnv fresh(GetParam());
        ASSERT_TRUE(fresh.ok()) << fresh.error().toStdString();
        // Both keys are written on every pass, so no case relies on what the one before it left.
        ASSERT_TRUE(fresh.Set("quick.titles", c.titles ? QString(c.titles) : QString()));
        ASSERT_TRUE(fresh.Set("quick.buttons", c.buttons ? QString(c.buttons) : QString()));
        DialogCustomQuick dialog;
        EXPECT_EQ(TableRows(*dialog.Table()), kDefaultRows) << c.name;
    }
}

TEST_P(CustomQuickDb, StoredCellsOutsideTheTableAreLoggedAndLeftOut)
{
    ASSERT_TRUE(env->Set("quick.titles", "A;B;C;D;E;F"));
    // The table has rows 0 to 5 and button columns 0 to 3, so the first four entries fall outside
    // and are logged. "0,1" has two parts and "0,1,a,b" four; both are dropped without this
    // message, and cell 0,1 keeps its "-". "5,3,日行情" lands in the last cell of the last row.
    ASSERT_TRUE(env->Set("quick.buttons",
                         "6,0,行外;0,4,列外;-1,0,负行;1,-1,负列;0,0, 市场产品 ;5,3,日行情;0,1;0,1,a,b;x,y,零"));
    const int mark = TestLog::Mark();
    DialogCustomQuick dialog;
    const QStringList rows = TableRows(*dialog.Table());
    ASSERT_EQ(rows.size(), 6);
    // Captions load untrimmed; "x,y" reads as row 0, column 0 and comes last.
    EXPECT_EQ(rows[0], "A|零|-|-|-");
    EXPECT_EQ(rows[5], "F|-|-|-|日行情");
    EXPECT_EQ(rows[1], "B|-|-|-|-");
    EXPECT_EQ(MessagesWith(mark, "WRONG button info for:"),
              (QStringList{"WRONG button info for:行外", "WRONG button info for:列外",
                           "WRONG button info for:负行", "WRONG button info for:负列"}));
}

// The editor's table goes into the settings of the logged-in user, and the
// next panel built for role 6 shows it.
TEST_P(CustomQuickDb, SaveWritesTheTableAndTheNextPanelShowsIt)
{
    // A second user's value under the same key shows below that saving leaves other users alone.
    ASSERT_TRUE(SetUserConfig("other", "quick.titles", "不是我的"));
    ScriptedDialogs noMessages;  // saving shows nothing
    DialogCustomQuick dialog;
    QTableWidget* table = dialog.Table();
    ASSERT_EQ(TableRows(*table), kDefaultRows);

    // Spaces around titles and captions are trimmed on saving: this becomes "研究", and table cell
    // 0,2 is stored as "0,1,日行情".
    table->item(0, 0)->setText("  研究 ");
    table->item(0, 2)->setText(" 日行情  ");
    table->item(2, 4)->setText("");          // erased by the user
    // takeItem hands the item over to the caller, so it has to be deleted here. The cell is then
    // saved as "1,2,null", unlike the erased one, which becomes "2,3," with nothing after the
    // comma.
    delete table->takeItem(1, 3);            // a cell without an item
    table->item(5, 2)->setText("组合定价");
    ButtonNamed(dialog, "保存")->click();

    EXPECT_EQ(env->Get("quick.titles"), "研究;估值参数;场外交易;场内交易;交易信息;联系我们");
    // All 24 button cells are written, row by row, including those that hold "-".
    EXPECT_EQ(env->Get("quick.buttons"),
              "0,0,市场产品;0,1,日行情;0,2,组合定价;0,3,学习交流;"
              "1,0,波动率分析;1,1,数据集市;1,2,null;1,3,香草理论估值;"
              "2,0,成交簿记;2,1,场外估值;2,2,询价管理;2,3,;"
              "3,0,场内交易;3,1,套利交易;3,2,场外期权复制;3,3,算法交易;"
              "4,0,日行情;4,1,证券信息;4,2,交易日历;4,3,-;"
              "5,0,Bug报告;5,1,组合定价;5,2,我的信息;5,3,-");
    EXPECT_EQ(GetUserConfig("other", "quick.titles"), "不是我的");

    // Saving again after a change replaces the values (one row per key).
    table->item(4, 4)->setText("学习交流");
    ButtonNamed(dialog, "保存")->click();
    EXPECT_TRUE(env->Get("quick.buttons").contains("4,3,学习交流"));

    // A new editor loads what was saved; the cell without an item reads "null".
    DialogCustomQuick again;
    const QStringList rows = TableRows(*again.Table());
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0], "研究|市场产品|日行情|组合定价|学习交流");
    EXPECT_EQ(rows[1], "估值参数|波动率分析|数据集市|null|香草理论估值");
    EXPECT_EQ(rows[2], "场外交易|成交簿记|场外估值|询价管理|");

    // Set before the panel is built, because its page is read right after construction.
    ASSERT_TRUE(env->Set("quick_role", "6"));
    const int mark = TestLog::Mark();
    PanelQuick_PC panel;
    // Table row r gives a title in page row 2r and buttons in row 2r+1, so "4,3,学习交流" appears at
    // 9,3. 日行情, 组合定价 and 学习交流 each occur twice, which leaves the first group with 市场产品 alone. A
    // skipped cell leaves a gap: 香草理论估值 stays in column 3.
    EXPECT_EQ(PageText(panel),
              "0,0 #研究|1,0 市场产品|"
              "2,0 #估值参数|3,0 波动率分析|3,1 数据集市|3,3 香草理论估值|"
              "4,0 #场外交易|5,0 成交簿记|5,1 场外估值|5,2 询价管理|"
              "6,0 #场内交易|7,0 场内交易|7,1 套利交易|7,2 场外期权复制|7,3 算法交易|"
              "8,0 #交易信息|9,0 日行情|9,1 证券信息|9,2 交易日历|9,3 学习交流|"
              "10,0 #联系我们|11,0 Bug报告|11,1 组合定价|11,2 我的信息");
    // A button named twice stays at its last place; empty cells are logged.
    EXPECT_EQ(MessagesWith(mark, "WRONG button:"),
              (QStringList{"WRONG button:null", "WRONG button:", "WRONG button:-"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, CustomQuickDb, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(TestDb::BackendName(info.param));
                         });
