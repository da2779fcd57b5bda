#pragma once

#include <QWidget>

class DialogNewProduct;
class ExportTableWidget;
class QComboBox;
class QDateEdit;
class QTableWidgetItem;

// "产品管理": products by state and establishment date, their forms, and the
// OTC trades booked on the selected product's book account.
class PanelProductManagement : public QWidget
{
    Q_OBJECT

public:
    PanelProductManagement();

    void LoadStructures(const QString& bookAccount);

    // The forms every product window of the process shares.
    static DialogNewProduct* NewProductForm();
    static DialogNewProduct* EditProductForm();

public slots:
    void on_pushButton_create_clicked();
    void on_pushButton_modify_product_clicked();
    void on_pushButton_query_clicked();
    void on_pushButton_reset_clicked();
    void on_pushButton_refresh_structure_clicked();
    void on_pushButton_new_structure_clicked();
    void on_pushButton_update_structure_clicked();
    void on_pushButton_delete_structure_clicked();
    void on_delete_product_clicked(int row, int column);
    void on_tableWidget_account_cellClicked(int row, int column);
    void on_tableWidget_account_double_clicked(QTableWidgetItem* item);
    void on_tableWidget_account_clicked(QTableWidgetItem* item);
    void itemClickedTimeout();

public:
    QComboBox* comboBox_state = nullptr;
    QDateEdit* dateEdit_from = nullptr;
    QDateEdit* dateEdit_to = nullptr;
    ExportTableWidget* tableWidget_account = nullptr;
    ExportTableWidget* tableWidget_structure = nullptr;

private:
    void BuildForm();
    QString ProductCell(int row, int column) const;

    bool doubleClicked = false;
};
