#pragma once

// The desk server's second: each second of the program's life the demo
// market's feed ticks (in its hours, or around the clock when asked), and once
// an open day's session is over the day's closes are stored. A new day on the
// clock is taken up as a start takes it: the stored closes up to the last
// open day become the ticks' previous closes and settlements, and the day's
// steps (its range and volume) start again, so that a server left running
// ticks as one started that morning. The program's main thread runs it
// between its waits for a stop signal; tests hand it the moment they want.

#include <QDate>

class DeskServer;
class QDateTime;

struct DeskFeedOptions
{
    bool tickFeed = false;        // --tick-feed
    bool allDayMarket = false;    // --all-day-market
    bool marketDays = false;      // --market-days
};

class DeskFeed
{
public:
    DeskFeed(DeskServer& server, const DeskFeedOptions& options);

    // One second of the feed at `now`, the clock's reading.
    void Second(const QDateTime& now);
    // The step of the day the feed stands at (0 before its first second).
    int Step() const { return step; }

private:
    DeskServer& server;
    DeskFeedOptions options;
    int step = 0;
    QDate day;  // the day the feed stands on
    QDate closesStored;
};
