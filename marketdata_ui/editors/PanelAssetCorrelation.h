#pragma once

#include "marketdata_ui/editors/CorrelationRows.h"
#include "ui/widgets/PanelPage.h"

class CDateEdit;
class ExportTableWidget;
class QComboBox;
class QDateEdit;
class QLineEdit;

// The correlation list: filter and page, save one row from the editor on the
// right, delete rows, import files.
class PanelAssetCorrelation : public PanelPage
{
    Q_OBJECT
public:
    PanelAssetCorrelation();

    void* GetRecord(int index) override;
    void ShowRange(int first, int last) override;
    void FillRow(void* record, int row) override;

    const CorrelationTable& Rows() const { return rows; }
    QTableWidget* Table() const { return table; }

public slots:
    void on_pushButton_query_clicked();
    void on_pushButton_load_clicked();
    void on_pushButton_save_clicked();
    void on_delete_row_clicked(int row, int column);

private:
    void InitUi();
    // The list's index of the stored row of that date, origin and target; -1.
    int IndexOf(const CorrelationRow& row) const;
    // After a save: the page of the saved row with the row selected; filters
    // that would hide it give way first.
    void ShowSavedRow(const CorrelationRow& row);

    ExportTableWidget* grid = nullptr;
    QLineEdit* originFilter = nullptr;
    QLineEdit* targetFilter = nullptr;
    CDateEdit* fromDate = nullptr;
    CDateEdit* toDate = nullptr;
    QLineEdit* originEdit = nullptr;
    QLineEdit* targetEdit = nullptr;
    QDateEdit* dateEdit = nullptr;
    QLineEdit* corrEdit = nullptr;
    QLineEdit* betaEdit = nullptr;
    QComboBox* defaultCombo = nullptr;
    CorrelationTable rows;
};
