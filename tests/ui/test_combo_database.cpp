/*
 * Checks the combo boxes filled from the database, once for each backend in the list at the end.
 * The fixture installs a database loaded with combo_fixture.sql, and the tests compare the items
 * of each box with those rows. They also pin how a second fill behaves: most boxes are cleared
 * first, while the source box appends. A last test runs with no database installed and checks what
 * the boxes hold then.
 */
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/QMatchComboBox.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/records/ExchangeRow.h"

#include "UiDbSupport.h"

#include <QCompleter>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>

using namespace UiTest;

namespace {

QStringList Items(const QComboBox& box)
{
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

// Used where a test does not fix the order of the rows; a comparison without it checks the order
// too. The list is taken by value, so the caller's stays as it was.
QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

class ComboFromDatabase : public ::testing::TestWithParam<TestDb::Backend>
{
protected:
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        db = std::make_unique<InstalledDb>(GetParam(), QStringList{QStringLiteral("combo_fixture.sql")});
        // A failed assertion in SetUp() skips the test body, so no test runs against a half-loaded
        // database.
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
    }

    // Created in SetUp() because it needs the backend parameter, and destroyed with the fixture,
    // after the test's own boxes are gone.
    std::unique_ptr<InstalledDb> db;
};

} // namespace

TEST_P(ComboFromDatabase, BookAccountsByKind)
{
    // Kind 0 lists all three accounts, kind 1 the first and kind 2 the other two; the flag adds
    // the blank in front.
    std::unique_ptr<QComboBox> all(CreateBookAccountCombo(true, 0));
    EXPECT_EQ(Items(*all), (QStringList{QString(), "100001", "100002", "100003"}));
    std::unique_ptr<QComboBox> replica(CreateBookAccountCombo(false, 1));
    EXPECT_EQ(Items(*replica), (QStringList{"100001"}));
    std::unique_ptr<QComboBox> trading(CreateBookAccountCombo(false, 2));
    EXPECT_EQ(Items(*trading), (QStringList{"100002", "100003"}));

    QComboBox box;
    box.addItems({"stale", "old"});
    // Filling an existing box drops its old items and adds a blank. Kind 7 lists the same accounts
    // as kind 2.
    FillBookAccountCombo(&box, 7);
    EXPECT_EQ(Items(box), (QStringList{QString(), "100002", "100003"}));
}

TEST_P(ComboFromDatabase, SourcesAppendAndNeverClear)
{
    std::unique_ptr<QComboBox> box(CreateSourceCombo(true));
    ASSERT_GE(box->count(), 1);
    EXPECT_EQ(box->itemText(0), QStringLiteral("-"));
    // The first item is fixed, so only the rest is sorted.
    EXPECT_EQ(Sorted(Items(*box).mid(1)), (QStringList{"Bloomberg", "Manual", "Wind"}));
    FillSourceCombo(box.get());
    // The box held "-" and three sources; the second fill adds three more without clearing, so 4 +
    // 3 = 7. A caller who wants a fresh list must clear the box first.
    EXPECT_EQ(box->count(), 7);
    std::unique_ptr<QComboBox> plain(CreateSourceCombo(false));
    EXPECT_EQ(plain->count(), 3);
}

TEST_P(ComboFromDatabase, InitiatorsSkipEmptyOnesButKeepTheLeadingBlank)
{
    std::unique_ptr<QComboBox> box(CreateInitiatorCombo());
    const QStringList items = Items(*box);
    ASSERT_FALSE(items.isEmpty());
    EXPECT_TRUE(items[0].isEmpty());
    // Blank initiators from the rows are left out, so the one blank is the leading item.
    EXPECT_EQ(Sorted(items.mid(1)), (QStringList{"alice", "bob"}));
}

TEST_P(ComboFromDatabase, RateClassesWithoutFirstItem)
{
    std::unique_ptr<QComboBox> box(CreateRateClassCombo());
    EXPECT_EQ(Sorted(Items(*box)), (QStringList{"LPR", "SHIBOR"}));
}

TEST_P(ComboFromDatabase, StructureNamesWithoutGroupsAndCompletion)
{
    std::unique_ptr<QComboBox> box(CreateStructureTypeCombo());
    const QStringList items = Items(*box);
    ASSERT_FALSE(items.isEmpty());
    EXPECT_TRUE(items[0].isEmpty());
    EXPECT_EQ(Sorted(items.mid(1)),
              Sorted({QStringLiteral("雪球"), QStringLiteral("小雪球"), QStringLiteral("鲨鱼鳍")}));
    EXPECT_TRUE(box->isEditable());
    EXPECT_EQ(box->styleSheet(), QStringLiteral("QComboBox{combobox-popup: 1;}"));
    QCompleter* completer = box->completer();
    ASSERT_NE(completer, nullptr);
    EXPECT_EQ(completer->filterMode(), Qt::MatchContains);
    // The completer matches inside a name, not just at its start: this character is in two of the
    // three names.
    completer->setCompletionPrefix(QStringLiteral("球"));
    QStringList found;
    // setCurrentRow() returns false past the last match, which ends the loop.
    for (int i = 0; completer->setCurrentRow(i); ++i)
        found << completer->currentCompletion();
    EXPECT_EQ(Sorted(found), Sorted({QStringLiteral("雪球"), QStringLiteral("小雪球")}));
}

TEST_P(ComboFromDatabase, CounterpartyIds)
{
    std::unique_ptr<QComboBox> plain(CreateClientCombo(false));
    EXPECT_EQ(Sorted(Items(*plain)), (QStringList{"CP001", "CP002"}));
    QComboBox box;
    box.addItem("stale");
    FillCounterpartyCombo(&box, true);
    // The old item is gone: one blank and two ids make three.
    EXPECT_EQ(box.count(), 3);
    EXPECT_TRUE(box.itemText(0).isEmpty());
    EXPECT_EQ(box.currentIndex(), 0);
}

TEST_P(ComboFromDatabase, FailedStatementKeepsTheClearedBoxAndBlank)
{
    QComboBox box;
    box.addItem("stale");
    // The table does not exist, so the query fails. The box must still lose "stale" and gain its
    // blank, so a failure leaves no outdated choices behind.
    FillComboFromQuery(&box, QStringLiteral("select nothing from no_such_table;"), true);
    EXPECT_EQ(Items(box), (QStringList{QString()}));
}

TEST_P(ComboFromDatabase, ClientNamesWithCompletion)
{
    std::unique_ptr<QComboBox> box(CreateMatchComboBox(true));
    // The factory returns a plain QComboBox pointer; the cast proves the real type.
    auto* match = qobject_cast<QMatchComboBox*>(box.get());
    ASSERT_NE(match, nullptr);
    const QStringList items = Items(*box);
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(items[0].isEmpty());
    // One name holds an apostrophe and one is Chinese; both must arrive unchanged.
    EXPECT_EQ(Sorted(items.mid(1)), (QStringList{QStringLiteral("O'Neil 资本"), QStringLiteral("华泰证券衍生品部")}));
    ASSERT_NE(box->completer(), nullptr);
    EXPECT_EQ(box->completer()->filterMode(), Qt::MatchContains);

    // A refill clears first, and without the blank two names remain.
    FillMatchComboBox(box.get(), false);
    EXPECT_EQ(box->count(), 2);
}

TEST_P(ComboFromDatabase, PhysicalAccounts)
{
    std::unique_ptr<QComboBox> box(CreateTradeAccountCombo());
    EXPECT_EQ(Items(*box), (QStringList{QString(), "301001", "302001"}));
    box->addItem("stale");
    FillTradeAccountCombo(box.get());
    // "stale" is cleared, leaving the blank and two accounts.
    EXPECT_EQ(box->count(), 3);
}

TEST_P(ComboFromDatabase, ChildAccounts)
{
    std::unique_ptr<QComboBox> box(CreateChildAccountCombo());
    EXPECT_EQ(Items(*box), (QStringList{QString(), "20001", "20002"}));
}

TEST_P(ComboFromDatabase, UsersByTradingPermission)
{
    std::unique_ptr<QComboBox> traders(CreateUserCombo());
    EXPECT_EQ(Items(*traders), (QStringList{QString(), "u1", "u3"}));
    // The flag selects users by permission: true lists u1 and u3, as the plain factory does, and
    // false lists u2. The blank is there in both.
    std::unique_ptr<QComboBox> others(CreateUserComboWith(false));
    EXPECT_EQ(Items(*others), (QStringList{QString(), "u2"}));
}

TEST_P(ComboFromDatabase, CalendarNamesAndCentres)
{
    // Both pointers start as null, which asks the function to create the boxes; it hands them back
    // through the arguments.
    QComboBox* names = nullptr;
    QComboBox* centres = nullptr;
    CreateCalendarCombo(&names, &centres);
    // The new boxes belong to the caller, so they are taken over before an assertion can leave the
    // test.
    std::unique_ptr<QComboBox> ownNames(names), ownCentres(centres);
    ASSERT_NE(names, nullptr);
    ASSERT_NE(centres, nullptr);
    EXPECT_EQ(Items(*names), (QStringList{QString(), "CAL_CNY", "CAL_HKD"}));
    EXPECT_EQ(Items(*centres), (QStringList{QString(), QStringLiteral("上海"), QStringLiteral("香港")}));

    // An existing names box is cleared and refilled; a null centres pointer is left alone.
    names->addItem("extra");
    QComboBox* existing = names;
    CreateCalendarCombo(&names, nullptr);
    // The pointer must be unchanged, as ownNames still owns that box.
    EXPECT_EQ(names, existing);
    EXPECT_EQ(names->count(), 3);
    // Null for both arguments is allowed.
    CreateCalendarCombo(nullptr, nullptr);
}

TEST_P(ComboFromDatabase, CalendarYearsNewestFirst)
{
    std::unique_ptr<QComboBox> box(CreateCalendarYearCombo(nullptr));
    EXPECT_EQ(Items(*box), (QStringList{QString(), "2022", "2021", "2020"}));
    box->addItem("x");
    // A box passed in is refilled and returned, so the result is the one already owned here and
    // must not get a second owner. With "x" cleared, the blank and three years make four.
    EXPECT_EQ(CreateCalendarYearCombo(box.get()), box.get());
    EXPECT_EQ(box->count(), 4);
}

TEST_P(ComboFromDatabase, ExchangeRowByPosition)
{
    // ReadExchangeRow takes columns by position, so the order given by "select *" has to match the
    // order it reads in.
    QSqlQuery query(db->manager().Connection());
    ASSERT_TRUE(query.exec(QStringLiteral("select * from exchange;")));
    // A QSqlQuery starts before its first row, so next() must succeed before any value is read.
    ASSERT_TRUE(query.next());
    ExchangeRow row;
    ReadExchangeRow(row, query);
    EXPECT_EQ(row.InnerCode, 83);
    EXPECT_EQ(row.InternalMarketCode, QStringLiteral("SSE"));
    EXPECT_EQ(row.ChineseFullName, QStringLiteral("上海证券交易所"));
    EXPECT_EQ(row.InternalMarketAbbr, QStringLiteral("上交所"));
    EXPECT_EQ(row.EnglishFullName, QStringLiteral("Shanghai Stock Exchange"));
    EXPECT_EQ(row.CalendarName, QStringLiteral("CAL_CNY"));
}

// Both backends run the same tests on the same fixture data, so a difference between their SQL
// shows up as one failing name.
INSTANTIATE_TEST_SUITE_P(Backends, ComboFromDatabase,
                         ::testing::Values(TestDb::Backend::SQLite, TestDb::Backend::MariaDB),
                         [](const auto& info) { return std::string(TestDb::BackendName(info.param)); });

// Without a database every box keeps its cleared state and first item.
TEST(ComboWithoutDatabase, BoxesKeepTheirFirstItems)
{
    // Relies on the earlier fixtures having removed their database.
    ASSERT_EQ(GetDatabase(), nullptr);
    std::unique_ptr<QComboBox> books(CreateBookAccountCombo(true, 0));
    EXPECT_EQ(Items(*books), (QStringList{QString()}));
    std::unique_ptr<QComboBox> users(CreateUserCombo());
    EXPECT_EQ(Items(*users), (QStringList{QString()}));
    std::unique_ptr<QComboBox> physical(CreateTradeAccountCombo());
    EXPECT_EQ(Items(*physical), (QStringList{QString()}));
    std::unique_ptr<QComboBox> children(CreateChildAccountCombo());
    EXPECT_EQ(Items(*children), (QStringList{QString()}));
    std::unique_ptr<QComboBox> sources(CreateSourceCombo(true));
    EXPECT_EQ(Items(*sources), (QStringList{"-"}));
    std::unique_ptr<QComboBox> years(CreateCalendarYearCombo(nullptr));
    EXPECT_EQ(Items(*years), (QStringList{QString()}));

    // This box differs from those above: without a database the fill neither clears it nor adds a
    // blank, although the flag asks for one.
    QMatchComboBox match({QStringLiteral("keep")});
    FillMatchComboBox(&match, true);
    EXPECT_EQ(Items(match), (QStringList{"keep"}));
}
