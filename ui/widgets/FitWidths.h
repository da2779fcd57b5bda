#pragma once

#include <QSize>

class QLineEdit;
class QTableWidget;
class QWidget;

// Widths that windows set are meant to fit their texts; these keep them from
// cutting a text short when a font needs more room than they were drawn for.

// Widens each shown column to what its header title and its cells' texts need;
// a column never gets narrower than it is, so the widths a window set stay the
// least a column gets.
void WidenColumnsToFit(QTableWidget* table);

// The same for the cells of one row alone: for lists that fill a row at a
// time, where a pass over every row at each update would cost too much.
void WidenColumnsToFitRow(QTableWidget* table, int row);

// Caps the widget's width at cap, or at the least width its content needs
// when that is more. Call it once the widget's content is in place.
void CapWidthToFit(QWidget* widget, int cap);

// The width the table takes to show every shown column whole: the columns,
// the row numbers, the frame and room for the vertical scroll bar.
int TableWidthForColumns(const QTableWidget* table);

// Keeps the table at least as wide as its columns need, so that a row it
// shares with other tables gives it that room first.
void KeepTableWideForColumns(QTableWidget* table);

// Keeps the table at least tall enough for its header and `rows` rows of the
// default height, for a list whose few rows should all show at once.
void KeepTableTallForRows(QTableWidget* table, int rows);

// Widens the table's window so that the table shows every column without
// scrolling, within room (the window's frame stays inside the screen's
// available geometry); a window is never made narrower.
void WidenWindowForColumns(QTableWidget* table, const QSize& room);

// Widens a line edit to show its whole text, read from its start: a figure
// kept to its last digit (a quantity a form hands on as it stands) must not
// read cut at either end.
void WidenEditToText(QLineEdit* edit);
