#pragma once

#include <QDialog>

#include <vector>

class QComboBox;
class QPushButton;

// Which data source each use takes, per kind of data, for the logged-in user.
class DialogDataConfig : public QDialog
{
    Q_OBJECT
public:
    DialogDataConfig();

    // Shows the stored choice of each key in its row; a stored value that is
    // not a listed source leaves the row as it is.
    void LoadSources();

    // In DataSourceKeys() order.
    const std::vector<QComboBox*>& Combos() const { return combos; }

public slots:
    void on_pushButton_save_clicked();
    void on_pushButton_use_zeb_clicked();
    void on_pushButton_about_clicked();

private:
    void setupUi();

    std::vector<QComboBox*> combos;
};
