#pragma once

#include "products/FundStress.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

// "流动性压测": each "增加" stresses every product's funds of the chosen date
// for the entered market move and adds one scenario to the tree.
class PanelFundStress : public QWidget
{
    Q_OBJECT

public:
    explicit PanelFundStress(QWidget* parent = nullptr);

    static void FillStressResults(QTreeWidgetItem* item, const StressLine& line);

public slots:
    void on_pushButton_query_clicked() {}
    void on_pushButton_add_clicked();
    void on_pushButton_clear_clicked();

public:
    QDateEdit* dateEdit = nullptr;
    QTreeWidget* treeWidget = nullptr;
    QLineEdit* lineEdit_ratio = nullptr;
    QComboBox* comboBox_kind = nullptr;
    QComboBox* comboBox_priority = nullptr;
    QComboBox* comboBox_riskLevel = nullptr;
    QComboBox* comboBox_fundRange = nullptr;

private:
    std::vector<StressScenario> scenarios;
};
