/*
 * Declares the securities window, its paged list and the form for one security. The window owns
 * two tabs, and its list page opens the form on a copy of a row. The list gets its rows by query
 * and finds them again by inner code, while the form hands its result to the add or modify call
 * and closes itself on success.
 */
#pragma once

#include "refdata_ui/SecurityOps.h"
#include "stores/SecuBasicInfoTable.h"
#include "ui/widgets/PanelPage.h"

#include <QHash>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTabWidget;
class PanelTypeInfo;

class PanelInstrumentInfo;

// The security information window: the instrument types and the securities.
class PanelSecurityInfo : public QWidget
{
    Q_OBJECT
public:
    PanelSecurityInfo();

    QTabWidget* Tabs() const { return tabs; }
    PanelInstrumentInfo* Instruments() const { return instruments; }
    PanelTypeInfo* Types() const { return types; }

private:
    void setupUi();

    QTabWidget* tabs = nullptr;
    PanelInstrumentInfo* instruments = nullptr;
    PanelTypeInfo* types = nullptr;
};

// The securities of secu_basic_info, a page at a time.
class PanelInstrumentInfo : public PanelPage
{
    Q_OBJECT
public:
    PanelInstrumentInfo();
    // Has to run once before the page is shown or a slot is called, because the constructor leaves
    // the widget pointers null.
    void setupUi();

    QComboBox* ExchangeBox() const { return exchangeBox; }
    QComboBox* TypeBox() const { return typeBox; }
    QLineEdit* CodeEdit() const { return codeEdit; }
    QTableWidget* Table() const { return table; }
    // The reference sees the new rows after the next successful query, so positions noted earlier
    // no longer apply then.
    const SecuBasicInfoTable& Loaded() const { return loaded; }

    // Both bounds are positions in loaded and included; values outside it are cut off.
    void ShowRange(int first, int last) override;
    void FillRow(void* record, int row) override;

public slots:
    void on_pushButton_add_data_clicked();
    void on_pushButton_query_data_clicked();
    void on_pushButton_reset_data_clicked();
    void on_pushButton_load_file_clicked();
    void on_pushButton_load_new_file_clicked();
    void on_pushButton_fee_clicked();
    void on_cell_button_modify_cliecked();
    void on_cell_button_delete_cliecked();

private:
    // Relies on sender(), so it works just inside a slot started by a cell button.
    int GetClickedRow();
    void WriteRow(const SecuBasicInfoRow& row, int r);

    QComboBox* exchangeBox = nullptr;
    QComboBox* typeBox = nullptr;
    QLineEdit* codeEdit = nullptr;
    SecuBasicInfoTable loaded;
    // Holds the rows shown since the last query, not the whole result.
    QHash<qint64, int> byInnerCode;  // inner code -> position in loaded
};

// Adds (mode 0) or modifies (mode 1) one security.
class PanelInfoUnderlier : public QWidget
{
    Q_OBJECT
public:
    PanelInfoUnderlier(const SecuBasicInfoRow& row, int mode, QWidget* parent = nullptr);

    QLineEdit* InnerCodeEdit() const { return innerCodeEdit; }
    QLineEdit* CodeEdit() const { return codeEdit; }
    QLineEdit* NameEdit() const { return nameEdit; }
    QComboBox* TypeBox() const { return typeBox; }
    QComboBox* ExchangeBox() const { return exchangeBox; }
    QLineEdit* MultiplierEdit() const { return multiplierEdit; }
    QLineEdit* PriceTickEdit() const { return priceTickEdit; }
    QDateEdit* DateEdit() const { return dateEdit; }
    QPushButton* GenerateButton() const { return generateButton; }

public slots:
    void on_pb_save_clicked();
    void on_pb_generate_clicked();

private:
    void setupUi();
    // This check and the four after it return true when the input is refused.
    bool CheckCode();
    bool CheckName();
    bool CheckExchange();
    bool CheckType();
    bool CheckInnerCode();
    // This and ModifyUnderlier return 0 on success and -1 on failure.
    int AddUnderlier(const SecuBasicInfoRow& row);
    int ModifyUnderlier(const SecuBasicInfoRow& row);

    // The row as it was before editing, the base for the saved row and the old state for a
    // modification.
    SecuBasicInfoRow opened;
    int mode = 0;
    QLineEdit* innerCodeEdit = nullptr;
    QLineEdit* codeEdit = nullptr;
    QLineEdit* nameEdit = nullptr;
    QComboBox* typeBox = nullptr;
    QComboBox* exchangeBox = nullptr;
    QLineEdit* multiplierEdit = nullptr;
    QLineEdit* priceTickEdit = nullptr;
    QDateEdit* dateEdit = nullptr;
    QPushButton* generateButton = nullptr;
};
