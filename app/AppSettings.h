#pragma once

#include <QString>

// Settings read from config.ini at start and not changed afterwards.
// A missing or empty key reads as 0 or an empty text.
struct AppSettings
{
    int AppPos = 0;              // global/app_pos
    int Today = 0;               // global/today: > 0 overrides today
    int Speak = 0;               // global/speak: 1 turns spoken alerts on
    double RiskFreeRate = 0.0;   // global/risk_free_rate

    // database_client/...; applied over the built-in connection defaults.
    QString DbType;              // db_type, upper-cased; empty keeps the built-in type
    QString DbFile;              // db_file
    QString DbServer;            // server
    int DbPort = 0;              // port
    QString DbName;              // database
    QString DbUser;              // user
    QString DbPassword;          // passwd; never logged
    QString DbCipherKey;         // cipher_key; empty keeps the built-in key; never logged

    // OTC_KR/...: the main server link and the verification-code link.
    QString Server;
    int Port = 0;
    QString SmsServer;
    int SmsPort = 0;

    // quotes/...: the house quoting desk (also the chat nick name of its
    // valuation service), the QR link endpoint (scheme and host, no "="),
    // the default QR image file and the about link. Empty keeps the default.
    QString HouseDeskName;       // quotes/house_desk
    QString QRLinkEndpoint;      // quotes/qr_endpoint
    QString QRImagePath;         // quotes/qr_image
    QString AboutLink;           // quotes/about_link
};
