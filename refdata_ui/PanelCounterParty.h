/*
 * Declares a widget that combines three entry forms (counterparty, department, product) with a
 * table view and the SQL query model kept beside it. The forms' input widgets are held as raw
 * member pointers and handed out by const accessors, so other code can read or fill them without
 * going through the slots. Saving, removing, refreshing and uploading are public slots, which lets
 * signals and direct calls drive the same code.
 */
#pragma once

#include <QWidget>

// Forward declarations are enough because this header uses these classes only through pointers and
// references. A file that calls into a returned widget has to include its Qt header itself.
class QComboBox;
class QDateEdit;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QSqlQueryModel;
class QTableView;

// Counterparties, their executing departments and their products, with the
// joined overview of counterparties and departments.
class PanelCounterParty : public QWidget
{
    Q_OBJECT
public:
    explicit PanelCounterParty(QWidget* parent = nullptr);

    // By Qt's rule, returning true here stops the event from reaching the watched object, and
    // false lets it pass on.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Counterparty form.
    QLineEdit* CpId() const { return cpId; }
    QLineEdit* CpName() const { return cpName; }
    QLineEdit* CpCode() const { return cpCode; }
    QLineEdit* CpRegCap() const { return cpRegCap; }
    QComboBox* CpState() const { return cpState; }
    QComboBox* CpIdentity() const { return cpIdentity; }
    QComboBox* CpCategory() const { return cpCategory; }
    QComboBox* CpType() const { return cpType; }
    QLineEdit* CpNfiCode() const { return cpNfiCode; }
    QLineEdit* CpRegNo() const { return cpRegNo; }
    // Department form.
    QLineEdit* DeptId() const { return deptId; }
    QLineEdit* DeptName() const { return deptName; }
    QComboBox* DeptState() const { return deptState; }
    QLineEdit* DeptManager() const { return deptManager; }
    QLineEdit* DeptSales() const { return deptSales; }
    QComboBox* DeptCounterparty() const { return deptCounterparty; }
    // Product section: five texts (the first the product number) and the date.
    QLineEdit* ProductField(int i) const { return productFields[i]; }
    QDateEdit* ProductDate() const { return productDate; }
    QSqlQueryModel* Model() const { return model; }
    QTableView* View() const { return view; }

public slots:
    void on_counter_party_identity_changed(int index);
    void on_pushButton_save_child_cp_clicked();
    void on_pushButton_save_cp_clicked();
    void on_pushButton_save_product_clicked();
    void on_pushButton_remove_child_cp_clicked();
    void on_pushButton_remove_cp_clicked();
    void on_pushButton_remove_product_clicked();
    void on_pushButton_refresh_clicked();
    void on_pushButton_upload_clicked();
    // Takes a model index, which fits the double-click signal of the QTableView held in `view`,
    // although the name speaks of a table widget.
    void on_tableWidget_cellDoubleClicked(const QModelIndex& index);

private:
    void Remove(const QString& table, const QString& column, const QString& value, const QString& doneTitle,
                const QString& doneText, const QString& failText);

    QSqlQueryModel* model = nullptr;
    QTableView* view = nullptr;
    QLineEdit* cpId = nullptr;
    QLineEdit* cpName = nullptr;
    QLineEdit* cpCode = nullptr;
    QLineEdit* cpRegCap = nullptr;
    QComboBox* cpState = nullptr;
    QComboBox* cpIdentity = nullptr;
    QComboBox* cpCategory = nullptr;
    QComboBox* cpType = nullptr;
    QLineEdit* cpNfiCode = nullptr;
    QLineEdit* cpRegNo = nullptr;
    QLineEdit* deptId = nullptr;
    QLineEdit* deptName = nullptr;
    QComboBox* deptState = nullptr;
    QLineEdit* deptManager = nullptr;
    QLineEdit* deptSales = nullptr;
    QComboBox* deptCounterparty = nullptr;
    // Valid indexes are 0 to 4; ProductField does not check its argument, so a caller must stay in
    // that range.
    QLineEdit* productFields[5] = {};
    QDateEdit* productDate = nullptr;
    QPushButton* uploadButton = nullptr;
    QWidget* productSection = nullptr;
};

// Appends an empty item, then the texts of enumeration list `listNo`.
void FillEnumerationCombo(QComboBox* box, int listNo);
// Takes no parent, so the caller has to place the box in a layout or give it a parent for Qt to
// manage its lifetime.
QComboBox* CreateClientStateCombo();
QComboBox* CreateCounterpartyIdentityCombo();
