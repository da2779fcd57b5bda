#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// What the quick-button panel and its editor agree on, without widgets: the
// captions of the buttons, the fixed page of each role, the style sheet and
// the text form of the custom arrangement in the per-user settings.

// Per-user settings keys.
extern const char* const kQuickRoleKey;     // "quick_role"
extern const char* const kQuickTitlesKey;   // "quick.titles"
extern const char* const kQuickButtonsKey;  // "quick.buttons"

// The role of the custom arrangement.
constexpr int kCustomQuickRole = 6;
// Button columns of a row.
constexpr int kQuickButtonColumns = 4;

// One grid cell of a page: a row-title label or a button, by caption.
struct QuickGridCell
{
    int row = 0;
    int column = 0;
    QString caption;
    bool label = false;
};

// The six row titles and the 27 button captions, in creation order.
const QStringList& QuickRowTitles();
const QStringList& QuickButtonCaptions();

// The stored role text as a role: empty is 5, text that is no number is 0.
int ParseQuickRole(const QString& text);

// The fixed page of roles 0 to 5; every other value gives the page of role 5.
std::vector<QuickGridCell> QuickRolePage(int role);

// The panel's style sheet for an available screen width in pixels.
QString QuickPanelStyleSheet(int screenWidth);

// The arrangement the editor offers when nothing is stored.
QString DefaultQuickTitles();
QString DefaultQuickButtons();

// Splits one stored cell "row,column,caption". False unless it has exactly
// three parts; numbers that do not parse read 0; the caption is untouched.
bool SplitQuickCell(const QString& cell, int& row, int& column, QString& caption);
