#pragma once

#include "app/DailyQuotes.h"

#include <QWidget>

#include <functional>

struct CommitResult;

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

// One daily_quote row to create (mode 0), change (mode 1) or look at (mode 2),
// on a copy of the row. A window without parent that deletes itself when closed.
class PanelInfoQoute : public QWidget
{
    Q_OBJECT
public:
    PanelInfoQoute(const DailyQuoteRow* row, int mode, QWidget* parent = nullptr);

    void setupUi(const DailyQuoteRow* row, int mode);
    // 0 on success, -1 on failure.
    int AddQuote(const DailyQuoteRow& row);
    int ModifyQuote(const DailyQuoteRow& row);

signals:
    // The row as stored, told before the box that says so.
    void Saved(const DailyQuoteRow& row);

public slots:
    void on_pb_save_clicked();

private:
    // One write in its own transaction; every end but a stored one shows a box.
    int WriteQuote(const DailyQuoteRow& quote, const std::function<bool(QString*)>& write,
                   const QString& storedText, const QString& failedText);
    void ShowFailure(const CommitResult& result, const QString& code, const QString& failedText);

    DailyQuoteRow row;
    int mode = 0;
    QDateEdit* dateEdit = nullptr;
    QLineEdit* codeEdit = nullptr;
    QLineEdit* openEdit = nullptr;
    QLineEdit* highEdit = nullptr;
    QLineEdit* lowEdit = nullptr;
    QLineEdit* closeEdit = nullptr;
    QLineEdit* preCloseEdit = nullptr;
    QLineEdit* settleEdit = nullptr;
    QLineEdit* preSettleEdit = nullptr;
    QLineEdit* iopvEdit = nullptr;
    QLineEdit* volumeEdit = nullptr;
    QLineEdit* amountEdit = nullptr;
    QLineEdit* dealEdit = nullptr;
    QLineEdit* interestEdit = nullptr;
    QLineEdit* timeEdit = nullptr;
    QComboBox* sourceCombo = nullptr;
    QPushButton* saveButton = nullptr;
};
