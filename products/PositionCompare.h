#pragma once

#include "stores/InstrumentIds.h"

#include <QString>

#include <cstdint>
#include <vector>

// Reconciliation of the broker counter's funds and positions with the
// system's, read from copies of both sides of the account store (the network
// thread writes the counter side at any time). No widgets here.

struct FundCompareRow
{
    int32_t account = 0;
    uint8_t kind = 0;
    double counter = 0;
    double system = 0;
    double difference = 0;
};

struct PositionCompareRow
{
    INSTRUMENT instrument = 0;
    int32_t account = 0;
    uint8_t slot = 0;
    int32_t counter = 0;
    int32_t system = 0;
    int32_t difference = 0;
};

// One fund movement of other_fund.
struct OtherFundRow
{
    int32_t Date = 0;
    int32_t Account = 0;
    QString AccountTypeName;
    QString Kind;
    double Amount = 0;
    QString Remark;

    // Positional insert; texts quoted once.
    QString InsertSql() const;
    // The movement booked for a correction of x (signed) on one account.
    static OtherFundRow ForCorrection(int32_t date, int32_t account, const QString& typeName, double x);
};

namespace PositionCompare {

// Both append in key order; unchanged without an account store.
void CollectFunds(std::vector<FundCompareRow>& out);
void CollectPositions(std::vector<PositionCompareRow>& out);

enum class QueryResult { Sent, NoStore, NotConnected, NoAccounts };
// Selector 1 funds, 2 positions, 5 the account request: one request set per
// account of the system's funds, ascending.
QueryResult SendCounterQueries(int selector);
void SendCounterRequest(int selector, int32_t account);

// Fund correction of x: sends the counter fund, books the movement, posts the
// system message.
void CorrectFund(int32_t account, const QString& typeName, double x);
// Position correction of q.
void CorrectPosition(int32_t account, const QString& slotName, const QString& code, int32_t q);

} // namespace PositionCompare
