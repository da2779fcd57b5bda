/*
 * Sends mouse events to a table header that draws column groups in two bands, and checks the
 * signals, sort state, size hints and pixels that result. The fixture shows a table of 32 columns
 * with five groups, and its helpers turn a column number into a point in the upper or lower band.
 * Clicks go to the header's viewport and signal spies record what it emits. The points hold only
 * for the widths and the header height of 60 that the fixture gives.
 */
#include "ui/widgets/MultilineHeaderView.h"
#include "ui/widgets/TableWidgets.h"

#include <QFontMetrics>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The vanilla table's shape: five groups of five columns after four plain ones.
class GroupedHeader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QStringList labels;
        for (int c = 0; c < 32; ++c)
            labels << QStringLiteral("列%1").arg(c);
        table.SetHeaderLabels(labels);
        for (int g = 0; g < 5; ++g)
            table.AddHeaderGroup(4 + 5 * g, 5, QStringLiteral("组%1").arg(g), QColor(200, 220, 240));
        // The minimum lies below the 40 pixels set next, since Qt raises a smaller width to the
        // minimum. At 40 each, the 32 columns take 1280 of the 1400 pixels, so they fit without
        // scrolling.
        table.horizontalHeader()->setMinimumSectionSize(10);
        for (int c = 0; c < 32; ++c)
            table.setColumnWidth(c, 40);
        table.resize(1400, 300);
        table.show();
        header = table.HeaderView();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    }

    // The middle of a column, below the group titles: column 5 starts at 200, so the point is
    // (220, 45).
    QPoint Lower(int column) const
    {
        return QPoint(header->sectionViewportPosition(column) + 20, 45);
    }
    QPoint Upper(int column) const
    {
        return QPoint(header->sectionViewportPosition(column) + 20, 10);
    }
    void Click(const QPoint& at)
    {
        // A header view is a scroll area, so its mouse events must go to the viewport, not to the
        // header itself.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    MultilineHeaderExportTableWidget table;
    multilineheaderview* header = nullptr;
};

} // namespace

TEST_F(GroupedHeader, GroupsCoverTheirColumns)
{
    for (int c = 0; c < 32; ++c) {
        const bool grouped = c >= 4 && c <= 28;
        EXPECT_EQ(header->GroupOf(c) != nullptr, grouped) << "column " << c;
    }
    // Groups start at 4 + 5 * g, so the second spans 9 to 13 and the fifth ends at 28; columns 29
    // to 31 are plain again.
    EXPECT_EQ(header->GroupOf(9)->First, 9);
    EXPECT_EQ(header->GroupOf(13)->Last, 13);
    EXPECT_EQ(header->height(), 60);
}

TEST_F(GroupedHeader, ClicksCycleTheSortState)
{
    QSignalSpy sort(header, &multilineheaderview::headerSortClicked);
    QSignalSpy clicked(header, &multilineheaderview::headerClicked);
    Click(Lower(5));
    Click(Lower(5));
    Click(Lower(5));
    Click(Lower(6));
    Click(Upper(2));  // an ungrouped column is clickable over the full height
    ASSERT_EQ(sort.count(), 5);
    // Pairs of sort state and column. Repeated clicks on column 5 alternate 3, 2, 3; column 6 then
    // starts at 3 again instead of going on to 2.
    const int expected[][2] = {{3, 5}, {2, 5}, {3, 5}, {3, 6}, {3, 2}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sort[i][0].toInt(), expected[i][0]) << "click " << i;
        EXPECT_EQ(sort[i][1].toInt(), expected[i][1]) << "click " << i;
    }
    EXPECT_EQ(clicked.count(), 5);
    EXPECT_EQ(header->SortSection(), 2);
}

TEST_F(GroupedHeader, TitleBandOfAGroupIsNotClickable)
{
    QSignalSpy clicked(header, &multilineheaderview::headerClicked);
    Click(Upper(5));
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, Lower(7));
    // A press in the label band does not count when the release lands in the title band of the
    // same column.
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, Upper(7));
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(GroupedHeader, CheckAllColumnToggles)
{
    QSignalSpy all(header, &multilineheaderview::headerSelectAll);
    QSignalSpy none(header, &multilineheaderview::headerClearSelection);
    QSignalSpy sort(header, &multilineheaderview::headerSortClicked);
    Click(Lower(0));
    EXPECT_TRUE(header->IsCheckAll());
    Click(Lower(0));
    EXPECT_FALSE(header->IsCheckAll());
    EXPECT_EQ(all.count(), 1);
    EXPECT_EQ(none.count(), 1);
    EXPECT_EQ(sort.count(), 0);
}

TEST_F(GroupedHeader, PressAndReleaseOnDifferentColumnsOrAtAnEdgeEmitNothing)
{
    QSignalSpy clicked(header, &multilineheaderview::headerClicked);
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, Upper(2));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, Upper(3));
    // Press and release share one column here, so only the distance of 3 pixels from its left edge
    // can hold the signal back.
    const QPoint nearEdge(header->sectionViewportPosition(2) + 3, 30);
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, nearEdge);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, nearEdge);
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(GroupedHeader, PaintsWithoutTouchingTheTable)
{
    table.setRowCount(3);
    const QImage picture = header->grab().toImage();
    EXPECT_EQ(picture.height(), 60);
    // A grouped column is filled with its group's colour.
    const QColor fill = picture.pixelColor(header->sectionViewportPosition(6) + 4, 40);
    EXPECT_EQ(fill, QColor(200, 220, 240));
    EXPECT_FALSE(table.isSortingEnabled());
    EXPECT_EQ(table.rowCount(), 3);
}

TEST(MultilineHeader, IsCheckAllSetsTheFlag)
{
    MultilineHeaderExportTableWidget table;
    // This overload sets the flag, while IsCheckAll reads it. Sort state 1 and section -1 are the
    // values before a click.
    table.HeaderView()->isCheckAll(true);
    EXPECT_TRUE(table.HeaderView()->IsCheckAll());
    EXPECT_EQ(table.HeaderView()->SortState(), 1);
    EXPECT_EQ(table.HeaderView()->SortSection(), -1);
}

TEST_F(GroupedHeader, SizeHintsHoldThePaintedLabels)
{
    // The labels are painted by the header, not held by the table's header
    // items: a column fitted to its header must still show them whole.
    const QFontMetrics metrics(QFont(QStringLiteral("宋体"), 9));
    // Column 0 must have room for 序号 plus 21 pixels, although the label handed in for it was 列0.
    EXPECT_GE(header->sectionSizeHint(0), 3 + 14 + 4 + metrics.horizontalAdvance(QStringLiteral("序号")));
    EXPECT_GT(header->sectionSizeHint(1), metrics.horizontalAdvance(QStringLiteral("列1")));
    EXPECT_GT(header->sectionSizeHint(12), metrics.horizontalAdvance(QStringLiteral("列12")));
    table.SetHeaderLabels({QString(), QStringLiteral("上一行\n下一行也更长")});
    EXPECT_GT(header->sectionSizeHint(1), metrics.horizontalAdvance(QStringLiteral("下一行也更长")));
    // The width goes by the longest line: more than the second line alone, less than both lines
    // set side by side.
    EXPECT_LT(header->sectionSizeHint(1), metrics.horizontalAdvance(QStringLiteral("上一行下一行也更长")));
}
