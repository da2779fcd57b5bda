#pragma once

#include <QDialog>

class ExportTableWidget;

// "初始化数据": what was loaded at start and after login, and whether every
// kind of data was.
class DialogOpenDisk : public QDialog
{
    Q_OBJECT

public:
    DialogOpenDisk();

public slots:
    void on_pushButton_query_clicked();
    void on_pushButton_check_clicked();

public:
    ExportTableWidget* tableWidget = nullptr;
};
