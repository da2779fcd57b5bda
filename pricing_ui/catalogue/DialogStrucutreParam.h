/*
 * Declares a dialog whose constructor builds its widgets through SetupForm and whose query slot
 * refills them for the chosen structure. The accessors lend out the widgets without giving up
 * ownership.
 */
#pragma once

#include <QDialog>

// Forward declarations are enough because the class holds these widgets by pointer.
class QComboBox;
class QLabel;
class QTableWidget;
class QTextEdit;

// Read-only view of one structure's parameter catalogue and its description.
class DialogStrucutreParam : public QDialog
{
    Q_OBJECT
public:
    DialogStrucutreParam();

    // The returned pointers are valid while the dialog lives.
    QComboBox* StructureCombo() const { return comboStructure; }
    QTableWidget* ParamTable() const { return tableParam; }
    QLabel* Picture() const { return labelPicture; }
    QTextEdit* TermsText() const { return textTerms; }
    QTextEdit* MarketText() const { return textMarket; }
    QTextEdit* RiskText() const { return textRisk; }
    QTextEdit* FeatureText() const { return textFeature; }
    QComboBox* RiskRating() const { return comboRisk; }

public slots:
    void on_pushButton_query_clicked();

private:
    // Runs once, from the constructor; the query slot uses the widgets it creates.
    void SetupForm();
    void ResetTable();

    // Null until SetupForm has run, afterwards children of the dialog.
    QComboBox* comboStructure = nullptr;
    QTableWidget* tableParam = nullptr;
    QLabel* labelPicture = nullptr;
    QTextEdit* textTerms = nullptr;
    QTextEdit* textMarket = nullptr;
    QTextEdit* textRisk = nullptr;
    QTextEdit* textFeature = nullptr;
    QComboBox* comboRisk = nullptr;
};
