#pragma once

#include "marketdata_ui/editors/VanillaEvaluation.h"

#include <QWidget>

class MultilineHeaderExportTableWidget;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

// The vanilla values of the server's table by date range and code; the option
// columns in percent or as leverage multiples.
class PanelVanilla : public QWidget
{
    Q_OBJECT
public:
    explicit PanelVanilla(QWidget* parent = nullptr);

    MultilineHeaderExportTableWidget* Table() const { return table; }
    // Which valuations lack a usable volatility; hidden when none does.
    QLabel* MissingLabel() const { return missingLabel; }
    // The basis of the terms' T.
    QLabel* TermBasisLabel() const { return termBasisLabel; }

public slots:
    void on_pushButton_query_clicked();
    void on_combo_show_changed(int index);

private:
    void setupUi();
    // The option cells from the rows of the last query, as the display box asks.
    void ShowOptionValues();

    QDateEdit* fromDate = nullptr;
    QDateEdit* toDate = nullptr;
    QLineEdit* codeEdit = nullptr;
    QComboBox* showCombo = nullptr;
    MultilineHeaderExportTableWidget* table = nullptr;
    QLabel* missingLabel = nullptr;
    QLabel* termBasisLabel = nullptr;
    VanillaEvaluationTable rows;
};
