/*
 * Asks whether an initial price that matches another underlying should be replaced by the
 * underlying's own spot price, and writes the answer into the caller's price text.
 */
#include "ui/widgets/InitialPriceQuestion.h"

#include "foundation/DialogSeam.h"
#include "foundation/NumberFormat.h"
#include "stores/SpotPrices.h"

#include <cmath>

QString MovedLevelsLine(const QStringList& moved, const QString& to, const QString& from)
{
    // Levels in prices would otherwise stay the other underlying's.
    if (moved.isEmpty())
        return QString();
    // All texts go into one arg call, so a percent sign and digit inside a level name are not
    // taken for a placeholder.
    return QStringLiteral("\n%1将随之按同一比例调整（×%2/%3）。").arg(moved.join(QStringLiteral("、")), to, from);
}

bool AskAboutOtherUnderlyingsPrice(QWidget* parent, const QString& what, const QString& underlying, QString& price,
                                   const QStringList& moved, bool cancellable)
{
    const double spot = OtherUnderlyingsSpot(underlying, price);
    // NaN means there is nothing to ask; the price stays untouched.
    if (std::isnan(spot))
        return true;
    const QString code = underlying.trimmed();
    const QString held = price.trimmed();
    const QString spotText = StoredNumberText(spot);
    QString text = QStringLiteral("%1：期初价格%2不是标的物%3的价格（%4）。\n改用%3的价格%4？")
                       .arg(what.trimmed(), held, code, spotText);
    text += MovedLevelsLine(moved, spotText, held);
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (cancellable)
        buttons |= QMessageBox::Cancel;
    const QMessageBox::StandardButton answer =
        Dialogs::Question(parent, QStringLiteral("提示："), text, buttons, QMessageBox::Yes);
    // The levels in `moved` are only named in the question. Scaling them by new over old price is
    // left to the caller, who sees Yes by the changed price.
    if (answer == QMessageBox::Yes)
        price = spotText;
    return answer != QMessageBox::Cancel;
}
