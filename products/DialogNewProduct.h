#pragma once

#include "app/records/ProductInfoRow.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

// The product form: creates one product (new mode) or edits one (edit mode).
// Closing only hides it; its owner keeps one form of each mode.
class DialogNewProduct : public QDialog
{
    Q_OBJECT

public:
    explicit DialogNewProduct(bool newMode);

    void SetProduct(const ProductInfoRow& product);
    // The product the form would save now.
    ProductInfoRow FormProduct() const;

public slots:
    void on_pushButton_next_clicked() {}
    void on_pushButton_save_clicked();
    void on_pushButton_physical_clicked();
    void on_pushButton_structure_clicked() {}
    void on_pushButton_link_book_clicked();
    void on_update_book_account();
    void on_SetNO(QString, QString, QString, QString) {}

public:
    QLineEdit* lineEdit_name = nullptr;
    QLineEdit* lineEdit_code = nullptr;
    QLineEdit* lineEdit_type = nullptr;
    QDateEdit* dateEdit_established = nullptr;
    QLineEdit* lineEdit_manager = nullptr;
    QComboBox* comboBox_state = nullptr;
    QComboBox* comboBox_book = nullptr;
    QPushButton* pushButton_refresh = nullptr;

private:
    bool newMode;
};
