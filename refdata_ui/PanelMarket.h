#pragma once

#include "refdata_ui/ExchangeOps.h"

#include <QHash>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The exchanges and trading venues of table exchange, filtered by internal
// market code and short name; rows open an editor or are deleted in place.
class PanelMarket : public QWidget
{
    Q_OBJECT
public:
    PanelMarket();

    QTableWidget* Table() const { return table; }
    QComboBox* CodeFilter() const { return codeFilter; }
    QComboBox* AbbrFilter() const { return abbrFilter; }

public slots:
    void on_pushButton_query_clicked();
    void on_pushButton_reset_clicked();
    void on_pushButton_add_data_clicked();
    void on_cell_pb_modify_cliecked();
    void on_cell_pb_delete_cliecked();
    void on_cell_double_clicked(int row, int column);

private:
    int SenderRow();
    const ExchangeRow* RowAt(int tableRow) const;
    void AddTableRow(const ExchangeRow& row);

    QTableWidget* table = nullptr;
    QComboBox* codeFilter = nullptr;
    QComboBox* abbrFilter = nullptr;
    ExchangeRowList rows;
    QHash<int, const ExchangeRow*> byInnerCode;
};

// Adds (mode 0), modifies (1) or shows (2) one exchange row.
class PanelInfoMarket : public QWidget
{
    Q_OBJECT
public:
    PanelInfoMarket(const ExchangeRow& row, int mode, QWidget* parent = nullptr);

    int Mode() const { return mode; }
    QLineEdit* Field(int column) const { return edits[column]; }
    QComboBox* CodeCombo(int index) const { return codeCombos[index]; }
    QComboBox* CalendarCombo() const { return calendarCombo; }
    QPushButton* SaveButton() const { return saveButton; }

public slots:
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();

private:
    bool InsertRow(const ExchangeRow& row);
    bool UpdateRow(const ExchangeRow& row);

    int oldInnerCode = 0;
    int mode = 0;
    // Line edits by column (0, 1, 2, 7, 8); the others stay null.
    QLineEdit* edits[10] = {};
    // Place, UndrlygTradgPlc, UndrlygAssetTradgPlc, TargetTradingPlaces.
    QComboBox* codeCombos[4] = {};
    QComboBox* calendarCombo = nullptr;
    QPushButton* saveButton = nullptr;
};
