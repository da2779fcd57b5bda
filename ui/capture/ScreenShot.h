#pragma once

#include <QFont>
#include <QLineF>
#include <QList>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class FunctionKey;
class QClipboard;
class QDateTime;
class QTextEdit;
class SelectionBar;

enum class ShotTool : int { NoTool = 0, RectangleTool = 1, EllipseTool = 2, ArrowTool = 3, TextTool = 4, BrushTool = 5 };

enum class ShotState : int { Idle = 0, Selecting = 1, Selected = 2, Moving = 3, Moved = 4, Resizing = 5, Resized = 6 };

// One committed annotation; fields a type does not use stay null or empty.
struct ShotShape
{
    ShotTool type = ShotTool::NoTool;
    QPoint startPoint;
    QPoint endPoint;
    QRect rect;
    QList<QLineF> lines;
    QString text;
    QPen pen;
    QFont font;
};

// Full-screen capture overlay of the problem-report panel: freezes the screen,
// lets the user select and annotate a part of it, then hands the picture to the
// owner's text edit (and the clipboard) or saves it to a file. Closing only hides it.
class ScreenShot : public QWidget
{
    Q_OBJECT
public:
    // Where the screen picture comes from: the rectangle of the desktop to grab.
    using ScreenSource = std::function<QPixmap(const QRect&)>;
    // Replaces the real screen grab (tests); an empty source restores it.
    static void SetScreenSource(ScreenSource source);

    explicit ScreenShot(QTextEdit* owner, QWidget* parent = nullptr);
    ~ScreenShot() override;

    // Starts a new capture on the same overlay: a fresh screen picture, no selection.
    void resetCapture();

    // Pure geometry of the overlay (public for the tests of its arithmetic).
    static QRect normalizedRect(const QPoint& p, const QPoint& q);
    static QPoint magnifierOrigin(const QPoint& cursor, int width, int height);
    static QPoint sizeLabelOrigin(const QRect& selection);
    static QPoint functionKeyOrigin(const QRect& selection, const QSize& bar, int height);
    static void arrowPolygons(const QPoint& tail, const QPoint& tip, QPolygon& head, QPolygon& shaft);
    // Capture name from a local time, e.g. 2024-3-5_9-7-2.
    static QString pictureName(const QDateTime& when);

public slots:
    void onSubmitButtonClicked();
    void onSaveButtonClicked();
    void onCancelButtonClicked();
    void onRevocationButtonClicked();
    void onTextButtonClicked();
    void onBrushButtonClicked();
    void onArrowsButtonClicked();
    void onEllipseButtonClicked();
    void onRectangleButtonClicked();
    void onTextChanged();
    void onTextPenColorChanged();
    void onTextFontSizeChanged(QString size);
    void onBrushPenColorChanged();
    void onBrushPenWeightChanged();
    void onArrowPenColorChanged();
    void onArrowPenWeightChanged();
    void onEllipsePenColorChanged();
    void onEllipsePenWeightChanged();
    void onRectPenColorChanged();
    void onRectPenWeightChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class ScreenShotTestPeer;

    struct ToolRecord
    {
        SelectionBar* bar = nullptr;
        bool active = false;
        int colorIndex = 0;
        QPen pen;
        int weight = 0;
    };
    enum ToolSlot { TextSlot, BrushSlot, ArrowSlot, EllipseSlot, RectSlot, ToolSlotCount };

    void grabScreen();
    void resetHandles();
    void initUi();
    void connectBar(ToolSlot slot, void (ScreenShot::*colorSlot)(), void (ScreenShot::*weightSlot)());

    QPoint moveOffset() const;
    QRect resizedSelection();
    QRect currentSelection();
    bool isInSelection(const QPoint& p) const;
    int hitHandle(const QPoint& p) const;
    void setCursorByHandle(int handle);
    void placeFunctionKey();

    void toggleTool(ToolSlot slot, ShotTool id);
    void hideSelectionBars();
    void resetToolButtonStyles();
    void applyColor(ToolSlot slot);
    void applyWeight(ToolSlot slot);
    QPen& penOfTool(ShotTool tool);
    QPixmap renderSelection();

    void drawArrow(const QPoint& tail, const QPoint& tip);
    void drawHandles();
    void drawSizeLabel();
    void drawMagnifier();
    void commitShape();

    QTextEdit* owner = nullptr;
    QPixmap screenImage;
    QPixmap selectionImage;
    QClipboard* clipboard = nullptr;
    int screenWidth = 0;
    int screenHeight = 0;
    QPoint anchor;
    QPoint endPoint;
    QPoint dragOrigin;
    QPoint dragCurrent;
    QPainter painter;
    ShotState state = ShotState::Idle;
    QRect selectionRect;
    std::array<QRect, 8> handleRects;
    int grabbedHandle = 0;
    bool functionBarShown = false;
    bool noSelection = true;
    std::array<ToolRecord, ToolSlotCount> tools;
    QFont textFont;
    bool drawingMode = false;
    ShotTool currentTool = ShotTool::NoTool;
    QPoint shapeStart;
    QPoint shapeEnd;
    bool drawing = false;
    bool finished = false;
    QRect previewRect;
    QList<ShotShape> shapes;
    QList<QLineF> stroke;
    QTextEdit* textEditor = nullptr;
    QString pendingText;
    QRect pendingTextRect;
    int textPointSize = 14;
    FunctionKey* functionKey = nullptr;
};
