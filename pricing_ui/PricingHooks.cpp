/*
 * Holds three process-wide callbacks, one per window, and runs them on request. A setter replaces
 * the stored callback; the matching request function tests it, then either calls it and returns
 * true or logs a warning and returns false.
 */
#include "pricing_ui/PricingHooks.h"

#include "foundation/Logger.h"

namespace {

// The function-local static is built on first use, so a setter called early in start-up still
// finds a constructed slot.
PricingHooks::ShowQrTextFn& QrHook()
{
    static PricingHooks::ShowQrTextFn hook;
    return hook;
}

PricingHooks::InquireLegFn& InquiryHook()
{
    static PricingHooks::InquireLegFn hook;
    return hook;
}

PricingHooks::SendChatTextsFn& ChatHook()
{
    static PricingHooks::SendChatTextsFn hook;
    return hook;
}

} // namespace

namespace PricingHooks {

void SetShowQrText(ShowQrTextFn fn)
{
    QrHook() = std::move(fn);
}

void SetInquireLeg(InquireLegFn fn)
{
    InquiryHook() = std::move(fn);
}

void SetSendChatTexts(SendChatTextsFn fn)
{
    ChatHook() = std::move(fn);
}

bool ShowQrText(const QString& text)
{
    // Calling an empty std::function throws std::bad_function_call, so the slot is tested first.
    if (!QrHook()) {
        LOG_WARN("The QR code window is not available.");
        return false;
    }
    QrHook()(text);
    // True means that the hook was called, not that its window succeeded.
    return true;
}

bool InquireLeg(const OptionStructure& leg)
{
    if (!InquiryHook()) {
        LOG_WARN("The inquiry window is not available.");
        return false;
    }
    InquiryHook()(leg);
    return true;
}

bool SendChatTexts(const QString& receiver, const std::vector<QString>& texts)
{
    if (!ChatHook()) {
        LOG_WARN("The chat window is not available.");
        return false;
    }
    ChatHook()(receiver, texts);
    return true;
}

} // namespace PricingHooks
