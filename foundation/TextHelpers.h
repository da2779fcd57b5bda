#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// Stored text forms: "_"-separated number lists, nested lists for the server,
// character statistics and the GB2312 form of typed text.

// Every "_" part as a number (0 when it is not one); an empty text gives one 0.
std::vector<double> SplitToDoubles(const QString& text);
// 95_100 -> 0.95_1.00
QString PercentListToFraction(const QString& text);
// 0.95_1 -> 95.00_100.00
QString FractionListToPercent(const QString& text);
QString EmptyToZero(const QString& text);
// prefix + element + suffix, joined by inner within a list and by outer between lists.
QString JoinNestedLists(const QList<QStringList>& lists, const QString& inner, const QString& outer,
                        const QString& prefix, const QString& suffix);
// "total=line feeds+printable ASCII+CJK ideographs+others"
QString CountTextChars(const QString& text);
// UTF-8 bytes to GB2312 (GBK) bytes.
QByteArray Utf8ToGb2312(const QByteArray& utf8);
