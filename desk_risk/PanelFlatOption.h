/*
 * Declares a dialog that edits one hedge line, identified by account and instrument when it is
 * constructed. Private widgets hold the pending values, and only the ok slot carries them to the
 * line. The accessors return the real widgets, so a value set through them is applied like a typed
 * one.
 */
#pragma once

#include <QDialog>

#include <cstdint>

class ComboBox_Price;
class ComboBox_Property;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
struct AccountInstrumentHedge;

// "场外期权对冲选项": the hedge settings of one line of the desk's hedge
// manager. Without a line (no manager, or opened from the panel list) it only
// shows its defaults and "确定" does nothing.
class PanelFlatOption : public QDialog
{
    Q_OBJECT
public:
    PanelFlatOption(int32_t account, int64_t instrument);

    AccountInstrumentHedge* Line() const { return line; }
    QGroupBox* HedgeGroup() const { return groupHedge; }
    // Null for an unknown name, so check the result before using it.
    QLineEdit* Field(const char* name) const;
    QCheckBox* AutoHedgeBox() const { return checkAutoHedge; }
    ComboBox_Price* LevelBox() const { return comboLevel; }
    QButtonGroup* PriceGroup() const { return groupPrice; }
    QButtonGroup* KindGroup() const { return groupKind; }

public slots:
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();
    void on_groupbutton_price_clicked(int id);
    void on_check_auto_hedge_clicked();

private:
    void FillFromLine();

    int32_t account;
    int64_t instrument;
    // Looked up once in the constructor and not owned here; its settings are accessed under the
    // manager's lock.
    AccountInstrumentHedge* line = nullptr;

    // The widget pointers from here on have no initializers: the constructor must set each before
    // FillFromLine runs. Qt's parent ownership deletes the widgets.
    QLineEdit* editAccount;
    QLineEdit* editInstrument;
    QLineEdit* editStrategy;
    QLineEdit* editQuantity;
    QLineEdit* editPrice;
    ComboBox_Price* comboLevel;
    QLineEdit* editDeltaCap;
    QGroupBox* groupHedge;
    QComboBox* comboFutures;
    ComboBox_Property* comboOffset;
    QComboBox* comboFund;
    QCheckBox* checkAutoHedge;
    QLineEdit* editMaxHedges;
    QLineEdit* editInterval;
    QLineEdit* editVolQuantile;
    QLineEdit* editMoveRatio;
    QLineEdit* editUpper;
    QLineEdit* editUpperRatio;
    QLineEdit* editLower;
    QLineEdit* editLowerRatio;
    QButtonGroup* groupPrice;
    QButtonGroup* groupKind;
};
