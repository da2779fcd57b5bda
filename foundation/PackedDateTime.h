#pragma once

#include <cstddef>
#include <cstdint>

class QDate;
class QString;
class QTime;

// Date, time of day and milliseconds in 12 bytes. The layout travels inside
// records exchanged with the server and written to files, so it is fixed:
// u16 year at 0 (0 = empty), u32 bit field at 4, u16 milliseconds at 8.
// Bit field, from the least significant bit: month 5, day 5, hour 5,
// minute 6, second 6; bits 27-31 are not used and every setter keeps them.
struct PackedDateTime
{
    uint16_t Year = 0;
    uint16_t Pad0 = 0;
    uint32_t Packed = 0;
    uint16_t Millisecond = 0;
    uint16_t Pad1 = 0;

    PackedDateTime() = default;

    static PackedDateTime Now();
    // The clock's time of day on the date of GetToday().
    static PackedDateTime NowOnToday();

    bool IsEmpty() const { return Year == 0; }
    // Back to the empty value, every byte zero.
    void Clear();

    unsigned Month() const { return Packed & 0x1Fu; }
    unsigned Day() const { return (Packed >> 5) & 0x1Fu; }
    unsigned Hour() const { return (Packed >> 10) & 0x1Fu; }
    unsigned Minute() const { return (Packed >> 15) & 0x3Fu; }
    unsigned Second() const { return (Packed >> 21) & 0x3Fu; }

    // Each setter masks the value to its field's width; nothing checks the date exists.
    void SetYear(int year) { Year = static_cast<uint16_t>(year); }
    void SetMonth(int month) { SetBits(0, 5, month); }
    void SetDay(int day) { SetBits(5, 5, day); }
    void SetHour(int hour) { SetBits(10, 5, hour); }
    void SetMinute(int minute) { SetBits(15, 6, minute); }
    void SetSecond(int second) { SetBits(21, 6, second); }
    void SetMillisecond(int ms) { Millisecond = static_cast<uint16_t>(ms); }

    void SetNow();
    void Set(int32_t yyyymmdd, int32_t msOfDay);
    // Date text "yyyymmdd" and time text "hh:mm:ss" of market data. A time text
    // shorter than 8 characters leaves the time alone; so does a date text
    // shorter than 8 characters for the date.
    void FromText(const char* dateText, const char* timeText, int32_t ms);

    int32_t GetDate() const;
    int32_t GetMsOfDay() const;
    // Seconds since the epoch of the local date and time (milliseconds dropped).
    int64_t ToTime() const;
    QTime ToQTime() const;

    // "yyyy-MM-dd hh:mm:ss" gives "2024-03-15 09:30:05"; any other format the
    // compact "20240315 09:30:05". Every text form gives "-" when empty.
    QString ToString(const char* format) const;
    QString ToStringMs() const;
    QString TimeString() const;
    QString TimeStringMs() const;

private:
    void SetBits(unsigned shift, unsigned width, int value)
    {
        const uint32_t mask = ((1u << width) - 1u) << shift;
        Packed = (Packed & ~mask) | ((static_cast<uint32_t>(value) << shift) & mask);
    }
};

static_assert(sizeof(PackedDateTime) == 12, "PackedDateTime is a 12-byte wire value");
static_assert(offsetof(PackedDateTime, Packed) == 4, "bit field at offset 4");
static_assert(offsetof(PackedDateTime, Millisecond) == 8, "milliseconds at offset 8");

// Today as yyyymmdd: the override when it is above 0, else the local clock's date.
int32_t GetToday();
// Stores the override; 0 or less lets the clock give today again.
void SetToday(int32_t yyyymmdd);
// Moves the clock (tests): every later reading of it, Now, NowOnToday and GetToday
// without an override, runs on from `yyyymmdd` at `msOfDay` as if the machine's clock
// said so now. A date of 0 or less gives the machine's clock back.
void MoveClockTo(int32_t yyyymmdd, int32_t msOfDay);
QDate GetTodayDate();
// An invalid number gives an invalid QDate.
QDate IntToDate(int32_t yyyymmdd);
// Seconds since the epoch of local midnight at that date.
int64_t DateToTime(int32_t yyyymmdd);
bool IsLeapYear(unsigned year);
// The date of GetToday() with the time of day of `time`.
PackedDateTime MakeTodayDateTime(const QTime& time);
