/*
 * Runs a full-screen overlay that shows a frozen picture of the screen, lets the user drag out a
 * rectangle and annotate it, then hands the result to the clipboard, a text edit or a file. Mouse
 * handlers change the state and record raw points; currentSelection() turns these into a rectangle
 * and commits a finished move or resize. A finished annotation becomes a stored shape inside
 * paintEvent(), because commitShape() takes pen and font from the active painter. The output is
 * the overlay's own painting, grabbed over the selection. The bars and the editor must exist
 * before resetCapture() or an event handler runs.
 */
#include "ui/capture/ScreenShot.h"

#include "foundation/DialogSeam.h"
#include "foundation/ImageHelpers.h"
#include "foundation/Logger.h"
#include "ui/capture/CaptureBars.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTextEdit>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace CaptureStyle;

namespace {

// Holds the replaceable picture source in a function-local static, built on first use.
// SetScreenSource() writes through the returned reference and grabScreen() reads it; an empty
// function means the real screen.
ScreenShot::ScreenSource& ScreenSourceHook()
{
    static ScreenShot::ScreenSource source;
    return source;
}

// Without a primary screen the result is a null pixmap, and grabScreen() then records a picture
// size of 0 × 0.
QPixmap GrabRealScreen(const QRect& area)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QPixmap();
    // Window id 0 is the whole desktop.
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
}

// One axis of a selection: smaller end first, distance as size, never 0.
void AxisRange(int a, int b, int& start, int& size)
{
    start = std::min(a, b);
    size = std::abs(a - b);
    if (size == 0)
        size = 1;
}

// Accepts the ends of each axis in either order. x1 = 10 and x2 = 4 give x = 4 and width 6, so
// right() is 9, since QRect counts the right edge as left + width - 1. Equal ends give width 1.
QRect RangeRect(int x1, int x2, int y1, int y2)
{
    int x, w, y, h;
    AxisRange(x1, x2, x, w);
    AxisRange(y1, y2, y, h);
    return QRect(x, y, w, h);
}

bool IsSelectionState(ShotState state)
{
    return state != ShotState::Idle;
}

QString IconPath() { return QString::fromLatin1(kIconDir); }
QString BarIconPath() { return QString::fromLatin1(kBarIconDir); }

} // namespace

// Takes effect at the next grabScreen(). The constructor already grabs once, so a source meant for
// the first picture has to be set before the overlay is created.
void ScreenShot::SetScreenSource(ScreenSource source)
{
    ScreenSourceHook() = std::move(source);
}

ScreenShot::ScreenShot(QTextEdit* owner, QWidget* parent)
    : QWidget(parent)
    , owner(owner)
{
    // Has to come before initUi(), whose bars and style sheets use the registered pictures.
    EnsureResources();
    // Delivers move events with no button pressed, which mouseMoveEvent() needs to change the
    // cursor while hovering over handles and selection.
    setAttribute(Qt::WA_MouseTracking);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // A hidden window has no full-screen geometry yet; the first grab needs it.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    setWindowState(Qt::WindowFullScreen | Qt::WindowActive);
    resetHandles();
    grabScreen();
    initUi();
}

ScreenShot::~ScreenShot() = default;

// Prepares the same overlay for another capture. The anchor and endPoint of the last one stay as
// they are; the first left press in Idle overwrites both. Tool colours, weights and text size also
// carry over.
void ScreenShot::resetCapture()
{
    state = ShotState::Idle;
    functionBarShown = false;
    noSelection = true;
    for (ToolRecord& tool : tools)
        tool.active = false;
    drawingMode = false;
    currentTool = ShotTool::NoTool;
    drawing = false;
    finished = false;
    resetHandles();
    grabScreen();
    functionKey->hide();
    // A new capture starts clean: annotations of the last one would be drawn
    // over the new screen picture.
    shapes.clear();
    stroke.clear();
    pendingText.clear();
    pendingTextRect = QRect();
    for (ToolRecord& tool : tools)
        tool.bar->hide();
    textEditor->clear();
    textEditor->hide();
    resetToolButtonStyles();
}

// Stores the picture size as the limits for moving the selection and for placing the action bar
// and magnifier, so these follow the picture and not the widget.
void ScreenShot::grabScreen()
{
    const QRect frame = frameGeometry();
    const QRect area(pos(), frame.size());
    const ScreenSource& source = ScreenSourceHook();
    screenImage = source ? source(area) : GrabRealScreen(area);
    screenWidth = screenImage.width();
    screenHeight = screenImage.height();
}

// An empty QRect contains no point, so hitHandle() finds nothing until drawHandles() has filled in
// real rectangles.
void ScreenShot::resetHandles()
{
    grabbedHandle = 0;
    handleRects.fill(QRect(0, 0, 0, 0));
}

// Each button first stores its choice in the tool's record and then calls the slot, which takes no
// argument and reads the record. The bar must already be in tools[slot]. A null weightSlot leaves
// the dot buttons unconnected, as for the text tool.
void ScreenShot::connectBar(ToolSlot slot, void (ScreenShot::*colorSlot)(), void (ScreenShot::*weightSlot)())
{
    SelectionBar* bar = tools[slot].bar;
    for (int i = 1; i <= kPaletteSize; ++i) {
        // The loop variable is captured by value, so each button keeps its own palette number;
        // numbers start at 1, the array at 0.
        connect(bar->colorButtons[i - 1], &QPushButton::clicked, this, [this, slot, colorSlot, i] {
            tools[slot].colorIndex = i;
            (this->*colorSlot)();
        });
    }
    if (!weightSlot)
        return;
    // These weights are the ones applyWeight() accepts; a new value here must be added there as
    // well.
    const std::pair<MyButton*, int> weights[] = {
        {bar->smallDotButton, 1}, {bar->middleDotButton, 3}, {bar->bigDotButton, 5}};
    for (const auto& weight : weights) {
        const int w = weight.second;
        connect(weight.first, &QPushButton::clicked, this, [this, slot, weightSlot, w] {
            tools[slot].weight = w;
            (this->*weightSlot)();
        });
    }
}

void ScreenShot::initUi()
{
    functionKey = new FunctionKey(this);
    connect(functionKey->submitButton, &QPushButton::clicked, this, &ScreenShot::onSubmitButtonClicked);
    connect(functionKey->cancelButton, &QPushButton::clicked, this, &ScreenShot::onCancelButtonClicked);
    connect(functionKey->saveButton, &QPushButton::clicked, this, &ScreenShot::onSaveButtonClicked);
    connect(functionKey->textButton, &QPushButton::clicked, this, &ScreenShot::onTextButtonClicked);
    connect(functionKey->brushButton, &QPushButton::clicked, this, &ScreenShot::onBrushButtonClicked);
    connect(functionKey->arrowsButton, &QPushButton::clicked, this, &ScreenShot::onArrowsButtonClicked);
    connect(functionKey->ellipseButton, &QPushButton::clicked, this, &ScreenShot::onEllipseButtonClicked);
    connect(functionKey->rectangleButton, &QPushButton::clicked, this, &ScreenShot::onRectangleButtonClicked);
    connect(functionKey->revocationButton, &QPushButton::clicked, this, &ScreenShot::onRevocationButtonClicked);
    functionKey->hide();

    SelectionBar* textBar = new SelectionBar(this);
    tools[TextSlot].bar = textBar;
    textBar->smallDotButton->hide();
    textBar->middleDotButton->hide();
    textBar->bigDotButton->hide();
    textBar->typeLabel->show();
    textBar->sizeCombo->show();
    textBar->colorIndicator->setStyleSheet(SelectedStyle(BarIconPath(), PaletteName(6)));
    // Chosen before the signal is connected: onTextFontSizeChanged() uses textEditor, which is not
    // created until further down.
    textBar->sizeCombo->setCurrentIndex(5);
    connect(textBar->sizeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this, textBar](int index) { onTextFontSizeChanged(textBar->sizeCombo->itemText(index)); });
    connectBar(TextSlot, &ScreenShot::onTextPenColorChanged, nullptr);
    textBar->hide();

    const struct
    {
        ToolSlot slot;
        void (ScreenShot::*color)();
        void (ScreenShot::*weight)();
    } drawingBars[] = {
        {BrushSlot, &ScreenShot::onBrushPenColorChanged, &ScreenShot::onBrushPenWeightChanged},
        {ArrowSlot, &ScreenShot::onArrowPenColorChanged, &ScreenShot::onArrowPenWeightChanged},
        {EllipseSlot, &ScreenShot::onEllipsePenColorChanged, &ScreenShot::onEllipsePenWeightChanged},
        {RectSlot, &ScreenShot::onRectPenColorChanged, &ScreenShot::onRectPenWeightChanged},
    };
    // The bar is stored before connectBar() is called, since that reads it back from the record.
    for (const auto& entry : drawingBars) {
        tools[entry.slot].bar = new SelectionBar(this);
        tools[entry.slot].bar->hide();
        connectBar(entry.slot, entry.color, entry.weight);
    }
    // The starting pen width of 3 and the highlighted middle dot describe the same choice and must
    // be changed together.
    for (const auto& entry : drawingBars) {
        tools[entry.slot].pen = QPen();
        tools[entry.slot].pen.setWidth(3);
        tools[entry.slot].bar->middleDotButton->setStyleSheet(SelectedStyle(BarIconPath(), QStringLiteral("middledot")));
    }

    textEditor = new QTextEdit(this);
    textEditor->hide();
    textEditor->resize(90, 90);
    // Lets eventFilter() see key presses before the focused editor handles them.
    textEditor->installEventFilter(this);
    QPalette palette = textEditor->palette();
    // Alpha 0 makes the editor's base colour fully transparent.
    palette.setBrush(QPalette::Base, QBrush(QColor(255, 0, 0, 0)));
    textEditor->setPalette(palette);
    textEditor->setStyleSheet(QStringLiteral(
        "QTextEdit{background-image:url(:/pic/barIcon/textEditImage.png);}"
        "QTextEdit{font-family:'Microsoft YaHei';}QTextEdit{ border: 2px solid #ff0000;}"));
    QFont editorFont = textEditor->font();
    editorFont.setPointSize(14);
    textEditor->setFont(editorFont);
    textEditor->setTextColor(QColor(255, 0, 0));
    connect(textEditor, &QTextEdit::textChanged, this, &ScreenShot::onTextChanged);

    tools[TextSlot].pen.setColor(QColor(255, 0, 0));
    // The editor shows text with its own font and colour, while committed text is painted with
    // textFont and the text tool's pen. Both pairs start at 14 points and red so that text looks
    // alike before and after it is committed.
    textFont = QFont(QStringLiteral("Microsoft YaHei"), 14, 50);
}

// ---- selection geometry ----

QRect ScreenShot::normalizedRect(const QPoint& p, const QPoint& q)
{
    return RangeRect(p.x(), q.x(), p.y(), q.y());
}

// Returns the drag distance, cut so that the selection stays on the picture. With left at 30 and a
// drag of -50, dx becomes -30 and the selection stops at 0. It is worked out afresh from the press
// point and the unmoved corners, so nothing adds up between move events.
QPoint ScreenShot::moveOffset() const
{
    int dx = dragCurrent.x() - dragOrigin.x();
    int dy = dragCurrent.y() - dragOrigin.y();
    const QRect r = normalizedRect(anchor, endPoint);
    if (r.left() + dx < 0)
        dx = -r.left();
    if (r.top() + dy < 0)
        dy = -r.top();
    if (r.right() + dx > screenWidth)
        dx = screenWidth - r.right();
    if (r.bottom() + dy > screenHeight)
        dy = screenHeight - r.bottom();
    return QPoint(dx, dy);
}

// Replaces the edges belonging to the grabbed handle with the pointer position and keeps the
// others. Corners are 1 top left, 2 top right, 3 bottom left, 4 bottom right; sides are 5 left, 6
// top, 7 right, 8 bottom. Dragging past the opposite edge flips the rectangle: handle 7 with left
// at 100 and the pointer at 60 gives x = 60 and width 40.
QRect ScreenShot::resizedSelection()
{
    const QRect r = normalizedRect(anchor, endPoint);
    const QPoint c = dragCurrent;
    QRect result;
    switch (grabbedHandle) {
    case 1: result = RangeRect(c.x(), r.right(), c.y(), r.bottom()); break;
    case 2: result = RangeRect(r.left(), c.x(), c.y(), r.bottom()); break;
    case 3: result = RangeRect(c.x(), r.right(), r.top(), c.y()); break;
    case 4: result = RangeRect(r.left(), c.x(), r.top(), c.y()); break;
    case 5: result = RangeRect(c.x(), r.right(), r.top(), r.bottom()); break;
    case 6: result = RangeRect(r.left(), r.right(), c.y(), r.bottom()); break;
    case 7: result = RangeRect(r.left(), c.x(), r.top(), r.bottom()); break;
    case 8: result = RangeRect(r.left(), r.right(), r.top(), c.y()); break;
    default: result = r; break;
    }
    // After the release the result is written back once. Switching to Selected keeps later calls
    // from applying the old drag again; during Resizing the corners stay untouched.
    if (state == ShotState::Resized) {
        anchor = result.topLeft();
        endPoint = result.bottomRight();
        state = ShotState::Selected;
    }
    return result;
}

// More than a getter: the first call after a release commits the move or resize into anchor and
// endPoint. During a drag it returns the live rectangle and leaves the corners alone.
QRect ScreenShot::currentSelection()
{
    switch (state) {
    case ShotState::Selecting:
    case ShotState::Selected:
        return normalizedRect(anchor, endPoint);
    case ShotState::Moving:
    case ShotState::Moved: {
        const QPoint offset = moveOffset();
        const QPoint a = anchor + offset;
        const QPoint b = endPoint + offset;
        // The state stays Moved, so the drag points are made equal here; later calls then compute
        // an offset of zero instead of moving the selection again.
        if (state == ShotState::Moved) {
            anchor = a;
            endPoint = b;
            dragOrigin = dragCurrent = QPoint(0, 0);
        }
        return normalizedRect(a, b);
    }
    case ShotState::Resizing:
    case ShotState::Resized:
        return resizedSelection();
    case ShotState::Idle:
        break;
    }
    return QRect(0, 0, 0, 0);
}

// Tests the committed corners, so during a move it still refers to the place where the drag began.
bool ScreenShot::isInSelection(const QPoint& p) const
{
    return normalizedRect(anchor, endPoint).contains(p);
}

// Returns 1 to 8, or 0 for no handle, using the rectangles of the last paint. Handles overlap on a
// small selection and the first in the order wins: at 1 × 1 pixel all eight coincide and 1 is
// returned. The order runs clockwise from the top left corner.
int ScreenShot::hitHandle(const QPoint& p) const
{
    static const int order[8] = {1, 6, 2, 7, 4, 8, 3, 5};
    for (int n : order) {
        if (handleRects[n - 1].contains(p))
            return n;
    }
    return 0;
}

void ScreenShot::setCursorByHandle(int handle)
{
    // Indexed by handle number, with 0 for none. Opposite corners share a diagonal: 1 and 4 one
    // way, 2 and 3 the other.
    static const Qt::CursorShape shapes[9] = {
        Qt::ArrowCursor,    Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor,
        Qt::SizeHorCursor, Qt::SizeVerCursor,   Qt::SizeHorCursor,   Qt::SizeVerCursor};
    if (handle >= 0 && handle <= 8)
        setCursor(shapes[handle]);
}

// Puts the bar below the selection, else above it, else inside at its top. With height 1080, a
// bottom of 900 gives y = 903; bottom 1000 with top 200 gives 197 minus the bar height; bottom
// 1000 with top 20 gives 20.
QPoint ScreenShot::functionKeyOrigin(const QRect& selection, const QSize& bar, int height)
{
    const int x = selection.right() - bar.width() - 1;
    int y;
    if (selection.bottom() <= height - 90)
        y = selection.bottom() + 3;
    else if (selection.top() > 50)
        y = selection.top() - bar.height() - 3;
    else
        y = selection.top();
    return QPoint(x, y);
}

// Called on release, after the state has become Selected, Moved or Resized, so currentSelection()
// commits the drag here. While functionBarShown is set nothing happens; mousePressEvent() clears
// it when a drag starts.
void ScreenShot::placeFunctionKey()
{
    if (functionBarShown)
        return;
    selectionRect = currentSelection();
    functionKey->move(functionKeyOrigin(selectionRect, functionKey->size(), screenHeight));
    functionBarShown = true;
    functionKey->show();
}

// The panel is 122 wide and 122 high (90 of image, 32 of strip), kept 5 pixels beside and 25 below
// the pointer. Where that would leave the picture it changes sides: in 1920 × 1080, a pointer at
// (1900, 1000) gives (1773, 853).
QPoint ScreenShot::magnifierOrigin(const QPoint& cursor, int width, int height)
{
    const int cx = cursor.x();
    const int cy = cursor.y();
    int x;
    if (cx + 127 <= width)
        x = cx + 5;
    else if (cx <= width)
        x = cx - 127;
    else
        x = width - 127;
    const int y = (cy + 147 <= height) ? cy + 25 : cy - 147;
    return QPoint(x, y);
}

// The label is 20 high. A selection top of 100 puts it at 79, just above the border; a top of 10
// leaves no room, so it goes inside at 11.
QPoint ScreenShot::sizeLabelOrigin(const QRect& selection)
{
    const int t = selection.top();
    return QPoint(selection.left() + 1, t > 20 ? t - 21 : t + 1);
}

// The head is a triangle reaching 15 back from the tip and 7.5 to each side; the shaft is a thin
// wedge from the tail to the back of the head. From (0,0) to (100,0), the head is (100,0), (85,7),
// (85,-7) and the shaft (0,0), (85,2), (85,-2). Offsets are cut towards zero, so 7.5 becomes 7.
void ScreenShot::arrowPolygons(const QPoint& tail, const QPoint& tip, QPolygon& head, QPolygon& shaft)
{
    const double theta = std::atan2(double(tip.y() - tail.y()), double(tip.x() - tail.x()));
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    auto trunc = [](double v) { return static_cast<int>(v); };
    const QPoint p0(tip.x() - trunc(15 * c + 7.5 * s), tip.y() - trunc(15 * s - 7.5 * c));
    const QPoint p1(tip.x() - trunc(15 * c - 7.5 * s), tip.y() - trunc(15 * s + 7.5 * c));
    const QPoint q0(p0.x() + trunc(5 * s), p0.y() - trunc(5 * c));
    const QPoint q1(tip.x() - trunc(15 * c - 7.5 * s + trunc(5 * s)), p1.y() + trunc(5 * c));
    head = QPolygon({tip, p0, p1});
    shaft = QPolygon({tail, q0, q1});
}

// Numbers are not zero-padded: 9:07:02 ends the name with _9-7-2. Hyphens stand in for colons,
// which Windows does not allow in file names.
QString ScreenShot::pictureName(const QDateTime& when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    return QStringLiteral("%1-%2-%3_%4-%5-%6")
        .arg(d.year()).arg(d.month()).arg(d.day()).arg(t.hour()).arg(t.minute()).arg(t.second());
}

// ---- mouse ----

void ScreenShot::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint p = event->pos();
    // A handle is tested before the tool and the move, so the selection can be resized even while
    // a drawing tool is active.
    const int n = hitHandle(p);
    grabbedHandle = n;

    bool startDrag = false;
    if (state == ShotState::Idle) {
        state = ShotState::Selecting;
        anchor = p;
        endPoint = p;  // no stale corner of an earlier capture before the first move
        noSelection = false;
    } else if (n != 0) {
        // Hides the bars but leaves currentTool and drawingMode set, so drawing can go on after
        // the resize.
        hideSelectionBars();
        state = ShotState::Resizing;
        setCursorByHandle(n);
        startDrag = true;
    } else if (currentTool != ShotTool::NoTool) {
        // A shape can start only inside the selection, though its later points are not limited to
        // it.
        if (isInSelection(p) && !drawing) {
            drawing = true;
            shapeStart = shapeEnd = p;
            if (currentTool == ShotTool::TextTool) {
                // One click opens the editor, the next one closes it and keeps its text. Text and
                // rectangle are read first, because move() and clear() change the editor's
                // position, content and, through onTextChanged(), its size. The text becomes a
                // shape after the release, in commitShape().
                const QString typed = textEditor->toPlainText();
                if (!typed.isEmpty()) {
                    pendingTextRect = QRect(textEditor->x() + 5, textEditor->y() + 5, textEditor->width(),
                                            textEditor->height());
                    pendingText = typed;
                }
                textEditor->move(p);
                if (textEditor->isVisible()) {
                    textEditor->hide();
                } else {
                    textEditor->show();
                    textEditor->setFocus();
                }
                // Discards text left in the editor when the user has since switched to another
                // tool.
                textEditor->clear();
            } else if (textEditor->isVisible()) {
                textEditor->clear();
                textEditor->hide();
            }
        }
    } else if (isInSelection(p) && !drawingMode) {
        state = ShotState::Moving;
        startDrag = true;
    }

    if (startDrag) {
        // Must precede currentSelection() below, which reads these points: equal points mean no
        // movement yet, where old ones would shift the selection.
        dragOrigin = dragCurrent = p;
        if (functionBarShown) {
            functionKey->hide();
            selectionRect = currentSelection();
            // Lets placeFunctionKey() position the bar anew on release, and makes paintEvent()
            // show the magnifier during the drag.
            functionBarShown = false;
        }
    }
    QWidget::mousePressEvent(event);
}

void ScreenShot::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->pos();
    switch (state) {
    case ShotState::Selecting:
        endPoint = p;
        update();
        break;
    case ShotState::Moving:
    case ShotState::Resizing:
        dragCurrent = p;
        update();
        break;
    default:
        if (currentTool != ShotTool::NoTool && drawing) {
            shapeEnd = p;
            // A brush stroke is a chain of short lines: each move adds one from the last point to
            // the new one, and shapeStart then follows the pointer.
            if (currentTool == ShotTool::BrushTool) {
                stroke.append(QLineF(shapeStart, shapeEnd));
                shapeStart = shapeEnd;
            }
            update();
        }
        break;
    }

    const int n = hitHandle(p);
    if (n != 0)
        setCursorByHandle(n);
    else if (isInSelection(p))
        setCursor(drawingMode ? Qt::CrossCursor : Qt::SizeAllCursor);
    else if (state != ShotState::Moving)
        setCursor(Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void ScreenShot::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint p = event->pos();
        bool place = true;
        switch (state) {
        case ShotState::Selecting:
            state = ShotState::Selected;
            endPoint = p;
            break;
        case ShotState::Moving:
            state = ShotState::Moved;
            dragCurrent = p;
            break;
        case ShotState::Resizing:
            state = ShotState::Resized;
            dragCurrent = p;
            break;
        default:
            place = false;
            if (currentTool != ShotTool::NoTool && drawing) {
                shapeEnd = p;
                drawing = false;
                // Only marks the shape as complete; the repaint requested next does the commit.
                finished = true;
                update();
            }
            break;
        }
        if (place) {
            // The state was changed above, so this call reaches currentSelection() in a finished
            // state and fixes the new corners.
            placeFunctionKey();
            update();
        }
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- keys ----

void ScreenShot::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+S and Ctrl+Z need Ctrl as the sole modifier. While the text editor has focus, Return is
    // a line break there and Ctrl+Z is caught by eventFilter().
    const int key = event->key();
    const bool controlOnly = event->modifiers() == Qt::ControlModifier;
    if (key == Qt::Key_Escape) {
        close();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        onSubmitButtonClicked();
    } else if (key == Qt::Key_S && controlOnly) {
        onSaveButtonClicked();
    } else if (key == Qt::Key_Z && controlOnly) {
        if (!shapes.isEmpty()) {
            shapes.removeLast();
            update();
        }
    } else {
        event->ignore();
    }
}

// Returning true keeps Ctrl+Z from the editor, so its built-in undo does not run. With the editor
// visible, onRevocationButtonClicked() closes it and drops the typed text.
bool ScreenShot::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == textEditor && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Z && key->modifiers() == Qt::ControlModifier) {
            onRevocationButtonClicked();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- tools ----

void ScreenShot::hideSelectionBars()
{
    for (ToolRecord& tool : tools) {
        tool.active = false;
        tool.bar->hide();
    }
}

void ScreenShot::resetToolButtonStyles()
{
    functionKey->textButton->setStyleSheet(NormalStyle(IconPath(), QStringLiteral("type")));
    functionKey->brushButton->setStyleSheet(NormalStyle(IconPath(), QStringLiteral("brush")));
    functionKey->arrowsButton->setStyleSheet(NormalStyle(IconPath(), QStringLiteral("arrows")));
    functionKey->ellipseButton->setStyleSheet(NormalStyle(IconPath(), QStringLiteral("ellipse")));
    functionKey->rectangleButton->setStyleSheet(NormalStyle(IconPath(), QStringLiteral("rectangle")));
}

void ScreenShot::toggleTool(ToolSlot slot, ShotTool id)
{
    ToolRecord& tool = tools[slot];
    SelectionBar* bar = tool.bar;
    MyButton* button = nullptr;
    QString stem;
    switch (slot) {
    case TextSlot: button = functionKey->textButton; stem = QStringLiteral("type"); break;
    case BrushSlot: button = functionKey->brushButton; stem = QStringLiteral("brush"); break;
    case ArrowSlot: button = functionKey->arrowsButton; stem = QStringLiteral("arrows"); break;
    case EllipseSlot: button = functionKey->ellipseButton; stem = QStringLiteral("ellipse"); break;
    default: button = functionKey->rectangleButton; stem = QStringLiteral("rectangle"); break;
    }

    // Clears the active flag of all tools, this one included, before it is read below. So a tool
    // whose bar was hidden, by another tool or by a resize, opens on the next click, and a tool
    // whose bar is showing closes.
    if (!bar->isVisible())
        hideSelectionBars();
    const bool was = tool.active;
    tool.active = !was;
    if (was) {
        bar->hide();
        drawingMode = false;
        currentTool = ShotTool::NoTool;
        resetToolButtonStyles();
        button->setStyleSheet(NormalStyle(IconPath(), stem));
    } else {
        bar->move(functionKey->x(), functionKey->y() + 33);
        bar->show();
        drawingMode = true;
        currentTool = id;
        resetToolButtonStyles();
        button->setStyleSheet(SelectedStyle(IconPath(), stem));
    }
    // Forgets the points of the previous tool, so its last drag does not appear as a preview of
    // the new one.
    shapeStart = shapeEnd = QPoint(0, 0);
}

void ScreenShot::onTextButtonClicked() { toggleTool(TextSlot, ShotTool::TextTool); }
void ScreenShot::onBrushButtonClicked() { toggleTool(BrushSlot, ShotTool::BrushTool); }
void ScreenShot::onArrowsButtonClicked() { toggleTool(ArrowSlot, ShotTool::ArrowTool); }
void ScreenShot::onEllipseButtonClicked() { toggleTool(EllipseSlot, ShotTool::EllipseTool); }
void ScreenShot::onRectangleButtonClicked() { toggleTool(RectSlot, ShotTool::RectangleTool); }

// Changes what is drawn from now on; stored shapes hold a pen of their own. A number outside the
// palette is refused before anything changes. For text the editor's colour is set too, as it does
// not use the pen.
void ScreenShot::applyColor(ToolSlot slot)
{
    ToolRecord& tool = tools[slot];
    const int index = tool.colorIndex;
    if (index < 1 || index > kPaletteSize)
        return;
    tool.pen.setColor(PaletteColor(index));
    tool.bar->colorIndicator->setStyleSheet(SelectedStyle(BarIconPath(), PaletteName(index)));
    if (slot == TextSlot)
        textEditor->setTextColor(PaletteColor(index));
}

void ScreenShot::applyWeight(ToolSlot slot)
{
    ToolRecord& tool = tools[slot];
    const int weight = tool.weight;
    if (weight != 1 && weight != 3 && weight != 5)
        return;
    tool.pen.setWidth(weight);
    const std::pair<MyButton*, QString> dots[] = {{tool.bar->smallDotButton, QStringLiteral("smalldot")},
                                                  {tool.bar->middleDotButton, QStringLiteral("middledot")},
                                                  {tool.bar->bigDotButton, QStringLiteral("bigdot")}};
    const int chosen = weight / 2;  // 1, 3, 5 -> 0, 1, 2
    for (int i = 0; i < 3; ++i) {
        dots[i].first->setStyleSheet(i == chosen ? SelectedStyle(BarIconPath(), dots[i].second)
                                                 : NormalStyle(BarIconPath(), dots[i].second));
    }
}

void ScreenShot::onTextPenColorChanged() { applyColor(TextSlot); }
void ScreenShot::onBrushPenColorChanged() { applyColor(BrushSlot); }
void ScreenShot::onBrushPenWeightChanged() { applyWeight(BrushSlot); }
void ScreenShot::onArrowPenColorChanged() { applyColor(ArrowSlot); }
void ScreenShot::onArrowPenWeightChanged() { applyWeight(ArrowSlot); }
void ScreenShot::onEllipsePenColorChanged() { applyColor(EllipseSlot); }
void ScreenShot::onEllipsePenWeightChanged() { applyWeight(EllipseSlot); }
void ScreenShot::onRectPenColorChanged() { applyColor(RectSlot); }
void ScreenShot::onRectPenWeightChanged() { applyWeight(RectSlot); }

// The size lives in three places that must agree: textPointSize for sizing the editor box,
// textFont for painted text and the editor's own font. Entries that are not positive whole numbers
// change none of them.
void ScreenShot::onTextFontSizeChanged(QString size)
{
    bool ok = false;
    const int n = size.toInt(&ok, 10);
    if (!ok || n <= 0)
        return;
    textPointSize = n;
    textFont.setPointSize(n);
    QFont editorFont = textEditor->font();
    editorFont.setPointSize(n);
    textEditor->setFont(editorFont);
}

// Estimates the box from the longest line and the line count plus 2, at size + 10 per character
// and size + 15 per row. At size 14, "abc" needs 72 × 87 and keeps 90 × 90, while "hello" needs
// 120 and gets 194 × 137. The box matters later too: committed text is laid out in the same width
// and height.
void ScreenShot::onTextChanged()
{
    const QStringList parts = textEditor->toPlainText().split(QChar(10));
    int longest = 0;
    for (const QString& part : parts)
        longest = std::max(longest, part.size());
    const int rows = parts.size() + 2;
    const int s = textPointSize;
    if (longest * (s + 10) < 90 && rows * (s + 15) < 90)
        textEditor->resize(90, 90);
    else
        textEditor->resize((longest + 1) * (s + 10) + 50, rows * (s + 15) + 50);
}

// Takes back one thing per call: an open editor first, otherwise the newest shape.
void ScreenShot::onRevocationButtonClicked()
{
    if (textEditor->isVisible()) {
        textEditor->clear();
        textEditor->hide();
    } else if (!shapes.isEmpty()) {
        shapes.removeLast();
    }
    update();
}

void ScreenShot::onCancelButtonClicked()
{
    close();
}

// ---- hand-over ----

QPixmap ScreenShot::renderSelection()
{
    // grab() runs paintEvent() into a pixmap, which brings the annotations into the picture. It
    // draws visible child widgets as well, so callers hide the text editor first.
    return grab(currentSelection());
}

void ScreenShot::onSubmitButtonClicked()
{
    textEditor->hide();
    const QPixmap picture = renderSelection();
    clipboard = QApplication::clipboard();
    // Without a selection there is no picture: keep what the clipboard held.
    if (clipboard && !picture.isNull())
        clipboard->setPixmap(picture, QClipboard::Clipboard);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PNG is lossless, so quality 0 costs no detail; it asks for the strongest compression.
    picture.save(&buffer, "PNG", 0);
    InsertImageIntoTextEdit(owner, bytes, pictureName(QDateTime::currentDateTime()), 100);
    close();
}

void ScreenShot::onSaveButtonClicked()
{
    textEditor->hide();
    // Rendered before the dialog opens, so the saved picture is the selection as it stood when
    // saving was requested.
    const QPixmap picture = renderSelection();
    QString fileName = Dialogs::GetSaveFileName(this, tr("save picture"), pictureName(QDateTime::currentDateTime()),
                                                tr("Image Files (*.png *.jpg *.bmp)"));
    // Leaving here keeps the capture open with its selection and shapes.
    if (fileName.isEmpty())
        return;
    // The dialog here adds no extension of its own; a bare name is saved as PNG,
    // the first format the filter offers.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".png");
    // No format is passed, so Qt chooses it from the file suffix.
    if (!picture.save(fileName)) {
        // Keep the capture open so nothing is lost; the user can choose another name.
        LOG_ERROR("Saving the screen capture to %s failed.", fileName.toUtf8().constData());
        Dialogs::Warning(this, QStringLiteral("错误"), QStringLiteral("保存图片失败: %1").arg(fileName));
        return;
    }
    close();
}

// ---- painting ----

void ScreenShot::drawArrow(const QPoint& tail, const QPoint& tip)
{
    QPolygon head;
    QPolygon shaft;
    // The painter has no brush set, so the pen's outline alone forms the arrow. The painter must
    // already be active.
    arrowPolygons(tail, tip, head, shaft);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawPolygon(head, Qt::OddEvenFill);
    painter.drawPolygon(shaft, Qt::OddEvenFill);
}

// Painting also refreshes the rectangles used by hitHandle(), so what can be grabbed matches what
// was last drawn. The centres are listed in handle number order, 1 to 8, and resizedSelection()
// and setCursorByHandle() depend on that order.
void ScreenShot::drawHandles()
{
    const QRect& r = selectionRect;
    const int left = r.left();
    const int top = r.top();
    const int right = left + r.width() - 1;
    const int bottom = top + r.height() - 1;
    const QPoint centres[8] = {
        {left, top}, {right, top}, {left, bottom}, {right, bottom},
        {left, (top + bottom) / 2}, {(left + right) / 2, top}, {right, (top + bottom) / 2}, {(left + right) / 2, bottom}};
    for (int i = 0; i < 8; ++i) {
        // A 6 × 6 square around the centre: a corner at 100 covers 97 to 102.
        handleRects[i] = QRect(centres[i].x() - 3, centres[i].y() - 3, 6, 6);
        painter.fillRect(handleRects[i], QColor(0, 174, 255));
    }
}

void ScreenShot::drawSizeLabel()
{
    const QPoint origin = sizeLabelOrigin(selectionRect);
    painter.fillRect(QRect(origin, QSize(75, 20)), QColor(0, 0, 0, 160));
    const QString text = QStringLiteral("%1 × %2").arg(selectionRect.width()).arg(selectionRect.height());
    const int w = fontMetrics().horizontalAdvance(text);
    QFont font;
    font.setPointSize(9);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The y value is the text baseline, not its top, hence 14 inside a box 20 high.
    painter.drawText(QPoint(origin.x() + (75 - w) / 2, origin.y() + 14), text);
}

void ScreenShot::drawMagnifier()
{
    // This is a desktop position used directly as a position in the picture and overlay, which
    // fits as long as the overlay's top left corner is at desktop (0,0).
    const QPoint cursor = QCursor::pos();
    const int cx = cursor.x();
    const int cy = cursor.y();
    const QPoint origin = magnifierOrigin(cursor, screenWidth, screenHeight);
    const int x = origin.x();
    const int y = origin.y();

    // Enlarges 30 × 22 pixels about four times; the fast mode keeps pixels as hard blocks. The
    // pointer's pixel starts at 15 of 30 and 11 of 22, which scales to 61 and 45, where the cross
    // lines are drawn.
    const QPixmap zoomed = screenImage.copy(QRect(cx - 15, cy - 11, 30, 22))
                               .scaled(122, 90, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    painter.drawPixmap(x, y, zoomed);

    painter.setPen(QPen(QColor(0, 180, 255, 180), 4));
    painter.drawLine(x + 61, y + 2, x + 61, y + 88);
    painter.drawLine(x + 2, y + 45, x + 120, y + 45);
    painter.setPen(QPen(Qt::white, 3));
    painter.drawRect(x + 1, y + 1, 120, 88);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(x, y, 122, 90);
    painter.fillRect(QRect(x, y + 90, 122, 32), QColor(0, 0, 0, 160));

    QColor pixel(0, 0, 0);
    // Outside the picture the colour stays black. Copying a single pixel first avoids converting
    // the whole picture to an image.
    if (screenImage.rect().contains(cursor))
        pixel = screenImage.copy(QRect(cx, cy, 1, 1)).toImage().pixelColor(0, 0);
    QFont font;
    font.setPointSize(8);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QPoint(x + 6, y + 14),
                     QStringLiteral("%1 × %2").arg(selectionRect.width()).arg(selectionRect.height()));
    painter.drawText(QPoint(x + 6, y + 27),
                     QStringLiteral("RGB:(%1,%2,%3)").arg(pixel.red()).arg(pixel.green()).arg(pixel.blue()));
}

QPen& ScreenShot::penOfTool(ShotTool tool)
{
    switch (tool) {
    case ShotTool::RectangleTool: return tools[RectSlot].pen;
    case ShotTool::EllipseTool: return tools[EllipseSlot].pen;
    case ShotTool::ArrowTool: return tools[ArrowSlot].pen;
    case ShotTool::TextTool: return tools[TextSlot].pen;
    case ShotTool::BrushTool: return tools[BrushSlot].pen;
    case ShotTool::NoTool: break;
    }
    // The shared fallback is reset on each call, so a change made through the returned reference
    // does not last.
    static QPen defaultPen;
    defaultPen = QPen();
    return defaultPen;
}

// Runs inside paintEvent(), after the tool's pen, textFont and previewRect have been set, and
// copies them into the shape. Moving the call elsewhere would store the wrong pen or font.
// Clearing finished first makes each release commit once.
void ScreenShot::commitShape()
{
    finished = false;
    ShotShape shape;
    shape.type = currentTool;
    switch (currentTool) {
    case ShotTool::RectangleTool:
    case ShotTool::EllipseTool:
        shape.rect = previewRect;
        break;
    case ShotTool::ArrowTool:
        shape.startPoint = shapeStart;
        shape.endPoint = shapeEnd;
        break;
    case ShotTool::TextTool:
        shape.text = pendingText;
        shape.rect = pendingTextRect;
        shape.font = painter.font();
        pendingText.clear();
        break;
    case ShotTool::BrushTool:
        shape.lines = stroke;
        stroke.clear();
        break;
    case ShotTool::NoTool:
        break;
    }
    shape.pen = painter.pen();
    // A text click that only opened the editor leaves no shape.
    const bool empty = shape.type == ShotTool::NoTool || (shape.type == ShotTool::TextTool && shape.text.isEmpty());
    if (!empty)
        shapes.append(shape);
    // Collapses the preview, so the next paint does not draw the committed shape a second time.
    shapeStart = shapeEnd = QPoint(0, 0);
}

// Layers go from back to front: the picture, a dark veil, the selection copied again undimmed with
// border and handles, the current preview, stored shapes, then label and magnifier. The painter is
// a member shared with the draw helpers and commitShape(), so they work only between begin() and
// end().
void ScreenShot::paintEvent(QPaintEvent* event)
{
    painter.begin(this);
    painter.setPen(QPen(QBrush(QColor(0, 174, 255)), 1, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    painter.drawPixmap(0, 0, screenImage);
    painter.fillRect(screenImage.rect(), QColor(0, 0, 0, 120));

    if (IsSelectionState(state)) {
        // Refreshes selectionRect for the handles, label and magnifier below, and may commit a
        // finished drag.
        selectionRect = currentSelection();
        selectionImage = screenImage.copy(selectionRect);
        painter.drawPixmap(selectionRect.topLeft(), selectionImage);
        painter.drawRect(selectionRect);
        drawHandles();
    }

    painter.setPen(penOfTool(currentTool));
    painter.setFont(textFont);

    if (currentTool != ShotTool::NoTool) {
        // Unlike a selection, a preview may have zero width or height, since a drag has not begun
        // or the points coincide.
        previewRect = QRect(std::min(shapeStart.x(), shapeEnd.x()), std::min(shapeStart.y(), shapeEnd.y()),
                            std::abs(shapeStart.x() - shapeEnd.x()), std::abs(shapeStart.y() - shapeEnd.y()));
        switch (currentTool) {
        case ShotTool::RectangleTool: painter.drawRect(previewRect); break;
        case ShotTool::EllipseTool: painter.drawEllipse(previewRect); break;
        case ShotTool::ArrowTool: drawArrow(shapeStart, shapeEnd); break;
        case ShotTool::BrushTool: painter.drawLines(stroke.toVector()); break;
        default: break;  // the editor shows the text
        }
    }

    // Done before the loop so the new shape is painted in this same pass; the Text tool has no
    // preview above and would otherwise be missing until the next paint.
    if (finished)
        commitShape();

    // Oldest first, so newer shapes cover older ones and undo removes the topmost.
    for (const ShotShape& shape : shapes) {
        painter.setPen(shape.pen);
        switch (shape.type) {
        case ShotTool::RectangleTool: painter.drawRect(shape.rect); break;
        case ShotTool::EllipseTool: painter.drawEllipse(shape.rect); break;
        case ShotTool::ArrowTool: drawArrow(shape.startPoint, shape.endPoint); break;
        case ShotTool::TextTool:
            painter.setFont(shape.font);
            painter.drawText(QRectF(shape.rect), shape.text, QTextOption());
            break;
        case ShotTool::BrushTool: painter.drawLines(shape.lines.toVector()); break;
        case ShotTool::NoTool: break;
        }
    }

    if (!noSelection)
        drawSizeLabel();
    // The action bar is hidden while a selection is being drawn, moved or resized, which is when
    // the magnifier is wanted.
    if (!noSelection && !functionBarShown)
        drawMagnifier();
    painter.end();
    QWidget::paintEvent(event);
}
