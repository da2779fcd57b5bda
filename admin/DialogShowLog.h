#pragma once

#include <QDialog>

#include <memory>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The user log: who did what from which machine and when.
class DialogShowLog : public QDialog
{
    Q_OBJECT
public:
    DialogShowLog();
    ~DialogShowLog() override;

    // Loads and shows the entries of one user (all users for an empty id).
    void ShowLog(const QString& user);

    QLineEdit* UserEdit() const { return userEdit.get(); }
    QTableWidget* Grid() const { return grid.get(); }

public slots:
    void on_pushButton_query_clicked();

private:
    std::shared_ptr<QGridLayout> layout;
    std::shared_ptr<QLabel> userLabel;
    std::shared_ptr<QLineEdit> userEdit;
    std::shared_ptr<QPushButton> queryButton;
    std::shared_ptr<QTableWidget> grid;
};
