/*
 * Drives the ScreenShot overlay with synthetic mouse and key events over a generated 800 by 600
 * picture, and checks the selection, the drawn shapes, the tool bars and what is handed over on
 * submit or save. The geometry tests call static functions and need no window. The other overlay
 * tests share a fixture that installs the fake screen source before constructing the overlay,
 * since construction takes the grab, and then shows it, since the overlay finishes part of its
 * work while painting. A peer object reads the private state between events. The last test uses
 * the real desktop and is skipped on the offscreen platform.
 */
#include "ui/capture/CaptureBars.h"
#include "ui/capture/ScreenShot.h"

#include "UiTestSupport.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdio>

using namespace CaptureStyle;

// Reads the overlay's private state for the tests.
class ScreenShotTestPeer
{
public:
    // Keeps a reference and copies nothing, so one peer follows the overlay through later events
    // and resets, but must not be used after the overlay is destroyed.
    explicit ScreenShotTestPeer(ScreenShot& shot)
        : s(shot)
    {
    }
    ShotState state() const { return s.state; }
    // Computed from the two stored drag points, while shownSelection() reads the rectangle the
    // overlay keeps. Tests check one or the other to see that both follow a move.
    QRect selection() const { return ScreenShot::normalizedRect(s.anchor, s.endPoint); }
    QRect shownSelection() const { return s.selectionRect; }
    const QList<ShotShape>& shapes() const { return s.shapes; }
    ShotTool tool() const { return s.currentTool; }
    bool drawingMode() const { return s.drawingMode; }
    bool functionBarShown() const { return s.functionBarShown; }
    int grabbedHandle() const { return s.grabbedHandle; }
    int hitHandle(const QPoint& p) const { return s.hitHandle(p); }
    QSize screenSize() const { return QSize(s.screenWidth, s.screenHeight); }
    QPixmap screenImage() const { return s.screenImage; }
    FunctionKey* functionKey() const { return s.functionKey; }
    QTextEdit* editor() const { return s.textEditor; }
    int textPointSize() const { return s.textPointSize; }
    QFont textFont() const { return s.textFont; }
    SelectionBar* bar(ShotTool tool) const { return record(tool).bar; }
    QPen pen(ShotTool tool) const { return record(tool).pen; }
    bool active(ShotTool tool) const { return record(tool).active; }
    // Changes just the stored index; pen and indicator do not react until the matching colour slot
    // is called.
    void setColorIndex(ShotTool tool, int index) { record(tool).colorIndex = index; }
    void setWeight(ShotTool tool, int weight) { record(tool).weight = weight; }

private:
    // Can return a mutable record from a const method because s is a reference, and constness of
    // the peer does not extend to the object it refers to. Any tool not listed, NoTool included,
    // falls through to the rectangle record.
    ScreenShot::ToolRecord& record(ShotTool tool) const
    {
        switch (tool) {
        case ShotTool::TextTool: return s.tools[ScreenShot::TextSlot];
        case ShotTool::BrushTool: return s.tools[ScreenShot::BrushSlot];
        case ShotTool::ArrowTool: return s.tools[ScreenShot::ArrowSlot];
        case ShotTool::EllipseTool: return s.tools[ScreenShot::EllipseSlot];
        default: return s.tools[ScreenShot::RectSlot];
        }
    }
    ScreenShot& s;
};

namespace {

// Size of the fake screen. Expected positions near the edges are worked out from these two values,
// so changing them means recalculating those tables.
constexpr int kW = 800;
constexpr int kH = 600;

// Every pixel tells where it came from: red = x mod 256, green = y mod 256.
QPixmap PatternScreen(int blue = 77)
{
    // Format_RGB32 stores one aligned 32-bit value per pixel, which is what makes the cast of a
    // scan line to QRgb valid. Pixel (110,120) becomes (110,120,77); red repeats from x = 256 on,
    // so x = 300 gives 44.
    QImage image(kW, kH, QImage::Format_RGB32);
    for (int y = 0; y < kH; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kW; ++x)
            line[x] = qRgb(x % 256, y % 256, blue);
    }
    return QPixmap::fromImage(image);
}

// Sends the event straight to the widget and returns after it has been handled, so a test can
// check state on the next line. The position is local to the widget; the global one is derived
// from it.
void SendMouse(QWidget& w, QEvent::Type type, const QPoint& p, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(p), QPointF(p), QPointF(w.mapToGlobal(p)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
    // Stand in for the event loop: the overlay commits shapes and handles when painted.
    w.repaint();
}

void Press(QWidget& w, const QPoint& p, Qt::MouseButton b = Qt::LeftButton)
{
    SendMouse(w, QEvent::MouseButtonPress, p, b, b);
}
void Move(QWidget& w, const QPoint& p, Qt::MouseButtons held = Qt::LeftButton)
{
    // A move has no causing button, as in real Qt events; the buttons kept down are passed
    // separately, and an empty set means hovering.
    SendMouse(w, QEvent::MouseMove, p, Qt::NoButton, held);
}
void Release(QWidget& w, const QPoint& p, Qt::MouseButton b = Qt::LeftButton)
{
    // The held set is empty because Qt reports the buttons still down after the release.
    SendMouse(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton);
}
void Drag(QWidget& w, const QPoint& from, const QPoint& to)
{
    Press(w, from);
    // The stop halfway makes the overlay handle an intermediate position too, so a move or resize
    // that added up its offsets wrongly would end in the wrong place.
    Move(w, (from + to) / 2);
    Move(w, to);
    Release(w, to);
}

// Sends a key press without a release or a repaint, which is enough for shortcuts handled on the
// press.
void Key(QWidget& w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&w, &event);
}

std::string Str(const QRect& r)
{
    // Four ints of at most 11 characters, five fixed characters and the terminator need 50 bytes,
    // so the text always fits.
    char text[64];
    std::snprintf(text, sizeof text, "(%d,%d %dx%d)", r.x(), r.y(), r.width(), r.height());
    return text;
}

class Capture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the overlay is constructed, because the constructor already grabs the
        // screen. The lambda reads blue at each grab, so a test can change the colour of the next
        // picture.
        ScreenShot::SetScreenSource([this](const QRect& area) {
            grabbed.push_back(area);
            return PatternScreen(blue);
        });
        shot.reset(new ScreenShot(&owner));
        Show();
    }
    void TearDown() override
    {
        // The source is static and its lambda points into this fixture, so it has to be cleared
        // before the fixture goes away, after the overlay that may call it.
        shot.reset();
        ScreenShot::SetScreenSource(nullptr);
    }

    // Paints only reach an exposed window.
    void Show()
    {
        shot->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shot.get()));
    }

    // A selection from p to q, finished: function bar shown.
    void Select(const QPoint& p, const QPoint& q) { Drag(*shot, p, q); }

    // Blue channel of the next grabbed picture; changing it has no effect on a picture already
    // taken.
    int blue = 77;
    // One entry per grab with the area the overlay asked for, so its size counts the grabs.
    std::vector<QRect> grabbed;
    // Receives the submitted picture. Declared before shot so that it is destroyed after the
    // overlay, which was given its address.
    QTextEdit owner;
    std::unique_ptr<ScreenShot> shot;
};

} // namespace

// ---- pure geometry ----

TEST(CaptureGeometry, NormalizedRectIsTheSameInEveryDirectionAndNeverEmpty)
{
    struct Case
    {
        const char* name;
        QPoint p, q;
        QRect expected;
    };
    // The width is the distance between the points, not the count of pixels touched: 10 to 110
    // gives 100, and the inclusive right edge is 109. A distance of zero is raised to 1, which is
    // why a click still gives a 1 by 1 rectangle.
    const Case cases[] = {
        {"forward", {10, 20}, {110, 70}, {10, 20, 100, 50}},
        {"backward", {110, 70}, {10, 20}, {10, 20, 100, 50}},
        {"mixed", {110, 20}, {10, 70}, {10, 20, 100, 50}},
        {"click", {5, 5}, {5, 5}, {5, 5, 1, 1}},
        {"flatLine", {5, 9}, {40, 9}, {5, 9, 35, 1}},
    };
    for (const Case& c : cases) {
        const QRect found = ScreenShot::normalizedRect(c.p, c.q);
        EXPECT_EQ(found, c.expected) << c.name << ": found " << Str(found);
    }
}

TEST(CaptureGeometry, FunctionBarBelowAboveOrInsideTheSelection)
{
    struct Case
    {
        const char* name;
        QRect selection;
        QPoint expected;
    };
    // The bar's left edge is right() - width - 1. QRect edges are inclusive, so a selection at x =
    // 100 with width 400 has right() = 499 and the bar starts at 183. A height of 411 puts the
    // bottom at 510 and the bar still goes below; 412 gives 511 and moves it above.
    const QSize bar(315, 30);
    // H = 600: below while bottom <= 510; else above while top > 50; else at the top.
    const Case cases[] = {
        {"below", {100, 100, 400, 200}, {499 - 315 - 1, 299 + 3}},
        {"belowAtLimit", {100, 100, 400, 411}, {183, 510 + 3}},
        {"above", {100, 100, 400, 412}, {183, 100 - 30 - 3}},
        {"insideAtTop", {100, 50, 400, 540}, {183, 50}},
    };
    for (const Case& c : cases) {
        const QPoint found = ScreenShot::functionKeyOrigin(c.selection, bar, 600);
        EXPECT_EQ(found, c.expected) << c.name << " selection " << Str(c.selection) << " found (" << found.x() << ","
                                     << found.y() << ")";
    }
}

TEST(CaptureGeometry, MagnifierKeepsInsideTheScreen)
{
    struct Case
    {
        const char* name;
        QPoint cursor;
        QPoint expected;
    };
    // The normal place is 5 px right of and 25 px below the cursor. It holds while x + 127 <= 800
    // and y + 147 <= 600, so 673 and 453 are the last values that fit. One pixel further the
    // offset flips: 674 - 127 = 547 and 454 - 147 = 307. For a cursor at 900 the flipped 773 is
    // still too far right and is limited to 800 - 127 = 673.
    const Case cases[] = {
        {"rightAndBelow", {100, 100}, {105, 125}},
        {"rightEdgeExactFit", {673, 453}, {678, 478}},
        {"leftOfCursorNearRightEdge", {674, 100}, {547, 100 + 25}},
        {"aboveNearBottom", {100, 454}, {105, 307}},
        {"cursorBeyondTheRightEdge", {900, 100}, {673, 125}},
    };
    for (const Case& c : cases) {
        const QPoint found = ScreenShot::magnifierOrigin(c.cursor, kW, kH);
        EXPECT_EQ(found, c.expected) << c.name << " cursor (" << c.cursor.x() << "," << c.cursor.y() << ") found ("
                                     << found.x() << "," << found.y() << ")";
    }
}

TEST(CaptureGeometry, SizeLabelAboveTheSelectionOrInsideNearTheTop)
{
    // The label goes 21 px above the top edge if that stays on the screen: 21 gives 0. From 20
    // downwards it moves to one pixel below the top edge instead.
    EXPECT_EQ(ScreenShot::sizeLabelOrigin(QRect(10, 21, 5, 5)), QPoint(11, 0));
    EXPECT_EQ(ScreenShot::sizeLabelOrigin(QRect(10, 20, 5, 5)), QPoint(11, 21));
    EXPECT_EQ(ScreenShot::sizeLabelOrigin(QRect(0, 0, 1, 1)), QPoint(1, 1));
}

// Reference: hand computation of the head (15 px long, 7.5 px half-width) and
// the shaft corners 5 px inside it, with truncation toward zero.
TEST(CaptureGeometry, ArrowPolygons)
{
    struct Case
    {
        const char* name;
        QPoint tail, tip;
        QPolygon head, shaft;
    };
    // Polygons compare point by point, so the order counts: tip or tail first, then the two
    // corners. For the arrow to the right the head starts at 100 - 15 = 85 with corners at 7.5,
    // cut to 7, and the shaft corners lie at 7.5 - 5 = 2.5, cut to 2.
    const Case cases[] = {
        {"right", {0, 0}, {100, 0}, QPolygon({{100, 0}, {85, 7}, {85, -7}}), QPolygon({{0, 0}, {85, 2}, {85, -2}})},
        {"down", {0, 0}, {0, 100}, QPolygon({{0, 100}, {-7, 85}, {7, 85}}), QPolygon({{0, 0}, {-2, 85}, {2, 85}})},
    };
    for (const Case& c : cases) {
        QPolygon head, shaft;
        ScreenShot::arrowPolygons(c.tail, c.tip, head, shaft);
        EXPECT_EQ(head, c.head) << c.name;
        EXPECT_EQ(shaft, c.shaft) << c.name;
    }
}

TEST(CaptureGeometry, PictureNameHasNoLeadingZerosAndNoExtension)
{
    EXPECT_EQ(ScreenShot::pictureName(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2))), QStringLiteral("2024-3-5_9-7-2"));
    EXPECT_EQ(ScreenShot::pictureName(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))),
              QStringLiteral("2026-12-31_23-59-59"));
    EXPECT_EQ(ScreenShot::pictureName(QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0))), QStringLiteral("2025-1-1_0-0-0"));
}

// ---- selection ----

TEST_F(Capture, StartsIdleWithTheGrabbedScreen)
{
    ScreenShotTestPeer peer(*shot);
    EXPECT_EQ(peer.state(), ShotState::Idle);
    // The fake source ignores the requested area, so this is the size of the picture it handed
    // back.
    EXPECT_EQ(peer.screenSize(), QSize(kW, kH));
    ASSERT_EQ(grabbed.size(), 1u);
    // The overlay asks for the whole primary screen.
    EXPECT_EQ(grabbed[0], QGuiApplication::primaryScreen()->geometry()) << Str(grabbed[0]);
    // isHidden() asks whether the widget itself is hidden, whatever its parent's state, so it is
    // stricter here than a negated isVisible().
    EXPECT_TRUE(peer.functionKey()->isHidden());
    for (ShotTool t : {ShotTool::TextTool, ShotTool::BrushTool, ShotTool::ArrowTool, ShotTool::EllipseTool,
                       ShotTool::RectangleTool})
        EXPECT_TRUE(peer.bar(t)->isHidden());
    EXPECT_TRUE(peer.editor()->isHidden());
    EXPECT_EQ(peer.bar(ShotTool::TextTool)->sizeCombo->currentText(), QStringLiteral("14"));
    EXPECT_EQ(peer.pen(ShotTool::BrushTool).width(), 3);
    EXPECT_EQ(peer.pen(ShotTool::TextTool).color(), QColor(255, 0, 0));
    EXPECT_EQ(peer.textFont().pointSize(), 14);
}

TEST_F(Capture, ClickWithoutDragSelectsOnePixel)
{
    ScreenShotTestPeer peer(*shot);
    Press(*shot, {300, 200});
    EXPECT_EQ(peer.state(), ShotState::Selecting);
    Release(*shot, {300, 200});
    EXPECT_EQ(peer.state(), ShotState::Selected);
    // Both drag points are equal, and the lower limit of one pixel in normalizedRect keeps the
    // selection from being empty.
    EXPECT_EQ(peer.shownSelection(), QRect(300, 200, 1, 1));
    EXPECT_TRUE(peer.functionBarShown());
    EXPECT_TRUE(peer.functionKey()->isVisible());
}

TEST_F(Capture, DragInEitherDirectionGivesTheSameSelectionAndPlacesTheBar)
{
    Select({400, 300}, {100, 100});
    ScreenShotTestPeer peer(*shot);
    EXPECT_EQ(peer.shownSelection(), QRect(100, 100, 300, 200));
    // Without the reset the second drag would start on the corner of the existing selection and
    // resize it instead of making a new one.
    shot->resetCapture();
    Select({100, 100}, {400, 300});
    EXPECT_EQ(peer.shownSelection(), QRect(100, 100, 300, 200));
    // Right-aligned one pixel left of the selection's right edge, 3 px below it.
    EXPECT_EQ(peer.functionKey()->pos(), QPoint(399 - 315 - 1, 299 + 3));
}

TEST_F(Capture, MovingStopsAtTheScreenEdges)
{
    ScreenShotTestPeer peer(*shot);
    Select({100, 100}, {200, 150});
    // A press inside the selection and away from its handles starts a move. The drag asks for far
    // more than the 100 px available on each side, so the position stops at 0 while the size stays
    // 100 by 50.
    Drag(*shot, {150, 120}, {-500, -500});
    EXPECT_EQ(peer.state(), ShotState::Moved);
    EXPECT_EQ(peer.shownSelection(), QRect(0, 0, 100, 50)) << Str(peer.shownSelection());

    // The inclusive right and bottom edges stop at W and H.
    Drag(*shot, {50, 25}, {2000, 2000});
    // With right() at 800 and a width of 100 the left edge is at 701; with bottom() at 600 and a
    // height of 50 the top is at 551.
    const QRect r = peer.shownSelection();
    EXPECT_EQ(r.right(), kW) << Str(r);
    EXPECT_EQ(r.bottom(), kH) << Str(r);
    EXPECT_EQ(r.size(), QSize(100, 50));
    EXPECT_TRUE(peer.functionBarShown());
}

TEST_F(Capture, MoveFollowsTheDragAndHidesTheBarMeanwhile)
{
    ScreenShotTestPeer peer(*shot);
    Select({100, 100}, {200, 150});
    Press(*shot, {150, 120});
    EXPECT_EQ(peer.state(), ShotState::Moving);
    EXPECT_FALSE(peer.functionKey()->isVisible());
    Move(*shot, {160, 140});
    // The cursor went from (150,120) to (160,140), so the rectangle shifts by 10 and 20 and keeps
    // its size.
    EXPECT_EQ(peer.shownSelection(), QRect(110, 120, 100, 50));
    Release(*shot, {160, 140});
    // The drag points must have moved along with the shown rectangle; otherwise the next step that
    // computes the selection from them would jump back.
    EXPECT_EQ(peer.selection(), QRect(110, 120, 100, 50));
    EXPECT_TRUE(peer.functionKey()->isVisible());
}

TEST_F(Capture, HandleOneDraggedPastTheOppositeCornerFlips)
{
    ScreenShotTestPeer peer(*shot);
    Select({100, 100}, {200, 200});
    // The corner belongs to the selection as well, so this also shows that handles take precedence
    // over moving.
    Press(*shot, {100, 100});
    EXPECT_EQ(peer.grabbedHandle(), 1);
    EXPECT_EQ(peer.state(), ShotState::Resizing);
    EXPECT_EQ(shot->cursor().shape(), Qt::SizeFDiagCursor);
    Move(*shot, {300, 260});
    // x from the old right edge 199 to 300, y from 199 to 260.
    EXPECT_EQ(peer.shownSelection(), QRect(199, 199, 101, 61)) << Str(peer.shownSelection());
    // The handle under the cursor is still one of the selection's.
    EXPECT_NE(peer.hitHandle({300, 260}), 0);
    Release(*shot, {300, 260});
    EXPECT_EQ(peer.state(), ShotState::Selected);
    EXPECT_TRUE(peer.functionBarShown());
}

TEST_F(Capture, EdgeHandlesResizeOneAxis)
{
    struct Case
    {
        int handle;
        QPoint grab, to;
        // The edges that stay put are taken at their inclusive values, and the size is the
        // difference between them. Dragging handle 5 to x = 50 gives a width of 299 - 50 = 249
        // and, in the untouched direction, a height of 199 - 100 = 99, one less than before. The
        // other coordinate of the cursor is ignored.
        QRect expected;
        Qt::CursorShape cursor;
    };
    // Selection (100,100)-(300,200): left 100, top 100, right 299, bottom 199.
    const Case cases[] = {
        {5, {100, 149}, {50, 10}, {50, 100, 249, 99}, Qt::SizeHorCursor},
        {6, {199, 100}, {10, 60}, {100, 60, 199, 139}, Qt::SizeVerCursor},
        {7, {299, 149}, {350, 10}, {100, 100, 250, 99}, Qt::SizeHorCursor},
        {8, {199, 199}, {10, 250}, {100, 100, 199, 150}, Qt::SizeVerCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        // Drops the selection of the previous case, since a press on or inside it would resize or
        // move it.
        shot->resetCapture();
        ScreenShotTestPeer peer(*shot);
        Select({100, 100}, {300, 200});
        Press(*shot, c.grab);
        EXPECT_EQ(peer.grabbedHandle(), c.handle);
        EXPECT_EQ(shot->cursor().shape(), c.cursor);
        Move(*shot, c.to);
        EXPECT_EQ(peer.shownSelection(), c.expected) << Str(peer.shownSelection());
        Release(*shot, c.to);
    }
}

TEST_F(Capture, NarrowSelectionPrefersHandleOneOverSix)
{
    ScreenShotTestPeer peer(*shot);
    // The inclusive edges are 100 and 103, so the middle of the top edge, where handle 6 sits,
    // rounds down to 101, one pixel from the corner handle.
    Select({100, 100}, {104, 140});
    // Handles 1 (around 100,100) and 6 (around 101,100) overlap here.
    EXPECT_EQ(peer.hitHandle({101, 100}), 1);
    Press(*shot, {101, 100});
    EXPECT_EQ(peer.grabbedHandle(), 1);
}

TEST_F(Capture, RightButtonNeverSelectsMovesOrDraws)
{
    ScreenShotTestPeer peer(*shot);
    Press(*shot, {100, 100}, Qt::RightButton);
    Release(*shot, {100, 100}, Qt::RightButton);
    EXPECT_EQ(peer.state(), ShotState::Idle);

    Select({100, 100}, {200, 200});
    Press(*shot, {150, 150}, Qt::RightButton);
    EXPECT_EQ(peer.state(), ShotState::Selected);
    shot->onRectangleButtonClicked();
    Press(*shot, {120, 120}, Qt::RightButton);
    // The right button is reported as held, so a move handler that accepted any held button would
    // draw here and fail the test.
    Move(*shot, {170, 170}, Qt::RightButton);
    Release(*shot, {170, 170}, Qt::RightButton);
    EXPECT_TRUE(peer.shapes().isEmpty());
}

TEST_F(Capture, CursorShowsWhatAPressWouldDo)
{
    Select({100, 100}, {200, 200});
    // Hovering with no button down. The event is sent directly to the overlay, so the result does
    // not depend on where the real pointer is.
    Move(*shot, {150, 150}, Qt::NoButton);
    EXPECT_EQ(shot->cursor().shape(), Qt::SizeAllCursor);
    Move(*shot, {199, 100}, Qt::NoButton);
    EXPECT_EQ(shot->cursor().shape(), Qt::SizeBDiagCursor);
    Move(*shot, {400, 400}, Qt::NoButton);
    EXPECT_EQ(shot->cursor().shape(), Qt::ArrowCursor);
    shot->onBrushButtonClicked();
    // Same point as the first hover: with a drawing tool chosen a press there would draw, so the
    // cross replaces the move cursor.
    Move(*shot, {150, 150}, Qt::NoButton);
    EXPECT_EQ(shot->cursor().shape(), Qt::CrossCursor);
}

// ---- tools ----

TEST_F(Capture, ToolButtonTogglesItsBarAndStyle)
{
    ScreenShotTestPeer peer(*shot);
    Select({100, 100}, {400, 300});
    FunctionKey* keys = peer.functionKey();
    SelectionBar* rectBar = peer.bar(ShotTool::RectangleTool);

    keys->rectangleButton->click();
    EXPECT_EQ(peer.tool(), ShotTool::RectangleTool);
    EXPECT_TRUE(peer.drawingMode());
    EXPECT_TRUE(rectBar->isVisible());
    // The tool's bar shares the left edge of the function bar and starts 33 px below its top.
    EXPECT_EQ(rectBar->pos(), keys->pos() + QPoint(0, 33));
    EXPECT_EQ(keys->rectangleButton->styleSheet(), SelectedStyle(QStringLiteral(":/pic/icon/"), QStringLiteral("rectangle")));

    // Another tool takes over: one bar, one selected button.
    keys->ellipseButton->click();
    EXPECT_EQ(peer.tool(), ShotTool::EllipseTool);
    EXPECT_FALSE(rectBar->isVisible());
    EXPECT_TRUE(peer.bar(ShotTool::EllipseTool)->isVisible());
    EXPECT_EQ(keys->rectangleButton->styleSheet(), NormalStyle(QStringLiteral(":/pic/icon/"), QStringLiteral("rectangle")));
    EXPECT_EQ(keys->ellipseButton->styleSheet(), SelectedStyle(QStringLiteral(":/pic/icon/"), QStringLiteral("ellipse")));

    // A click on the tool already in use switches it off, while a click on another one, as above,
    // switches over directly.
    keys->ellipseButton->click();
    EXPECT_EQ(peer.tool(), ShotTool::NoTool);
    EXPECT_FALSE(peer.drawingMode());
    EXPECT_FALSE(peer.bar(ShotTool::EllipseTool)->isVisible());
    EXPECT_EQ(keys->ellipseButton->styleSheet(), NormalStyle(QStringLiteral(":/pic/icon/"), QStringLiteral("ellipse")));
}

TEST_F(Capture, DrawnShapesKeepTheirGeometryAndPen)
{
    struct Case
    {
        const char* name;
        // The same slot switches the tool on and off, so the loop calls it before and after each
        // drag to begin the next case without a tool.
        void (ScreenShot::*toggle)();
        ShotTool tool;
    };
    const Case cases[] = {
        {"rectangle", &ScreenShot::onRectangleButtonClicked, ShotTool::RectangleTool},
        {"ellipse", &ScreenShot::onEllipseButtonClicked, ShotTool::EllipseTool},
        {"arrow", &ScreenShot::onArrowsButtonClicked, ShotTool::ArrowTool},
    };
    ScreenShotTestPeer peer(*shot);
    Select({100, 100}, {400, 300});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (shot.get()->*c.toggle)();
        // Dragged up and to the left on purpose. Rectangle and ellipse have to be normalized to
        // (150,150) with 30 by 20, while the arrow must keep its tail and tip in drag order.
        Drag(*shot, {180, 170}, {150, 150});
        ASSERT_FALSE(peer.shapes().isEmpty());
        // A reference into the overlay's list, valid until the next shape is added or removed.
        const ShotShape& shape = peer.shapes().last();
        EXPECT_EQ(shape.type, c.tool);
        EXPECT_EQ(shape.pen.width(), 3);
        EXPECT_EQ(shape.pen.color(), QColor(Qt::black));
        if (c.tool == ShotTool::ArrowTool) {
            EXPECT_EQ(shape.startPoint, QPoint(180, 170));
            EXPECT_EQ(shape.endPoint, QPoint(150, 150));
        } else {
            EXPECT_EQ(shape.rect, QRect(150, 150, 30, 20)) << Str(shape.rect);
        }
        (shot.get()->*c.toggle)();
    }
    EXPECT_EQ(peer.shapes().size(), 3);
    // A drawing tool never moves the selection.
    EXPECT_EQ(peer.selection(), QRect(100, 100, 300, 200));
}

TEST_F(Capture, PressOutsideTheSelectionDrawsNothing)
{
    ScreenShotTestPeer peer(*shot);
    Select({100, 100}, {200, 200});
    shot->onRectangleButtonClicked();
    Drag(*shot, {300, 300}, {350, 350});
    EXPECT_TRUE(peer.shapes().isEmpty());
    // The press does not begin a new selection either; the two drag points are unchanged.
    EXPECT_EQ(peer.selection(), QRect(100, 100, 100, 100));
}

TEST_F(Capture, BrushStrokeIsOneShapeAndUndoTakesItWhole)
{
    ScreenShotTestPeer peer(*shot);
    Select({100, 100}, {400, 300});
    shot->onBrushButtonClicked();
    Press(*shot, {150, 150});
    for (int i = 1; i <= 5; ++i)
        Move(*shot, {150 + 10 * i, 150 + 5 * i});
    Release(*shot, {200, 175});
    ASSERT_EQ(peer.shapes().size(), 1);
    const ShotShape& stroke = peer.shapes().first();
    EXPECT_EQ(stroke.type, ShotTool::BrushTool);
    // Each move adds a segment from the previous point to the new one. The release is at the place
    // of the fifth move and adds none, so five moves give five segments.
    ASSERT_EQ(stroke.lines.size(), 5);
    EXPECT_EQ(stroke.lines.first(), QLineF(150, 150, 160, 155));
    EXPECT_EQ(stroke.lines.last(), QLineF(190, 170, 200, 175));

    shot->onRevocationButtonClicked();
    EXPECT_TRUE(peer.shapes().isEmpty());
    // Undo with nothing left is harmless.
    shot->onRevocationButtonClicked();
    EXPECT_TRUE(peer.shapes().isEmpty());
}

TEST_F(Capture, HandlePressHidesToolBarsButKeepsTheTool)
{
    ScreenShotTestPeer peer(*shot);
    Select({100, 100}, {400, 300});
    shot->onRectangleButtonClicked();
    SelectionBar* bar = peer.bar(ShotTool::RectangleTool);
    ASSERT_TRUE(bar->isVisible());
    Drag(*shot, {399, 299}, {420, 320});  // handle 4
    EXPECT_FALSE(bar->isVisible());
    // The active flag and the current tool are separate states: grabbing a handle clears the
    // first, which goes with the bar, and leaves the second, so drawing goes on working below.
    EXPECT_FALSE(peer.active(ShotTool::RectangleTool));
    EXPECT_EQ(peer.tool(), ShotTool::RectangleTool);
    EXPECT_EQ(peer.state(), ShotState::Selected);
    Drag(*shot, {150, 150}, {200, 200});
    ASSERT_EQ(peer.shapes().size(), 1);
    EXPECT_EQ(peer.shapes().first().type, ShotTool::RectangleTool);
    // The next click on the tool button shows its bar again rather than switching off.
    shot->onRectangleButtonClicked();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(peer.tool(), ShotTool::RectangleTool);
}

TEST_F(Capture, PaletteButtonsSetPenColourAndIndicator)
{
    ScreenShotTestPeer peer(*shot);
    struct Case
    {
        ShotTool tool;
        int index;
    };
    // Palette numbers start at 1 while colorButtons starts at 0, hence the index - 1 below. Number
    // 16 is the highest one accepted.
    const Case cases[] = {{ShotTool::BrushTool, 6},  {ShotTool::ArrowTool, 12}, {ShotTool::EllipseTool, 16},
                          {ShotTool::RectangleTool, 1}, {ShotTool::TextTool, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        SelectionBar* bar = peer.bar(c.tool);
        // Read before the click so that it can be compared with the style afterwards.
        const QString ownStyle = bar->colorButtons[c.index - 1]->styleSheet();
        bar->colorButtons[c.index - 1]->click();
        EXPECT_EQ(peer.pen(c.tool).color(), PaletteColor(c.index));
        EXPECT_EQ(bar->colorIndicator->styleSheet(), SelectedStyle(QStringLiteral(":/pic/barIcon/"), PaletteName(c.index)));
        // The clicked button keeps its own style; only the indicator changes.
        EXPECT_EQ(bar->colorButtons[c.index - 1]->styleSheet(), ownStyle);
    }
    // The text tool was the last case, with colour 9, and its colour also has to reach the editor
    // so that typing shows the colour of the later shape.
    EXPECT_EQ(peer.editor()->textColor(), PaletteColor(9));
}

TEST_F(Capture, DotButtonsSetPenWidthAndMarkTheChoice)
{
    ScreenShotTestPeer peer(*shot);
    SelectionBar* bar = peer.bar(ShotTool::ArrowTool);
    const QString dir = QStringLiteral(":/pic/barIcon/");
    // Matches the starting pen width of 3; the three dots stand for widths 1, 3 and 5.
    EXPECT_EQ(bar->middleDotButton->styleSheet(), SelectedStyle(dir, QStringLiteral("middledot")));

    bar->bigDotButton->click();
    EXPECT_EQ(peer.pen(ShotTool::ArrowTool).width(), 5);
    EXPECT_EQ(bar->bigDotButton->styleSheet(), SelectedStyle(dir, QStringLiteral("bigdot")));
    EXPECT_EQ(bar->middleDotButton->styleSheet(), NormalStyle(dir, QStringLiteral("middledot")));
    EXPECT_EQ(bar->smallDotButton->styleSheet(), NormalStyle(dir, QStringLiteral("smalldot")));

    bar->smallDotButton->click();
    EXPECT_EQ(peer.pen(ShotTool::ArrowTool).width(), 1);
    EXPECT_EQ(bar->smallDotButton->styleSheet(), SelectedStyle(dir, QStringLiteral("smalldot")));
    EXPECT_EQ(bar->bigDotButton->styleSheet(), NormalStyle(dir, QStringLiteral("bigdot")));
    // The other bars keep their own weight.
    EXPECT_EQ(peer.pen(ShotTool::BrushTool).width(), 3);
}

TEST_F(Capture, OutOfRangeColourOrWeightChangesNothing)
{
    ScreenShotTestPeer peer(*shot);
    const QPen before = peer.pen(ShotTool::EllipseTool);
    const QString indicator = peer.bar(ShotTool::EllipseTool)->colorIndicator->styleSheet();
    for (int index : {0, 17, -3}) {
        // Written through the peer because the slot takes its value from the tool record, which
        // lets the test feed it numbers the palette does not offer.
        peer.setColorIndex(ShotTool::EllipseTool, index);
        shot->onEllipsePenColorChanged();
    }
    // Accepted weights are 1, 3 and 5. The values 2 and 4 lie between them and must be ignored,
    // not rounded to a neighbour.
    for (int weight : {0, 2, 4, 6}) {
        peer.setWeight(ShotTool::EllipseTool, weight);
        shot->onEllipsePenWeightChanged();
    }
    EXPECT_EQ(peer.pen(ShotTool::EllipseTool), before);
    EXPECT_EQ(peer.bar(ShotTool::EllipseTool)->colorIndicator->styleSheet(), indicator);
}

TEST_F(Capture, SizeComboSetsTheTextPointSize)
{
    ScreenShotTestPeer peer(*shot);
    peer.bar(ShotTool::TextTool)->sizeCombo->setCurrentText(QStringLiteral("20"));
    // One choice has to reach three places: the stored size, the font given to text shapes and the
    // font of the editor.
    EXPECT_EQ(peer.textPointSize(), 20);
    EXPECT_EQ(peer.textFont().pointSize(), 20);
    EXPECT_EQ(peer.editor()->font().pointSize(), 20);
}

TEST_F(Capture, TextEditorGrowsWithItsText)
{
    struct Case
    {
        const char* name;
        const char* text;
        int pointSize;
        QSize expected;
    };
    // Growing sizes follow (longest line + 1) * (point size + 10) + 50 for the width and (lines +
    // 2) * (point size + 15) + 50 for the height. "abcd" at 14 gives 5 * 24 + 50 = 170 and 3 * 29
    // + 50 = 137. "a\n\n" has a longest line of 1 and three lines, so 86 by 165 at size 8. The
    // single lines of up to three characters listed here stay at 90 by 90.
    const Case cases[] = {
        {"empty", "", 14, {90, 90}},
        {"threeCharacters", "abc", 14, {90, 90}},
        {"fourCharacters", "abcd", 14, {170, 137}},
        {"twoLines", "ab\nabcdef", 14, {7 * 24 + 50, 4 * 29 + 50}},
        {"emptyLinesCount", "a\n\n", 8, {2 * 18 + 50, 5 * 23 + 50}},
        {"chineseCountsCharacters", "你好世界", 14, {170, 137}},
    };
    ScreenShotTestPeer peer(*shot);
    QComboBox* sizes = peer.bar(ShotTool::TextTool)->sizeCombo;
    for (const Case& c : cases) {
        sizes->setCurrentText(QString::number(c.pointSize));
        peer.editor()->setPlainText(QString::fromUtf8(c.text));
        EXPECT_EQ(peer.editor()->size(), c.expected) << c.name;
    }
}

TEST_F(Capture, TypedTextBecomesAShapeAtTheNextClick)
{
    ScreenShotTestPeer peer(*shot);
    Select({100, 100}, {500, 400});
    shot->onTextButtonClicked();
    QTextEdit* editor = peer.editor();

    Press(*shot, {150, 160});
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->pos(), QPoint(150, 160));
    Release(*shot, {150, 160});
    EXPECT_TRUE(peer.shapes().isEmpty());  // opening the editor leaves no shape

    editor->setPlainText(QStringLiteral("到期"));
    // Read before the next press, which commits the text and hides the editor.
    const QSize typedSize = editor->size();
    // This press just commits the text. It does not open the editor at the new place; that takes
    // another click.
    Press(*shot, {300, 300});
    EXPECT_FALSE(editor->isVisible());
    Release(*shot, {300, 300});
    ASSERT_EQ(peer.shapes().size(), 1);
    const ShotShape& text = peer.shapes().first();
    EXPECT_EQ(text.type, ShotTool::TextTool);
    EXPECT_EQ(text.text, QStringLiteral("到期"));
    // The text begins 5 px right of and below the editor's corner at (150,160) and keeps the
    // editor's size.
    EXPECT_EQ(text.rect, QRect(QPoint(155, 165), typedSize));
    EXPECT_EQ(text.pen.color(), QColor(255, 0, 0));
    EXPECT_EQ(text.font.pointSize(), 14);

    // The click after that opens the editor again.
    Press(*shot, {200, 200});
    Release(*shot, {200, 200});
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(peer.shapes().size(), 1);
}

TEST_F(Capture, UndoClosesAnOpenEditorBeforeTakingShapes)
{
    ScreenShotTestPeer peer(*shot);
    Select({100, 100}, {500, 400});
    shot->onRectangleButtonClicked();
    Drag(*shot, {150, 150}, {200, 200});
    // Second call of the same slot: it switches the rectangle tool off before the text tool is
    // chosen.
    shot->onRectangleButtonClicked();
    shot->onTextButtonClicked();
    Press(*shot, {300, 300});
    Release(*shot, {300, 300});
    QTextEdit* editor = peer.editor();
    ASSERT_TRUE(editor->isVisible());
    editor->setPlainText(QStringLiteral("x"));

    shot->onRevocationButtonClicked();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(editor->toPlainText().isEmpty());
    // Still the one rectangle: the typed "x" was discarded, not turned into a shape.
    EXPECT_EQ(peer.shapes().size(), 1);

    // Ctrl+Z on the editor itself is the same undo.
    Press(*shot, {300, 300});
    Release(*shot, {300, 300});
    ASSERT_TRUE(editor->isVisible());
    Key(*editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(peer.shapes().size(), 1);

    // Ctrl+Z on the overlay takes the last shape even with the editor open.
    Press(*shot, {300, 300});
    Release(*shot, {300, 300});
    ASSERT_TRUE(editor->isVisible());
    Key(*shot, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(peer.shapes().isEmpty());
    EXPECT_TRUE(editor->isVisible());
}

TEST_F(Capture, KeysNeedExactlyControl)
{
    ScreenShotTestPeer peer(*shot);
    Select({100, 100}, {500, 400});
    shot->onRectangleButtonClicked();
    Drag(*shot, {150, 150}, {200, 200});
    ScriptedDialogs dialogs;  // any dialog would fail the test
    // Shift makes the modifiers differ from plain Control, so a handler testing just for the
    // Control bit would open the save dialog here.
    Key(*shot, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    Key(*shot, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    Key(*shot, Qt::Key_Z);
    EXPECT_EQ(peer.shapes().size(), 1);
    EXPECT_TRUE(dialogs.Seen().empty());
    EXPECT_TRUE(shot->isVisible());
}

// ---- hand-over ----

TEST_F(Capture, SubmitHandsTheUndimmedSelectionToTheOwnerAndTheClipboard)
{
    ScreenShotTestPeer peer(*shot);
    Select({100, 100}, {160, 140});
    shot->onRectangleButtonClicked();
    // Emptied first so that the picture found at the end must come from this submit.
    QApplication::clipboard()->clear();
    peer.functionKey()->submitButton->click();
    EXPECT_FALSE(shot->isVisible());

    // One image in the owner's text, named like 2024-3-5_9-7-2, 100 px high.
    QTextImageFormat image;
    // An inserted image is a text fragment with an image format, so it is found by walking the
    // fragments of every block.
    for (QTextBlock b = owner.document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                image = it.fragment().charFormat().toImageFormat();
        }
    }
    ASSERT_TRUE(image.isValid());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d{1,2}-\\d{1,2}_\\d{1,2}-\\d{1,2}-\\d{1,2}$"))
                    .match(image.name())
                    .hasMatch())
        << image.name().toStdString();
    EXPECT_EQ(image.height(), 100.0);
    // The picture is 60 by 40; shown 100 px high in the same proportions it is 60 * 100 / 40 = 150
    // wide.
    EXPECT_EQ(image.width(), 150.0);

    // The name in the text is also the key of the document resource that holds the PNG bytes. The
    // stored picture keeps its full size; scaling applies just to the display in the text.
    const QByteArray png = owner.document()->resource(QTextDocument::ImageResource, QUrl(image.name())).toByteArray();
    const QImage picture = QImage::fromData(png, "PNG");
    ASSERT_EQ(picture.size(), QSize(60, 40));
    // Inside the outline the screen shows undimmed.
    EXPECT_EQ(picture.pixelColor(10, 20).rgb(), qRgb(110, 120, 77));
    EXPECT_EQ(QApplication::clipboard()->pixmap().size(), QSize(60, 40));
}

TEST_F(Capture, EnterBeforeAnySelectionInsertsNothing)
{
    // Put there first so that a submit which overwrote the clipboard with an empty picture would
    // be noticed.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    Key(*shot, Qt::Key_Return);
    EXPECT_FALSE(shot->isVisible());
    EXPECT_TRUE(owner.document()->isEmpty());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
}

TEST_F(Capture, EscapeAndCancelOnlyHide)
{
    ScreenShotTestPeer peer(*shot);
    Select({100, 100}, {160, 140});
    Key(*shot, Qt::Key_Escape);
    EXPECT_FALSE(shot->isVisible());
    EXPECT_TRUE(owner.document()->isEmpty());
    Show();
    // Hiding does not reset anything: after showing again the selection is still there. A fresh
    // start takes resetCapture().
    EXPECT_EQ(peer.selection(), QRect(100, 100, 60, 40));
    peer.functionKey()->cancelButton->click();
    EXPECT_FALSE(shot->isVisible());
}

TEST_F(Capture, SaveWritesThePictureInTheFormatOfItsSuffix)
{
    struct Case
    {
        const char* name;
        const char* answer;
        // Name expected on disk; it differs from the answer when that has no suffix and ".png" is
        // added.
        const char* written;
        const char* format;
    };
    const Case cases[] = {
        {"png", "cap.png", "cap.png", "png"},
        {"jpg", "cap.jpg", "cap.jpg", "jpeg"},
        {"bmp", "cap.bmp", "cap.bmp", "bmp"},
        {"bareNameBecomesPng", "cap", "cap.png", "png"},
    };
    UiTest::ScopedWorkingDir dir;
    ScreenShotTestPeer peer(*shot);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A successful save hides the overlay and leaves its selection in place, so each case
        // needs both the reset and a new Show().
        shot->resetCapture();
        Show();
        Select({100, 100}, {160, 140});
        ScriptedDialogs dialogs;
        // The answer has to be queued before the key is sent, because the dialog is answered while
        // the key press is being handled.
        dialogs.Text(dir.file(QLatin1String(c.answer)));
        Key(*shot, Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        const Dialogs::Request& request = dialogs.Seen()[0];
        EXPECT_EQ(request.kind, Dialogs::Request::SaveFile);
        EXPECT_EQ(request.title, QStringLiteral("save picture"));
        EXPECT_EQ(request.filter, QStringLiteral("Image Files (*.png *.jpg *.bmp)"));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d{1,2}-\\d{1,2}_\\d{1,2}-\\d{1,2}-\\d{1,2}$"))
                        .match(request.text)
                        .hasMatch())
            << request.text.toStdString();
        QImageReader reader(dir.file(QLatin1String(c.written)));
        // Makes the reader look at the bytes instead of the suffix; a PNG written under the name
        // cap.jpg would be reported as png and fail.
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), QByteArray(c.format));
        EXPECT_EQ(reader.size(), QSize(60, 40));
        EXPECT_FALSE(shot->isVisible());
    }
}

TEST_F(Capture, CancelledSaveKeepsTheCaptureOpen)
{
    ScreenShotTestPeer peer(*shot);
    Select({100, 100}, {160, 140});
    shot->onRectangleButtonClicked();
    Drag(*shot, {110, 110}, {130, 130});
    ScriptedDialogs dialogs;
    // Answers the file dialog as a user who cancels it: no name, and not accepted.
    dialogs.Text(QString(), false);
    peer.functionKey()->saveButton->click();
    EXPECT_TRUE(shot->isVisible());
    EXPECT_EQ(peer.selection(), QRect(100, 100, 60, 40));
    EXPECT_EQ(peer.shapes().size(), 1);
}

TEST_F(Capture, FailedSaveSaysSoAndKeepsTheCaptureOpen)
{
    UiTest::ScopedWorkingDir dir;
    ScreenShotTestPeer peer(*shot);
    Select({100, 100}, {160, 140});
    ScriptedDialogs dialogs;
    // The folder "missing" does not exist and writing a file does not create it, so the save
    // fails. The answers are used in order: first the file name, then the button of the warning.
    dialogs.Text(dir.file(QStringLiteral("missing/cap.png"))).Button(QMessageBox::Ok);
    peer.functionKey()->saveButton->click();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[1].icon, QMessageBox::Warning);
    EXPECT_TRUE(dialogs.Seen()[1].text.contains(QStringLiteral("missing/cap.png")));
    EXPECT_TRUE(shot->isVisible());
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("missing/cap.png"))));
}

TEST_F(Capture, ResetStartsAFreshCaptureOnANewScreen)
{
    ScreenShotTestPeer peer(*shot);
    Select({100, 100}, {500, 400});
    shot->onArrowsButtonClicked();
    Drag(*shot, {150, 150}, {200, 200});
    ASSERT_EQ(peer.shapes().size(), 1);
    shot->close();

    // Must be set before the reset, which takes the new grab. Red and green are the same in both
    // pictures, so blue alone tells them apart.
    blue = 200;
    shot->resetCapture();
    Show();
    // One grab from construction and one from the reset; showing the overlay adds none.
    EXPECT_EQ(grabbed.size(), 2u);
    EXPECT_EQ(peer.state(), ShotState::Idle);
    EXPECT_EQ(peer.tool(), ShotTool::NoTool);
    EXPECT_TRUE(peer.shapes().isEmpty());
    EXPECT_FALSE(peer.functionKey()->isVisible());
    EXPECT_FALSE(peer.bar(ShotTool::ArrowTool)->isVisible());
    EXPECT_EQ(peer.functionKey()->arrowsButton->styleSheet(),
              NormalStyle(QStringLiteral(":/pic/icon/"), QStringLiteral("arrows")));

    // The new screen is the one that gets captured.
    Select({30, 30}, {40, 40});
    shot->onSubmitButtonClicked();
    const QImage picture = QImage(QApplication::clipboard()->pixmap().toImage());
    ASSERT_EQ(picture.size(), QSize(10, 10));
    // Taken from the middle of the 10 by 10 picture, away from its edges, where the outline could
    // change the colour.
    EXPECT_EQ(qBlue(picture.pixel(5, 5)), 200);
}

// ---- the real screen (only where there is one: run under Xvfb) ----

TEST(CaptureRealScreen, GrabsWhatIsOnTheDesktop)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "no real screen on the offscreen platform; run under xvfb-run with QT_QPA_PLATFORM=xcb";
    // With no source installed the overlay takes its picture from the desktop itself.
    ScreenShot::SetScreenSource(nullptr);

    // Without a frame the geometry set below is exactly the coloured area, and staying on top
    // keeps other windows from covering it.
    QWidget marker(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    marker.setAutoFillBackground(true);
    QPalette palette = marker.palette();
    palette.setColor(QPalette::Window, QColor(10, 200, 30));
    marker.setPalette(palette);
    marker.setGeometry(60, 80, 200, 120);
    marker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&marker));
    // An exposed window may not have its pixels on the screen yet; the pause gives the colour time
    // to arrive before the grab.
    QTest::qWait(200);

    QTextEdit owner;
    // Construction takes the grab, so the marker has to be on the screen by now.
    ScreenShot shot(&owner);
    ScreenShotTestPeer peer(shot);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(peer.screenSize(), screen.size());
    const QImage image = peer.screenImage().toImage();
    // The marker covers x 60 to 259 and y 80 to 199, so this samples its middle.
    EXPECT_EQ(image.pixelColor(160, 140).rgb(), qRgb(10, 200, 30));

    // Pictures are written to this folder when the variable is set; the checks do not depend on
    // it.
    const QString out = qEnvironmentVariable("VELK_CAPTURE_SHOT_DIR");
    if (!out.isEmpty())
        image.save(out + QStringLiteral("/desktop-grab.png"));

    // Drive the overlay over the real picture and keep what it shows.
    marker.hide();
    // The overlay still shows the marker, since its picture was taken before the marker window was
    // hidden.
    shot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shot));
    Drag(shot, {40, 60}, {420, 300});
    shot.onArrowsButtonClicked();
    // Both drags from here on stay inside the selection from (40,60) to (420,300), because a press
    // outside it draws nothing.
    Drag(shot, {100, 250}, {200, 150});
    shot.onArrowsButtonClicked();
    shot.onRectangleButtonClicked();
    // Position 5 in the list is palette number 6.
    peer.bar(ShotTool::RectangleTool)->colorButtons[5]->click();
    Drag(shot, {250, 100}, {380, 200});
    QCursor::setPos(600, 500);
    if (!out.isEmpty())
        shot.grab().save(out + QStringLiteral("/overlay.png"));
    shot.onSubmitButtonClicked();
    EXPECT_FALSE(owner.document()->isEmpty());
}
