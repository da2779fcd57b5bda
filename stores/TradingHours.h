#pragma once

#include "stores/InstrumentIds.h"

#include <QString>

#include <cstdint>
#include <vector>

// The hours an instrument trades in, by the one clock, on the calendar's days.
// Its product's 交易时间段 (info_type) where the records hold a readable one;
// otherwise its exchange's day sessions: Shanghai, Shenzhen and CFFEX
// 9:30-11:30 and 13:00-15:00 (CFFEX's bond futures, products T..., to 15:15),
// the commodity exchanges 9:00-10:15, 10:30-11:30 and 13:30-15:00 (their
// night sessions only from the records). An instrument of no known exchange
// keeps the stock exchanges' hours.
//
// The sessions open only on the open days of the desk's calendar
// (DeskDay::IsOpenDay). A night session (one starting from 18:00, and its part
// past midnight) opens only on the eve of an open day, an open day itself
// with no closed weekday before the next one, and belongs to that next
// trading day: a Friday's night to Monday, none on a holiday's eve.
namespace TradingHours {

// One session, in minutes of the day, from (inclusive) to (exclusive). A
// session past midnight ("21:00-02:30") is held as two.
struct Session
{
    int32_t From = 0;
    int32_t To = 0;
};
using Sessions = std::vector<Session>;

// "9:30-11:30,13:00-15:00": sessions separated by commas, semicolons (also
// the full-width ones), '、' or blanks. False, and out empty, when any part
// is not a time range or nothing is given.
bool Parse(const QString& text, Sessions& out);

// The hours of a product's records (info_type) by its type number; an empty
// or unreadable text keeps the exchange's (an unreadable one is logged).
void SetProductHours(uint8_t type, const QString& text);
void ClearProductHours();

// The exchange's hours of the instrument.
Sessions ExchangeHours(INSTRUMENT instrument);
// Shanghai's and Shenzhen's: 9:30-11:30 and 13:00-15:00.
Sessions StockExchangeHours();
// The hours the instrument trades in; fromRecords (optional) says whether
// they are its product's 交易时间段.
Sessions Of(INSTRUMENT instrument, bool* fromRecords = nullptr);

// The trading day whose session holds msOfDay of the date yyyymmdd: the date
// itself for a day session, the next open day for a night session; 0 when
// no session holds it on that date.
int32_t SessionDayIn(const Sessions& sessions, int32_t yyyymmdd, int32_t msOfDay);
// The trading day an order or fill of the instrument made at msOfDay of the
// date belongs to, by the rule above: the next open day in a night session
// (a Friday's night, past midnight too, is Monday's), else the date itself.
// The book, its day records and the settlement take a night's day from here.
int32_t TradingDayOf(INSTRUMENT instrument, int32_t yyyymmdd, int32_t msOfDay);
// Both on another calendar than the desk's: isOpenDay(yyyymmdd) tells its
// open days (a desk server's counter, which keeps the calendar it serves).
using OpenDayTest = bool (*)(int32_t yyyymmdd);
int32_t SessionDayIn(const Sessions& sessions, int32_t yyyymmdd, int32_t msOfDay, OpenDayTest isOpenDay);
int32_t TradingDayIn(const Sessions& sessions, int32_t yyyymmdd, int32_t msOfDay, OpenDayTest isOpenDay);
// Whether the instrument trades at msOfDay of the date.
bool Open(INSTRUMENT instrument, int32_t yyyymmdd, int32_t msOfDay);
bool OpenOn(const Sessions& sessions, int32_t yyyymmdd, int32_t msOfDay);
// Whether the time of day lies in the sessions whatever the date: for the
// clock of a feed or a market that trades every weekday alike.
bool OpenIn(const Sessions& sessions, int32_t msOfDay);
// Whether the instrument does not trade at that moment because of its date:
// a weekend, a holiday, or a session by the clock the calendar opens not (a
// holiday eve's night).
bool ClosedDay(INSTRUMENT instrument, int32_t yyyymmdd, int32_t msOfDay);
// Whether msOfDay is past the day's close and before midnight: not open, and
// at or after the end of the last session that starts before 18:00.
bool AfterClose(INSTRUMENT instrument, int32_t msOfDay);
bool AfterCloseIn(const Sessions& sessions, int32_t msOfDay);

} // namespace TradingHours
