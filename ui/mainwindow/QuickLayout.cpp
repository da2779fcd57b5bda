/*
 * Turns a role number into a flat list of grid cells, builds the panel's style sheet from the
 * screen width, and holds the text form of the custom arrangement. The fixed pages start as
 * compact row tables, which QuickRolePage expands into cells and closes with a shared contact row.
 * The custom arrangement goes the other way: the defaults are written as text, and SplitQuickCell
 * takes one cell of that text apart. Captions link these pieces, so a caption must be spelled
 * alike in every table.
 */
#include "ui/mainwindow/QuickLayout.h"

#include <algorithm>
#include <utility>

const char* const kQuickRoleKey = "quick_role";
const char* const kQuickTitlesKey = "quick.titles";
const char* const kQuickButtonsKey = "quick.buttons";

namespace {

// One row of a fixed page: a title label, or buttons from column 0 on.
struct PageRow
{
    // Grid row as placed on the page; numbers may skip, as from 3 to 5 in role 1, which leaves the
    // rows between without cells.
    int row;
    QString label;
    QStringList buttons;
};

PageRow Label(int row, const char* title)
{
    return {row, QString::fromUtf8(title), {}};
}

PageRow Buttons(int row, std::initializer_list<const char*> captions)
{
    PageRow result{row, QString(), {}};
    for (const char* caption : captions)
        result.buttons << QString::fromUtf8(caption);
    return result;
}

// Rows must stand in ascending order and end with the contact title, because QuickRolePage puts
// the contact buttons one row below the last entry.
std::vector<PageRow> RoleRows(int role)
{
    switch (role) {
    case 0:
        return {Label(0, "场外交易"), Buttons(1, {"成交簿记", "场外估值", "询价管理"}),
                Label(2, "产品研究"), Buttons(3, {"市场产品", "波动率分析"}),
                Label(4, "估值参数"), Buttons(5, {"数据集市", "日行情"}),
                Label(6, "交易信息"), Buttons(7, {"证券信息", "交易日历"}),
                Label(8, "联系我们")};
    case 1:
        return {Label(0, "产品研究"), Buttons(1, {"市场产品", "波动率分析", "雪球试算", "组合定价"}),
                Label(2, "估值参数"), Buttons(3, {"数据集市"}),
                Label(5, "场内交易"), Buttons(6, {"场内交易", "套利交易", "场外期权复制", "算法交易"}),
                Label(9, "交易信息"), Buttons(10, {"证券信息", "交易日历", "日行情"}),
                Label(11, "联系我们")};
    case 2:
        return {Label(0, "场外交易"), Buttons(1, {"成交簿记", "场外估值"}),
                Label(2, "产品研究"), Buttons(3, {"市场产品", "波动率分析", "雪球试算", "组合定价"}),
                Label(4, "估值参数"), Buttons(5, {"数据集市"}),
                Label(6, "交易信息"), Buttons(7, {"证券信息", "交易日历", "日行情"}),
                Label(8, "联系我们")};
    case 3:
        return {Label(0, "产品研究"), Buttons(1, {"市场产品", "波动率分析", "雪球试算", "组合定价"}),
                Label(2, "估值参数"), Buttons(3, {"数据集市", "热门产品"}),
                Label(4, "交易信息"), Buttons(5, {"证券信息", "交易日历", "日行情"}),
                Label(6, "联系我们")};
    case 4:
        return {Label(0, "产品研究"), Buttons(1, {"市场产品", "波动率分析", "雪球试算", "组合定价"}),
                Label(2, "估值参数"), Buttons(3, {"数据集市"}),
                Label(4, "交易信息"), Buttons(5, {"证券信息", "交易日历"}),
                Label(6, "联系我们")};
    // Role 5 has no case of its own; it shares this page with unknown numbers and with role 6.
    default:
        return {Label(0, "产品研究"), Buttons(1, {"市场产品", "雪球试算", "组合定价", "学习交流"}),
                Label(2, "估值参数"), Buttons(3, {"波动率分析", "数据集市", "雪球业绩比较基准", "香草理论估值"}),
                Label(4, "场外交易"), Buttons(5, {"成交簿记", "场外估值", "询价管理", "雪球报价比对"}),
                Label(8, "交易信息"), Buttons(9, {"证券信息", "交易日历", "日行情"}),
                Label(10, "联系我们")};
    }
}

QStringList FromUtf8List(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list << QString::fromUtf8(text);
    return list;
}

} // namespace

const QStringList& QuickRowTitles()
{
    static const QStringList titles =
        FromUtf8List({"场外交易", "产品研究", "估值参数", "场内交易", "交易信息", "联系我们"});
    return titles;
}

// 场内交易 is both a button caption here and a row title, so a caption alone does not identify a cell;
// QuickGridCell::label tells the two apart.
const QStringList& QuickButtonCaptions()
{
    static const QStringList captions = FromUtf8List(
        {"成交簿记", "场外估值", "询价管理", "香草理论估值", "市场产品", "波动率分析", "雪球试算",
         "组合定价", "数据集市", "产品适配", "热门产品", "模糊搜索", "雪球业绩比较基准", "雪球报价比对",
         "场外期权复制", "净值对比", "场内交易", "算法交易", "套利交易", "风险监控", "日行情", "证券信息",
         "交易日历", "资产相关性", "Bug报告", "我的信息", "学习交流"});
    return captions;
}

int ParseQuickRole(const QString& text)
{
    // Must come before the conversion: toInt also gives 0 for empty text, which would select the
    // page of role 0.
    if (text.isEmpty())
        return 5;
    return text.toInt(nullptr, 10);
}

std::vector<QuickGridCell> QuickRolePage(int role)
{
    std::vector<QuickGridCell> cells;
    int lastRow = 0;
    for (const PageRow& row : RoleRows(role)) {
        if (!row.label.isEmpty())
            cells.push_back({row.row, 0, row.label, true});
        for (int c = 0; c < row.buttons.size(); ++c)
            cells.push_back({row.row, c, row.buttons[c], false});
        // After the loop this is the row of the contact title: 8 for role 0, so its contact
        // buttons land in row 9.
        lastRow = row.row;
    }
    // Every page ends with the contact row under its title; column 1 stays empty.
    cells.push_back({lastRow + 1, 0, QStringLiteral("Bug") + QString::fromUtf8("报告"), false});
    cells.push_back({lastRow + 1, 2, QString::fromUtf8("我的信息"), false});
    return cells;
}

QString QuickPanelStyleSheet(int screenWidth)
{
    const double w = screenWidth;
    // The casts cut off fractions: a width of 1920 gives font 34, height 42 and padding 42 - 34 -
    // 1 = 7.
    const int fontSize = int(0.018 * w);
    const int height = int(0.022 * w);
    // On very narrow widths font and height can truncate to the same number, and the difference
    // would be -1 without the clamp.
    const int padding = std::max(0, height - fontSize - 1);
    return QStringLiteral("QPushButton{font-size:") + QString::number(fontSize)
           + QStringLiteral("px;background-color:rgb(70,130,180); color: white; height:") + QString::number(height)
           + QStringLiteral(";padding:") + QString::number(padding)
           + QStringLiteral(";margin-left:") + QString::number(int(0.035 * w))
           + QStringLiteral(";border-radius:") + QString::number(int(0.005 * w))
           + QStringLiteral("px; border:") + QString::number(int(0.001 * w))
           + QStringLiteral("px groove gray;border-style: outset;}QPushButton:hover{background-color:white; "
                            "color: black;}QPushButton:pressed{background-color:rgb(85, 170, 255); border-style: "
                            "inset;}QLabel{font-size:")
           + QString::number(int(0.015 * w)) + QString::fromUtf8("px;font:楷体;padding:3;color: white;};");
}

// The order differs from QuickRowTitles and matches the rows of DefaultQuickButtons, so reorder
// both together.
QString DefaultQuickTitles()
{
    return QString::fromUtf8("产品研究;估值参数;场外交易;场内交易;交易信息;联系我们");
}

QString DefaultQuickButtons()
{
    // The first index counts button rows only, without the title rows between them. A "-" is
    // written out like a caption, so all 24 positions appear in the text.
    static const char* const rows[6][kQuickButtonColumns] = {
        {"市场产品", "雪球试算", "组合定价", "学习交流"},
        {"波动率分析", "数据集市", "雪球业绩比较基准", "香草理论估值"},
        {"成交簿记", "场外估值", "询价管理", "-"},
        {"场内交易", "套利交易", "场外期权复制", "算法交易"},
        {"日行情", "证券信息", "交易日历", "-"},
        {"Bug报告", "-", "我的信息", "-"},
    };
    QStringList cells;
    for (int r = 0; r < 6; ++r) {
        // Yields cells such as "0,1,雪球试算", joined by semicolons; a caption therefore must contain
        // neither a comma nor a semicolon.
        for (int c = 0; c < kQuickButtonColumns; ++c)
            cells << QStringLiteral("%1,%2,").arg(r).arg(c) + QString::fromUtf8(rows[r][c]);
    }
    return cells.join(QLatin1Char(';'));
}

bool SplitQuickCell(const QString& cell, int& row, int& column, QString& caption)
{
    // Keeping empty parts lets "1,2," through with an empty caption, while "1,2" is refused. On
    // refusal the output arguments keep their old values.
    const QStringList parts = cell.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return false;
    // Ranges are not checked here: "9,7,x" succeeds with row 9 and column 7, so the caller has to
    // check them against its grid.
    row = parts[0].toInt(nullptr, 10);
    column = parts[1].toInt(nullptr, 10);
    caption = parts[2];
    return true;
}
