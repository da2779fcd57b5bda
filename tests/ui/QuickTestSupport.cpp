/*
 * Sets up a logged-in user over a real database and turns a widget panel into text that a test can
 * compare. The environment's constructor installs the database and names the user whose settings
 * the get and set calls then use. The two text functions take captions through the same helper but
 * differ in order: one follows the grid, the other sorts the captions.
 */
#include "QuickTestSupport.h"

#include "app/UserConfig.h"
#include "net/ApplicationOTC_Client.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <tuple>
#include <vector>

namespace UiTest {

// dir is the first member and so is built before these two: the database is made with the
// temporary folder as working directory.
QuickUserEnv::QuickUserEnv(TestDb::Backend backend)
    : app(std::make_unique<ApplicationOTC_Client>())
    , db(std::make_unique<InstalledDb>(backend, QStringList{}))
{
    app->SetUserName(User());
}

QuickUserEnv::~QuickUserEnv()
{
    db.reset();
    app.reset();
}

bool QuickUserEnv::Set(const QString& key, const QString& value)
{
    // A null value counts as success without a write; an empty string is stored.
    return value.isNull() || SetUserConfig(User(), key, value);
}

QString QuickUserEnv::Get(const QString& key) const
{
    return GetUserConfig(User(), key);
}

namespace {

QString TextOf(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        return QStringLiteral("#") + label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    return QStringLiteral("?");
}

} // namespace

QString PageText(QWidget& panel)
{
    auto* grid = panel.findChild<QGridLayout*>();
    if (!grid)
        return QStringLiteral("<no grid>");
    std::vector<std::tuple<int, int, QString>> cells;
    for (int i = 0; i < grid->count(); ++i) {
        QWidget* widget = grid->itemAt(i)->widget();
        // Nested layouts and spacers have no widget. isVisibleTo() also works for a panel that is
        // not on screen.
        if (!widget || !widget->isVisibleTo(&panel))
            continue;
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        cells.emplace_back(row, column, TextOf(widget));
    }
    // Row and column compare as numbers, so row 10 follows row 2.
    std::sort(cells.begin(), cells.end());
    QStringList parts;
    for (const auto& cell : cells)
        parts << QStringLiteral("%1,%2 %3").arg(std::get<0>(cell)).arg(std::get<1>(cell)).arg(std::get<2>(cell));
    return parts.join(QLatin1Char('|'));
}

QStringList ShownTexts(QWidget& panel)
{
    QStringList texts;
    for (QWidget* widget : panel.findChildren<QWidget*>()) {
        if ((qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget)) && widget->isVisibleTo(&panel))
            texts << TextOf(widget);
    }
    texts.sort();
    return texts;
}

} // namespace UiTest
