#pragma once

#include <QDialog>

class QTableWidget;

// Editor of the user's own quick-button arrangement (role 6): one table row per
// row title with up to four button captions, saved into the per-user settings
// "quick.titles" and "quick.buttons". The panel shows it when next built.
class DialogCustomQuick : public QDialog
{
    Q_OBJECT
public:
    DialogCustomQuick();

    QTableWidget* Table() const { return table; }

private slots:
    void on_pushButton_save_clicked();

private:
    void CreateWidgets();
    void LoadArrangement();

    QTableWidget* table = nullptr;
};
