/*
 * Checks the application's look: which style is chosen and applied, the colour tables, the cell
 * and line-edit helpers, the style dialog and the contrast functions. Most cases walk a local
 * table of inputs and expected results and name the failing row in the message. The application's
 * style is global state shared by the whole test program, so a case that changes it holds a
 * StyleGuard for its full length. Widgets and styles need a running QApplication, which has to
 * exist before these cases start.
 */
#include "foundation/AppStyle.h"
#include "foundation/PanelSetStyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTableWidgetItem>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {
// Puts the test program's style back after a case changed it.
class StyleGuard
{
public:
    // Keeps the name and not the pointer, because QApplication::setStyle deletes the style it
    // replaces. Styles made by QStyleFactory carry their key as object name, so the name is enough
    // to build the same style again.
    StyleGuard() : name(QApplication::style()->objectName()) {}
    // Runs also when an ASSERT leaves the case early. The application takes ownership of the new
    // style.
    ~StyleGuard() { QApplication::setStyle(QStyleFactory::create(name)); }

private:
    QString name;
};
} // namespace

TEST(AppStyle, ChoosesVistaThenFusionThenTheDefault)
{
    struct Case
    {
        const char* label;
        QStringList offered;
        const char* chosen;
    };
    // The preference does not follow the order of the list: in the second row Windows comes first
    // and Fusion still wins. An empty result means that neither preferred style is on offer.
    const Case cases[] = {
        {"windows desktop", {"windowsvista", "Windows", "Fusion"}, "windowsvista"},
        {"linux desktop", {"Windows", "Fusion"}, "Fusion"},
        {"names are case-sensitive", {"WindowsVista", "fusion"}, ""},
        {"neither offered", {"Windows"}, ""},
        {"nothing offered", {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseApplicationStyle(c.offered), QString::fromLatin1(c.chosen)) << c.label;
}

TEST(AppStyle, StartUpAppliesFusionHereAndKeepsThePalette)
{
    // The expectations below hold only where Fusion exists and windowsvista does not, so on
    // another platform the case stops here, before it touches the style.
    ASSERT_TRUE(QStyleFactory::keys().contains("Fusion"));
    ASSERT_FALSE(QStyleFactory::keys().contains("windowsvista"));
    StyleGuard guard;
    // Starts from a style other than Fusion, or the class-name check could pass without
    // SetApplicationStyle doing anything.
    QApplication::setStyle(QStyleFactory::create("Windows"));
    // Read after the switch to Windows, since setting a style can itself change the palette. The
    // comparison then covers SetApplicationStyle alone.
    const QPalette before = QApplication::palette();
    SetApplicationStyle();
    EXPECT_STREQ(QApplication::style()->metaObject()->className(), "QFusionStyle");
    EXPECT_EQ(QApplication::palette(), before);
}

TEST(AppStyle, SeriesPaletteRepeatsEveryTenSeries)
{
    const QColor expected[] = {Qt::red,       Qt::green,           Qt::blue,   Qt::magenta,
                               Qt::cyan,      QColor(255, 165, 0), Qt::darkYellow,
                               QColor(128, 0, 128), Qt::darkGray,  Qt::darkBlue};
    for (unsigned i = 0; i < 10; ++i) {
        EXPECT_EQ(GetSeriesColor(i), expected[i]) << "index " << i;
        EXPECT_EQ(GetSeriesColor(i + 10), expected[i]) << "index " << i + 10;
    }
    EXPECT_EQ(GetSeriesColor(13), QColor(Qt::magenta));
    // The largest 32-bit index still wraps into the table: 4294967295 modulo 10 is 5, the orange
    // entry.
    EXPECT_EQ(GetSeriesColor(4294967295u), expected[5]);
}

TEST(AppStyle, HeatMapNamesRunFromGreensThroughWhiteToReds)
{
    struct Case
    {
        int level;
        const char* name;
    };
    // Negative levels give greens and positive ones reds. From 8 steps either way the name stays
    // the same, so 9, 20 and the int limits land on the end colours. The smallest int matters
    // because it has no positive counterpart, and negating it would overflow.
    const Case cases[] = {
        {0, "white"},      {-1, "palegreen"}, {-8, "darkgreen"}, {-9, "darkgreen"},
        {-20, "darkgreen"}, {1, "tomato"},    {3, "red"},        {8, "maroon"},
        {9, "maroon"},     {20, "maroon"},
        {std::numeric_limits<int>::max(), "maroon"}, {std::numeric_limits<int>::min(), "darkgreen"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetColorNames(c.level), QString::fromLatin1(c.name)) << "level " << c.level;
        // The name is handed to QColor as text, and a name Qt does not know would give an invalid
        // colour.
        EXPECT_TRUE(QColor::isValidColor(GetColorNames(c.level))) << "level " << c.level;
    }
}

TEST(AppStyle, MarketStatusColours)
{
    struct Case
    {
        int status;
        QColor colour;
    };
    // Statuses 5 and 6 share yellow, and the values tried outside 1 to 6 fall back to color0. The
    // status is an int here so that a failure prints a number; an int8_t would be printed as a
    // character.
    const Case cases[] = {
        {1, Qt::magenta}, {2, Qt::cyan},   {3, Qt::red},    {4, Qt::green}, {5, Qt::yellow},
        {6, Qt::yellow},  {0, Qt::color0}, {7, Qt::color0}, {-1, Qt::color0}, {127, Qt::color0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarketStatusColor(static_cast<std::int8_t>(c.status)), c.colour) << "status " << c.status;
}

TEST(AppStyle, PercentCellsAreRedAboveZeroElseGreen)
{
    const QColor red(Qt::red), green(1, 152, 88);
    struct Case
    {
        double x;
        const char* text;
        QColor colour;
    };
    // The value is a ratio, so 0.015 is shown as 1.50%. The colour follows the unrounded value:
    // 1e-7 is 0.00001%, which prints as 0.00% but is red. NaN is not above zero, hence green.
    const Case cases[] = {
        {0, "0.00%", green},
        {0.015, "1.50%", red},
        {-0.2345, "-23.45%", green},
        {1e-7, "0.00%", red},  // shown as zero, still above zero
        {std::nan(""), "-", green},
    };
    for (const Case& c : cases) {
        QTableWidgetItem item;
        PercentText(&item, c.x);
        EXPECT_EQ(item.text(), QString::fromLatin1(c.text)) << c.x;
        EXPECT_EQ(item.foreground().color(), c.colour) << c.x;
    }
    // Passes as long as the call returns.
    PercentText(nullptr, 1.0);  // nothing to write into
}

TEST(AppStyle, RightAlignedLineEdit)
{
    // The edit is created without a parent, so the caller owns it and has to delete it.
    std::unique_ptr<QLineEdit> edit(CreateRightAlignedLineEdit("12,345.00"));
    EXPECT_EQ(edit->text(), "12,345.00");
    EXPECT_EQ(edit->parent(), nullptr);
    EXPECT_EQ(edit->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(edit->alignment(), Qt::AlignRight | Qt::AlignVCenter);
}

TEST(PanelSetStyle, ShowsTheStyleInUseAndSetsTheChosenOne)
{
    StyleGuard guard;
    // Has to come before the dialog is built, because the label is expected to show the style in
    // use at that moment.
    QApplication::setStyle(QStyleFactory::create("Windows"));
    PanelSetStyle dialog;
    EXPECT_EQ(dialog.parent(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("窗口风格"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(dialog.currentLabel()->text(), "Windows");

    QStringList items;
    for (int i = 0; i < dialog.styleCombo()->count(); ++i)
        items << dialog.styleCombo()->itemText(i);
    EXPECT_EQ(items, QStyleFactory::keys());

    // The button is found by its object name, so renaming it in the dialog breaks this case. The
    // ASSERT is needed because the pointer is used right after.
    auto* button = dialog.findChild<QPushButton*>("pushButton_set");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromUtf8("设置"));
    dialog.styleCombo()->setCurrentText("Fusion");
    button->click();
    EXPECT_STREQ(QApplication::style()->metaObject()->className(), "QFusionStyle");
    // The label follows the style chosen.
    EXPECT_EQ(dialog.currentLabel()->text(), "Fusion");
}

TEST(PanelSetStyle, NamesAStyleReadably)
{
    struct Case
    {
        const char* key;
        const char* shown;
    } cases[] = {{"Fusion", "Fusion"}, {"fusion", "Fusion"}, {"Windows", "Windows"}};
    for (const Case& c : cases) {
        std::unique_ptr<QStyle> style(QStyleFactory::create(c.key));
        ASSERT_NE(style, nullptr) << c.key;
        EXPECT_EQ(StyleDisplayName(style.get()), c.shown) << c.key;
    }
    // A style the factory did not make: its class name without Q and Style.
    std::unique_ptr<QStyle> loose(QStyleFactory::create("Fusion"));
    // The factory sets the object name, so clearing it leaves only the class name QFusionStyle to
    // work from.
    loose->setObjectName(QString());
    EXPECT_EQ(StyleDisplayName(loose.get()), "Fusion");
    EXPECT_EQ(StyleDisplayName(nullptr), QString());
}

// Reference ratios of the accessibility guidelines' contrast formula.
TEST(ContrastRatio, MatchesTheGuidelineFormula)
{
    // White has luminance 1 and black 0, so the ratio is (1 + 0.05) / (0 + 0.05) = 21, in either
    // argument order.
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(QColor(119, 119, 119), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(ContrastRatio(QColor("maroon"), QColor("maroon")), 1.0, 1e-9);
}

// Text on every fill the tables use (heat-map levels, parameter groups, header
// groups) reads at the guidelines' body-text ratio.
TEST(ReadableTextOn, ReadsOnEveryFillOfTheTables)
{
    std::vector<QColor> fills;
    // Goes one step past the last distinct level on both sides, so the limited ends are covered
    // too.
    for (int level = -9; level <= 9; ++level)
        fills.emplace_back(GetColorNames(level));
    for (const QColor& fill : {QColor(252, 241, 110), QColor(Qt::yellow), QColor(243, 145, 169), QColor("Plum"),
                               QColor(192, 192, 192), QColor(Qt::lightGray), QColor(128, 0, 128), QColor(1, 152, 88),
                               QColor(255, 165, 0), QColor(152, 251, 152), QColor(255, 193, 193)})
        fills.push_back(fill);
    for (const QColor& fill : fills) {
        const QColor text = ReadableTextOn(fill);
        EXPECT_TRUE(text == QColor(Qt::black) || text == QColor(Qt::white)) << fill.name().toStdString();
        // Either black or white can reach 4.5 on any opaque fill. In the worst case both contrast
        // equally, at a luminance plus 0.05 of sqrt(1.05 * 0.05) = 0.229, and the ratio is still
        // 1.05 / 0.229 = 4.58.
        EXPECT_GE(ContrastRatio(text, fill), 4.5) << fill.name().toStdString() << " with " << text.name().toStdString();
    }
    EXPECT_EQ(ReadableTextOn(QColor("darkred")), QColor(Qt::white));
    EXPECT_EQ(ReadableTextOn(QColor(128, 0, 128)), QColor(Qt::white));
    EXPECT_EQ(ReadableTextOn(Qt::yellow), QColor(Qt::black));
}
