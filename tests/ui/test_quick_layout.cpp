/*
 * Checks the texts behind the quick-button panel: the style sheet computed from a screen width,
 * the parsing of a stored role and of a "row,column,caption" cell, and the built-in layout. Each
 * function is called directly with strings or numbers, so no widget is built and the cases share
 * no state and may run in any order.
 */
#include "ui/mainwindow/QuickLayout.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

// The numbers of the style sheet, in order: button font size, height, padding,
// left margin, border radius, border width, label font size.
std::vector<int> StyleNumbers(const QString& sheet)
{
    std::vector<int> numbers;
    // Each key is written so that its first hit is the wanted one: ";padding:" also occurs in the
    // QLabel rule, but the button's comes first, and "px; border:" skips the radius to reach the
    // border width.
    const QStringList keys = {"QPushButton{font-size:", "height:", ";padding:", ";margin-left:",
                              ";border-radius:",        "px; border:", "QLabel{font-size:"};
    for (const QString& key : keys) {
        const int at = sheet.indexOf(key);
        if (at < 0) {
            // A missing key still takes its place, so the later numbers stay lined up with the
            // expected list. A negative number also reads as -1, because the pattern accepts
            // digits only.
            numbers.push_back(-1);
            continue;
        }
        const QRegularExpressionMatch m =
            QRegularExpression("^\\d+").match(sheet.mid(at + key.size()));
        numbers.push_back(m.hasMatch() ? m.captured(0).toInt() : -1);
    }
    return numbers;
}

struct StyleCase
{
    const char* name;
    int width;
    std::vector<int> numbers;
};

} // namespace

TEST(QuickPanelStyle, NumbersFollowTheScreenWidth)
{
    // At 1920 the height is int(42.24) = 42 and the button font int(34.56) = 34, which leaves a
    // padding of 42 - 34 - 1 = 7. At 2560 it is 56 - 46 - 1 = 9.
    const StyleCase cases[] = {
        {"full_hd", 1920, {34, 42, 7, 67, 9, 1, 28}},
        {"wide", 2560, {46, 56, 9, 89, 12, 2, 38}},
        // int(0.022 W) - int(0.018 W) - 1 is negative here: no padding.
        {"tiny", 40, {0, 0, 0, 1, 0, 0, 0}},
        {"none", 0, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const StyleCase& c : cases) {
        const QString sheet = QuickPanelStyleSheet(c.width);
        EXPECT_EQ(StyleNumbers(sheet), c.numbers) << c.name << ": " << sheet.toStdString();
    }
}

TEST(QuickPanelStyle, WholeTextAtFullHd)
{
    // Compares every character, so it also covers the colours, the hover and pressed rules and the
    // spacing that StyleNumbers passes over.
    EXPECT_EQ(QuickPanelStyleSheet(1920),
              QString("QPushButton{font-size:34px;background-color:rgb(70,130,180); color: white; height:42;"
                      "padding:7;margin-left:67;border-radius:9px; border:1px groove gray;border-style: outset;}"
                      "QPushButton:hover{background-color:white; color: black;}QPushButton:pressed{"
                      "background-color:rgb(85, 170, 255); border-style: inset;}QLabel{font-size:28px;"
                      "font:楷体;padding:3;color: white;};"));
}

TEST(QuickRole, StoredTextToRole)
{
    const struct
    {
        const char* text;
        // Text that is not wholly a number gives 0, so "2x" does not become 2. Numbers are passed
        // on without a range check, as 12 and -1 show.
        int role;
    } cases[] = {{"", 5}, {"0", 0}, {"3", 3}, {"6", 6}, {"12", 12}, {"-1", -1}, {"abc", 0}, {"2x", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseQuickRole(c.text), c.role) << "'" << c.text << "'";
}

TEST(QuickCell, SplitsThreePartsOnly)
{
    const struct
    {
        const char* text;
        // Exactly two commas are required. A row or column that is not a number becomes 0, a
        // negative one is kept, and the caption keeps its spaces and may be empty.
        bool ok;
        int row;
        int column;
        const char* caption;
    } cases[] = {
        {"1,2,日行情", true, 1, 2, "日行情"},
        {"0,0, 市场产品 ", true, 0, 0, " 市场产品 "},
        {"x,y,null", true, 0, 0, "null"},
        {"-1,3,-", true, -1, 3, "-"},
        {"0,1,", true, 0, 1, ""},
        {"0,1", false, 0, 0, ""},
        {"0,1,a,b", false, 0, 0, ""},
        {"", false, 0, 0, ""},
    };
    for (const auto& c : cases) {
        int row = 0;
        int column = 0;
        QString caption;
        EXPECT_EQ(SplitQuickCell(c.text, row, column, caption), c.ok) << c.text;
        // After a refusal the outputs are not compared, so callers should not rely on them.
        if (!c.ok)
            continue;
        EXPECT_EQ(row, c.row) << c.text;
        EXPECT_EQ(column, c.column) << c.text;
        EXPECT_EQ(caption, QString(c.caption)) << c.text;
    }
}

TEST(QuickDefaults, TwentyFourCellsRowByRow)
{
    const QStringList cells = DefaultQuickButtons().split(';');
    // Six rows of four, so cell i belongs at row i / 4 and column i % 4: cell 7 is "1,3" and cell
    // 21 is "5,1". The size is asserted first because the checks below index into the list.
    ASSERT_EQ(cells.size(), 24);
    EXPECT_EQ(cells.front(), "0,0,市场产品");
    EXPECT_EQ(cells[7], "1,3,香草理论估值");
    EXPECT_EQ(cells[11], "2,3,-");
    EXPECT_EQ(cells[21], "5,1,-");
    EXPECT_EQ(cells.back(), "5,3,-");
    EXPECT_EQ(DefaultQuickTitles().split(';'),
              (QStringList{"产品研究", "估值参数", "场外交易", "场内交易", "交易信息", "联系我们"}));
    // Every default caption other than "-" names a button.
    for (const QString& cell : cells) {
        const QString caption = cell.section(',', 2);
        if (caption != "-") {
            EXPECT_TRUE(QuickButtonCaptions().contains(caption)) << cell.toStdString();
        }
    }
}
