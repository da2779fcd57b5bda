/*
 * Checks the two bars of the capture tool against fixed pixel positions, texts and style sheets,
 * along with the pictures and the palette behind them. Pictures are named by a stem, from which
 * the style functions make a normal and a "_selected" file name, so the bar tests compare whole
 * style strings while a separate test proves that the files load. The bars are built on a host
 * widget that is not shown, so positions come from the constructors alone.
 */
#include "ui/capture/CaptureBars.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListView>

#include <gtest/gtest.h>

using namespace CaptureStyle;

namespace {

// Resource paths without suffix of the pictures that come in pairs: 9 tools, 16 palette colours
// and 3 dots, 28 in all.
QStringList ButtonStems()
{
    QStringList paths;
    for (const char* stem : {"rectangle", "ellipse", "arrows", "brush", "type", "revocation", "save", "cancel", "submit"})
        paths << QStringLiteral(":/pic/icon/%1").arg(QLatin1String(stem));
    // Palette numbers start at 1, so the last one is kPaletteSize itself.
    for (int i = 1; i <= kPaletteSize; ++i)
        paths << QStringLiteral(":/pic/barIcon/") + PaletteName(i);
    for (const char* stem : {"smalldot", "middledot", "bigdot"})
        paths << QStringLiteral(":/pic/barIcon/%1").arg(QLatin1String(stem));
    return paths;
}

} // namespace

// The pictures live in a resource of a static library: without its explicit
// registration every style sheet would silently show nothing.
TEST(CaptureResources, EveryNamedPictureLoads)
{
    EnsureResources();
    QStringList pictures;
    // Each stem stands for two files, the normal one and the one for hover and selection; the
    // pictures added below exist once.
    for (const QString& stem : ButtonStems())
        pictures << stem + QStringLiteral(".png") << stem + QStringLiteral("_selected.png");
    pictures << QStringLiteral(":/pic/icon/background.png") << QStringLiteral(":/pic/icon/separator.png")
             << QStringLiteral(":/pic/barIcon/separator35.png") << QStringLiteral(":/pic/barIcon/pullDown.png")
             << QStringLiteral(":/pic/barIcon/textEditImage.png");
    for (const QString& path : pictures) {
        // Two separate checks: the first fails when the resource is not registered, the second
        // also when a file is there but does not decode.
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
    }
}

TEST(CapturePalette, ColoursNamesAndRange)
{
    struct Case
    {
        int index;
        const char* name;
        QRgb rgb;
    };
    const Case cases[] = {{1, "black", qRgb(0, 0, 0)},          {2, "white", qRgb(255, 255, 255)},
                          {7, "orange", qRgb(255, 165, 0)},     {10, "yellowgreen", qRgb(154, 205, 50)},
                          {12, "dodgerblue", qRgb(30, 144, 255)}, {16, "turquoise", qRgb(64, 224, 208)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(PaletteName(c.index), QLatin1String(c.name));
        // rgba() includes the alpha byte, so the colour must be fully opaque as well as of the
        // right shade.
        EXPECT_EQ(PaletteColor(c.index).rgba(), c.rgb | 0xff000000u);
    }
    // Tries both neighbours of the valid range 1 to 16 and a negative number; they give an invalid
    // colour and an empty name.
    for (int outside : {0, 17, -1}) {
        EXPECT_FALSE(PaletteColor(outside).isValid()) << outside;
        EXPECT_TRUE(PaletteName(outside).isEmpty()) << outside;
    }
}

TEST(CaptureStyleSheets, NormalHoversAndSelectedShowsTheSelectedImage)
{
    EXPECT_EQ(NormalStyle(QStringLiteral(":/pic/barIcon/"), QStringLiteral("black")),
              QStringLiteral("QPushButton{border-image:url(:/pic/barIcon/black.png);}"
                             "QPushButton:hover{border-image:url(:/pic/barIcon/black_selected.png);}"));
    // The selected style has no hover rule, since it already shows the selected picture.
    EXPECT_EQ(SelectedStyle(QStringLiteral(":/pic/barIcon/"), QStringLiteral("black")),
              QStringLiteral("QPushButton{border-image:url(:/pic/barIcon/black_selected.png);}"));
}

TEST(SelectionBar, LayoutOfItsChildren)
{
    QWidget host;
    SelectionBar bar(&host);
    EXPECT_EQ(bar.size(), QSize(322, 50));
    EXPECT_FALSE(bar.isWindow());

    EXPECT_EQ(bar.smallDotButton->geometry(), QRect(3, 10, 30, 30));
    EXPECT_EQ(bar.middleDotButton->geometry(), QRect(38, 10, 30, 30));
    EXPECT_EQ(bar.bigDotButton->geometry(), QRect(71, 10, 30, 30));
    EXPECT_EQ(bar.colorIndicator->geometry(), QRect(113, 7, 35, 35));
    // Black, palette number 1, is the colour chosen at the start.
    EXPECT_EQ(bar.colorIndicator->styleSheet(), SelectedStyle(QStringLiteral(":/pic/barIcon/"), QStringLiteral("black")));
    // The separator's box spans x 88 to 123 and overlaps its neighbours; its middle falls in the
    // gap between the big dot, ending at 101, and the indicator, starting at 113.
    EXPECT_EQ(bar.separatorLabel->geometry(), QRect(88, 2, 35, 46));
    EXPECT_FALSE(bar.separatorLabel->pixmap(Qt::ReturnByValue).isNull());
    // isHidden() tells a widget hidden by itself from one that only waits for its parent.
    // isVisible() would be false for every child here, as the host is not shown.
    EXPECT_TRUE(bar.typeLabel->isHidden());
    EXPECT_TRUE(bar.sizeCombo->isHidden());
    EXPECT_FALSE(bar.smallDotButton->isHidden());

    // Palette buttons: columns of two, 20 px apart.
    const QPoint expected[kPaletteSize] = {{155, 7},  {155, 26}, {175, 7},  {175, 26}, {195, 7},  {195, 26},
                                           {215, 7},  {215, 26}, {235, 7},  {235, 26}, {255, 7},  {255, 26},
                                           {275, 7},  {275, 26}, {295, 7},  {295, 26}};
    // Index i from 0 belongs to palette number i + 1. It sits at x = 155 + 20 * (i / 2), and at y
    // = 7 for even or 26 for odd i: index 5 is at 195, 26.
    for (int i = 0; i < kPaletteSize; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(bar.colorButtons[i]->geometry(), QRect(expected[i], QSize(16, 16)));
        EXPECT_EQ(bar.colorButtons[i]->styleSheet(), NormalStyle(QStringLiteral(":/pic/barIcon/"), PaletteName(i + 1)));
    }
}

TEST(SelectionBar, SizeComboListsTenSizesSixAtATimeAndChoosesNone)
{
    QWidget host;
    SelectionBar bar(&host);
    QComboBox* combo = bar.sizeCombo;
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    // The entries must match TextSizes() in order as well, since an index in the combo box stands
    // for a place in that list.
    EXPECT_EQ(items, TextSizes());
    EXPECT_EQ(items.size(), 10);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(combo->maxVisibleItems(), 6);
    EXPECT_NE(qobject_cast<QListView*>(combo->view()), nullptr);
}

TEST(FunctionKey, WidthHeightAndButtonsFromTheRightEdge)
{
    QWidget host;
    FunctionKey bar(&host);
    EXPECT_EQ(bar.width(), 315);
    EXPECT_EQ(bar.height(), QImage(QStringLiteral(":/pic/icon/background.png")).height());
    // A picture that fails to load has height 0, and a bar of height 0 would pass the comparison
    // above.
    EXPECT_GT(bar.height(), 0);
    EXPECT_EQ(bar.cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(bar.toolTip().isEmpty());

    struct Case
    {
        MyButton* button;
        int distance;
        QSize size;
        const char* stem;
        const char* tip;
    };
    // distance runs from the bar's right edge to the button's left edge. The submit button starts
    // at 315 - 67 = 248 and, being 65 wide, ends 2 pixels before the edge.
    const Case cases[] = {
        {bar.submitButton, 67, {65, 26}, "submit", "完成截图"},
        {bar.cancelButton, 95, {24, 24}, "cancel", "取消截图"},
        {bar.saveButton, 125, {24, 24}, "save", "保存到本地"},
        {bar.revocationButton, 165, {24, 24}, "revocation", "撤回"},
        {bar.textButton, 194, {24, 24}, "type", "文字工具"},
        {bar.brushButton, 223, {24, 24}, "brush", "画笔工具"},
        {bar.arrowsButton, 252, {24, 24}, "arrows", "箭头工具"},
        {bar.ellipseButton, 281, {24, 24}, "ellipse", "椭圆工具"},
        {bar.rectangleButton, 310, {24, 24}, "rectangle", "矩形工具"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        EXPECT_EQ(c.button->x(), 315 - c.distance);
        EXPECT_EQ(c.button->size(), c.size);
        EXPECT_EQ(c.button->toolTip(), QString::fromUtf8(c.tip));
        // The normal style on each button means that no tool is selected in a new bar.
        EXPECT_EQ(c.button->styleSheet(), NormalStyle(QStringLiteral(":/pic/icon/"), QLatin1String(c.stem)));
    }
    // Centred in the gap between undo, ending at 174, and save, starting at 190: both middles are
    // at 182.
    EXPECT_EQ(bar.separatorLabel->geometry(), QRect(170, 3, 24, 24));
}

// The button shows only its style sheet's image: it draws no text and no bevel.
TEST(MyButton, DrawsOnlyItsBorderImage)
{
    QWidget host;
    host.resize(40, 40);
    MyButton button(&host);
    button.setGeometry(0, 0, 24, 24);
    // Long enough to cover the middle of the button, where the pixel is read, if the text were
    // painted.
    button.setText(QStringLiteral("XXXXXXXX"));
    button.setStyleSheet(SelectedStyle(QStringLiteral(":/pic/barIcon/"), QStringLiteral("red")));
    EXPECT_FALSE(button.isWindow());
    EXPECT_TRUE(button.testAttribute(Qt::WA_TranslucentBackground));

    // grab() renders the button without a window on screen.
    const QImage shown = button.grab().toImage();
    // Stretched to the button's size without keeping proportions, as a border image is. Checking
    // the picture as well tells a changed picture from a fault in the drawing.
    const QImage picture = QImage(QStringLiteral(":/pic/barIcon/red_selected.png"))
                               .scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The centre of the red swatch is pure palette red in both.
    EXPECT_EQ(shown.pixelColor(12, 12).rgb(), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixelColor(12, 12).rgb(), qRgb(255, 0, 0));
}
