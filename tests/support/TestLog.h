#pragma once

#include <QString>
#include <QStringList>

// The process logger, opened once per test program on a temporary directory
// that lives until the program ends ("<dir>/log/OTC_KR"). Tests that check log
// lines take a mark before acting and read the lines written since.
namespace TestLog {

// Opens the logger on first call; later calls do nothing.
void Ensure();
// Today's log file.
QString FilePath();
// Number of lines in the file now (everything flushed first).
int Mark();
// Messages (the text after the line prefix) written since `mark`.
QStringList MessagesSince(int mark);
// Whole lines written since `mark`.
QStringList LinesSince(int mark);
// True when a line matches the logger's pattern; `level` and `message` receive its parts.
bool ParseLine(const QString& line, QChar* level = nullptr, QString* message = nullptr);

} // namespace TestLog
