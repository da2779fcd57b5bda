#pragma once

#include "pricing/pde/Snowball_PDE.h"
#include "pricing_ui/volatility/StressGrid.h"

#include <QWidget>

class ExportTableWidget;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

// "S-σ压力测试": the snowball's value, delta and gamma over spot and
// volatility levels, shaded against a reference.
class PanelStress : public QWidget
{
    Q_OBJECT

public:
    explicit PanelStress(QWidget* parent = nullptr);
    ~PanelStress() override;

    // A copy of the calculator's snowball and its trading days per year (the
    // remaining life is counted in the calculator's own year).
    void SetSnowball(const Snowball_PDE& snowball, double yearDays);

    void SetupGrid(QTableWidget* table, int m, int k);
    void FillGrid(QTableWidget* table, const stress::Matrix& values, double reference);

public slots:
    void on_pushButton_calc_clicked();
    void on_pushButton_data_clicked();

public:
    QLineEdit* lineEdit_sStart = nullptr;
    QLineEdit* lineEdit_sEnd = nullptr;
    QLineEdit* lineEdit_sStep = nullptr;
    QLineEdit* lineEdit_vStart = nullptr;
    QLineEdit* lineEdit_vEnd = nullptr;
    QLineEdit* lineEdit_vStep = nullptr;
    QLineEdit* lineEdit_days = nullptr;
    QPushButton* pushButton_calc = nullptr;
    QPushButton* pushButton_data = nullptr;
    QTabWidget* tabWidget = nullptr;
    ExportTableWidget* table_tv = nullptr;
    ExportTableWidget* table_delta = nullptr;
    ExportTableWidget* table_gamma = nullptr;

private:
    Snowball_PDE snowball;
    double yearDays = 252;
    stress::Levels spotLevels;
    stress::Levels volLevels;
};
