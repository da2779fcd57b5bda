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
// Where 生成 offers to save a code and where 定价 looks for it: the
// configured picture while its folder exists, else the same name in the
// working folder, where a file dialog offered a missing folder saves it.
QString OfferedQRImagePath();
QString AboutLink();

} // namespace QuoteSettings
