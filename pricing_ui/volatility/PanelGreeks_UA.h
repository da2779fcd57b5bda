/*
 * Holds a snowball of its own, sweeps one of its inputs over the range in the line edits and can
 * send the value found to a calculator it does not own. SetSnowball comes before the first
 * analysis.
 */
#pragma once

#include "pricing/pde/Snowball_PDE.h"

#include <QDialog>

class DialogCalculatorPDE;
class PlotCurve;
class QComboBox;
class QLineEdit;
class QPushButton;

// "场外衍生品 单变量-价格分析": price against one snowball input, the point
// nearest a target, and the chosen value handed back to the calculator.
class PanelGreeks_UA : public QDialog
{
    Q_OBJECT

public:
    PanelGreeks_UA(double target, QWidget* parent = nullptr);
    ~PanelGreeks_UA() override;

    void SetSnowball(const Snowball_PDE& snowball);
    void SetCalculator(DialogCalculatorPDE* calculator);
    // The variable is an index into comboBox_param. This sets the range only; it starts no
    // analysis.
    void SetRange(int variable, double start, double end, double step);

public slots:
    void on_pushButton_more_clicked();
    void on_pushButton_analyse_clicked();
    void on_comboBox_param_IndexChanged(int index);
    void on_pushButton_use_clicked();

public:
    QComboBox* comboBox_param = nullptr;
    QLineEdit* lineEdit_start = nullptr;
    QLineEdit* lineEdit_end = nullptr;
    QLineEdit* lineEdit_step = nullptr;
    QLineEdit* lineEdit_target = nullptr;
    // The price nearest the target; lineEdit_param holds the input value that gave it.
    QLineEdit* lineEdit_nearest = nullptr;
    QLineEdit* lineEdit_param = nullptr;
    QLineEdit* lineEdit_deviation = nullptr;
    QPushButton* pushButton_use = nullptr;
    QPushButton* pushButton_more = nullptr;
    QPushButton* pushButton_analyse = nullptr;
    PlotCurve* plot = nullptr;

private:
    Snowball_PDE snowball;
    // Null until SetCalculator is called.
    DialogCalculatorPDE* calculator = nullptr;
};
