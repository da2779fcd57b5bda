#pragma once

#include "DeskFixture.h"
#include "LegTestSupport.h"

#include "desk_risk/HedgeLineDays.h"
#include "foundation/PackedDateTime.h"
#include "stores/PrevDayQuoteStore.h"

#include <gtest/gtest.h>

#include <memory>

// A case on the books of desk_hedge_books.sql, on each backend: the cases'
// day set, ticks in the desk's store, no kept line days from an earlier case;
// the previous day's closes, when the case loads them, are the process's
// until it ends.
class HedgeBooksCase : public ::testing::TestWithParam<TestDb::Backend>
{
public:
    static constexpr int kBooksDay = 20240306;

protected:
    void SetUp() override
    {
        ASSERT_TRUE(calendar.ok());
        SetToday(kBooksDay);
        desk.UseTickStore();
        HedgeLineDays::ResetForTests();
    }
    void TearDown() override
    {
        PrevDayQuoteStore::SetInstance(nullptr);
        SetToday(0);
    }

    legtest::WeekdayCalendar calendar;
    DeskTest::Desk desk;
    std::unique_ptr<PrevDayQuoteStore> quotes;
};

// The books' database on the case's backend (skipped where the backend is
// not at hand) and without its dictionary.
#define HEDGE_BOOKS_DB_ONLY(db)                                                          \
    VELK_NEED_BACKEND(GetParam());                                                       \
    legtest::LegDatabase db(GetParam(), {QStringLiteral("desk_hedge_books.sql")});       \
    ASSERT_TRUE(db.ok()) << db.error().toStdString()

// The books' database with its dictionary loaded.
#define HEDGE_BOOKS_DB(db)                                                               \
    HEDGE_BOOKS_DB_ONLY(db);                                                             \
    legtest::LoadedDictionary dictionary
