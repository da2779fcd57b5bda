#pragma once

#include "app/records/TradingRecords.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QDateTimeEdit;
class QTableWidget;

// The deal list: deals loaded from deal CSVs, the transactions table or a
// gateway return file, filtered, deleted from the table and applied to the
// local accounts. Nothing opens it from a menu.
class PanelDealList : public QDialog
{
    Q_OBJECT
public:
    explicit PanelDealList(QWidget* parent = nullptr);
    ~PanelDealList() override;

    QTableWidget* Table() const { return table; }
    QDateTimeEdit* BeginEdit() const { return beginDate; }
    QDateTimeEdit* EndEdit() const { return endDate; }
    QComboBox* AccountBox() const { return account; }
    QComboBox* CodeBox() const { return code; }
    const std::vector<Trade>& LoadedDeals() const { return loaded; }

public slots:
    void on_pushButton_query_clicked();
    void on_pushButton_query_db_clicked();
    void on_delete_db_clicked(int row, int column);
    void on_pushButton_load_csv_clicked();
    void on_pushButton_load_csv_simple_clicked();
    void on_pushButton_load_gw_clicked();
    void on_pushButton_apply_clicked();
    void on_pushButton_reset_clicked();
    void on_pushButton_clear_clicked();
    void on_tableWidget_cellDoubleClicked(int row, int column);

private:
    void WriteRow(int row, const Trade& deal);
    void ShowDeals(const std::vector<Trade>& deals);
    bool LoadCsv(bool shortRows);

    std::vector<Trade> loaded;
    QDateTimeEdit* beginDate = nullptr;
    QDateTimeEdit* endDate = nullptr;
    QComboBox* account = nullptr;
    QComboBox* code = nullptr;
    QTableWidget* table = nullptr;
};
