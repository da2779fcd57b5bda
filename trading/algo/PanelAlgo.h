/*
 * Declares a window that keeps no orders of its own: they live in the engine, and the tables show
 * copies. The slots take their input straight from the widgets and cells, so the constructor
 * builds all of them before it registers the panel for notifications. AlgoOrder pointers passed to
 * the adding methods change owner, while the filling methods only write to what they are given.
 */
#pragma once

#include "ui/widgets/RTableWidget.h"

#include <QWidget>

#include <cstdint>

// Declarations are enough here, as the header uses these types only through pointers and
// references.
class ComboBox_Account;
class ComboBox_Action;
class ComboBox_Hedge;
class ComboBox_Price;
class ComboBox_Property;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QTabWidget;
class QTimeEdit;
struct AlgoChild;
struct AlgoOrder;
struct AlgoSnapshot;

// The window of algorithmic orders: composes TWAP, iceberg and stacker orders,
// hands them to the engine, starts and stops them, and shows them with their
// children. The engine's notifications arrive as SigChild, queued to the GUI
// thread when they come from another thread.
class PanelAlgo : public QWidget
{
    Q_OBJECT
public:
    explicit PanelAlgo(QWidget* parent = nullptr);
    ~PanelAlgo() override;

    // Emits SigChild on the registered panel; nothing while there is none. Any thread.
    static void NotifyChild(int algoId, int64_t orderId);

    // Writes the order's Template from the form and leaves ownership with the caller. On false the
    // user has been told the reason.
    bool FillOrderFromForm(AlgoOrder* order);
    // Takes the order over, whether or not the engine accepts it.
    void AddAlgo(AlgoOrder* order);
    // Both fill methods write into a row that must already be inserted; this one also unticks its
    // check box.
    void FillAlgoRow(QTableWidget* table, int row, const AlgoSnapshot& algo);
    void FillChildRow(QTableWidget* table, int row, const AlgoChild& child);

    // For tests and the screenshot: the widgets the slots read.
    RTableWidget<int>* AlgoTable() const { return tableAlgo; }
    RTableWidget<int64_t>* ChildTable() const { return tableChild; }
    QLineEdit* CodeEdit() const { return editCode; }
    QLineEdit* NameEdit() const { return editName; }
    QLineEdit* AlgoIdEdit() const { return editAlgoId; }
    QLineEdit* PriceEdit() const { return editPrice; }
    QLineEdit* QuantityEdit() const { return editQuantity; }
    QLineEdit* TwapSizeEdit() const { return editTwapSize; }
    QLineEdit* IcebergSizeEdit() const { return editIcebergSize; }
    QLineEdit* StackerSizeEdit() const { return editStackerSize; }
    QLineEdit* StackerStepEdit() const { return editStackerStep; }
    QTimeEdit* StartEdit() const { return timeStart; }
    QTimeEdit* EndEdit() const { return timeEnd; }
    QLineEdit* ModifyPriceEdit() const { return editModifyPrice; }
    QLineEdit* ModifyQuantityEdit() const { return editModifyQuantity; }
    ComboBox_Property* OffsetCombo() const { return comboOffset; }
    int ShownAlgo() const { return shownAlgo; }

signals:
    // Carries ids only, so the receiver has to ask the engine for the state. The order id is a
    // qlonglong, which Qt can queue between threads.
    void SigChild(int algoId, qlonglong orderId);

public slots:
    // These slots are connected by hand in the Build methods; their names alone connect nothing,
    // so a new one needs its own connect.
    void on_pushButton_refresh_clicked();
    void on_pushButton_start_order_clicked();
    void on_pushButton_stop_order_clicked();
    void on_pushButton_select_all_clicked();
    void on_pushButton_unselect_all_clicked();
    void on_pushButton_add_TWAP_clicked();
    void on_pushButton_add_iceberg_clicked();
    void on_pushButton_add_stacker_clicked();
    void on_pushButton_algo_explain_clicked();
    void on_pushButton_modify_clicked();
    void on_pushButton_now_clicked();
    void on_pushButton_minute_clicked();
    void on_pushButton_second_clicked();
    void on_SecuCode_pressed();
    void on_tableWidget_algo_cellDoubleClicked(int row, int column);
    void on_tableWidget_child_cellDoubleClicked(int row, int column);
    void SlotChild(int algoId, qlonglong orderId);

private:
    void BuildUi();
    QWidget* BuildOrderForm();
    QWidget* BuildTwapTab();
    QWidget* BuildIcebergTab();
    QWidget* BuildStackerTab();
    QGroupBox* BuildModifyGroup();
    // Takes ownership of the order on every path, including refusals.
    void AddWithSize(AlgoOrder* order, const QString& sizeText, bool upToTotal);
    void ShiftTimes(int seconds);
    void RecheckRows(const std::vector<int>& rows);

    // The widgets are owned by their Qt parents and go with the panel, so the destructor deletes
    // none of them.
    QComboBox* comboStrategy = nullptr;
    ComboBox_Price* comboLevel = nullptr;
    ComboBox_Account* comboAccount = nullptr;
    ComboBox_Action* comboAction = nullptr;
    ComboBox_Property* comboOffset = nullptr;
    ComboBox_Hedge* comboHedge = nullptr;
    QLineEdit* editCode = nullptr;
    QLineEdit* editName = nullptr;
    QLineEdit* editAlgoId = nullptr;
    QLineEdit* editPrice = nullptr;
    QLineEdit* editQuantity = nullptr;
    QLineEdit* editShift = nullptr;
    QLineEdit* editTwapSize = nullptr;
    QCheckBox* checkStart = nullptr;
    QCheckBox* checkEnd = nullptr;
    QTimeEdit* timeStart = nullptr;
    QTimeEdit* timeEnd = nullptr;
    QLineEdit* editIcebergSize = nullptr;
    QLineEdit* editStackerSize = nullptr;
    QLineEdit* editStackerStep = nullptr;
    QLineEdit* editModifyAlgo = nullptr;
    QLineEdit* editModifyOrder = nullptr;
    QLineEdit* editModifyPrice = nullptr;
    QLineEdit* editModifyQuantity = nullptr;
    QTimeEdit* timeModify = nullptr;
    // Keyed by algorithmic order id, and the child table by order id, so that SlotChild can find
    // the row to update.
    RTableWidget<int>* tableAlgo = nullptr;
    RTableWidget<int64_t>* tableChild = nullptr;
    // Id of the order whose children are listed. It has a meaning only once hasShownAlgo is true;
    // the two are set together.
    int shownAlgo = -1;
    bool hasShownAlgo = false;
};
