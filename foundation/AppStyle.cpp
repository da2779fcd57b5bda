/*
 * Chooses the application's widget style and supplies shared colours, readable text colours and
 * two small widget helpers. Nothing is stored between calls except constant tables. ReadableTextOn
 * builds on ContrastRatio, which in turn compares two relative luminances.
 */
#include "foundation/AppStyle.h"

#include <QApplication>
#include <QLineEdit>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>
#include <QTableWidgetItem>

#include <algorithm>
#include <array>
#include <cmath>

QString ChooseApplicationStyle(const QStringList& offered)
{
    if (offered.contains(QStringLiteral("windowsvista"), Qt::CaseSensitive))
        return QStringLiteral("windowsvista");
    if (offered.contains(QStringLiteral("Fusion"), Qt::CaseSensitive))
        return QStringLiteral("Fusion");
    return QString();
}

void SetApplicationStyle()
{
    const QString name = ChooseApplicationStyle(QStyleFactory::keys());
    if (name.isEmpty())
        return;
    // create may return null, in which case the current style stays. setStyle takes ownership of
    // the new one.
    if (QStyle* style = QStyleFactory::create(name))
        QApplication::setStyle(style);
}

QColor GetSeriesColor(unsigned index)
{
    static const std::array<QColor, 10> palette = {
        QColor(Qt::red),       QColor(Qt::green),      QColor(Qt::blue),     QColor(Qt::magenta),
        QColor(Qt::cyan),      QColor(255, 165, 0),    QColor(Qt::darkYellow), QColor(128, 0, 128),
        QColor(Qt::darkGray),  QColor(Qt::darkBlue)};
    // The index wraps around: 12 gives entry 2, blue, so the eleventh series repeats the first
    // colour.
    return palette[index % palette.size()];
}

QString GetColorNames(int level)
{
    static const char* const names[17] = {
        "darkgreen", "green", "forestgreen", "limegreen", "lime", "lawngreen",
        "greenyellow", "palegreen", "white", "tomato", "orangered", "red",
        "crimson", "firebrick", "brown", "darkred", "maroon"};
    // Widened first so that extreme levels cannot overflow the shift.
    const long long position = static_cast<long long>(level) + 8;
    // Levels -8 to 8 map to entries 0 to 16, with 0 at entry 8, "white". Levels beyond are
    // clamped: 12 gives position 20 and so "maroon".
    if (position < 0)
        return QString::fromLatin1(names[0]);
    if (position > 16)
        return QString::fromLatin1(names[16]);
    return QString::fromLatin1(names[position]);
}

QColor MarketStatusColor(std::int8_t status)
{
    switch (status) {
    case 1: return QColor(Qt::magenta);
    case 2: return QColor(Qt::cyan);
    case 3: return QColor(Qt::red);
    case 4: return QColor(Qt::green);
    case 5:
    case 6: return QColor(Qt::yellow);
    default: return QColor(Qt::color0);
    }
}

namespace {

double RelativeLuminance(const QColor& colour)
{
    // Undoes the sRGB gamma, since luminance adds up only in linear light. The weights below sum
    // to 1, so white gives 1 and black 0.
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black on
    // white is 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableTextOn(const QColor& background)
{
    const QColor black(Qt::black), white(Qt::white);
    // A tie goes to black.
    return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}

void PercentText(QTableWidgetItem* item, double x)
{
    if (!item)
        return;
    item->setText(std::isnan(x) ? QStringLiteral("-") : QString::asprintf("%.2f%%", x * 100));
    // Any comparison with NaN is false, so the "-" is green, as a zero is.
    item->setForeground(x > 0 ? QColor(Qt::red) : QColor(1, 152, 88));
}

QLineEdit* CreateRightAlignedLineEdit(const QString& text)
{
    auto* edit = new QLineEdit(text);
    edit->setLayoutDirection(Qt::RightToLeft);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}
