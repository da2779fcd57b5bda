#pragma once

#include "app/DailyQuotes.h"
#include "marketdata_ui/editors/DailyQuoteEdits.h"
#include "stores/DailyQuote.h"
#include "ui/widgets/PanelPage.h"

#include <vector>

class ExportTableWidget;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

// Inserts or deletes one daily_quote row; a failure shows "错误代码：…" over
// the parent (none when null). False on failure or without a database.
bool InsertDailyQuoteRow(const DailyQuoteRow& row, QWidget* parent);
bool DeleteDailyQuoteRow(const DailyQuoteRow& row, QWidget* parent);

// The daily_quote list: query by date range, code and source prefixes, page by
// page; row editor, delete, file load, today's quotes from the ticks, and the
// write-back of the rows on show. Mode 1 keeps the quotes of a file in memory
// as clearing quotes and shows them without touching the database.
class PanelDailyQuote : public PanelPage
{
    Q_OBJECT
public:
    explicit PanelDailyQuote(int mode = 0);

    void ShowRange(int first, int last) override;
    void FillRow(void* record, int row) override;

    int GetClickedRow();
    void CollectLatestQuotes();
    void ShowAllRows();

    const std::vector<DailyQuoteRow>& Records() const { return records; }
    QTableWidget* Table() const { return table; }

public slots:
    void on_pushButton_query_data_clicked();
    void on_pushButton_reset_data_clicked();
    void on_pushButton_add_data_clicked();
    void on_pushButton_latest_clicked();
    void on_pushButton_show_clicked();
    void on_pushButton_load_file_clicked();
    void on_pushButton_upload_clicked();
    void on_cell_pb_modify_cliecked();
    void on_cell_pb_delete_cliecked();
    // A row an editor of this list stored: shown at once, without a new query.
    void ShowSavedQuote(const DailyQuoteRow& saved);

private:
    void BuildUi();
    void OpenOnLatestQuotes();
    void ShowRecord(int position);
    // Columns wide enough for their texts, and the window for its columns.
    void FitColumns();
    void WriteCells(int row, const DailyQuoteRow& quote);
    // The record of a table row through the row index; -1 when not indexed.
    int RecordOfRow(int row) const;

    int mode = 0;
    ExportTableWidget* grid = nullptr;
    QDateEdit* fromDate = nullptr;
    QDateEdit* toDate = nullptr;
    QComboBox* sourceCombo = nullptr;
    QLineEdit* codeEdit = nullptr;
    QPushButton* queryButton = nullptr;
    QPushButton* clearingButton = nullptr;

    std::vector<DailyQuoteRow> records;
    bool listIsQuery = false;  // the list shows the last query's rows
    DailyQuoteIndex index;
    std::vector<DailyQuote> clearingQuotes;
};
