#include "stores/DayTurn.h"

#include <algorithm>

AccountTurn PlanAccountTurn(const AccountTurnRead& read)
{
    AccountTurn turn;
    for (size_t i = 0; i < read.unstored.size(); ++i)
        (read.unstored[i].day < read.today ? turn.earlier : turn.later).push_back(i);
    const int32_t kept = read.keepsDays ? read.stampDay : 0;
    if (kept > 0 && kept >= read.today) {
        turn.road = TurnRoad::AsStored;
        return turn;
    }
    // Without a stamp (an earlier version kept none) the account's own
    // records of the new day say its lines are that day's.
    if (kept == 0 && read.dayRecords) {
        turn.road = TurnRoad::TakenAsToday;
        return turn;
    }
    turn.road = TurnRoad::Settle;
    for (size_t i = 0; i < read.stored.size(); ++i) {
        if (read.stored[i].day < read.today)
            continue;
        if (!read.stored[i].takesOff) {
            // One fill left in the lines leaves them all: taken off out of
            // their order, the others would meet lines they never met.
            turn.takeOff.clear();
            return turn;
        }
        turn.takeOff.push_back(i);
    }
    std::stable_sort(turn.takeOff.begin(), turn.takeOff.end(), [&read](size_t a, size_t b) {
        const TurnFill& x = read.stored[a];
        const TurnFill& y = read.stored[b];
        return x.made != y.made ? x.made < y.made : x.ms < y.ms;
    });
    return turn;
}
