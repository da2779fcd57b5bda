#pragma once

#include <QDialog>

class QTableWidget;

// The logged-in user's black list of nick names (at most 100). Constructing it
// runs it modally; a save the server confirms replaces the caller's text.
class DialogBlackList : public QDialog
{
    Q_OBJECT
public:
    explicit DialogBlackList(QString& blackList);

    QTableWidget* Table() const { return table; }

public slots:
    void on_pushButton_save_clicked();
    void on_pushButton_cancel_clicked();
    void on_pushButton_add_security_clicked();
    void on_pushButton_remove_security_clicked();
    void handle_save_black_name_from_server(QString table, QString data, int status);

private:
    QString& blackList;
    QTableWidget* table = nullptr;
    bool savePending = false;
};
