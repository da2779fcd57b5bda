#pragma once

#include "quotes/BatchInquiry.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QTableWidget;

// The batch inquiry window: every combination of underlyings, parameter values
// and terms of one structure is asked of every recipient.
class PanelInquiry_Batch : public QWidget
{
    Q_OBJECT
public:
    explicit PanelInquiry_Batch(QWidget* parent = nullptr);
    ~PanelInquiry_Batch() override;

    // The fields as one press of "批量询价" reads them.
    BatchInquiryInput Input() const;

    QComboBox* StructureBox() const { return comboType; }
    QLineEdit* UnderlyingsEdit() const { return editCodes; }
    QLineEdit* NotionalEdit() const { return editNotional; }
    QLineEdit* TermsEdit() const { return editTerms; }
    QLineEdit* RecipientsEdit() const { return editRecipients; }
    QComboBox* CounterpartyBox() const { return comboCounterparty; }
    QComboBox* TemplateBox() const { return comboTemplate; }
    QTableWidget* ParamTable() const { return table; }

public slots:
    void on_pushButton_add_cp_clicked();
    void on_pushButton_batch_clicked();
    void on_pushButton_template_clicked();
    void on_combo_type_IndexChanged(int index);

private:
    void SetValueCell(int row, const QString& text);

    QComboBox* comboType = nullptr;
    QLineEdit* editCodes = nullptr;
    QLineEdit* editNotional = nullptr;
    QLineEdit* editTerms = nullptr;
    QLineEdit* editRecipients = nullptr;
    QComboBox* comboCounterparty = nullptr;
    QComboBox* comboTemplate = nullptr;
    QTableWidget* table = nullptr;
    QString initiator;
    // The structure's parameters could not be read: the table says so and nothing is sent.
    bool paramsUnread = false;
};
