#pragma once

#include "app/RowTable.h"

#include <QString>

#include <cstdint>

// One row of account_portfolio: a node of the portfolio tree.
struct AccountPortfolioRow
{
    int32_t Id = 0;        // portfolio number, or the account number of a leaf
    QString Name;
    QString Mark;          // one character whose code is the stored number
    int32_t ParentId = 0;  // 0 for a top-level portfolio
    int32_t Kind = 0;

    void ReadFrom(const SqlRow& row);
};

// One row of account_portfolio_settle: a node's figures of one date.
struct PortfolioSettlement
{
    static constexpr int kValueCount = 16;

    int32_t Date = 0;
    int32_t Id = 0;
    char Flag = '0';  // column IsTrade; '0' for a row computed by the settlement
    // Values 1 to 16; 11 to 16 are the profit-and-loss attribution DeltaPL,
    // GammaPL, VegaPL, ThetaPL, RhoPL, ResidualPL.
    double Values[kValueCount] = {};

    // Back to a fresh record: date 0, id 0, flag '0', all values 0.
    void Clear() { *this = PortfolioSettlement(); }
    void ReadFromQuery(const SqlRow& row);
    void ReadFrom(const SqlRow& row) { ReadFromQuery(row); }
    // "insert into account_portfolio_settle values (...);" with each value
    // at its column's decimals (null for NaN).
    QString InsertSql() const;
};

class AccountPortfolioTable : public RowTable<AccountPortfolioRow>
{
};

class PortfolioSettleTable : public RowTable<PortfolioSettlement>
{
};
