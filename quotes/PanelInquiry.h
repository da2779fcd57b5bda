#pragma once

#include "pricing/params/OptionStructure.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMatchComboBox;
class QPushButton;
class QTableWidget;

// The inquiry window: one priced product is asked of the counterparties
// checked in the recipient table. One window for the whole run.
class PanelInquiry : public QWidget
{
    Q_OBJECT
public:
    // The window, made when there is none.
    static PanelInquiry* Instance();
    // The window when one exists, else null; makes none.
    static PanelInquiry* Current();

    // Keeps a copy of the leg and shows its pricing number; rows stay.
    void SetProduct(const OptionStructure& leg);
    // Empties the number field and the recipient table; the product stays.
    void Clear();
    // One checked row per name, without a duplicate test.
    void AddRecipients(const QStringList& names);

    const OptionStructure& Product() const { return product; }
    QTableWidget* Recipients() const { return table; }
    QLineEdit* PricingNoEdit() const { return editNo; }
    QComboBox* DirectionBox() const { return comboDirection; }
    QLineEdit* InitiatorEdit() const { return editInitiator; }
    QCheckBox* ChatBox() const { return checkChat; }
    QMatchComboBox* CounterpartyBox() const { return comboCounterparty; }

    ~PanelInquiry() override;

public slots:
    void on_pushButton_cp_clicked();
    void on_pushButton_zebtech_clicked();
    void on_pushButton_select_all_clicked();
    void on_pushButton_select_empty_clicked();
    void on_pushButton_inquiry_clicked();
    void on_pushButton_add_clicked();
    void on_pushButton_remove_clicked();
    void on_pushButton_detail_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PanelInquiry(QWidget* parent = nullptr);
    void AppendRecipient(const QString& name);
    QStringList CheckedCounterparties() const;

    OptionStructure product;
    QLineEdit* editNo = nullptr;
    QComboBox* comboDirection = nullptr;
    QLineEdit* editInitiator = nullptr;
    QCheckBox* checkChat = nullptr;
    QMatchComboBox* comboCounterparty = nullptr;
    QTableWidget* table = nullptr;
};
