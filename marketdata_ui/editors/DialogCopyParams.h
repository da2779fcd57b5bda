#pragma once

#include <QDialog>

class QDateEdit;

// Copies the points of one market-parameter table from a source date to a
// target date; run modally by the curve and surface windows.
class DialogCopyParams : public QDialog
{
    Q_OBJECT
public:
    explicit DialogCopyParams(const QString& table);

    static QString KindName(const QString& table);
    // yyyyMMdd
    void SetSourceDate(const QString& date);

public slots:
    void on_pushButton_copy_clicked();

private:
    void setupUi();

    QString table;
    QDateEdit* sourceDate = nullptr;
    QDateEdit* targetDate = nullptr;
};
