#pragma once

#include "app/records/TradingRecords.h"
#include "stores/AccountManager.h"

// Copies of an account's lines in the account store, read under its lock;
// an empty record for a line the account does not have.
namespace AccountLines {

inline Fund FundOf(AccountManager& accounts, int32_t account, uint8_t kind)
{
    Fund* fund = accounts.LocalAccounts().FindFund(account, kind);
    return fund ? accounts.LocalAccounts().Read(*fund) : Fund{};
}

inline Position1 PositionOf(AccountManager& accounts, int32_t account, INSTRUMENT instrument, uint8_t slot)
{
    TradeAccount* held = accounts.LocalAccounts().Find(account);
    Position1* position = held ? held->FindPosition(instrument, slot) : nullptr;
    return position ? accounts.LocalAccounts().Read(*position) : Position1{};
}

} // namespace AccountLines
