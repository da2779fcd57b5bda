/*
 * Stores a quick-panel role and optional custom settings for a test user, builds a PanelQuick_PC
 * and compares the page it shows with an expected text. The expected pages are strings of
 * "row,column caption" cells joined by "|", with "#" before a heading. One table pairs stored
 * settings with a page and the log lines it should cause, and a parameterized test runs once per
 * entry. Settings have to be stored before the panel is constructed, because the page is read
 * straight after construction. A separate test looks at the whole set of buttons and labels, shown
 * or not.
 */
#include "ui/mainwindow/PanelQuick_PC.h"

#include "QuickTestSupport.h"
#include "support/TestLog.h"

#include "app/UserConfig.h"

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

using TestDb::Backend;
using UiTest::PageText;
using UiTest::QuickUserEnv;
using UiTest::ShownTexts;

namespace {

const char* const kRole0 =
    "0,0 #场外交易|1,0 成交簿记|1,1 场外估值|1,2 询价管理|2,0 #产品研究|3,0 市场产品|3,1 波动率分析|"
    "4,0 #估值参数|5,0 数据集市|5,1 日行情|6,0 #交易信息|7,0 证券信息|7,1 交易日历|8,0 #联系我们|"
    "9,0 Bug报告|9,2 我的信息";
// Rows without cells are part of the layout: here rows 4, 7 and 8 stay empty, so closing the gaps
// would change the row numbers and fail the comparison.
const char* const kRole1 =
    "0,0 #产品研究|1,0 市场产品|1,1 波动率分析|1,2 雪球试算|1,3 组合定价|2,0 #估值参数|3,0 数据集市|"
    "5,0 #场内交易|6,0 场内交易|6,1 套利交易|6,2 场外期权复制|6,3 算法交易|9,0 #交易信息|10,0 证券信息|"
    "10,1 交易日历|10,2 日行情|11,0 #联系我们|12,0 Bug报告|12,2 我的信息";
const char* const kRole2 =
    "0,0 #场外交易|1,0 成交簿记|1,1 场外估值|2,0 #产品研究|3,0 市场产品|3,1 波动率分析|3,2 雪球试算|"
    "3,3 组合定价|4,0 #估值参数|5,0 数据集市|6,0 #交易信息|7,0 证券信息|7,1 交易日历|7,2 日行情|"
    "8,0 #联系我们|9,0 Bug报告|9,2 我的信息";
// The hot-product button sits at row 3, column 1 but never shows.
const char* const kRole3 =
    "0,0 #产品研究|1,0 市场产品|1,1 波动率分析|1,2 雪球试算|1,3 组合定价|2,0 #估值参数|3,0 数据集市|"
    "4,0 #交易信息|5,0 证券信息|5,1 交易日历|5,2 日行情|6,0 #联系我们|7,0 Bug报告|7,2 我的信息";
// Same page as kRole3 except that row 5 ends after its second button, without 日行情.
const char* const kRole4 =
    "0,0 #产品研究|1,0 市场产品|1,1 波动率分析|1,2 雪球试算|1,3 组合定价|2,0 #估值参数|3,0 数据集市|"
    "4,0 #交易信息|5,0 证券信息|5,1 交易日历|6,0 #联系我们|7,0 Bug报告|7,2 我的信息";
const char* const kRole5 =
    "0,0 #产品研究|1,0 市场产品|1,1 雪球试算|1,2 组合定价|1,3 学习交流|2,0 #估值参数|3,0 波动率分析|"
    "3,1 数据集市|3,2 雪球业绩比较基准|3,3 香草理论估值|4,0 #场外交易|5,0 成交簿记|5,1 场外估值|"
    "5,2 询价管理|5,3 雪球报价比对|8,0 #交易信息|9,0 证券信息|9,1 交易日历|9,2 日行情|10,0 #联系我们|"
    "11,0 Bug报告|11,2 我的信息";

struct LayoutCase
{
    // Also becomes the suffix of the generated test name, so it must be unique in the table and
    // hold nothing but letters, digits and underscores.
    const char* name;
    const char* role;     // stored "quick_role"; null stores none
    const char* titles;   // stored "quick.titles"; null stores none
    const char* buttons;  // stored "quick.buttons"; null stores none
    const char* page;     // PageText of the built panel
    QStringList wrongButtons;  // "WRONG button..." lines expected, in order
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LayoutCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

QString Text(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Matches by substring, so it collects both the unknown-caption lines and the "WRONG button place"
// lines, in the order they were logged after the mark.
QStringList WrongButtonLines(int mark)
{
    QStringList lines;
    for (const QString& message : TestLog::MessagesSince(mark)) {
        if (message.contains("WRONG button"))
            lines << message;
    }
    return lines;
}

// On the custom page title number t goes to row 2t, and a button stored as "r,c,caption" goes to
// row 2r+1, column c: "1,2,日行情" lands at 3,2. Captions are trimmed, and entries without exactly
// three fields or with a negative place are dropped without a log line. A role that is not a
// number reads as 0, whereas a missing, negative or too large one gives the page of role 5.
const LayoutCase kLayoutCases[] = {
    {"role0", "0", nullptr, nullptr, kRole0, {}},
    {"role1", "1", nullptr, nullptr, kRole1, {}},
    {"role2", "2", nullptr, nullptr, kRole2, {}},
    {"role3", "3", nullptr, nullptr, kRole3, {}},
    {"role4", "4", nullptr, nullptr, kRole4, {}},
    {"role5", "5", nullptr, nullptr, kRole5, {}},
    {"no_role_stored", nullptr, nullptr, nullptr, kRole5, {}},
    {"role_beyond_six", "7", nullptr, nullptr, kRole5, {}},
    {"negative_role", "-1", nullptr, nullptr, kRole5, {}},
    {"role_not_a_number", "abc", nullptr, nullptr, kRole0, {}},
    // The custom page only comes with role 6.
    {"arrangement_without_role_6", "5", "A", "0,0,日行情", kRole5, {}},
    {"custom_nothing_saved", "6", nullptr, nullptr, "0,0 #", {}},
    {"custom_interleaves_titles_and_rows", "6", "A;B", "1,2,日行情;0,0, 市场产品 ;0,1,没有的按钮",
     "0,0 #A|1,0 市场产品|2,0 #B|3,2 日行情", {"WRONG button:没有的按钮"}},
    {"custom_bad_shapes_skipped_silently", "6", "T", "0,0;0,0,市场产品,x;0,1,组合定价;", "0,0 #T|1,1 组合定价",
     {}},
    {"custom_empty_cells_of_the_editor", "6", "T", "0,0,-;0,1,null;0,2,;0,3,日行情", "0,0 #T|1,3 日行情",
     {"WRONG button:-", "WRONG button:null", "WRONG button:"}},
    {"custom_negative_place", "6", "T", "-1,0,市场产品;0,-2,组合定价;0,0,日行情", "0,0 #T|1,0 日行情", {}},
    {"custom_empty_titles_kept", "6", ";X;", "2,0,日行情", "0,0 #|2,0 #X|4,0 #|5,0 日行情", {}},
    {"custom_unnumbered_place_reads_zero", "6", "T", "a,b,日行情", "0,0 #T|1,0 日行情", {}},
    // A corrupted place must not make the grid allocate that many rows.
    {"custom_place_far_out", "6", "T", "100000000,0,市场产品;0,100000000,组合定价;0,0,日行情",
     "0,0 #T|1,0 日行情",
     {"WRONG button place:100000000,0,市场产品", "WRONG button place:0,100000000,组合定价"}},
    // The hot-product button stays hidden wherever the user puts it.
    {"custom_hot_product_stays_hidden", "6", "T", "0,0,热门产品;0,1,产品适配", "0,0 #T|1,1 产品适配", {}},
};

class QuickPanelLayout : public ::testing::TestWithParam<LayoutCase>
{
};

} // namespace

TEST_P(QuickPanelLayout, PageFollowsRoleAndSettings)
{
    const LayoutCase& c = GetParam();
    QuickUserEnv env(Backend::SQLite);
    ASSERT_TRUE(env.ok()) << env.error().toStdString();
    // Another user's settings never reach this user's panel.
    ASSERT_TRUE(SetUserConfig("other", "quick_role", "1"));
    ASSERT_TRUE(env.Set("quick_role", Text(c.role)));
    ASSERT_TRUE(env.Set("quick.titles", Text(c.titles)));
    ASSERT_TRUE(env.Set("quick.buttons", Text(c.buttons)));

    // Taken just before construction so that log lines from storing the settings cannot count as
    // the panel's own.
    const int mark = TestLog::Mark();
    PanelQuick_PC panel;
    EXPECT_EQ(panel.windowTitle(), "快捷操作");
    EXPECT_EQ(PageText(panel), Text(c.page));
    EXPECT_EQ(WrongButtonLines(mark), c.wrongButtons);

    // Nothing outside the page shows: the labels and buttons shown are exactly
    // those of the page.
    QStringList pageTexts;
    // Cuts the place off at the first space, so "0,0 #A" leaves "#A" and the heading mark still
    // separates titles from buttons.
    for (const QString& cell : PageText(panel).split('|', Qt::SkipEmptyParts))
        pageTexts << cell.section(' ', 1);
    pageTexts.sort();
    EXPECT_EQ(ShownTexts(panel), pageTexts);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuickPanelLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(QuickPanelButtons, AllCaptionsConnectedOnceWithTheirStyles)
{
    QuickUserEnv env(Backend::SQLite);
    ASSERT_TRUE(env.ok()) << env.error().toStdString();
    PanelQuick_PC panel;
    const QList<QAbstractButton*> all = panel.findChildren<QAbstractButton*>();
    // findChildren also returns hidden widgets: with nothing stored the page of role 5 shows 17
    // buttons, yet all 27 exist.
    EXPECT_EQ(all.size(), 27);
    for (QAbstractButton* button : all) {
        // Getting the same pointer back proves the caption unique; with two buttons of one caption
        // the lookup could return just one of them.
        EXPECT_EQ(panel.Button(button->text()), button) << button->text().toStdString();
    }
    EXPECT_EQ(panel.Button("产品适配")->styleSheet(), "background-color:Plum;");
    EXPECT_EQ(panel.Button("热门产品")->styleSheet(), "background-color:Plum;");
    EXPECT_EQ(panel.Button("没有的按钮"), nullptr);
    // Six is the number of different headings across the role pages; the page built here shows
    // five of them.
    EXPECT_EQ(panel.findChildren<QLabel*>().size(), 6);
    EXPECT_TRUE(panel.styleSheet().startsWith("QPushButton{font-size:"));
}
