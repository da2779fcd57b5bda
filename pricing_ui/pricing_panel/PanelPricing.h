#pragma once

#include "pricing_ui/pricing_panel/ParamTable.h"

#include <QWidget>

#include <map>
#include <set>
#include <vector>

#include <qwt_scale_draw.h>

class LegendCurve;
class OptionStructure;
struct Trade_OTC;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// Whole-number axis labels unless the default label is asked for.
class ScaleDraw : public QwtScaleDraw
{
public:
    QwtText label(double v) const override;
    bool defaultLabel = false;
};

// The desk's structure pricer: legs side by side as columns of a parameter
// table, priced together into a Greeks table. The legs live only in the table.
class PanelPricing : public QWidget
{
    Q_OBJECT
public:
    PanelPricing();
    ~PanelPricing() override;

    // Legs of columns 1..n; out untouched when the table has no rows.
    void GetLegs(std::vector<OptionStructure>& out) const;
    void ResetGreeksTable(const std::vector<OptionStructure>& legs);
    // 10 labelled rows and one column per level.
    void PrepareScenarioTable(int levels);
    QTableWidget* ScenarioTable() const { return tableScenario; }
    QLineEdit* LowerEdit() const { return lineLower; }
    QLineEdit* UpperEdit() const { return lineUpper; }
    QLineEdit* StepEdit() const { return lineStep; }
    // Replace every leg by the parsed text(s); always true.
    bool ImportStructureText(const QString& text);
    bool LoadLegsFromTexts(const std::vector<QString>& texts);
    // Appends the stored leg of a trade number (or says it does not exist).
    void LoadTradeNo(const QString& tradeNo);

    void HookXButton(QPushButton* button);
    // Column (and row) of the cell holding the clicked cell button; -1 and a
    // notice when there is none.
    int ColumnOfSender(int* row);
    void HookOButton(QPushButton* button);

    QTableWidget* ParamTable() const { return tableParam; }
    QTableWidget* GreeksTable() const { return tableGreeks; }
    QComboBox* StructureTypeCombo() const { return comboStructure; }
    QComboBox* CategoryCombo() const { return comboGroup; }
    QComboBox* SnowballCombo() const { return comboSnowball; }
    QLineEdit* TradeNoEdit() const { return lineTradeNo; }
    QComboBox* SourceCombo() const { return comboSource; }
    QDateEdit* PricingDateEdit() const { return datePricing; }
    // The time to maturity each priced leg was priced at, with its basis.
    QLabel* TermLabel() const { return labelTerm; }
    LegendCurve* Chart() const { return plot; }

    // A pricing number this window handed out to a new leg and has not stored
    // yet: whatever is stored under it is another desk's, never to be written
    // over.
    bool IsUnsavedNewNumber(const QString& number) const { return unsavedNumbers.count(number) != 0; }
    // This window stored the leg under the number: its later saves update it.
    void MarkNumberSaved(const QString& number) { unsavedNumbers.erase(number); }
    // The leg of a column (1..n) goes under another pricing number.
    void RenumberLeg(int column, const QString& number);
    std::map<QString, std::vector<QString>>& CurveRegister() { return curves; }

signals:
    void SigStructure(QString, QString, QString, QString);

public slots:
    void on_pushButton_load_clicked();
    void on_pushButton_save_clicked();
    void on_pushButton_add_clicked();
    void on_pushButton_clear_clicked();
    void on_pushButton_self_clicked();
    void on_pushButton_book_trade_clicked();
    void on_pushButton_QR_clicked();
    void on_pushButton_inquiry_clicked();
    void on_pushButton_save_draft_clicked();
    void on_pushButton_ask_clicked();
    void on_pushButton_param_clicked();
    void on_pushButton_try_calc_clicked();
    void on_pushButton_calculator_clicked();
    void on_pushButton_scenario_clicked();
    void on_pushButton_supply_clicked();
    void on_pushButton_X_clicked();
    void on_pushButton_O_clicked();
    void on_combo_group_IndexChanged(int index);
    void on_table_itemDoubleClicked(QTableWidgetItem* item);
    void on_table_itemChanged(QTableWidgetItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // After 标的物 changed in a column: 期初价格 becomes the new underlying's
    // price, asking first when the leg holds another price.
    void FollowUnderlyingPrice(int underlyingRow, int column);

    void SetupForm();
    void ShowLegs(const std::vector<OptionStructure>& legs);
    // The payoff over lower..upper percent of the first leg's initial price,
    // the range of the scenario table.
    void DrawPayoff(const std::vector<OptionStructure>& legs, const std::vector<Trade_OTC>& trades, double lower,
                    double upper);
    // Exactly one leg read into legs, else the box that says why not.
    bool OneLeg(std::vector<OptionStructure>& legs);
    // The pricing date as yyyymmdd.
    int PricingDate() const;
    // One box naming each leg left unpriced for its market inputs, with the
    // inputs, its underlying and the pricing date; nothing when all priced.
    void TellUnpricedLegs(const std::vector<OptionStructure>& legs, const std::vector<Trade_OTC>& trades);
    // The checks of "试算" on every leg: its structure, its percent levels as
    // prices of its initial price, its product type. Fills trades; false after
    // the box of the first leg that fails.
    bool PrepareLegsToPrice(std::vector<OptionStructure>& legs, std::vector<Trade_OTC>& trades);
    // An empty scenario table and chart.
    void ClearScenario();
    // After a refused 试算 or 情景分析: every price, Greek, scenario figure and
    // payoff curve of the legs as they stood before reads "-" or goes.
    void ForgetFigures(const std::vector<OptionStructure>& legs);

    QTableWidget* tableParam = nullptr;
    QTableWidget* tableGreeks = nullptr;
    QTableWidget* tableScenario = nullptr;
    QComboBox* comboGroup = nullptr;
    QComboBox* comboStructure = nullptr;
    QComboBox* comboSource = nullptr;
    QComboBox* comboSnowball = nullptr;
    QDateEdit* datePricing = nullptr;
    QLabel* labelTerm = nullptr;
    QLineEdit* lineTradeNo = nullptr;
    QLineEdit* lineLower = nullptr;
    QLineEdit* lineUpper = nullptr;
    QLineEdit* lineStep = nullptr;
    std::map<QString, std::vector<QString>> curves;
    std::set<QString> unsavedNumbers;
    LegendCurve* plot = nullptr;
    CellButtonHook xHook;
    CellButtonHook oHook;
    bool editing = false;
};

// Checks every leg, then books them one by one through the booking dialog;
// external 1 client trades, 0 copies for the desk's own hedge.
void BookLegs(PanelPricing* panel, int external);
