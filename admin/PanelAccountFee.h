#pragma once

#include "stores/FeeMarginRows.h"
#include "ui/widgets/PanelPage.h"

#include <QDialog>

class QDateEdit;
class QLineEdit;

// The form that adds one fee row or modifies the fees of one.
class PanelInfoAccountFee : public QDialog
{
    Q_OBJECT
public:
    enum Mode { Add, Modify };
    explicit PanelInfoAccountFee(Mode mode, QWidget* parent = nullptr);

    // Modify mode: shows the row with its key fields locked.
    void Show(const InfoFeeRow& row);

    QLineEdit* AccountEdit() const { return accountEdit; }
    QLineEdit* TypeEdit() const { return typeEdit; }
    QLineEdit* SecurityEdit() const { return securityEdit; }
    QLineEdit* Fee1Edit() const { return fee1Edit; }
    QLineEdit* Fee2Edit() const { return fee2Edit; }
    QDateEdit* DateEdit() const { return dateEdit; }

public slots:
    void on_pushButton_cancel_clicked();
    void on_pushButton_save_clicked();

private:
    Mode mode;
    QLineEdit* accountEdit = nullptr;
    QLineEdit* typeEdit = nullptr;
    QLineEdit* securityEdit = nullptr;
    QLineEdit* fee1Edit = nullptr;
    QLineEdit* fee2Edit = nullptr;
    QDateEdit* dateEdit = nullptr;
};

// Fees per account, date and security, page by page, with add, modify,
// delete and a typed-CSV import.
class PanelAccountFee : public PanelPage
{
    Q_OBJECT
public:
    PanelAccountFee();

    void* GetRecord(int index) override;
    void FillRow(void* record, int row) override;

    QLineEdit* FilterEdit() const { return filterEdit; }
    QTableWidget* Table() const { return table; }
    const InfoFeeTable& Rows() const { return rows; }

public slots:
    void on_pushButton_query_clicked();
    void on_pushButton_import_clicked();
    void on_cell_button_modify_cliecked();
    void on_cell_button_delete_cliecked();
    void on_pushButton_add_clicked();

private:
    // The table row of the clicked cell button; -1 (after a box) when none.
    int SenderRow();

    QLineEdit* filterEdit = nullptr;
    InfoFeeTable rows;
};
