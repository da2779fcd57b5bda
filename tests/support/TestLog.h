#pragma once

#include <QString>
#include <QStringList>

// The process logger on one file per test program, in a temporary directory
// that lives until the program ends ("<dir>/log/OTC_KR"). Tests that check log
// lines take a mark before acting (which points the logger at that file again)
// and read the lines written since.
namespace TestLog {

// Points the logger at this program's test log file (appending).
void Ensure();
// Today's log file.
QString FilePath();
// Ensure(), then the number of lines in the file now.
int Mark();
// Messages (the text after the line prefix) written since `mark`.
QStringList MessagesSince(int mark);
// Whole lines written since `mark`.
QStringList LinesSince(int mark);
// True when a line matches the logger's pattern; `level` and `message` receive its parts.
bool ParseLine(const QString& line, QChar* level = nullptr, QString* message = nullptr);

} // namespace TestLog
