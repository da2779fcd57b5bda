#pragma once

#include "app/records/ReportRows.h"
#include "products/TradeOptionList.h"
#include "ui/widgets/PanelPage.h"

#include <vector>

class ExportTableWidget;
class QComboBox;
class QDateEdit;
class QLineEdit;

// The paged list of booked OTC option trades: the whole result is held in
// memory, the table shows one page of it.
class PanelTradeOptionOTC : public PanelPage
{
    Q_OBJECT

public:
    PanelTradeOptionOTC();

    void ShowRange(int first, int last) override;
    void FillRow(void* record, int row) override;

    TradeOptionList::Filters CurrentFilters() const;
    const std::vector<CounterpartyTradeReportRow>& Rows() const { return rows; }

public slots:
    void on_pushButton_query_clicked();
    void on_pushButton_reset_clicked();
    void on_pushButton_add_clicked();
    // Declared for the form; nothing triggers them.
    void on_pushButton_op_clicked() {}
    void on_cell_pushButton_clicked() {}

public:
    QDateEdit* dateEdit_tradeFrom = nullptr;
    QDateEdit* dateEdit_tradeTo = nullptr;
    QDateEdit* dateEdit_expiryFrom = nullptr;
    QDateEdit* dateEdit_expiryTo = nullptr;
    QLineEdit* lineEdit_underlying = nullptr;
    QComboBox* comboBox_structure = nullptr;
    ExportTableWidget* tableWidget = nullptr;

private:
    void BuildForm();

    std::vector<CounterpartyTradeReportRow> rows;
};
