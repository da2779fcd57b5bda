#pragma once

#include <QDialog>

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The desk types one counterparty's answer to an inquiry here: quoted field
// and value, size and time; storing marks the response as quoted.
class PanelInputResponse : public QDialog
{
    Q_OBJECT
public:
    // Holds the number of the response to be entered; the form comes with BuildForm.
    explicit PanelInputResponse(const QString& responseNo, QWidget* parent = nullptr);
    ~PanelInputResponse() override;

    void BuildForm();
    // Fills the form from the response and its inquiry.
    void LoadResponse();

    QLineEdit* ResponseNoEdit() const { return editResponseNo; }
    QLineEdit* InquiryNoEdit() const { return editInquiryNo; }
    QLineEdit* CounterpartyEdit() const { return editCounterparty; }
    QDateTimeEdit* TimeEdit() const { return editTime; }
    QTableWidget* ParamTable() const { return tableParam; }
    QComboBox* QuoteFieldCombo() const { return comboQuoteField; }
    QLineEdit* QuoteEdit() const { return editQuote; }
    QLineEdit* SizeEdit() const { return editSize; }
    QPushButton* StoreButton() const { return buttonStore; }

public slots:
    void on_pushButton_date_clicked();
    void on_pushButton_response_clicked();

private:
    QString responseNo;
    QLineEdit* editResponseNo = nullptr;
    QLineEdit* editInquiryNo = nullptr;
    QLineEdit* editCounterparty = nullptr;
    QDateTimeEdit* editTime = nullptr;
    QTableWidget* tableParam = nullptr;
    QComboBox* comboQuoteField = nullptr;
    QLineEdit* editQuote = nullptr;
    QLineEdit* editSize = nullptr;
    QPushButton* buttonStore = nullptr;
};
