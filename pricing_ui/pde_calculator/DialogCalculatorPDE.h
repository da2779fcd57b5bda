#pragma once

#include "pricing/pde/Snowball_PDE.h"
#include "pricing_ui/pde_calculator/SnowballCalc.h"

#include <QDate>
#include <QDialog>
#include <QPointer>

class OptionStructure;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class PanelStress;
class WidgetObserveGlobal;

// "雪球专用计算器": one snowball described by a form, priced, solved and
// looked up on the finite-difference grids of the calculator it owns. One
// window per process: the constructor stores itself in Instance().
class DialogCalculatorPDE : public QDialog
{
    Q_OBJECT

public:
    explicit DialogCalculatorPDE(QWidget* parent = nullptr);
    ~DialogCalculatorPDE() override;

    // The process's window, null before the first one is built.
    static DialogCalculatorPDE* Instance();
    // The stored window, built on first use.
    static DialogCalculatorPDE* GetOrCreate();

    void LoadStructure(const OptionStructure& leg);
    bool CheckPrepared();
    bool CheckObservationSchedule(QString& message) const;
    bool CheckPriceLevels(QString& message, bool spotOnly) const;
    // A box naming the form's market inputs that cannot be priced with, and
    // true; false (no box) when all can.
    bool RefuseWithoutMarketInputs(bool withVolatility);
    void GatherInputs();
    void UpdateTermFromDates(const QDate& start, const QDate& end);
    // Beside the days: the term in years as the grid counts it ("T=248/243").
    void ShowTermBasis();
    // A value chosen in the one-variable analysis, into the form only.
    void SetParameterFromAnalysis(int variable, double value);

    // The stress window of the process, null before the first press.
    static PanelStress* StressWindow();
    // The 3-D window the last press opened (null when none or closed).
    QWidget* Last3DWindow() const { return last3D; }

    // The form as texts.
    pdecalc::SnowballForm Form() const;
    Snowball_PDE& Calculator() { return calc; }

public slots:
    void on_combo_type_changed(int index);
    void on_combo_snowball_changed(int kind);
    void on_S_changed(const QString& text);
    void on_T_changed(const QString& text);
    void on_pushButton_snowball_clicked();
    void on_pushButton_load_option_clicked();
    void on_pushButton_pricing_clicked();
    void on_observe_save_clicked();
    void on_pushButton_default_param_clicked();
    void on_pushButton_price_clicked();
    void on_pushButton_range_clicked();
    void on_pushButton_calc_greeks_clicked();
    void on_pushButton_lookup_clicked();
    void on_pushButton_search_100_clicked();
    void on_pushButton_univariate_clicked();
    void on_pushButton_stress_test_clicked();
    void on_pushButton_hist_vol_clicked();
    void on_pushButton_plot_3D_clicked();

public:
    QComboBox* comboBox_snowball = nullptr;
    QPushButton* pushButton_snowball = nullptr;
    QLineEdit* lineEdit_structureNo = nullptr;
    QPushButton* pushButton_load = nullptr;
    QPushButton* pushButton_pricing = nullptr;
    QLabel* label_status = nullptr;
    QComboBox* comboBox_type = nullptr;
    QLineEdit* lineEdit_S = nullptr;
    QLineEdit* lineEdit_vol = nullptr;
    QLineEdit* lineEdit_rate = nullptr;
    QLineEdit* lineEdit_dividend = nullptr;
    QLineEdit* lineEdit_days = nullptr;
    QLineEdit* lineEdit_price = nullptr;
    QLineEdit* lineEdit_coupon = nullptr;
    QLineEdit* lineEdit_dividendCoupon = nullptr;
    QLineEdit* lineEdit_knockOut = nullptr;
    QLineEdit* lineEdit_knockIn = nullptr;
    QLineEdit* lineEdit_floor = nullptr;
    QLineEdit* lineEdit_callStrike = nullptr;
    QLineEdit* lineEdit_participation = nullptr;
    QPushButton* pushButton_price = nullptr;
    QPushButton* pushButton_analysis = nullptr;
    QComboBox* comboBox_target = nullptr;
    QLineEdit* lineEdit_lower = nullptr;
    QLineEdit* lineEdit_upper = nullptr;
    QLineEdit* lineEdit_target = nullptr;
    QPushButton* pushButton_range = nullptr;
    QLineEdit* lineEdit_ceiling = nullptr;
    QLineEdit* lineEdit_M = nullptr;
    QLineEdit* lineEdit_N = nullptr;
    QLineEdit* lineEdit_decimals = nullptr;
    QComboBox* comboBox_dayCount = nullptr;
    QLineEdit* lineEdit_yearDays = nullptr;
    QLabel* label_term = nullptr;
    QLineEdit* lineEdit_lookupS = nullptr;
    QLineEdit* lineEdit_lookupDate = nullptr;
    QCheckBox* checkBox_knockedIn = nullptr;
    QPushButton* pushButton_lookup = nullptr;
    QLineEdit* lineEdit_gPrice = nullptr;
    QLineEdit* lineEdit_gDelta = nullptr;
    QLineEdit* lineEdit_gGamma = nullptr;
    QLineEdit* lineEdit_gTheta = nullptr;
    QLineEdit* lineEdit_gVega = nullptr;
    QLineEdit* lineEdit_gRho = nullptr;
    QPushButton* pushButton_histVol = nullptr;
    QPushButton* pushButton_stress = nullptr;
    QPushButton* pushButton_calcGreeks = nullptr;
    QPushButton* pushButton_oneVariable = nullptr;
    QPushButton* pushButton_3d = nullptr;
    WidgetObserveGlobal* observe = nullptr;

    // The years left as the lookup date reads them, by the books' rule of a day done
    // (NaN when the calendar cannot count them).
    double LookupYears() const;

private:

    void setupUi();
    void OpenOneVariableAnalysis();
    // A refused price leaves no figure of an earlier one beside the inputs it refused.
    void ClearPricedFigures();
    void ClearGreeks();
    // The grids of the last Greeks computation no longer stand for the form:
    // look-up, 3-D and the analysis wait for the next computation.
    void ForgetGrids();
    // The checks of 定价 on the form as it is; the first fault in its box,
    // after clearing the figures a refused computation would have replaced.
    bool FormRefused(const QString& levelsTitle, bool clearFigures);
    // Checks, gathers and sets up the form for a window that prices from a
    // copy of the calculator; false (told) when it cannot.
    bool PrepareAnalysis(const QString& levelsTitle);

    Snowball_PDE calc;
    QString loadedDates;  // observation dates of the last loaded leg
    QString loadedUnderlying;         // its 标的物, handed back by 转定价
    bool loadedPercentLevels = true;  // its levels were percents (the catalogue's mode)
    QPointer<QWidget> last3D;
    bool gridsCurrent = false;  // the grids come from the last Greeks computation that stands
};
