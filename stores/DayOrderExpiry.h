#pragma once

#include <cstdint>

// Day orders end with their day on a running desk whether or not the day's
// take-up can run. The take-up (SimulatedDay) takes them off the book only
// once it has read what it needs; with the database away or a read failing
// it leaves the day owed, and they would stay working into a day they do not
// belong to. So once the desk announces a new trading day or a closed date,
// after the take-up had its turn, whatever of earlier days is still working
// here comes off the book in memory: said, what it tied up given back, its
// cancel recorded with the day's records, which wait for the database. The
// take-up, when it runs through, has taken them off already.

// Follows the desk's announcements from now on, once a process. The book
// calls it when it takes an order. Any thread.
void ExpireDayOrdersWithTheirDay();

// The working orders of trading days before `date` come off the book now, as
// above (a night session's order is the next trading day's, and stays). The
// number taken off. GUI thread.
int ExpireOrdersOfEndedDays(int32_t date);
