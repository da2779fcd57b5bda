#pragma once

class QString;
class QTranslator;

// Loads "qt_zh_CN.qm" (and the files it depends on) from `dir` and installs
// it. On failure shows the critical box once and returns false; start-up goes
// on without the Qt translation.
bool InstallQtTranslation(QTranslator& translator, const QString& dir);
