#pragma once

#include <QWidget>

class OptionStructure;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
struct ResponseRow;

// The desk's window for requests for quote and the counterparties' answers:
// lists inquiries of a date range, the responses of one and the parameters of
// one response; enters answers, opens the inquiry and pricing windows on an
// inquiry's product, and books a quoted response as an OTC trade.
class PanelQuoteResponse : public QWidget
{
    Q_OBJECT
public:
    explicit PanelQuoteResponse(QWidget* parent = nullptr);
    ~PanelQuoteResponse() override;

    // Fills the leg of the one selected response and its book; false, after
    // its box, when refused (the book 0 and the leg empty).
    bool BuildDealFromSelection(OptionStructure& leg, int& bookId);

    QDateEdit* StartDateEdit() const { return dateStart; }
    QDateEdit* EndDateEdit() const { return dateEnd; }
    QLineEdit* CodeEdit() const { return editCode; }
    QComboBox* InitiatorCombo() const { return comboInitiator; }
    QTableWidget* InquiryList() const { return tableInquiry; }
    QTableWidget* ResponseList() const { return tableResponse; }
    QTableWidget* ParamList() const { return tableParam; }
    QComboBox* SourceCombo() const { return comboSource; }
    QComboBox* BookCombo() const { return comboBook; }
    QLineEdit* CounterpartyEdit() const { return editCounterparty; }
    QLineEdit* TotalNotionalEdit() const { return editTotalNotional; }
    QLineEdit* InitialPriceEdit() const { return editInitialPrice; }
    QPushButton* SplitButton() const { return buttonSplit; }
    QGroupBox* SplitBox() const { return boxSplit; }
    QTableWidget* SplitTable() const { return tableSplit; }
    QLineEdit* ManagerEdit() const { return editManager; }
    QLineEdit* SplitNotionalEdit() const { return editSplitNotional; }

public slots:
    void on_pushButton_query_clicked();
    void on_pushButton_compare_clicked();
    void on_pushButton_inquiry_clicked();
    void on_pushButton_batch_clicked();
    void on_pushButton_split_clicked();
    void on_pushButton_input_clicked();
    void on_pushButton_add_deal_clicked();
    void on_pushButton_remove_deal_clicked();
    void on_pushButton_deal_clicked();
    void on_pushButton_deal_splitted_clicked();
    void on_pushButton_pricing_clicked();
    void on_inquiry_cell_double_clicked(int row, int column);
    void on_response_cell_double_clicked(int row, int column);

private:
    void BuildForm();
    QWidget* BuildFilterRow();
    QWidget* BuildBookingGrid();
    QGroupBox* BuildSplitBox();
    // The booking fields follow the response of that row.
    void ShowResponseParams(int row);
    void StartInitialPrice(const ResponseRow& response);
    void OnResponseSelectionChanged();

    QDateEdit* dateStart = nullptr;
    QDateEdit* dateEnd = nullptr;
    QLineEdit* editCode = nullptr;
    QComboBox* comboInitiator = nullptr;
    QTableWidget* tableInquiry = nullptr;
    QTableWidget* tableResponse = nullptr;
    QTableWidget* tableParam = nullptr;
    QComboBox* comboSource = nullptr;
    QComboBox* comboBook = nullptr;
    QLineEdit* editCounterparty = nullptr;
    QLineEdit* editTotalNotional = nullptr;
    QLineEdit* editInitialPrice = nullptr;
    QString initialPriceOf;  // the response whose price editInitialPrice started from
    bool initialPriceUnread = false;  // its product could not be read: nothing proposed
    QPushButton* buttonSplit = nullptr;
    QGroupBox* boxSplit = nullptr;
    QLineEdit* editManager = nullptr;
    QLineEdit* editSplitNotional = nullptr;
    QTableWidget* tableSplit = nullptr;
};

// Writes one response into a row of a response list.
void FillResponseRow(QTableWidget* table, int row, const ResponseRow& response);
