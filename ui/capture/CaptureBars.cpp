/*
 * Builds the two tool bars of a screen capture: SelectionBar with dot sizes, text size and
 * colours, and FunctionKey with the drawing tools and the submit, cancel and save buttons. Both
 * register the resources first, then load the background picture, then lay out their children at
 * fixed pixel positions. The buttons are MyButton objects whose look comes from style sheets built
 * out of an icon directory and a file stem. Mouse events on the bars' bare areas are passed to the
 * parent.
 */
#include "ui/capture/CaptureBars.h"

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

// Outside any namespace: Q_INIT_RESOURCE declares the resource's init function.
static void InitCaptureResources()
{
    Q_INIT_RESOURCE(capture);
}

namespace CaptureStyle {

namespace {

struct PaletteEntry
{
    const char* name;
    int red, green, blue;
};

// Callers number the colours from 1. The names also serve as icon file stems, so renaming an entry
// needs matching pictures, both plain and with _selected. If kPaletteSize exceeded the entries
// listed, the rest would have a null name.
constexpr PaletteEntry kPalette[kPaletteSize] = {
    {"black", 0, 0, 0},          {"white", 255, 255, 255},   {"dimgrey", 105, 105, 105},
    {"grey", 128, 128, 128},     {"maroon", 128, 0, 0},      {"red", 255, 0, 0},
    {"orange", 255, 165, 0},     {"yellow", 255, 255, 0},    {"green", 0, 128, 0},
    {"yellowgreen", 154, 205, 50}, {"mediumblue", 0, 0, 205}, {"dodgerblue", 30, 144, 255},
    {"purple", 128, 0, 128},     {"magenta", 255, 0, 255},   {"teal", 0, 128, 128},
    {"turquoise", 64, 224, 208},
};

} // namespace

void EnsureResources()
{
    // A static local is initialised once, so the registration runs on the first call and later
    // calls cost nothing. The comma expression turns the void call into a value.
    static const bool done = (InitCaptureResources(), true);
    (void)done;
}

QColor PaletteColor(int index)
{
    // Index 1 reads kPalette[0]; 0 or anything above kPaletteSize gives an invalid QColor.
    if (index < 1 || index > kPaletteSize)
        return QColor();
    const PaletteEntry& e = kPalette[index - 1];
    return QColor(e.red, e.green, e.blue, 255);
}

QString PaletteName(int index)
{
    if (index < 1 || index > kPaletteSize)
        return QString();
    return QString::fromLatin1(kPalette[index - 1].name);
}

// The directory and stem are joined as they are, so dir must end in a slash. With stem red the
// button shows red.png and, under the pointer, red_selected.png.
QString NormalStyle(const QString& dir, const QString& stem)
{
    return QStringLiteral("QPushButton{border-image:url(%1%2.png);}QPushButton:hover{border-image:url(%1%2_selected.png);}")
        .arg(dir, stem);
}

// Has no hover rule, so the selected picture stays the same under the pointer.
QString SelectedStyle(const QString& dir, const QString& stem)
{
    return QStringLiteral("QPushButton{border-image:url(%1%2_selected.png);}").arg(dir, stem);
}

QStringList TextSizes()
{
    return {QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("11"),
            QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("16"), QStringLiteral("18"),
            QStringLiteral("20"), QStringLiteral("22")};
}

} // namespace CaptureStyle

using namespace CaptureStyle;

namespace {

QString IconDir() { return QString::fromLatin1(kIconDir); }
QString BarIconDir() { return QString::fromLatin1(kBarIconDir); }

MyButton* MakeButton(QWidget* parent, const QRect& geometry, const QString& style)
{
    auto* button = new MyButton(parent);
    button->setGeometry(geometry);
    button->setStyleSheet(style);
    return button;
}

QLabel* MakePictureLabel(QWidget* parent, const QRect& geometry, const QString& picture)
{
    auto* label = new QLabel(parent);
    label->setGeometry(geometry);
    label->setPixmap(QPixmap(picture));
    return label;
}

// The brush goes to the role the widget paints its background with, and only autoFillBackground
// makes Qt paint it. A pixmap smaller than the widget is repeated as a texture.
void FillWithPixmap(QWidget* widget, const QPixmap& pixmap)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setBrush(widget->backgroundRole(), QBrush(pixmap));
    widget->setPalette(palette);
}

} // namespace

MyButton::MyButton(QWidget* parent)
    : QPushButton(nullptr)
{
    setParent(parent);
    // The hint carries no window type, so a button with a parent remains a child widget.
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

// Draws the style sheet's box and picture through PE_Widget and skips QPushButton's own painting,
// so a text set on the button would not appear. initFrom records whether the pointer is over the
// button, which the hover rule depends on.
void MyButton::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    // Ended explicitly because a widget can have only one active painter at a time.
    painter.end();
    QWidget::paintEvent(event);
}

SelectionBar::SelectionBar(QWidget* parent)
    : QWidget(parent)
{
    EnsureResources();
    // Must come after the resources are registered and before initUi, which paints the bar with
    // this pixmap.
    background.load(IconDir() + QStringLiteral("background.png"));
    initUi();
}

void SelectionBar::initUi()
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(322, 50);
    FillWithPixmap(this, background);

    separatorLabel = MakePictureLabel(this, QRect(88, 2, 35, 46), BarIconDir() + QStringLiteral("separator35.png"));
    smallDotButton = MakeButton(this, QRect(3, 10, 30, 30), NormalStyle(BarIconDir(), QStringLiteral("smalldot")));
    middleDotButton = MakeButton(this, QRect(38, 10, 30, 30), NormalStyle(BarIconDir(), QStringLiteral("middledot")));
    bigDotButton = MakeButton(this, QRect(71, 10, 30, 30), NormalStyle(BarIconDir(), QStringLiteral("bigdot")));

    // The label and the size box occupy the same space as the dot buttons, so they start hidden;
    // only one of the two groups should be visible. The label is 60 px high in a 50 px bar and
    // loses 5 px at the top and bottom.
    typeLabel = MakePictureLabel(this, QRect(5, -5, 60, 60), IconDir() + QStringLiteral("type.png"));
    typeLabel->hide();

    sizeCombo = new QComboBox(this);
    sizeCombo->setGeometry(40, 10, 60, 30);
    sizeCombo->addItems(TextSizes());
    sizeCombo->setMaxVisibleItems(6);
    sizeCombo->setView(new QListView(sizeCombo));
    sizeCombo->setStyleSheet(QStringLiteral(
        "QComboBox {border: 1px solid gray;border-radius: 3px; padding: 1px 2px 1px 2px; min-width: 2em;}"
        "QComboBox::drop-down {subcontrol-origin: padding;subcontrol-position: top right;width: 20px;"
        "border-left-width: 1px;border-left-color: darkgray;border-left-style: solid;"
        "border-top-right-radius: 3px;border-bottom-right-radius: 3px;}"
        "QComboBox::down-arrow {image: url(:/pic/barIcon/pullDown.png);}"));
    sizeCombo->hide();

    // Starts on palette colour 1, which is black.
    colorIndicator = MakeButton(this, QRect(113, 7, 35, 35), SelectedStyle(BarIconDir(), PaletteName(1)));

    // Columns of two, 20 px apart: odd indices on the upper row.
    for (int i = 1; i <= kPaletteSize; ++i) {
        // Integer division pairs the indices: 1 and 2 both get x 155, 3 and 4 get 175, and 16 gets
        // 295 on the lower row, ending at 311 within the 322 px bar.
        const int x = 155 + 20 * ((i - 1) / 2);
        const int y = (i % 2 == 1) ? 7 : 26;
        colorButtons[i - 1] = MakeButton(this, QRect(x, y, 16, 16), NormalStyle(BarIconDir(), PaletteName(i)));
    }
}

// A press on the bar's empty area travels on to the overlay beneath.
void SelectionBar::mousePressEvent(QMouseEvent* event) { QWidget::mousePressEvent(event); }
// Move and release go the same way as the press, so the widget beneath sees a complete drag.
void SelectionBar::mouseMoveEvent(QMouseEvent* event) { QWidget::mouseMoveEvent(event); }
void SelectionBar::mouseReleaseEvent(QMouseEvent* event) { QWidget::mouseReleaseEvent(event); }

FunctionKey::FunctionKey(QWidget* parent)
    : QWidget(parent)
{
    EnsureResources();
    background.load(IconDir() + QStringLiteral("background.png"));
    initUi();
    // Without a cursor of its own the bar would take over the one set on its parent.
    setCursor(Qt::ArrowCursor);
}

void FunctionKey::initUi()
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The height comes from the picture, so background has to be loaded before initUi; a null
    // pixmap would give a bar of height 0.
    setFixedSize(315, background.height());
    FillWithPixmap(this, background);

    auto tool = [this](const QRect& geometry, const char* stem, const char* tip) {
        MyButton* button = MakeButton(this, geometry, NormalStyle(IconDir(), QString::fromLatin1(stem)));
        button->setToolTip(QString::fromUtf8(tip));
        return button;
    };
    // x positions are fixed distances from the bar's right edge.
    submitButton = tool(QRect(315 - 67, 2, 65, 26), "submit", "完成截图");
    // The 315 in these positions is the width set above, and the two must change together. From
    // the text button leftwards the step is 29 px, a 24 px button and a gap of 5, which puts the
    // rectangle button at x 5.
    cancelButton = tool(QRect(315 - 95, 3, 24, 24), "cancel", "取消截图");
    saveButton = tool(QRect(315 - 125, 3, 24, 24), "save", "保存到本地");
    separatorLabel = MakePictureLabel(this, QRect(315 - 145, 3, 24, 24), IconDir() + QStringLiteral("separator.png"));
    revocationButton = tool(QRect(315 - 165, 3, 24, 24), "revocation", "撤回");
    textButton = tool(QRect(315 - 194, 3, 24, 24), "type", "文字工具");
    brushButton = tool(QRect(315 - 223, 3, 24, 24), "brush", "画笔工具");
    arrowsButton = tool(QRect(315 - 252, 3, 24, 24), "arrows", "箭头工具");
    ellipseButton = tool(QRect(315 - 281, 3, 24, 24), "ellipse", "椭圆工具");
    rectangleButton = tool(QRect(315 - 310, 3, 24, 24), "rectangle", "矩形工具");
}

// QWidget's handlers ignore the event, so a press between the buttons reaches the parent.
void FunctionKey::mousePressEvent(QMouseEvent* event) { QWidget::mousePressEvent(event); }
void FunctionKey::mouseMoveEvent(QMouseEvent* event) { QWidget::mouseMoveEvent(event); }
void FunctionKey::mouseReleaseEvent(QMouseEvent* event) { QWidget::mouseReleaseEvent(event); }
