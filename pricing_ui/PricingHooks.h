#pragma once

#include <QString>

#include <functional>
#include <vector>

class OptionStructure;

// The quote, inquiry and chat windows that the pricing panel hands a leg to
// live in a library above this one; they install these at start. Without a
// hook the action only logs that it is not available.
namespace PricingHooks {

using ShowQrTextFn = std::function<void(const QString& text)>;
using InquireLegFn = std::function<void(const OptionStructure& leg)>;
using SendChatTextsFn = std::function<void(const QString& receiver, const std::vector<QString>& texts)>;

void SetShowQrText(ShowQrTextFn fn);
void SetInquireLeg(InquireLegFn fn);
void SetSendChatTexts(SendChatTextsFn fn);

// False (logged) without the window's hook.
bool ShowQrText(const QString& text);
bool InquireLeg(const OptionStructure& leg);
bool SendChatTexts(const QString& receiver, const std::vector<QString>& texts);

} // namespace PricingHooks
