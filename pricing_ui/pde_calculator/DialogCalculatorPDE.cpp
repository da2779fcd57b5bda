/*
 * Runs the calculator window for snowball structures: it collects the terms, prices them on a
 * finite-difference grid, solves for an unknown term, and opens the analysis, stress and 3-D
 * windows. Form() takes a snapshot of the fields as text, the pdecalc checks refuse a faulty one,
 * and GatherInputs and SetupCalculator carry it into the shared calc before it is used. Solving
 * the Greeks sets gridsCurrent and enables look-up and plots; typing in a pricing input withdraws
 * them through ForgetGrids. Part of the input lies outside the fields: the saved schedule dates
 * are static in WidgetObserveGlobal, and the underlying and the percent flag come from the last
 * loaded leg.
 */
#include "pricing_ui/pde_calculator/DialogCalculatorPDE.h"

#include "foundation/AppStyle.h"
#include "foundation/DateNumbers.h"
#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/NumberFormat.h"
#include "foundation/PackedDateTime.h"
#include "foundation/TextHelpers.h"
#include "pricing/evaluation/TodaysFixing.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/OptionStructure.h"
#include "pricing_ui/greeks3d/Mesh2MainWindow.h"
#include "pricing_ui/volatility/PanelGreeks_UA.h"
#include "pricing_ui/volatility/PanelHistVol.h"
#include "pricing_ui/volatility/PanelStress.h"
#include "stores/Calendar.h"
#include "stores/SecuInfoManager.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/WidgetObserveGlobal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The instance constructed last. The constructor sets it and the destructor clears it, so it is
// null while no calculator exists.
DialogCalculatorPDE* theCalculator = nullptr;
// Guarded: a change of user deletes it.
QPointer<PanelStress> theStress;

// A fraction as the percent the form shows, exact: the form prices with
// what it shows and hands it back to 组合定价.
QString PercentText(const QString& fraction)
{
    // The product can carry binary noise (0.07 * 100 is 7.000000000000001), so it is cleaned
    // before it becomes text.
    return StoredNumberText(WithoutRoundingNoise(pdecalc::ReadNumber(fraction) * 100));
}

// Converts a list joined by underscores part by part: "0.16_0.12" becomes "16_12". Empty parts are
// kept so that later entries stay at their positions, which match the observation dates.
QString PercentListText(const QString& fractions)
{
    QStringList out;
    for (const QString& part : fractions.split(QLatin1Char('_'), Qt::KeepEmptyParts))
        out << PercentText(part);
    return out.join(QLatin1Char('_'));
}

QPushButton* RedButton(const QString& text)
{
    auto* b = new QPushButton(text);
    b->setStyleSheet(QStringLiteral("font-size:30px;color:red"));
    return b;
}

} // namespace

// The widgets must exist before anything else runs. The defaults go in after the signals are
// connected, because some fields are filled by the slots of others, such as the target from the
// spot price. The instance pointer is set last, so Instance() does not hand out a half-built form.
DialogCalculatorPDE::DialogCalculatorPDE(QWidget* parent) : QDialog(parent)
{
    setupUi();
    comboBox_type->addItem(QStringLiteral("票据"));
    comboBox_type->addItem(QStringLiteral("期权"));
    // Connected after the two items are added: the first item moves the index from -1 to 0 and
    // would already call the slot.
    connect(comboBox_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DialogCalculatorPDE::on_combo_type_changed);
    on_pushButton_default_param_clicked();
    theCalculator = this;
}

DialogCalculatorPDE::~DialogCalculatorPDE()
{
    // A calculator constructed later has taken the pointer over, and destroying the older one must
    // not clear it.
    if (theCalculator == this)
        theCalculator = nullptr;
}

DialogCalculatorPDE* DialogCalculatorPDE::Instance()
{
    return theCalculator;
}

// The new object is not lost: its constructor stores it in theCalculator, which is returned. It
// has no parent, so no other widget deletes it.
DialogCalculatorPDE* DialogCalculatorPDE::GetOrCreate()
{
    if (!theCalculator)
        new DialogCalculatorPDE(nullptr);
    return theCalculator;
}

// Creates the widgets first and connects them at the end, so the start texts given here run no
// slots. Widgets made without a parent get one when their layout is installed, and the dialog
// deletes them with itself.
void DialogCalculatorPDE::setupUi()
{
    setWindowTitle(QStringLiteral("雪球专用计算器"));
    resize(900, 450);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setFocusPolicy(Qt::NoFocus);

    auto edit = [](const QString& text = QString()) { return CreateRightAlignedLineEdit(text); };

    auto* mainLayout = new QVBoxLayout(this);

    // Import and export.
    auto* ioGroup = new QGroupBox(QStringLiteral("导入导出"));
    auto* ioLayout = new QHBoxLayout(ioGroup);
    lineEdit_structureNo = edit();
    lineEdit_structureNo->setFixedWidth(120);
    pushButton_load = new QPushButton(QStringLiteral("加载"));
    pushButton_pricing = new QPushButton(QStringLiteral("转定价"));
    pushButton_pricing->setToolTip(QStringLiteral("转到组合定价，并可进行后续簿记等操作"));
    label_status = new QLabel;
    label_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ioLayout->addWidget(new QLabel(QStringLiteral("结构编号")));
    ioLayout->addWidget(lineEdit_structureNo);
    ioLayout->addWidget(pushButton_load);
    ioLayout->addWidget(pushButton_pricing);
    ioLayout->addWidget(label_status, 1);
    mainLayout->addWidget(ioGroup);

    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;

    auto* top = new QHBoxLayout;
    comboBox_snowball = new QComboBox;
    comboBox_snowball->addItems({QStringLiteral("自定义"), QStringLiteral("经典雪球"), QStringLiteral("保底雪球"),
                                 QStringLiteral("参与型雪球"), QStringLiteral("阶梯型雪球"),
                                 QStringLiteral("双降型雪球")});
    pushButton_snowball = new QPushButton(QStringLiteral("?"));
    pushButton_snowball->setFixedWidth(30);
    pushButton_snowball->setToolTip(QStringLiteral("查看类别说明"));
    top->addWidget(new QLabel(QStringLiteral("雪球类别：")));
    top->addWidget(comboBox_snowball);
    top->addWidget(pushButton_snowball);
    top->addSpacerItem(new QSpacerItem(300, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    left->addLayout(top);

    // Structure parameters: three columns of label and edit.
    auto* paramGroup = new QGroupBox(QStringLiteral("结构参数:"));
    auto* grid = new QGridLayout(paramGroup);
    comboBox_type = new QComboBox;
    lineEdit_S = edit();
    lineEdit_vol = edit();
    lineEdit_rate = edit();
    lineEdit_dividend = edit(QStringLiteral("0"));
    lineEdit_days = edit();
    // Not editable: the term is counted from the start and end dates in UpdateTermFromDates.
    lineEdit_days->setEnabled(false);
    lineEdit_price = edit();
    lineEdit_coupon = edit();
    lineEdit_dividendCoupon = edit();
    lineEdit_knockOut = edit();
    lineEdit_knockIn = edit();
    lineEdit_floor = edit();
    lineEdit_callStrike = edit();
    lineEdit_participation = edit();
    // Takes two grid columns per field, the label at col and the widget at col + 1. Fields
    // therefore start at columns 0, 2 and 4, and the rows below span the resulting six columns.
    auto put = [grid](int row, int col, const QString& label, QWidget* w) {
        grid->addWidget(new QLabel(label), row, col);
        grid->addWidget(w, row, col + 1);
    };
    put(0, 0, QStringLiteral("类型"), comboBox_type);
    put(1, 0, QStringLiteral("标的价格"), lineEdit_S);
    put(2, 0, QStringLiteral("波动率(%)"), lineEdit_vol);
    put(3, 0, QStringLiteral("无风险利率(%)"), lineEdit_rate);
    put(4, 0, QStringLiteral("分红率(%)"), lineEdit_dividend);
    put(0, 2, QStringLiteral("到期天数(交易日)"), lineEdit_days);
    put(1, 2, QStringLiteral("理论价格"), lineEdit_price);
    put(2, 2, QStringLiteral("敲出票息(%)"), lineEdit_coupon);
    put(3, 2, QStringLiteral("红利票息(%)"), lineEdit_dividendCoupon);
    put(4, 2, QStringLiteral("敲出价格"), lineEdit_knockOut);
    put(5, 2, QStringLiteral("敲入价格"), lineEdit_knockIn);
    grid->addWidget(new QLabel(QStringLiteral("扩展参数:")), 0, 4);
    put(1, 4, QStringLiteral("保底价格"), lineEdit_floor);
    put(2, 4, QStringLiteral("看涨行权价"), lineEdit_callStrike);
    put(3, 4, QStringLiteral("看涨参与率"), lineEdit_participation);
    pushButton_price = RedButton(QStringLiteral("定价"));
    pushButton_analysis = RedButton(QStringLiteral("知x求1"));
    grid->addWidget(pushButton_price, 6, 0, 1, 3);
    grid->addWidget(pushButton_analysis, 6, 3, 1, 3);
    auto* solveRow = new QHBoxLayout;
    comboBox_target = new QComboBox;
    comboBox_target->addItems({QStringLiteral("波动率"), QStringLiteral("红利&敲出票息")});
    lineEdit_lower = edit(QStringLiteral("0"));
    lineEdit_upper = edit(QStringLiteral("1"));
    lineEdit_target = edit(QStringLiteral("100"));
    pushButton_range = new QPushButton(QStringLiteral("区间求解"));
    solveRow->addWidget(comboBox_target);
    solveRow->addWidget(new QLabel(QStringLiteral("区间开始:")));
    solveRow->addWidget(lineEdit_lower);
    solveRow->addWidget(new QLabel(QStringLiteral("区间结束:")));
    solveRow->addWidget(lineEdit_upper);
    solveRow->addWidget(new QLabel(QStringLiteral("目标值:")));
    solveRow->addWidget(lineEdit_target);
    solveRow->addWidget(pushButton_range);
    grid->addLayout(solveRow, 7, 0, 1, 6);
    left->addWidget(paramGroup);

    // Risk, look-up, Greeks, scenarios and grid settings.
    auto* row = new QHBoxLayout;
    auto* riskGroup = new QGroupBox(QStringLiteral("风险分析"));
    auto* riskLayout = new QVBoxLayout(riskGroup);
    pushButton_calcGreeks = new QPushButton(QStringLiteral("风险指标计算"));
    pushButton_oneVariable = new QPushButton(QStringLiteral("单变量-价格图"));
    pushButton_3d = new QPushButton(QStringLiteral("3D专业绘图"));
    // Stays disabled until on_pushButton_calc_greeks_clicked has solved the grids; ForgetGrids
    // disables it again. The 3-D and look-up buttons follow the same rule.
    pushButton_oneVariable->setEnabled(false);
    pushButton_3d->setEnabled(false);
    riskLayout->addWidget(pushButton_calcGreeks);
    riskLayout->addWidget(pushButton_oneVariable);
    riskLayout->addWidget(pushButton_3d);
    row->addWidget(riskGroup);

    auto* lookupGroup = new QGroupBox(QStringLiteral("查表:"));
    auto* lookupLayout = new QGridLayout(lookupGroup);
    lineEdit_lookupS = edit(QStringLiteral("100"));
    lineEdit_lookupDate = edit(QString::number(GetToday()));
    lineEdit_lookupDate->setMinimumWidth(90);
    checkBox_knockedIn = new QCheckBox(QStringLiteral("是否敲入"));
    pushButton_lookup = new QPushButton(QStringLiteral("查表"));
    pushButton_lookup->setEnabled(false);
    lookupLayout->addWidget(new QLabel(QStringLiteral("今价：")), 0, 0);
    lookupLayout->addWidget(lineEdit_lookupS, 0, 1);
    lookupLayout->addWidget(new QLabel(QStringLiteral("今日：")), 1, 0);
    lookupLayout->addWidget(lineEdit_lookupDate, 1, 1);
    lookupLayout->addWidget(checkBox_knockedIn, 2, 0, 1, 2);
    lookupLayout->addWidget(pushButton_lookup, 3, 0, 1, 2);
    row->addWidget(lookupGroup);

    auto* greeksGroup = new QGroupBox(QStringLiteral("Greeks:"));
    auto* greeksLayout = new QGridLayout(greeksGroup);
    lineEdit_gPrice = edit();
    lineEdit_gPrice->setMinimumWidth(80);
    lineEdit_gDelta = edit();
    lineEdit_gGamma = edit();
    lineEdit_gTheta = edit();
    lineEdit_gVega = edit();
    lineEdit_gRho = edit();
    const QStringList names = {QStringLiteral("价格:"), QStringLiteral("Delta"), QStringLiteral("Gamma"),
                               QStringLiteral("Theta(1D)"), QStringLiteral("Vega"), QStringLiteral("Rho(1%)")};
    QLineEdit* const greekEdits[] = {lineEdit_gPrice, lineEdit_gDelta, lineEdit_gGamma,
                                     lineEdit_gTheta, lineEdit_gVega, lineEdit_gRho};
    // names and greekEdits are read in parallel, so a Greek added to one needs its partner at the
    // same position in the other, and the loop bound changed.
    for (int i = 0; i < 6; ++i) {
        greeksLayout->addWidget(new QLabel(names[i]), i, 0);
        greeksLayout->addWidget(greekEdits[i], i, 1);
    }
    row->addWidget(greeksGroup);

    auto* scenarioGroup = new QGroupBox(QStringLiteral("情景分析:"));
    auto* scenarioLayout = new QVBoxLayout(scenarioGroup);
    pushButton_histVol = new QPushButton(QStringLiteral("历史波动率 "));
    pushButton_stress = new QPushButton(QStringLiteral("压力测试"));
    scenarioLayout->addWidget(pushButton_histVol);
    scenarioLayout->addWidget(pushButton_stress);
    row->addWidget(scenarioGroup);

    auto* pdeGroup = new QGroupBox(QStringLiteral("PDE参数:"));
    auto* pdeLayout = new QGridLayout(pdeGroup);
    lineEdit_ceiling = edit();
    // The grid every form without a window prices on too.
    lineEdit_M = edit(pdecalc::SnowballForm{}.priceSteps);
    lineEdit_N = edit();
    lineEdit_decimals = edit();
    comboBox_dayCount = new QComboBox;
    comboBox_dayCount->addItems({QStringLiteral("自然日"), QStringLiteral("交易日")});
    comboBox_dayCount->setCurrentIndex(1);
    // Fixed on trading days: the term and the year length are both counted on that basis.
    comboBox_dayCount->setEnabled(false);
    // A start value only; the constructor's defaults replace it with the year length found from
    // the dates.
    lineEdit_yearDays = edit(QStringLiteral("243"));
    const QStringList pdeNames = {QStringLiteral("价格上限"), QStringLiteral("M"), QStringLiteral("N"),
                                  QStringLiteral("小数位数:"), QStringLiteral("日数"), QStringLiteral("PDE年天数")};
    QWidget* const pdeWidgets[] = {lineEdit_ceiling, lineEdit_M, lineEdit_N, lineEdit_decimals,
                                   comboBox_dayCount, lineEdit_yearDays};
    for (int i = 0; i < 6; ++i) {
        pdeLayout->addWidget(new QLabel(pdeNames[i]), i, 0);
        pdeLayout->addWidget(pdeWidgets[i], i, 1);
    }
    // The term the grid prices with, on the basis it is counted in.
    label_term = new QLabel;
    pdeLayout->addWidget(label_term, 6, 0, 1, 2);
    row->addWidget(pdeGroup);
    left->addLayout(row);

    auto* observeGroup = new QGroupBox(QStringLiteral("观察日:"));
    auto* observeLayout = new QVBoxLayout(observeGroup);
    observe = new WidgetObserveGlobal(0, 0);
    // Makes the schedule an ordinary child widget, so it sits in the group box instead of opening
    // as a window of its own.
    observe->setWindowFlags(Qt::Widget);
    observe->setMinimumWidth(380);
    // The form's fields are what 定价 prices with: a re-estimated table shows them.
    observe->SetLevelSource([this] {
        return WidgetObserveGlobal::Levels{lineEdit_knockOut->text(), lineEdit_coupon->text(),
                                           lineEdit_knockIn->text()};
    });
    observeLayout->addWidget(observe);

    body->addLayout(left, 2);
    body->addWidget(observeGroup, 1);
    mainLayout->addLayout(body);
    mainLayout->addSpacerItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));

    connect(comboBox_snowball, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DialogCalculatorPDE::on_combo_snowball_changed);
    connect(pushButton_snowball, &QPushButton::clicked, this, &DialogCalculatorPDE::on_pushButton_snowball_clicked);
    connect(pushButton_load, &QPushButton::clicked, this, &DialogCalculatorPDE::on_pushButton_load_option_clicked);
    connect(pushButton_pricing, &QPushButton::clicked, this, &DialogCalculatorPDE::on_pushButton_pricing_clicked);
    // textChanged also fires when code sets the text, so loading a leg or the defaults updates the
    // dependent fields just as typing does.
    connect(lineEdit_S, &QLineEdit::textChanged, this, &DialogCalculatorPDE::on_S_changed);
    connect(lineEdit_days, &QLineEdit::textChanged, this, &DialogCalculatorPDE::on_T_changed);
    connect(lineEdit_yearDays, &QLineEdit::textChanged, this, [this] { ShowTermBasis(); });
    // A price or Greek beside inputs it was not computed from would be read as theirs.
    const auto inputsChanged = [this] {
        ClearPricedFigures();
        ForgetGrids();
        label_status->clear();
    };
    // textEdited fires for typing but not for setText. Code that fills these fields does not run
    // inputsChanged, which is why loading a structure calls ForgetGrids itself.
    for (QLineEdit* input : {lineEdit_S, lineEdit_vol, lineEdit_rate, lineEdit_dividend, lineEdit_days,
                             lineEdit_coupon, lineEdit_dividendCoupon, lineEdit_knockOut, lineEdit_knockIn,
                             lineEdit_floor, lineEdit_callStrike, lineEdit_participation, lineEdit_yearDays})
        connect(input, &QLineEdit::textEdited, this, inputsChanged);
    // activated is the user's choice alone; a setCurrentIndex from LoadStructure does not trigger
    // it.
    connect(comboBox_type, QOverload<int>::of(&QComboBox::activated), this, inputsChanged);
    // The slot reads the schedule's static texts, so they must be written by the time it runs. Qt
    // calls the slots of one signal in the order of their connection.
    connect(observe->pushButton_save, &QPushButton::clicked, this, &DialogCalculatorPDE::on_observe_save_clicked);
    connect(pushButton_price, &QPushButton::clicked, this, &DialogCalculatorPDE::on_pushButton_price_clicked);
    connect(pushButton_range, &QPushButton::clicked, this, &DialogCalculatorPDE::on_pushButton_range_clicked);
    connect(pushButton_calcGreeks, &QPushButton::clicked, this,
            &DialogCalculatorPDE::on_pushButton_calc_greeks_clicked);
    connect(pushButton_lookup, &QPushButton::clicked, this, &DialogCalculatorPDE::on_pushButton_lookup_clicked);
    connect(pushButton_analysis, &QPushButton::clicked, this, &DialogCalculatorPDE::on_pushButton_search_100_clicked);
    connect(pushButton_stress, &QPushButton::clicked, this, &DialogCalculatorPDE::on_pushButton_stress_test_clicked);
    connect(pushButton_histVol, &QPushButton::clicked, this, &DialogCalculatorPDE::on_pushButton_hist_vol_clicked);
    connect(pushButton_3d, &QPushButton::clicked, this, &DialogCalculatorPDE::on_pushButton_plot_3D_clicked);
    connect(pushButton_oneVariable, &QPushButton::clicked, this,
            &DialogCalculatorPDE::on_pushButton_univariate_clicked);
}

// A snapshot of the form, mostly raw text that pdecalc reads later. Callers take a new one after
// any change of a field, as an earlier snapshot does not follow.
pdecalc::SnowballForm DialogCalculatorPDE::Form() const
{
    pdecalc::SnowballForm f;
    f.spot = lineEdit_S->text();
    f.ceiling = lineEdit_ceiling->text();
    f.volatility = lineEdit_vol->text();
    f.rate = lineEdit_rate->text();
    f.dividend = lineEdit_dividend->text();
    f.days = lineEdit_days->text();
    f.knockOutCoupon = lineEdit_coupon->text();
    f.dividendCoupon = lineEdit_dividendCoupon->text();
    f.knockOut = lineEdit_knockOut->text();
    f.knockIn = lineEdit_knockIn->text();
    f.floor = lineEdit_floor->text();
    f.callStrike = lineEdit_callStrike->text();
    f.participation = lineEdit_participation->text();
    f.priceSteps = lineEdit_M->text();
    f.timeSteps = lineEdit_N->text();
    f.yearDays = lineEdit_yearDays->text();
    // Index 1 is 期权; anything else, also no selection, counts as 票据.
    f.productForm = comboBox_type->currentIndex() == 1 ? 1 : 0;
    f.startDate = DateToInt(observe->GetStartDate());
    f.endDate = DateToInt(observe->GetEndDate());
    // The dates of the last saved schedule, held by the class and not by this window's widget.
    // Edits in the table count after they are saved.
    f.observationDates = WidgetObserveGlobal::ScheduleDates;
    // These two have no field on the form. They keep what LoadStructure or the defaults set,
    // whatever the user types afterwards.
    f.underlying = loadedUnderlying;
    f.percentLevels = loadedPercentLevels;
    return f;
}

// Fills the form with a standard one-year snowball. The order counts, since setting the spot price
// or the term overwrites other fields through their slots, and the dates at the end have the last
// word on the term.
void DialogCalculatorPDE::on_pushButton_default_param_clicked()
{
    lineEdit_S->setText(QStringLiteral("100"));
    // Follows the spot price on purpose: on_S_changed may just have written "200.000" here, and
    // this replaces it.
    lineEdit_ceiling->setText(QStringLiteral("200"));
    lineEdit_vol->setText(QStringLiteral("18"));
    lineEdit_rate->setText(QStringLiteral("1.5"));
    // Provisional. UpdateTermFromDates at the end overwrites it with the open days between the
    // dates, together with N and the year length.
    lineEdit_days->setText(QStringLiteral("243"));
    lineEdit_decimals->setText(QStringLiteral("4"));
    lineEdit_knockOut->setText(QStringLiteral("103"));
    lineEdit_knockIn->setText(QStringLiteral("80"));
    lineEdit_floor->setText(QStringLiteral("0"));
    lineEdit_callStrike->setText(QStringLiteral("0"));
    lineEdit_participation->setText(QStringLiteral("0"));
    lineEdit_coupon->setText(QStringLiteral("16"));
    // Copied once; no connection ties the two coupons, so the user can let them differ afterwards.
    lineEdit_dividendCoupon->setText(lineEdit_coupon->text());
    lineEdit_structureNo->clear();
    // The form no longer stands for a loaded leg, so LookupYears works without an underlying.
    loadedUnderlying.clear();
    loadedPercentLevels = true;
    const QDate today = QDate::fromString(QString::number(GetToday()), QStringLiteral("yyyyMMdd"));
    // The knock-in level goes into the schedule too: its save writes all three columns back.
    observe->ResetSchedule(today, today.addYears(1), lineEdit_knockOut->text(), lineEdit_coupon->text(),
                           lineEdit_knockIn->text());
    UpdateTermFromDates(observe->GetStartDate(), observe->GetEndDate());
}

// The one place where the two dates become the term, the number of time steps and the year length.
// It is called after every programmed change of the dates here and after a schedule save, so that
// the three agree with each other.
void DialogCalculatorPDE::UpdateTermFromDates(const QDate& start, const QDate& end)
{
    const int days = pdecalc::TradingDaysBetween(DateToInt(start), DateToInt(end));
    lineEdit_days->setText(QString::number(days));
    // on_T_changed writes this too, but it runs only if the day count differs from the one shown.
    // Setting N here also replaces a value the user typed while the term stayed the same.
    lineEdit_N->setText(QString::number(days));
    // The trade's year, as every window prices the same schedule on.
    lineEdit_yearDays->setText(StoredNumberText(TradeYearDays(DateToInt(start), DateToInt(end))));
}

// Shows the fraction the term stands for: 486 days on a year of 243.5 read "T=486/243.5年(交易日)".
// Both texts go into one arg call, so the first cannot be searched for place markers when the
// second is put in.
void DialogCalculatorPDE::ShowTermBasis()
{
    // The year field holds the trade's exact year; shown to six digits.
    label_term->setText(QStringLiteral("T=%1/%2年(交易日)")
                            .arg(lineEdit_days->text().trimmed(),
                                 QString::number(pdecalc::ReadNumber(lineEdit_yearDays->text()), 'g', 6)));
}

// Runs on each change of the day count, typed or set. Text that is no whole number gives N = 0.
void DialogCalculatorPDE::on_T_changed(const QString& text)
{
    // One time step per open day of the term.
    lineEdit_N->setText(QString::number(text.toInt()));
    ShowTermBasis();
}

// Carries a new spot price into the fields that depend on it. The grid's upper price is twice the
// spot, so 105.5 gives "211.000" and the spot lies in the middle of the price range. A ceiling or
// look-up price typed before is overwritten.
void DialogCalculatorPDE::on_S_changed(const QString& text)
{
    lineEdit_ceiling->setText(QString::number(2 * pdecalc::ReadNumber(text), 'f', 3));
    lineEdit_lookupS->setText(text);
    // A note is solved back to its own price, while an option keeps its target;
    // on_combo_type_changed applies the same rule when the type changes.
    if (comboBox_type->currentIndex() == 0)
        lineEdit_target->setText(text);
}

// Sets the target for the range solve: a note (index 0) is worth its spot price at par, an option
// is solved to 0. A target typed before is lost on a change of type.
void DialogCalculatorPDE::on_combo_type_changed(int index)
{
    lineEdit_target->setText(index == 0 ? lineEdit_S->text() : QStringLiteral("0"));
}

// kind is the position in comboBox_snowball: 0 自定义, 1 经典, 2 保底, 3 参与型, 4 阶梯型, 5 双降型. The extension
// terms are first set to 0 and locked, so a floor or call left from the previous kind is not
// priced under the new one; then the fields that belong to the kind are unlocked. Reordering the
// combo's items changes the meaning of these numbers.
void DialogCalculatorPDE::on_combo_snowball_changed(int kind)
{
    for (QLineEdit* e : {lineEdit_floor, lineEdit_callStrike, lineEdit_participation}) {
        e->setText(QStringLiteral("0"));
        e->setEnabled(false);
    }
    if (kind == 0 || kind == 2)
        lineEdit_floor->setEnabled(true);
    if (kind == 0 || kind == 3) {
        lineEdit_callStrike->setEnabled(true);
        lineEdit_participation->setEnabled(true);
    }
    // The two step-down kinds have levels that differ by observation date, so they use the
    // schedule's divide action; the other kinds go back to merged columns.
    if (kind == 4 || kind == 5)
        observe->on_pushButton_divide_clicked();
    else
        observe->MergeColumns();
}

void DialogCalculatorPDE::on_pushButton_snowball_clicked()
{
    const QStringList lines = {
        QStringLiteral("1.经典雪球"),
        QStringLiteral("市场上常见的雪球结构，“大雪球”类型选择票据，“小雪球”类型选择期权。"),
        QStringLiteral("2.保底雪球"),
        QStringLiteral("在经典雪球结构的基础上增加一档执行价格，限制已敲入未敲出情景下的潜在亏损，降低风险。"),
        QStringLiteral("3.参与型雪球"),
        QStringLiteral("参与型雪球敲出不仅兑付固定年化票息收益，还额外分享了部分标的上涨带来的浮动收益。"
                       "增强型雪球的年化票息低于经典雪球，但由于享有标的涨幅收益，整体回报可能更高。"),
        QStringLiteral("4.阶梯型雪球"),
        QStringLiteral("阶梯型雪球的敲出价格在各个敲出观察日逐日降低(Step-Down)，提高了敲出概率而降低了敲入未敲出的"
                       "亏损风险，因而相比经典雪球结构其年化票息更低。"),
        QStringLiteral("5.双降型雪球"),
        QStringLiteral("双降型雪球，即降敲入，降票息。"),
        QStringLiteral("6.红利型雪球"),
        QStringLiteral("“红利票息”可以和“敲出票息”不等。"),
    };
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1Char('\n');
    Dialogs::Information(this, QStringLiteral("雪球类别"), text);
}

// Brings the form in line with the saved schedule. For each column FieldAfterScheduleSave gets the
// saved text and the field's present one and returns what the field shall show; the term is then
// counted again, because the dates may have changed as well.
void DialogCalculatorPDE::on_observe_save_clicked()
{
    const auto takeSaved = [](QLineEdit* field, const QString& saved) {
        field->setText(pdecalc::FieldAfterScheduleSave(saved, field->text()));
    };
    takeSaved(lineEdit_knockOut, WidgetObserveGlobal::ScheduleKnockOut);
    takeSaved(lineEdit_coupon, WidgetObserveGlobal::ScheduleCoupon);
    takeSaved(lineEdit_knockIn, WidgetObserveGlobal::ScheduleKnockIn);
    UpdateTermFromDates(observe->GetStartDate(), observe->GetEndDate());
}

// Puts a stored leg into the form. The spot price goes in before the type, and the levels and
// coupons before the schedule, because later steps read fields that earlier ones filled. The
// caller drops the old grids.
void DialogCalculatorPDE::LoadStructure(const OptionStructure& given)
{
    // A 百分比 leg's levels would stand as prices beside its 期初价格. A leg
    // without observation dates is priced on those of its frequency: the
    // table shows them.
    OptionStructure leg = pdecalc::LegInFormUnits(given);
    // A date takes eight digits, so the length test sorts out both the dash and an empty value.
    // Dates are completed only if both ends of the term are there.
    const auto dated = [&leg](const char* name) { return leg.GetParam(QString::fromUtf8(name)).size() >= 8; };
    if (dated("起始日") && dated("到期日"))
        leg.CompleteDates();
    // Asked of the leg as given: leg has already been converted to the form's units, and its
    // levels may no longer be percentages.
    loadedPercentLevels = IsPercentLeg(given);
    const QString underlying = given.GetParam(QStringLiteral("标的物"));
    // A dash means that no underlying is named; it is stored as empty, the form's own sign for
    // none.
    loadedUnderlying = underlying == QLatin1String("-") ? QString() : underlying;
    const QString dash = QStringLiteral("-");
    // Reads a parameter and tells whether the leg has it. On false, value holds the dash, so it
    // must not be used. An empty text counts as present.
    auto has = [&](const char* name, QString& value) {
        value = leg.GetParam(QString::fromUtf8(name));
        return value != dash;
    };
    QString v;
    if (has("定价编号", v))
        lineEdit_structureNo->setText(v);
    if (has("期初价格", v))
        lineEdit_S->setText(v);  // also the ceiling, the look-up price and a note's target
    if (has("波动率", v))
        lineEdit_vol->setText(PercentText(v));
    if (has("无风险利率", v))
        lineEdit_rate->setText(PercentText(v));
    if (has("分红率", v))
        lineEdit_dividend->setText(PercentText(v));
    QString start, end;
    const bool hasStart = has("起始日", start);
    const bool hasEnd = has("到期日", end);
    if (hasStart)
        observe->SetStartDate(QDate::fromString(start, QStringLiteral("yyyyMMdd")));
    if (hasEnd)
        observe->SetEndDate(QDate::fromString(end, QStringLiteral("yyyyMMdd")));
    // With one date missing the term cannot be counted. The user is told, and the day count, N and
    // year length stay as they were while the rest of the leg is still loaded.
    if (!hasStart || !hasEnd)
        Dialogs::Information(this, QStringLiteral("错误"), QStringLiteral("无法计算期限"));
    else
        UpdateTermFromDates(QDate::fromString(start, QStringLiteral("yyyyMMdd")),
                            QDate::fromString(end, QStringLiteral("yyyyMMdd")));
    if (has("敲出障碍价", v))
        lineEdit_knockOut->setText(v);
    if (has("敲入障碍价", v))
        lineEdit_knockIn->setText(v);
    // A term the leg leaves out is priced as 组合定价 prices it (no floor, no
    // call, a note), never with what the form held before.
    const struct
    {
        const char* name;
        QLineEdit* field;
    } extensions[] = {{"保底价", lineEdit_floor},
                      {"看涨行权价", lineEdit_callStrike},
                      {"看涨参与率", lineEdit_participation}};
    for (const auto& e : extensions)
        e.field->setText(has(e.name, v) ? v : QStringLiteral("0"));
    // Without 形式 the leg is taken as a note. If the index changes, the slot sets the target again,
    // from the spot price entered above.
    comboBox_type->setCurrentIndex(has("形式", v) && v == QStringLiteral("期权") ? 1 : 0);
    // The table is the leg's, or empty: never the dates or levels it held before.
    loadedDates = has("敲出观察日", v) ? v : QString();
    // The leg holds fractions and the form percent, so "0.16_0.12" shows as "16_12". The bonus
    // coupon below falls back on the first entry of this field, here "16", which is already in
    // percent and must not be converted again.
    if (has("敲出票息", v))
        lineEdit_coupon->setText(PercentListText(v));
    // Without a bonus coupon of its own the leg pays its first knock-out
    // coupon, as 组合定价 prices it.
    if (has("红利票息", v))
        lineEdit_dividendCoupon->setText(PercentText(v));
    else
        lineEdit_dividendCoupon->setText(lineEdit_coupon->text().section(QLatin1Char('_'), 0, 0));
    // Empty parts are skipped, so a text of bare underscores counts as no dates. The schedule is
    // filled from the form's fields, which therefore have to be complete by this point.
    if (loadedDates.split(QLatin1Char('_'), Qt::SkipEmptyParts).isEmpty())
        observe->ClearSchedule();
    else
        observe->SetSchedule(loadedDates, lineEdit_knockOut->text(), lineEdit_coupon->text(),
                             lineEdit_knockIn->text());
}

// Loads a structure by its number. A leg that is not found, cannot be read or is no snowball ends
// here with a message and leaves the pricing fields untouched.
void DialogCalculatorPDE::on_pushButton_load_option_clicked()
{
    const QString number = lineEdit_structureNo->text().trimmed();
    OptionStructure leg;
    // Tells the two failures apart: it stays true when the number does not exist and turns false
    // when reading failed.
    bool read = true;
    if (!LoadOptionStructure(number, leg, &read)) {
        Dialogs::Critical(this, QStringLiteral("错误!"),
                          (read ? QStringLiteral("未发现的结构交易编号:") : QStringLiteral("结构读取失败:")) + number);
        return;
    }
    if (leg.GetParam(QStringLiteral("结构")) != QStringLiteral("雪球")) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("交易编号对应的结构不是雪球！") + number);
        lineEdit_structureNo->clear();
        return;
    }
    LoadStructure(leg);
    // The fields were set by code, which does not trigger inputsChanged, so the grids of the
    // previous structure are withdrawn here.
    ForgetGrids();
}

// Hands the form's terms to 组合定价 as a leg in text form. It reads the form and not calc, so no
// price needs to be computed first. The checks come in stages, and each refusal leaves without
// handing over anything.
void DialogCalculatorPDE::on_pushButton_pricing_clicked()
{
    // A rate or coupon that is no number would reach the leg as 0.
    const QStringList faults = pdecalc::HandOverFaults(Form());
    if (!faults.isEmpty()) {
        Dialogs::Warning(this, QStringLiteral("请注意："), QStringLiteral("未转入组合定价：\n") + faults.join(QLatin1Char('\n')));
        return;
    }
    bool ok = false;
    const QString notional = Dialogs::GetText(this, QStringLiteral("请输入："), QStringLiteral("名义本金:"),
                                              QLineEdit::Normal, QStringLiteral("1000000"), &ok);
    if (!ok || notional.isEmpty())
        return;
    OptionStructure leg;
    // The catalogue's defaults go in first and the form's terms overwrite them below. Missing
    // defaults are logged but do not stop the hand-over.
    if (!InitOptionStructure(QStringLiteral("雪球"), leg))
        LOG_WARN("snowball defaults not found; the leg carries the calculator's terms only");
    for (const auto& [name, value] : pdecalc::HandOverParams(Form(), notional))
        leg.SetParam(name, value);
    // 组合定价 keeps only what the catalogue lists: a priced term it would
    // drop would arrive as another trade. Without a catalogue it keeps all.
    std::set<QString> listed;
    leg.ListStructureParams(listed);
    // An empty list means there is no catalogue and nothing to compare with; without this test the
    // form's terms could all be reported as unlisted.
    const QStringList unlisted = listed.empty() ? QStringList() : pdecalc::HandOverUnlisted(Form(), listed);
    if (!unlisted.isEmpty()) {
        Dialogs::Warning(this, QStringLiteral("请注意："),
                         QStringLiteral("未转入组合定价：结构目录的雪球没有") + unlisted.join(QStringLiteral("、")) +
                             QStringLiteral("，转入后将按另一笔交易定价"));
        return;
    }
    pdecalc::HandToPricing(leg.ToText());
}

// Writes a value found by an analysis back into the field of its variable. Number 5 stands for
// both coupons moving together, so both fields receive it; an unknown number changes nothing.
void DialogCalculatorPDE::SetParameterFromAnalysis(int variable, double value)
{
    const QString text = pdecalc::AnalysisValueText(value);
    switch (variable) {
    case 0: lineEdit_knockOut->setText(text); break;
    case 1: lineEdit_knockIn->setText(text); break;
    case 2: lineEdit_coupon->setText(text); break;
    case 3: lineEdit_vol->setText(text); break;
    case 4: lineEdit_dividendCoupon->setText(text); break;
    case 5:
        lineEdit_coupon->setText(text);
        lineEdit_dividendCoupon->setText(text);
        break;
    default: break;
    }
}

// Greeks and analyses work on a calculator that has been set up. This stops them, with a box
// asking for 定价, until calc reports itself prepared.
bool DialogCalculatorPDE::CheckPrepared()
{
    if (calc.prepared)
        return true;
    Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("结构信息未初始化，请先点击【定价】"));
    return false;
}

bool DialogCalculatorPDE::CheckObservationSchedule(QString& message) const
{
    return pdecalc::CheckObservationSchedule(Form(), message);
}

bool DialogCalculatorPDE::CheckPriceLevels(QString& message, bool spotOnly) const
{
    return pdecalc::CheckPriceLevels(Form(), message, spotOnly);
}

// True means refused and already reported, so the caller just returns. withVolatility is false
// when the volatility is the unknown being solved, as its field may then be empty.
bool DialogCalculatorPDE::RefuseWithoutMarketInputs(bool withVolatility)
{
    const QStringList faults = pdecalc::MarketInputFaults(Form(), withVolatility);
    if (faults.isEmpty())
        return false;
    label_status->clear();
    Dialogs::Warning(this, QStringLiteral("缺少定价参数："),
                     QStringLiteral("未定价：\n") + faults.join(QLatin1Char('\n')));
    return true;
}

// Copies the present form into calc. Callers check the form first, since nothing is refused here.
void DialogCalculatorPDE::GatherInputs()
{
    pdecalc::GatherInputs(Form(), calc);
}

// The common gate before pricing, Greeks, analysis and stress test. The checks run in a fixed
// order (schedule, end date, price levels, market inputs) and the first one that fails supplies
// the message, so the user sees one box at a time. True means refused. Pricing and Greeks pass
// clearFigures, so that no old result stands beside a refused form; analysis and stress test keep
// the figures.
bool DialogCalculatorPDE::FormRefused(const QString& levelsTitle, bool clearFigures)
{
    const pdecalc::SnowballForm form = Form();
    QString title;
    QString message;
    bool critical = true;
    if (!pdecalc::CheckObservationSchedule(form, message)) {
        title = QStringLiteral("观察日参数错误");
    } else if (!(message = TermPastCalendarText(form.endDate)).isEmpty()) {
        // Its open days cannot be counted: a year of 252 would be a guess.
        title = QStringLiteral("到期日");
    } else if (!pdecalc::CheckPriceLevels(form, message, false)) {
        title = levelsTitle;
    } else {
        const QStringList faults = pdecalc::MarketInputFaults(form, true);
        if (faults.isEmpty())
            return false;
        title = QStringLiteral("缺少定价参数：");
        message = QStringLiteral("未定价：\n") + faults.join(QLatin1Char('\n'));
        // Missing market inputs give a warning; the other three faults are shown as errors.
        critical = false;
    }
    // Cleared before the box, which stays open over the window.
    if (clearFigures) {
        ClearPricedFigures();
        ForgetGrids();
    }
    label_status->clear();
    if (critical)
        Dialogs::Critical(this, title, message);
    else
        Dialogs::Warning(this, title, message);
    return true;
}

// Prices the form as it stands: check, copy the inputs, set up the calculator, solve. NaN is the
// solver's sign of failure. A price alone does not enable look-up or plots; those wait for the
// Greeks.
void DialogCalculatorPDE::on_pushButton_price_clicked()
{
    if (FormRefused(QStringLiteral("结构参数错误"), true))
        return;
    GatherInputs();
    pdecalc::SetupCalculator(Form(), calc);
    label_status->setText(QStringLiteral("正在计算..."));
    const double price = calc.Price();
    if (std::isnan(price)) {
        // A failed solve leaves no earlier figure beside inputs it could not price.
        ClearPricedFigures();
        ForgetGrids();
        label_status->setText(QStringLiteral("计算失败：无法对结构进行定价"));
        return;
    }
    lineEdit_price->setText(QString::number(price, 'f', 2));
    label_status->setText(QStringLiteral("计算已完成"));
}

// Solves for one term so that the price meets the target within the given interval. Only the spot
// is checked among the price levels, and the solved term goes back into its field when the solver
// returns 0.
void DialogCalculatorPDE::on_pushButton_range_clicked()
{
    QString message;
    if (!CheckPriceLevels(message, true)) {
        Dialogs::Critical(this, QStringLiteral("结构参数错误："), message);
        return;
    }
    const int variable = pdecalc::SolveVariable(comboBox_target->currentIndex());
    // A solve for the volatility needs none of its own.
    if (RefuseWithoutMarketInputs(variable != Snowball_PDE::Volatility))
        return;
    label_status->setText(QStringLiteral("正在计算..."));
    GatherInputs();
    const pdecalc::SnowballForm form = Form();
    pdecalc::SetupCalculator(form, calc);
    // Starts as NaN so that the report does not read an undefined number if the solver leaves
    // without writing one.
    double solved = NAN;
    const int result = calc.SolveForTarget(pdecalc::ReadNumber(lineEdit_target->text()), variable, &solved,
                                           pdecalc::ReadNumber(lineEdit_lower->text()),
                                           pdecalc::ReadNumber(lineEdit_upper->text()));
    const pdecalc::SolveReport report = pdecalc::ReportSolve(result, solved);
    if (result == 0) {
        // The combo offers two targets, so everything but the volatility is the coupon, which is
        // solved as one value for both coupon fields. A third target would need its own branch
        // here.
        if (variable == Snowball_PDE::Volatility) {
            lineEdit_vol->setText(report.value);
        } else {
            lineEdit_coupon->setText(report.value);
            lineEdit_dividendCoupon->setText(report.value);
        }
    }
    if (!report.boxTitle.isEmpty()) {
        if (report.critical)
            Dialogs::Critical(this, report.boxTitle, report.boxText);
        else
            Dialogs::Information(this, report.boxTitle, report.boxText);
    }
    label_status->setText(report.status);
}

// A dash marks a figure as not computed, so it cannot be taken for a result of zero.
void DialogCalculatorPDE::ClearPricedFigures()
{
    lineEdit_price->setText(QStringLiteral("-"));
    ClearGreeks();
}

void DialogCalculatorPDE::ClearGreeks()
{
    for (QLineEdit* e : {lineEdit_gPrice, lineEdit_gDelta, lineEdit_gGamma, lineEdit_gTheta, lineEdit_gVega,
                         lineEdit_gRho})
        e->setText(QStringLiteral("-"));
}

// Declares the solved grids out of date. Nothing is freed: calc keeps its matrices, but the flag
// and the disabled buttons block look-up and plots until the Greeks are computed again.
void DialogCalculatorPDE::ForgetGrids()
{
    gridsCurrent = false;
    pushButton_oneVariable->setEnabled(false);
    pushButton_3d->setEnabled(false);
    pushButton_lookup->setEnabled(false);
}

// Solves the grids behind the Greeks and shows the values at the look-up point. calc must have
// been prepared by an earlier 定价; here its inputs are refreshed without another SetupCalculator.
// If the solve fails, the Greeks are cleared and the grids withdrawn, but the price field keeps
// its figure.
void DialogCalculatorPDE::on_pushButton_calc_greeks_clicked()
{
    // Nothing of a refused form reaches the calculator: it is checked first.
    if (FormRefused(QStringLiteral("结构参数错误"), true))
        return;
    if (!CheckPrepared())
        return;
    GatherInputs();
    // Looked up on its day by the book's rule: before that day's close the close is still ahead.
    calc.SetReadLife(LookupYears());
    if (!pdecalc::ComputeGreeks(calc, lineEdit_structureNo->text())) {
        ClearGreeks();
        ForgetGrids();
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("无法对结构进行定价"));
        return;
    }
    // Set before the look-up below, which refuses to run while the flag is false.
    gridsCurrent = true;
    pushButton_oneVariable->setEnabled(true);
    pushButton_3d->setEnabled(true);
    pushButton_lookup->setEnabled(true);
    on_pushButton_lookup_clicked();
}

// Gives the life left on the look-up date in years, by the same year length as the term: 120 days
// on a year of 243 are about 0.494. NaN stands for a date on which no days left can be given.
double DialogCalculatorPDE::LookupYears() const
{
    // The day is done once the loaded underlying's close of it is known, as the books count it;
    // a form of no underlying has no close to know.
    const std::int64_t underlying =
        loadedUnderlying.isEmpty() ? 0 : GetInstrumentIdOrNumber(ToLocal8(loadedUnderlying).constData());
    const int days = TodaysFixing::ReadDaysLeft(DateToInt(observe->GetStartDate()), DateToInt(observe->GetEndDate()),
                                                lineEdit_lookupDate->text().trimmed().toInt(), underlying);
    if (days < 0)
        return std::numeric_limits<double>::quiet_NaN();
    return days / pdecalc::ReadNumber(lineEdit_yearDays->text());
}

// Reads the Greeks from the solved grids without solving again. Look-up price, date, knock-in
// state and decimals can thus be changed and read as often as wanted; they are not among the
// inputs that withdraw the grids.
void DialogCalculatorPDE::on_pushButton_lookup_clicked()
{
    // Two conditions: gridsCurrent says that the inputs have not been edited since the solve,
    // GridsSolved that calc really holds results.
    if (!gridsCurrent || !pdecalc::GridsSolved(calc)) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("无法查找PDE"));
        return;
    }
    const double yearDays = pdecalc::ReadNumber(lineEdit_yearDays->text());
    const pdecalc::LookupValues v = pdecalc::Lookup(calc, pdecalc::ReadNumber(lineEdit_lookupS->text()), LookupYears(),
                                                    yearDays, checkBox_knockedIn->isChecked());
    const int d = pdecalc::ReadInt(lineEdit_decimals->text());
    lineEdit_gPrice->setText(pdecalc::FormatFixed(v.price, d));
    lineEdit_gDelta->setText(pdecalc::FormatFixed(v.delta, d));
    lineEdit_gGamma->setText(pdecalc::FormatAtLeast(v.gamma, d, 3));
    lineEdit_gTheta->setText(pdecalc::FormatFixed(v.theta, d));
    lineEdit_gVega->setText(pdecalc::FormatFixed(v.vega, d));
    lineEdit_gRho->setText(pdecalc::FormatFixed(v.rho, d));
}

// Checks the form and loads it into calc for a one-variable analysis. A refused form is not asked
// about preparation as well, so just one box appears. The figures on the form stay, as the
// analysis does not replace them.
bool DialogCalculatorPDE::PrepareAnalysis(const QString& levelsTitle)
{
    // The analysis may vary any input, so every market input must be there; it
    // starts from the form as it is, not from the last computation.
    if (FormRefused(levelsTitle, false) || !CheckPrepared())
        return false;
    GatherInputs();
    pdecalc::SetupCalculator(Form(), calc);
    return true;
}

void DialogCalculatorPDE::on_pushButton_search_100_clicked()
{
    if (PrepareAnalysis(QStringLiteral("结构参数错误：")))
        OpenOneVariableAnalysis();
}

// The same path as on_pushButton_search_100_clicked, but its button is enabled only after the
// Greeks are solved.
void DialogCalculatorPDE::on_pushButton_univariate_clicked()
{
    if (PrepareAnalysis(QStringLiteral("结构参数错误：")))
        OpenOneVariableAnalysis();
}

// The dialog lives on the stack and runs modally, so the pointer to this calculator stays valid
// for as long as it is open. PrepareAnalysis must have succeeded before, since the dialog starts
// from calc.
void DialogCalculatorPDE::OpenOneVariableAnalysis()
{
    PanelGreeks_UA dialog(pdecalc::ReadNumber(lineEdit_S->text()), nullptr);
    dialog.SetSnowball(calc);
    dialog.SetCalculator(this);
    dialog.SetRange(3, pdecalc::ReadNumber(lineEdit_lower->text()), pdecalc::ReadNumber(lineEdit_upper->text()),
                    0.05);
    Dialogs::Exec(&dialog);
}

// Null before the first stress test and again after the window has been deleted, so callers have
// to test it.
PanelStress* DialogCalculatorPDE::StressWindow()
{
    return theStress;
}

void DialogCalculatorPDE::on_pushButton_stress_test_clicked()
{
    // The stress window prices from its copy: no copy of a form 定价 refuses, and
    // the copy is of the form as it is (an unprepared one it reports itself).
    if (FormRefused(QStringLiteral("结构参数错误"), false))
        return;
    if (calc.prepared) {
        GatherInputs();
        pdecalc::SetupCalculator(Form(), calc);
    }
    // One window is kept and reused. The guarded pointer turns null when a change of user deletes
    // it, and the next press creates a new one.
    if (!theStress)
        theStress = static_cast<PanelStress*>(KeepUntilUserChanges(new PanelStress(nullptr)));
    // Handed over on every press, so a window that is already open also gets the present terms.
    theStress->SetSnowball(calc, pdecalc::ReadNumber(lineEdit_yearDays->text()));
    theStress->show();
    theStress->raise();
}

void DialogCalculatorPDE::on_pushButton_hist_vol_clicked()
{
    // A new top-level panel per press; it deletes itself when closed, and at a
    // change of user.
    auto* panel = new PanelHistVol(nullptr);
    KeepUntilUserChanges(panel);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->show();
    panel->raise();
}

void DialogCalculatorPDE::on_pushButton_plot_3D_clicked()
{
    // Before the Greeks are solved there is no surface: a window would show an empty box.
    if (!gridsCurrent || !calc.prepared || !pdecalc::GridsSolved(calc)) {
        Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("尚无希腊值曲面：请先计算希腊值，再做3D绘图。"));
        return;
    }
    auto* window = new Mesh2MainWindow(nullptr);
    KeepUntilUserChanges(window);
    window->SetGrids(&calc);
    window->resize(1024, 768);
    window->show();
    window->raise();
    // The window opens on the price surface, not on an empty frame.
    window->ShowSurface(QStringLiteral("理论价格"));
    // Every press opens another window; this remembers the latest one.
    last3D = window;
}
