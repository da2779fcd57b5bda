#pragma once

#include <QDialog>

class QDateEdit;
class QLineEdit;

// "数据另存为": copies one source's points of a table, code (or class) and
// date range under a target source, keeping points the target already has.
class DialogCopySource : public QDialog
{
    Q_OBJECT
public:
    // The parent is not used: the dialog stands alone.
    DialogCopySource(const QString& table, QWidget* parent = nullptr);

    QLineEdit* currentSourceEdit = nullptr;
    QLineEdit* codeEdit = nullptr;
    QDateEdit* startDateEdit = nullptr;
    QDateEdit* endDateEdit = nullptr;
    QLineEdit* targetSourceEdit = nullptr;

public slots:
    void on_pushButton_save_clicked();

private:
    QString table;
    QString codeLabel;
};
