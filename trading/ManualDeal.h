#pragma once

#include "app/records/TradingRecords.h"

#include <QString>

// A deal typed by hand, as the texts and choices of its form.
struct ManualDealTexts
{
    QString date;      // yyyymmdd
    QString time;      // hh:mm:ss
    QString account;
    QString strategy;
    QString code;
    QString group;
    QString price;
    QString quantity;
    QString dealNumber;
    QString orderId;
    int direction = 0;
    int offset = 0;
    int hedge = 0;
};

// The fill the form describes; texts that are no numbers give 0.
Trade MakeManualTrade(const ManualDealTexts& texts);

// Empty when the deal may be applied or saved; otherwise the refusal text:
// a code of no known security, a derivative without offset (or a CFFEX index
// product without hedge flag), a quantity that is not a positive whole number,
// or a price that is not above 0.
QString CheckManualTrade(const Trade& trade, const QString& codeText);
