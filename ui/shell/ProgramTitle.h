#pragma once

#include <QDate>
#include <QString>

// Every window whose own title is empty, and the program's boxes beside their
// own titles, show the application's name: the program's Chinese title rather
// than the file name of the program. A titled window keeps its title alone.
void UseProgramTitle();

// The day this program was built, from the compiler's date of the build.
QDate BuildDate();
