#pragma once

#include "support/TestLog.h"

#include <QString>
#include <QStringList>

namespace TradingTest {

// GBK bytes shown as text, for comparing names.
QString Gbk(const char* text);

// True when some message logged since `mark` contains `text`.
bool Logged(int mark, const QString& text);

} // namespace TradingTest
