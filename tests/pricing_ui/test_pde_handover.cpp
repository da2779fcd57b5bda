// The calculator and the pricing panel hand a snowball to each other: "转定价"
// fills the calculator's own pricing panel, "雪球专用计算器" loads a panel's
// snowball leg into the one calculator.

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "pricing/params/OptionStructure.h"
#include "pricing_ui/PricingUiPanels.h"
#include "pricing_ui/pde_calculator/DialogCalculatorPDE.h"
#include "pricing_ui/pricing_panel/PanelPricing.h"
#include "support/ScriptedDialogs.h"
#include "tests/pricing_ui/PricingUiTestSupport.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

class PdeHandOver : public pricinguitest::LegDb
{};

PanelPricing* HandOverPanel(const std::set<QWidget*>& before)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<PanelPricing*>(w))
            if (!before.count(w))
                return p;
    return nullptr;
}

TEST_P(PdeHandOver, SnowballGoesToPricingAndBack)
{
    RegisterPricingUiPanels();
    auto* calc = qobject_cast<DialogCalculatorPDE*>(GetPanel(84));
    ASSERT_NE(calc, nullptr);
    const auto widgets = QApplication::topLevelWidgets();
    const std::set<QWidget*> before(widgets.begin(), widgets.end());
    calc->lineEdit_vol->setText(QStringLiteral("18.5"));
    calc->lineEdit_knockOut->setText(QStringLiteral("104"));

    ScriptedDialogs dialogs;
    dialogs.Text(QStringLiteral("5000000")).Text(QStringLiteral("3000000"));
    calc->on_pushButton_pricing_clicked();
    PanelPricing* panel = HandOverPanel(before);
    ASSERT_NE(panel, nullptr);
    std::vector<OptionStructure> legs;
    panel->GetLegs(legs);
    ASSERT_EQ(legs.size(), 1u);
    EXPECT_EQ(legs[0].GetParam(U("结构")), U("雪球"));
    EXPECT_EQ(legs[0].GetParam(U("名义本金")).remove(QLatin1Char(',')), QStringLiteral("5000000"));
    EXPECT_EQ(legs[0].GetParam(U("敲出障碍价")), QStringLiteral("104"));
    EXPECT_DOUBLE_EQ(legs[0].GetParamDouble(U("波动率")), 0.185);

    // Again: the same panel, its leg replaced.
    calc->on_pushButton_pricing_clicked();
    EXPECT_EQ(HandOverPanel(before), panel);
    panel->GetLegs(legs);
    ASSERT_EQ(legs.size(), 1u);
    EXPECT_EQ(legs[0].GetParam(U("名义本金")).remove(QLatin1Char(',')), QStringLiteral("3000000"));

    // Back: the panel's snowball leg loads into the one calculator.
    calc->lineEdit_knockOut->setText(QStringLiteral("110"));
    // The combo lists the snowball legs added with "添加"; this one stands for such a leg.
    panel->SnowballCombo()->addItem(legs[0].PricingNo());
    panel->SnowballCombo()->setCurrentIndex(panel->SnowballCombo()->count() - 1);
    panel->on_pushButton_calculator_clicked();
    EXPECT_EQ(DialogCalculatorPDE::Instance(), calc);
    EXPECT_EQ(calc->lineEdit_knockOut->text(), QStringLiteral("104"));
    EXPECT_EQ(calc->lineEdit_structureNo->text(), legs[0].PricingNo());
    EXPECT_TRUE(dialogs.Seen().size() >= 2u);
    delete panel;
}

// The calculator on its own, an option form with a floor and a call: the leg
// 组合定价 gets holds every term it was priced with. A catalogue that lists
// no 形式 would turn it into a note: 转定价 refuses and says why.
TEST_P(PdeHandOver, AnOptionFormArrivesAsItWasPricedOrNotAtAll)
{
    RegisterPricingUiPanels();
    auto* calc = qobject_cast<DialogCalculatorPDE*>(GetPanel(84));
    ASSERT_NE(calc, nullptr);
    calc->comboBox_type->setCurrentIndex(1);
    calc->lineEdit_floor->setText(QStringLiteral("90"));
    calc->lineEdit_callStrike->setText(QStringLiteral("105"));
    calc->lineEdit_participation->setText(QStringLiteral("0.5"));
    calc->lineEdit_dividendCoupon->setText(QStringLiteral("12"));

    const auto widgets = QApplication::topLevelWidgets();
    const std::set<QWidget*> before(widgets.begin(), widgets.end());
    ScriptedDialogs dialogs;
    dialogs.Text(QStringLiteral("1000000"));
    calc->on_pushButton_pricing_clicked();
    PanelPricing* panel = HandOverPanel(before);
    ASSERT_NE(panel, nullptr);
    std::vector<OptionStructure> legs;
    panel->GetLegs(legs);
    ASSERT_EQ(legs.size(), 1u);
    EXPECT_EQ(legs[0].GetParam(U("形式")), U("期权"));
    EXPECT_EQ(legs[0].GetParam(U("保底价")), QStringLiteral("90"));
    EXPECT_EQ(legs[0].GetParam(U("看涨行权价")), QStringLiteral("105"));
    EXPECT_EQ(legs[0].GetParam(U("看涨参与率")), QStringLiteral("0.5"));
    EXPECT_EQ(legs[0].GetParam(U("红利票息")), QStringLiteral("0.12"));
    delete panel;

    ASSERT_TRUE(GetDatabase()->Exec(U("delete from structure_param_list_clean where Type='雪球' and Param='形式'")));
    ScriptedDialogs refused;
    refused.Text(QStringLiteral("1000000")).Button(QMessageBox::Ok);
    calc->on_pushButton_pricing_clicked();
    EXPECT_EQ(HandOverPanel(before), nullptr);
    ASSERT_EQ(refused.Seen().size(), 2u);
    EXPECT_TRUE(refused.Seen()[1].text.contains(U("结构目录的雪球没有形式"))) << refused.Seen()[1].text.toStdString();
}

VELK_PRICING_UI_BACKENDS(PdeHandOver);

} // namespace
