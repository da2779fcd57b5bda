/*
 * Makes the quote windows reachable from the rest of the program by registering factories under
 * panel numbers and handing callbacks to the pricing and response windows. Registration builds no
 * window; that happens when a factory or callback is called. RegisterQuotePanels therefore has to
 * run before one of these numbers or hooks is used.
 */
#include "quotes/QuotePanels.h"

#include "pricing_ui/PricingHooks.h"
#include "quotes/PanelChat.h"
#include "quotes/PanelIndex_Snowball500.h"
#include "quotes/PanelInquiry.h"
#include "quotes/PanelInquiryBatch.h"
#include "quotes/PanelQRCode.h"
#include "quotes/PanelQuoteResponse.h"
#include "quotes/PanelSnowballCompare.h"
#include "quotes/ResponseWindowHooks.h"
#include "ui/mainwindow/ExternalWindows.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QPointer>
#include <QStringList>

namespace {

// The pricing panel's QR button has a QR panel of its own, kept for the run.
void ShowQrTextFromPricing(const QString& text)
{
    // Survives between calls and turns null if the panel is destroyed, so a new one is built only
    // when needed; otherwise the new text replaces the old.
    static QPointer<PanelQRCode> panel;
    if (!panel)
        panel = static_cast<PanelQRCode*>(KeepUntilUserChanges(new PanelQRCode(nullptr)));
    panel->SetText(text);
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void SendChatTextsFromPricing(const QString& receiver, const std::vector<QString>& texts)
{
    // Through the registry, as the menu opens it: sized to the screen.
    auto* chat = qobject_cast<PanelChat*>(GetPanel(82));
    // The cast gives null both for a missing panel and for one of another class; the shared
    // instance then takes over.
    if (!chat)
        chat = PanelChat::Instance();
    chat->show();
    chat->raise();
    chat->activateWindow();
    chat->StartPolling();
    chat->SendTexts(receiver, QStringList(texts.begin(), texts.end()));
}

// The pricing panel's inquiry button: a fresh recipient list for its one leg.
void InquireLegFromPricing(const OptionStructure& leg)
{
    PanelInquiry* inquiry = PanelInquiry::Instance();
    // The inquiry window is the one panel 136 opens too, so what an earlier inquiry left in it is
    // cleared before the new leg is set.
    inquiry->Clear();
    inquiry->SetProduct(leg);
    inquiry->show();
    inquiry->raise();
    inquiry->activateWindow();
}

} // namespace

void RegisterQuotePanels()
{
    // The cast makes the lambda return QWidget* instead of the panel's own type. Numbers 81 and 85
    // build a new panel on each call, while 82 and 136 go through Instance().
    RegisterPanelFactory(81, [] { return static_cast<QWidget*>(new PanelIndex_Snowball500(1, nullptr)); });
    RegisterPanelFactory(82, [] { return static_cast<QWidget*>(PanelChat::Instance()); });
    // A second entry for the same number, looking the window up through Current(); it has to name
    // the same class as the factory above.
    RegisterSingleInstanceWindow(82, [] { return static_cast<QWidget*>(PanelChat::Current()); });
    RegisterPanelFactory(85, [] { return static_cast<QWidget*>(new PanelQuoteResponse(nullptr)); });
    SetSnowballCompareFactory([] { return static_cast<QWidget*>(new PanelSnowballCompare); });
    SetQRCodePanelFactory([] { return static_cast<QWidget*>(new PanelQRCode(nullptr)); });
    PricingHooks::SetShowQrText(ShowQrTextFromPricing);
    PricingHooks::SetSendChatTexts(SendChatTextsFromPricing);
    RegisterPanelFactory(136, [] { return static_cast<QWidget*>(PanelInquiry::Instance()); });
    RegisterSingleInstanceWindow(136, [] { return static_cast<QWidget*>(PanelInquiry::Current()); });
    PricingHooks::SetInquireLeg(InquireLegFromPricing);
    ResponseWindowHooks::SetBatchInquiryFactory([] { return static_cast<QWidget*>(new PanelInquiry_Batch); });
}
