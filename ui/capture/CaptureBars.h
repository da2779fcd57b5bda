#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>

class QColor;
class QComboBox;
class QLabel;

// Pictures, palette and style sheets shared by the capture overlay and its bars.
namespace CaptureStyle {

constexpr int kPaletteSize = 16;
constexpr const char* kIconDir = ":/pic/icon/";
constexpr const char* kBarIconDir = ":/pic/barIcon/";

// Registers the capture pictures; the resource object sits in a static
// library, so nothing else would pull it into the program.
void EnsureResources();

// Palette colour 1..16 (opaque); an invalid colour outside that range.
QColor PaletteColor(int index);
// Image stem of palette colour 1..16; empty outside that range.
QString PaletteName(int index);
// The image shown, hover image while the pointer is over it.
QString NormalStyle(const QString& dir, const QString& stem);
// The hover image alone: marks the current choice.
QString SelectedStyle(const QString& dir, const QString& stem);
// Point sizes of the text bar's size combo, in combo order.
QStringList TextSizes();

} // namespace CaptureStyle

// A button drawn only from its style sheet: no bevel, text, pressed look or focus frame.
class MyButton : public QPushButton
{
public:
    explicit MyButton(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The bar of one drawing tool: pen weight (or text size), current colour and the palette.
class SelectionBar : public QWidget
{
    Q_OBJECT
public:
    explicit SelectionBar(QWidget* parent);

    QPixmap background;
    QLabel* separatorLabel = nullptr;
    MyButton* smallDotButton = nullptr;
    MyButton* middleDotButton = nullptr;
    MyButton* bigDotButton = nullptr;
    QLabel* typeLabel = nullptr;
    QComboBox* sizeCombo = nullptr;
    MyButton* colorIndicator = nullptr;
    std::array<MyButton*, CaptureStyle::kPaletteSize> colorButtons {};

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void initUi();
};

// The action bar of the capture: five tools, undo, save, cancel and submit.
class FunctionKey : public QWidget
{
    Q_OBJECT
public:
    explicit FunctionKey(QWidget* parent);

    QPixmap background;
    QLabel* separatorLabel = nullptr;
    MyButton* submitButton = nullptr;
    MyButton* cancelButton = nullptr;
    MyButton* saveButton = nullptr;
    MyButton* arrowsButton = nullptr;
    MyButton* ellipseButton = nullptr;
    MyButton* brushButton = nullptr;
    MyButton* rectangleButton = nullptr;
    MyButton* textButton = nullptr;
    MyButton* revocationButton = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void initUi();
};
