#pragma once

#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTableWidget;

// Base of the list windows that show a long record list one page at a time.
// The subclass owns the records and the table (set `table` in its form builder,
// add CreatePageBar's layout to its own) and writes each row in FillRow.
class PanelPage : public QWidget
{
    Q_OBJECT
public:
    PanelPage();

    QHBoxLayout* CreatePageBar();

    void SetRecordCount(int n);
    int GetRecordCount() const { return recordCount; }
    void UpdatePageCount();
    void ShowFirstPage();
    // Shows the page that holds the record at a zero-based index (the first
    // page for an index outside the list).
    void ShowPageOf(int index);
    int GetRowsPerPage() const { return rowsPerPage; }
    // Neither the combo nor the page count follows until the next record count
    // or combo change.
    void SetRowsPerPage(int rows) { rowsPerPage = rows; }
    int GetCurrentPage() const { return currentPage; }
    int GetPageCount() const { return pageCount; }

    // The subclass's record at a zero-based index; null in the base.
    virtual void* GetRecord(int index);
    // Appends a row of right-aligned placeholders; its index.
    virtual int AddRow();
    // Shows the records first..last (clamped to the list) in a cleared table.
    virtual void ShowRange(int first, int last);
    virtual void FillRow(void* record, int row);

public slots:
    void on_edit_page_pressed();
    void on_pushButton_pre_clicked();
    void on_pushButton_next_clicked();
    void on_pushButton_first_clicked();
    void on_pushButton_last_clicked();
    void on_combo_num_IndexChanged(int index);

protected:
    QTableWidget* table = nullptr;
    QLineEdit* pageEdit = nullptr;
    QComboBox* rowsCombo = nullptr;
    QLabel* pageCountLabel = nullptr;
    QLabel* recordCountLabel = nullptr;

private:
    void ShowCurrentPage();

    int recordCount = 0;
    int currentPage = 0;
    int rowsPerPage = 20;
    int pageCount = 0;
};
