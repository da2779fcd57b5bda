#pragma once

#include <QString>

// The quote windows' settings from config.ini, with their defaults when a key
// is missing or empty (or no application is running, as in tests).
namespace QuoteSettings {

// The house quoting desk, also the chat nick name of its valuation service.
QString HouseDeskName();
// Scheme and host of the QR link; an endpoint holding "=" falls back to the
// default, since the decoded link is cut at its first "=".
QString QRLinkEndpoint();
QString DefaultQRImagePath();
QString AboutLink();

} // namespace QuoteSettings
