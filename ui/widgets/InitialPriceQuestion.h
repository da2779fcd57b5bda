#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The question every window asks before a leg or a trade keeps an initial
// price that is plainly another underlying's (OtherUnderlyingsSpot). It names
// the leg or trade (`what`), the initial price and the underlying's price it
// is compared to, and the levels (`moved`) that Yes carries to the same share
// of the new price. Yes puts the underlying's price in `price`, No keeps it;
// Cancel, offered when `cancellable`, returns false. Nothing is asked, and
// true returned, for a price that may be the underlying's own.
bool AskAboutOtherUnderlyingsPrice(QWidget* parent, const QString& what, const QString& underlying, QString& price,
                                   const QStringList& moved, bool cancellable);

// The line that tells which levels move with the initial price from `from` to
// `to`; empty when none does.
QString MovedLevelsLine(const QStringList& moved, const QString& to, const QString& from);
