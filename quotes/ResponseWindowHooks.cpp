/*
 * Keeps the installed maker of the batch inquiry panel and the one panel it made, handing the same
 * panel out until it is destroyed.
 */
#include "quotes/ResponseWindowHooks.h"

#include "foundation/Logger.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QPointer>
#include <QWidget>

#include <utility>

namespace ResponseWindowHooks {

namespace {

std::function<QWidget*()>& BatchFactory()
{
    static std::function<QWidget*()> make;
    return make;
}

} // namespace

void SetBatchInquiryFactory(std::function<QWidget*()> make)
{
    BatchFactory() = std::move(make);
}

QWidget* BatchInquiryPanel()
{
    // QPointer turns null when the widget is deleted, so the next call makes a new panel instead
    // of returning a dangling pointer.
    static QPointer<QWidget> panel;
    if (!panel && BatchFactory())
        panel = KeepUntilUserChanges(BatchFactory()());
    if (!panel)
        LOG_INFO("The window %s is not available.", "PanelInquiry_Batch");
    return panel;
}

} // namespace ResponseWindowHooks
