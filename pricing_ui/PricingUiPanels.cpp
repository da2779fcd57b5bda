#include "pricing_ui/PricingUiPanels.h"

#include "pricing_ui/catalogue/DialogStrucutreParam.h"
#include "pricing_ui/pricing_panel/ObservationEditor.h"
#include "pricing_ui/pricing_panel/PanelPricing.h"
#include "pricing_ui/pricing_panel/ParamTable.h"
#include "products/ProductHooks.h"
#include "pricing_ui/pde_calculator/DialogCalculatorPDE.h"
#include "pricing_ui/volatility/DialogVolatility.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QPointer>

void RegisterPricingUiPanels()
{
    // Two ids, two independent pricers.
    RegisterPanelFactory(32, [] { return new PanelPricing; });
    RegisterPanelFactory(33, [] { return new PanelPricing; });

    RegisterPanelFactory(123, [] { return new DialogStrucutreParam; });

    ProductHooks::SetFillParamTable([](QTableWidget* table, const std::vector<OptionStructure>& legs,
                                       const ProductHooks::ButtonConnector& onX,
                                       const ProductHooks::ButtonConnector& onO) {
        FillParamTable(table, legs, onX, onO);
    });
    ProductHooks::SetOpenObservationEditor([](QTableWidget* table, int column, bool tableOnly) {
        OpenObservationEditor(table, column, tableOnly ? 1 : 0);
    });
    ProductHooks::SetPricingLoadTradeNo([](const QString& tradeNo) {
        // One window per request, gone when its user closes it or at a change of user.
        auto* panel = new PanelPricing;
        KeepUntilUserChanges(panel);
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->show();
        panel->raise();
        panel->LoadTradeNo(tradeNo);
    });
    // "关联结构...": a pricing window kept for the product's new structures.
    ProductHooks::SetShowPricingPanel([] {
        static QPointer<PanelPricing> panel;
        if (!panel)
            panel = static_cast<PanelPricing*>(KeepUntilUserChanges(new PanelPricing));
        panel->show();
        panel->raise();
    });

    // One calculator per process, whichever road builds it first.
    RegisterPanelFactory(84, [] { return static_cast<QWidget*>(DialogCalculatorPDE::GetOrCreate()); });
    RegisterSingleInstanceWindow(84, [] { return static_cast<QWidget*>(DialogCalculatorPDE::Instance()); });
    RegisterPanelFactory(29, [] { return static_cast<QWidget*>(new DialogVolatility(nullptr)); });
    // "转定价": the calculator's own pricing panel, built on first use and kept.
    pdecalc::SetPricingHandOver([](const QString& structureText) {
        static QPointer<PanelPricing> panel;  // rebuilt once a change of user deletes it
        if (!panel)
            panel = static_cast<PanelPricing*>(KeepUntilUserChanges(new PanelPricing));
        panel->ImportStructureText(structureText);
        panel->show();
        panel->activateWindow();
    });
}
