#pragma once

#include "stores/InstrumentIds.h"

#include <QString>

#include <cstdint>
#include <vector>

// Reconciliation of the broker counter's funds and positions with the
// system's, read from copies of both sides of the account store (the network
// thread writes the counter side at any time). No widgets here.

// A futures or options fund compares at one mark, the counter's: its
// 持仓盈亏 (动态权益 - 静态权益 and 平仓盈亏) is what the counter's marks
// make of its open lines, and the system's equity shown is its own 静态权益
// and 平仓盈亏 plus that, so a mark the two sides took at different ticks
// is no difference. Each side's own 持仓盈亏 is kept to show the marks. A
// stock fund compares by its balance.
struct FundCompareRow
{
    int32_t account = 0;
    uint8_t kind = 0;
    double counter = 0;
    double system = 0;
    double difference = 0;
    double counterFloating = 0;  // 持仓盈亏 at the counter's marks
    double systemFloating = 0;   // the system's own 持仓盈亏 of the day (FundHoldingPL)
    // The trading day whose close each side's futures lines were last
    // settled at (0: not known): the counter's from its reply's SettledDay,
    // the system's from its settlement. Neither is the day of a fund line.
    int32_t counterSettled = 0;
    int32_t systemSettled = 0;
    // How the two sides' settlements stand. A stock fund settles at no close.
    // Apart: both known, at different closes; the difference holds a
    // settlement one side made (a missed 日行情, a day not yet taken up), not
    // a difference of the books. Unknown: a side did not say, so nobody can
    // tell whether the difference is one.
    enum class Settled { NotSettled, SameDay, Apart, Unknown };
    Settled Settlement() const;
    bool SettledApart() const { return Settlement() == Settled::Apart; }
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

// Whether a fund line's difference is one: what shows as a cent or more
// either way (the books keep cents; what is less is binary noise).
bool IsFundDifference(double difference);
// The colour of a fund line's 权益差值: red above 1,000, green below -1,000,
// none within; every difference still shows its figure.
enum class FundDifferenceColour { None, Red, Green };
FundDifferenceColour FundDifferenceColourOf(double difference);

// A side's settled day as 柜台比对 shows it: "结算日未知" for 0.
QString SettledDayText(int32_t day);

// Why a fund line's difference may not be booked as a correction now (the
// counter answered with no line of the account and kind, its two sides
// settled at different closes, or a side's settled day unknown); empty when
// it may.
QString CorrectionRefusedText(int32_t account, const QString& typeName);
// Fund correction of x: sends the counter fund, books the movement, posts the
// system message. A correction of nothing (under a cent) does none of it; a
// correction CorrectionRefusedText refuses does none of it either, and
// false comes back with the reason.
bool CorrectFund(int32_t account, const QString& typeName, double x, QString* refused = nullptr);
// Why a position of the account is not corrected: the counter answered with
// no line of it. Empty when it may be.
QString PositionCorrectionRefusedText(int32_t account);
// Position correction of q.
void CorrectPosition(int32_t account, const QString& slotName, const QString& code, int32_t q);

} // namespace PositionCompare
