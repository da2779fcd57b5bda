#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <Qt>

#include <cstdint>
#include <vector>

class QComboBox;
class QDockWidget;
class QLabel;
class QObject;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

// Helpers that list windows use on their QTableWidget tables. They keep no state;
// the table owns every item they create. Every alignment given here gets
// vertical centring added.

// One column of a table header. An index of -1 means "the next free position".
struct HeaderColumn
{
    QString Title;
    std::int16_t Index = -1;
    std::int16_t Width = 0;
};

// Rows and cells. A placeholder is an item holding "-".
void InsertTableRow(QTableWidget* table, int row, Qt::Alignment alignment);
int FillRowWithDashes(QTableWidget* table, int row, Qt::Alignment alignment);
void ResetTable(QTableWidget* table, int rows, int columns);
// The list in place of rows whose read failed: one row across it saying
// 读取失败, never an empty list that reads as nothing stored. The header stays.
void ShowReadFailedRow(QTableWidget* table);
// True while the list shows that row (a click on it is on no record).
bool ShowsReadFailed(const QTableWidget* table);

// Alignment; a missing item is created empty, a row or column outside the table
// is skipped.
void SetCellAlignment(QTableWidget* table, int row, int column, Qt::Alignment alignment);
void SetCellsAlignment(QTableWidget* table, int row, const std::vector<int>& columns, Qt::Alignment alignment);
void SetRowAlignment(QTableWidget* table, int row, int firstColumn, int lastColumn, Qt::Alignment alignment);
int SetColumnsAlignment(QTableWidget* table, int firstColumn, int lastColumn, Qt::Alignment alignment);

// Check columns. The deletion helpers look at column 0.
int CheckAllRows(QTableWidget* table, int column);
int UncheckAllRows(QTableWidget* table, int column);
int GetCheckedRows(QTableWidget* table, int column, std::vector<int>& rows);
bool ConfirmDeleteCheckedRows(QTableWidget* table);
void RemoveCheckedRows(QTableWidget* table);

// Selection and look-up.
void GetSelectedRows(QTableWidget* table, std::vector<int>& rows, bool clearFirst);
int FindRowByText(QTableWidget* table, int column, const QString& text);
// Sets a cell's text, making the item when the cell has none.
void SetCellText(QTableWidget* table, int row, int column, const QString& text);
// The row of the cell whose push button sent a signal; -1 when the sender is no button.
int GetButtonRow(QTableWidget* table, QObject* sender);

// Header, merged columns and colours.
void AppendHeaderColumn(HeaderColumn column, std::vector<HeaderColumn>& columns);
inline void AppendHeaderColumn(std::vector<HeaderColumn>& columns, const HeaderColumn& column)
{
    AppendHeaderColumn(column, columns);
}
// Sorts the caller's columns by index, then makes them the table's header.
void SetTableHeader(QTableWidget* table, std::vector<HeaderColumn>& columns);
void SetMergedColumnText(QTableWidget* table, int column, const QString& text);
void SetColumnText(QTableWidget* table, int column, const QString& text);
void SetRowBackground(QTableWidget* table, int row, const QColor& colour);
void SetItemColorIf(QTableWidgetItem* item, bool condition, const QColor& ifTrue, const QColor& ifFalse);
void SetItemColorByThreshold(QTableWidgetItem* item, double value, double warningLevel, double alarmLevel);

// Small widget factories; the widgets are made without parent unless given.
QComboBox* CreateComboBoxFromList(const QStringList& texts);
QComboBox* CreateComboBoxFromList(const std::vector<QString>& texts);
QDockWidget* CreateDockWidget(QWidget* content, const QString& title, QWidget* parent);
QLabel* CreateImageLabel(const QString& picturePath);
int SetComboBoxAlignment(QComboBox* combo, Qt::Alignment alignment);
