/*
 * Keeps four callbacks, each in a function-local static that its setter fills and its caller tests
 * before running. A window calls FillParamTable, OpenObservationEditor, PricingLoadTradeNo or
 * ShowPricingPanel, and the call passes straight to whatever was installed; with nothing installed
 * it is logged and dropped. Setting a hook again replaces the former one. There is no lock, so
 * installing has to be over before another thread calls.
 */
#include "products/ProductHooks.h"

#include "foundation/Logger.h"
#include "pricing/params/OptionStructure.h"

#include <QPushButton>

namespace {

ProductHooks::FillParamTableFn& FillHook()
{
    // Built on the first call, so a setter may run even while other files' statics are still being
    // initialised.
    static ProductHooks::FillParamTableFn hook;
    return hook;
}

ProductHooks::OpenObservationEditorFn& EditorHook()
{
    static ProductHooks::OpenObservationEditorFn hook;
    return hook;
}

ProductHooks::LoadTradeNoFn& LoadHook()
{
    static ProductHooks::LoadTradeNoFn hook;
    return hook;
}

std::function<void()>& ShowPricingHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

namespace ProductHooks {

void SetShowPricingPanel(std::function<void()> show)
{
    ShowPricingHook() = std::move(show);
}

bool ShowPricingPanel()
{
    // Calling an empty std::function would throw std::bad_function_call, hence the test before the
    // call.
    if (!ShowPricingHook()) {
        LOG_ERROR("ShowPricingPanel is not installed: no pricing window");
        return false;
    }
    ShowPricingHook()();
    return true;
}

void SetFillParamTable(FillParamTableFn fill)
{
    FillHook() = std::move(fill);
}

void SetOpenObservationEditor(OpenObservationEditorFn open)
{
    EditorHook() = std::move(open);
}

void SetPricingLoadTradeNo(LoadTradeNoFn load)
{
    LoadHook() = std::move(load);
}

void FillParamTable(QTableWidget* table, const std::vector<OptionStructure>& legs, const ButtonConnector& onX,
                    const ButtonConnector& onO)
{
    if (!FillHook()) {
        LOG_ERROR("FillParamTable is not installed: the parameter table stays as it is");
        return;
    }
    // onX and onO may be empty, their default, so the installed function has to test them before
    // calling.
    FillHook()(table, legs, onX, onO);
}

void OpenObservationEditor(QTableWidget* table, int column, bool tableOnly)
{
    // A negative column means no leg is chosen; it returns before the hook test, so nothing is
    // logged.
    if (column < 0)
        return;
    if (!EditorHook()) {
        LOG_ERROR("OpenObservationEditor is not installed: no schedule editor");
        return;
    }
    EditorHook()(table, column, tableOnly);
}

bool PricingLoadTradeNo(const QString& tradeNo)
{
    if (!LoadHook()) {
        LOG_ERROR("PricingLoadTradeNo is not installed: no pricing window for %s", tradeNo.toUtf8().constData());
        return false;
    }
    LoadHook()(tradeNo);
    return true;
}

} // namespace ProductHooks

void ConnectButtonToX(QObject* receiver, QPushButton* button)
{
    // Connected by name at run time: a receiver without this slot compiles and only gives a Qt
    // warning. Connecting the same pair twice runs the slot twice per click.
    if (receiver && button)
        QObject::connect(button, SIGNAL(clicked()), receiver, SLOT(on_pushButton_X_clicked()));
}

void ConnectButtonToO(QObject* receiver, QPushButton* button)
{
    if (receiver && button)
        QObject::connect(button, SIGNAL(clicked()), receiver, SLOT(on_pushButton_O_clicked()));
}
