/*
 * Sweeps one input of a snowball, plots the price against it beside a flat target line and reports
 * the point priced nearest the target. The line edits carry the state between clicks: the analysis
 * reads range and target from them and writes the nearest price, its parameter and the deviation
 * back. The "更精确..." button narrows the range around that parameter and runs the same analysis
 * again, and "使用" passes the parameter to the calculator. The owner supplies the structure through
 * SetSnowball and the receiver through SetCalculator.
 */
#include "pricing_ui/volatility/PanelGreeks_UA.h"

#include "foundation/AppStyle.h"
#include "foundation/DialogSeam.h"
#include "pricing/params/MarketInputs.h"
#include "pricing_ui/pde_calculator/DialogCalculatorPDE.h"
#include "pricing_ui/pde_calculator/SnowballCalc.h"
#include "foundation/NumberFormat.h"
#include "pricing_ui/volatility/OneVariableSweep.h"
#include "ui/widgets/PlotCurve.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include <cmath>

using oneVariable::Number6;

namespace {

// The style counts its text margins once, for the normal font; the larger
// font of this button's own style sheet then ran past its edges. It gets the
// margins on both sides of its text.
void FitButtonToItsText(QPushButton* button)
{
    // The style sheet's font reaches the button only when it is polished; measuring before that
    // would use the old font.
    button->ensurePolished();
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button) +
                       button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
    const QSize styled = button->style()->sizeFromContents(QStyle::CT_PushButton, &option, text, button);
    // expandedTo keeps the larger width and height, so the button never drops below what the style
    // asks for. A text of 80 by 20 with a margin of 6 needs at least 92 by 32.
    button->setMinimumSize(styled.expandedTo(text + QSize(2 * margin, 2 * margin)));
}

} // namespace

PanelGreeks_UA::PanelGreeks_UA(double target, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("场外衍生品 单变量-价格分析"));
    resize(1000, 500);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    comboBox_param = new QComboBox;
    // The position in this list is the variable number used by SetRange, DefaultRange, Run and
    // HandBackValue, so the order of the entries cannot change on its own.
    comboBox_param->addItems({QStringLiteral("敲出价格"), QStringLiteral("敲入价格"), QStringLiteral("敲出票息"),
                              QStringLiteral("波动率"), QStringLiteral("红利票息"), QStringLiteral("红利&敲出票息")});
    lineEdit_start = CreateRightAlignedLineEdit(QStringLiteral("0"));
    lineEdit_end = CreateRightAlignedLineEdit(QStringLiteral("1"));
    lineEdit_step = CreateRightAlignedLineEdit(QStringLiteral("0.05"));
    // Not for typing: the step comes from SetRange, from a capped sweep or from narrowing.
    lineEdit_step->setEnabled(false);
    lineEdit_target = CreateRightAlignedLineEdit(QStringLiteral("100"));
    lineEdit_nearest = CreateRightAlignedLineEdit(QStringLiteral("-"));
    lineEdit_param = CreateRightAlignedLineEdit(QStringLiteral("-"));
    lineEdit_deviation = CreateRightAlignedLineEdit(QStringLiteral("-"));
    lineEdit_deviation->setEnabled(false);
    lineEdit_deviation->setStyleSheet(QStringLiteral("color:red"));
    pushButton_use = new QPushButton(QStringLiteral("使用"));
    pushButton_more = new QPushButton(QStringLiteral("更精确..."));
    pushButton_more->setStyleSheet(QStringLiteral("font-size:18px;color:red"));
    FitButtonToItsText(pushButton_more);
    // There is no point to narrow around until a sweep has ended with Done.
    pushButton_more->setEnabled(false);
    pushButton_analyse = new QPushButton(QStringLiteral("分析"));
    for (QLineEdit* e : {lineEdit_start, lineEdit_end, lineEdit_step, lineEdit_target, lineEdit_nearest,
                         lineEdit_param, lineEdit_deviation})
        e->setMinimumWidth(e == lineEdit_nearest || e == lineEdit_deviation ? 90 : 70);
    auto add = [row](const QString& label, QWidget* w) {
        row->addWidget(new QLabel(label));
        row->addWidget(w);
    };
    add(QStringLiteral("目标变量:"), comboBox_param);
    add(QStringLiteral("开始:"), lineEdit_start);
    add(QStringLiteral("结束:"), lineEdit_end);
    add(QStringLiteral("步长:"), lineEdit_step);
    add(QStringLiteral("目标值:"), lineEdit_target);
    add(QStringLiteral("最近值:"), lineEdit_nearest);
    add(QStringLiteral("参数:"), lineEdit_param);
    row->addWidget(pushButton_use);
    add(QStringLiteral("偏差:"), lineEdit_deviation);
    row->addStretch();
    row->addWidget(pushButton_more);
    row->addWidget(pushButton_analyse);
    layout->addLayout(row);
    plot = new PlotCurve;
    layout->addWidget(plot, 1);
    // Curve 0 is the price and curve 1 the target; the analysis fills them by these numbers.
    const std::vector<QColor> colours = {Qt::black, Qt::red};
    const std::vector<int> styles = {Qt::SolidLine, Qt::DotLine};
    DrawCurves(plot, {"Value", "Target"}, &colours, &styles);

    lineEdit_target->setText(Number6(target));
    // Variable 3 is 波动率, the fourth entry of the combo box.
    SetRange(3, 0, 1, 0.05);
    connect(pushButton_more, &QPushButton::clicked, this, &PanelGreeks_UA::on_pushButton_more_clicked);
    connect(pushButton_analyse, &QPushButton::clicked, this, &PanelGreeks_UA::on_pushButton_analyse_clicked);
    connect(comboBox_param, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PanelGreeks_UA::on_comboBox_param_IndexChanged);
    connect(pushButton_use, &QPushButton::clicked, this, &PanelGreeks_UA::on_pushButton_use_clicked);
}

PanelGreeks_UA::~PanelGreeks_UA() = default;

void PanelGreeks_UA::SetSnowball(const Snowball_PDE& other)
{
    snowball.CopyParams(other);
    // The copy leaves the note/option form behind; the analysis prices what the calculator priced.
    snowball.payoffForm = other.payoffForm;
}

// Stores the pointer without taking ownership, so the calculator must stay alive while "使用" can be
// clicked. Null is allowed and makes that button do nothing.
void PanelGreeks_UA::SetCalculator(DialogCalculatorPDE* calc)
{
    calculator = calc;
}

void PanelGreeks_UA::SetRange(int variable, double start, double end, double step)
{
    {
        // A changed index would otherwise call on_comboBox_param_IndexChanged, which calls
        // SetRange again with the default range. The inner braces end the blocking before the
        // edits are filled.
        const QSignalBlocker block(comboBox_param);
        comboBox_param->setCurrentIndex(variable);
    }
    // Negative bounds are shown as 0: a range from -0.1 to 0.5 becomes 0 to 0.5. The step is taken
    // as given.
    lineEdit_start->setText(Number6(start < 0 ? 0 : start));
    lineEdit_end->setText(Number6(end < 0 ? 0 : end));
    lineEdit_step->setText(Number6(step));
}

// Choosing another variable replaces the start, end and step in the edits, including typed ones,
// since a range that suits one input need not suit another.
void PanelGreeks_UA::on_comboBox_param_IndexChanged(int index)
{
    const oneVariable::Range r = oneVariable::DefaultRange(index);
    SetRange(index, r.start, r.end, r.step);
}

// Takes its inputs from the edits, so a typed range and a narrowed one follow the same path. Any
// status other than Done returns before the plot and the result edits are touched, which leaves
// the previous result on view.
void PanelGreeks_UA::on_pushButton_analyse_clicked()
{
    const int variable = comboBox_param->currentIndex();
    const double start = pdecalc::ReadNumber(lineEdit_start->text());
    const double end = pdecalc::ReadNumber(lineEdit_end->text());
    const double step = pdecalc::ReadNumber(lineEdit_step->text());
    const double target = pdecalc::ReadNumber(lineEdit_target->text());
    const oneVariable::Sweep s = oneVariable::Run(snowball, variable, start, end, step, target);
    // Shown before the status is looked at, so the edit holds the step the sweep used even if it
    // failed. Narrowing later reads its step from this edit.
    if (s.capped)
        lineEdit_step->setText(Number6(s.step));
    switch (s.status) {
    case oneVariable::Sweep::NotPrepared:
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("未设置定价参数"));
        return;
    case oneVariable::Sweep::Unpriceable:
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("无法对结构进行定价"));
        return;
    case oneVariable::Sweep::NoBest:
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("无法确定边界"));
        return;
    case oneVariable::Sweep::NoVolatility:
        Dialogs::Warning(this, QStringLiteral("缺少定价参数："),
                         QStringLiteral("未定价：\n波动率：") + MarketInputFaultText(MarketInputFault::NotPositive));
        return;
    // Nothing to sweep is not reported: the slot just ends.
    case oneVariable::Sweep::Empty:
        return;
    case oneVariable::Sweep::Done:
        break;
    }
    // From here on x and y must be non-empty and of equal length and best a valid index, because
    // front, back and the lookups by best are unchecked.
    const int n = static_cast<int>(s.x.size());
    plot->SetCurveSamples(0, s.x.data(), s.y.data(), n);
    // Two points are enough for a flat line at the target's height, from the first swept value to
    // the last.
    const double tx[2] = {s.x.front(), s.x.back()};
    const double ty[2] = {target, target};
    plot->SetCurveSamples(1, tx, ty, 2);
    plot->replot();
    lineEdit_nearest->setText(Number6(s.y[s.best]));
    // Exact: 采用 hands this figure to the calculator, which prices with it.
    lineEdit_param->setText(StoredNumberText(WithoutRoundingNoise(s.x[s.best])));
    // The sign is dropped: with a target of 100, prices of 98.5 and 101.5 both show 1.5.
    lineEdit_deviation->setText(Number6(std::fabs(target - s.y[s.best])));
    pushButton_more->setEnabled(true);
}

void PanelGreeks_UA::on_pushButton_more_clicked()
{
    oneVariable::Range r;
    const QString text = lineEdit_param->text().trimmed();
    // The dash stands for "no result yet" and is turned into NAN, which Narrow refuses, so the
    // edits stay as they are.
    const double a = text == QStringLiteral("-") ? NAN : pdecalc::ReadNumber(text);
    // A parameter of 0.2 with a step of 0.05 gives the range 0.15 to 0.25 with a step of 0.005.
    if (!oneVariable::Narrow(a, pdecalc::ReadNumber(lineEdit_step->text()), r))
        return;
    lineEdit_start->setText(Number6(r.start));
    lineEdit_end->setText(Number6(r.end));
    lineEdit_step->setText(Number6(r.step));
    // The edits must be filled first, because the analysis reads its range from them. Another
    // click then narrows around the new nearest point.
    on_pushButton_analyse_clicked();
}

void PanelGreeks_UA::on_pushButton_use_clicked()
{
    if (!calculator)
        return;
    const int variable = comboBox_param->currentIndex();
    const double value = pdecalc::ReadNumber(lineEdit_param->text().trimmed());
    // The sweep and the calculator use different units for some inputs: a volatility of 0.2 is
    // handed over as 20.
    calculator->SetParameterFromAnalysis(variable, oneVariable::HandBackValue(variable, value));
}
