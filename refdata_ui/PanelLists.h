/*
 * Declares three list pages built on PanelPage and the dialog for one margin row. Each page keeps
 * its last query result in `rows` and overrides ShowRange and FillRow to put part of it into the
 * table. Const accessors expose the filter fields and tables, and the margin dialog's input
 * fields.
 */
#pragma once

#include "refdata_ui/ListImports.h"
#include "ui/widgets/PanelPage.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLineEdit;

// The instrument types of info_type ("品种信息").
class PanelTypeInfo : public PanelPage
{
    Q_OBJECT
public:
    PanelTypeInfo();

    QComboBox* ExchangeBox() const { return exchangeBox; }
    QLineEdit* CodeEdit() const { return codeEdit; }
    QTableWidget* Table() const { return table; }
    const InfoTypeTable& Rows() const { return rows; }

    void ShowRange(int first, int last) override;
    // The record must point to an InfoTypeRow, since the void pointer is cast without a check.
    void FillRow(void* record, int row) override;

public slots:
    void on_pushButton_load_file_clicked();
    void on_pushButton_query_clicked();
    void on_delete_row_clicked(int row, int column);

private:
    // announceEmpty is false only for the query run on opening; a press of the filter button
    // passes true and gets a box when nothing matches.
    void Query(bool announceEmpty);

    QComboBox* exchangeBox = nullptr;
    QLineEdit* codeEdit = nullptr;
    InfoTypeTable rows;
};

// The margins of info_margin per account, date and security.
class PanelMargin : public PanelPage
{
    Q_OBJECT
public:
    PanelMargin();

    QLineEdit* CodeEdit() const { return codeEdit; }
    QTableWidget* Table() const { return table; }
    const InfoMarginTable& Rows() const { return rows; }

    // Gives a pointer into `rows`, or nullptr when the index is outside it. The page keeps
    // ownership.
    void* GetRecord(int index) override;
    void ShowRange(int first, int last) override;
    void FillRow(void* record, int row) override;

public slots:
    void on_pushButton_import_clicked();
    void on_pushButton_query_clicked();
    void on_pushButton_add_clicked();
    void on_cell_button_modify_cliecked();
    void on_cell_button_delete_cliecked();

private:
    void Query(bool announceEmpty);
    // Builds a margin from the cell texts of table row r, so it sees the rounded values on
    // display.
    InfoMarginRow RowOfTable(int r) const;

    QLineEdit* codeEdit = nullptr;
    InfoMarginTable rows;
};

// Adds one margin row or changes the two margins of one.
class PanelInfoMargin : public QDialog
{
    Q_OBJECT
public:
    explicit PanelInfoMargin(bool add);
    // Meant for change mode: besides filling the form it disables account, date and security code.
    void SetRow(const InfoMarginRow& row);

    QLineEdit* AccountEdit() const { return accountEdit; }
    QDateEdit* DateEdit() const { return dateEdit; }
    QLineEdit* CodeEdit() const { return codeEdit; }
    QLineEdit* Margin1Edit() const { return margin1Edit; }
    QLineEdit* Margin2Edit() const { return margin2Edit; }

public slots:
    void on_pushButton_cancel_clicked();
    void on_pushButton_save_clicked();

private:
    bool add = true;
    QLineEdit* accountEdit = nullptr;
    QDateEdit* dateEdit = nullptr;
    QLineEdit* codeEdit = nullptr;
    QLineEdit* margin1Edit = nullptr;
    QLineEdit* margin2Edit = nullptr;
};

// The listed stock options of info_stock_option.
class PanelStockOptionInfo : public PanelPage
{
    Q_OBJECT
public:
    PanelStockOptionInfo();

    QLineEdit* CodeEdit() const { return codeEdit; }
    QTableWidget* Table() const { return table; }

    void ShowRange(int first, int last) override;
    void FillRow(void* record, int row) override;

public slots:
    void on_pushButton_query_clicked();
    void on_pushButton_load_file_clicked();

private:
    QLineEdit* codeEdit = nullptr;
    // Replaced as a whole by a successful query; a failed one leaves it as it was.
    InfoStockOptionTable rows;
};
