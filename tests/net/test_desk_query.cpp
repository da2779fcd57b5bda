/*
 * Feeds SQL texts to DeskQuery::Parse and checks how each is classified: a synchronisation query,
 * a user information query or a refusal with a reason. No database is opened; the tests compare
 * the fields that parsing fills, such as start time, limit, columns and key values. Each table of
 * cases goes through one loop that checks the kind first and then only the fields that matter for
 * that kind.
 */
#include "tools/desk_server/DeskQuery.h"
#include "tools/desk_server/DeskSchema.h"

#include <gtest/gtest.h>

namespace {

// Names 18 columns, a number that the canonical name test below counts on.
const char* kUserInfoSql =
    "select UserID,UserName,NickName,TradingPermission,Role,State,created,Disabled,operator,IsRejected,BlackList,"
    "WechatNO,Email,CardPic,VERSION,Expire,AccessList,Remark from account_user_login where UserID='demo'";

// The table travels beside the SQL text, and the two have to agree: "tableMemberDiffers" names
// daily_quote but selects from secu_basic_info, and is refused.
struct QueryCase
{
    const char* name;
    const char* table;
    QString sql;
    DeskQuery::Kind kind;
    const char* detail; // accepted: since or user id; refused: part of the reason
    // Compared for synchronisation queries only; the 0 in the other cases is a filler.
    int limit;
};

} // namespace

// Covers the limit and the quoting besides the shapes. A limit of 2000 is kept, while 999999 and a
// missing limit both come back as kMaxRows. The doubled quote in 'O''Brien' is read as one, which
// gives the user id O'Brien.
TEST(DeskQuery, OnlyTheTwoClientShapesOnWhitelistedTablesPass)
{
    const QueryCase cases[] = {
        {"sync", "daily_quote", "select * from daily_quote where OpDatetime > '2020-01-01 00:00:00' limit 2000",
         DeskQuery::SyncTable, "2020-01-01 00:00:00", 2000},
        {"syncNoLimitCaseAndSemicolon", "trade_calendar",
         "SELECT * FROM trade_calendar WHERE OpDatetime>'2024-01-01 00:00:00';", DeskQuery::SyncTable,
         "2024-01-01 00:00:00", DeskQuery::kMaxRows},
        {"syncLimitCapped", "correlation", "select * from correlation where OpDatetime > '2020-01-01 00:00:00' limit 999999",
         DeskQuery::SyncTable, "2020-01-01 00:00:00", DeskQuery::kMaxRows},
        {"userInfo", "account_user_login", kUserInfoSql, DeskQuery::UserInfo, "demo", 0},
        {"userIdWithQuote", "account_user_login", "select UserID from account_user_login where UserID='O''Brien'",
         DeskQuery::UserInfo, "O'Brien", 0},

        {"tableMemberDiffers", "daily_quote", "select * from secu_basic_info where OpDatetime > '2020-01-01 00:00:00'",
         DeskQuery::Refused, "table not available", 0},
        {"tableNotSynchronised", "account_child_fund",
         "select * from account_child_fund where OpDatetime > '2020-01-01 00:00:00'", DeskQuery::Refused,
         "table not available", 0},
        {"sqliteMaster", "sqlite_master", "select * from sqlite_master where OpDatetime > '2020-01-01 00:00:00'",
         DeskQuery::Refused, "table not available", 0},
        {"usersAsSyncTable", "account_user_login",
         "select * from account_user_login where OpDatetime > '2020-01-01 00:00:00'", DeskQuery::Refused,
         "table not available", 0},
        {"union", "daily_quote",
         "select * from daily_quote where OpDatetime > '2020-01-01 00:00:00' union select password from account_user_login",
         DeskQuery::Refused, "not supported", 0},
        {"orTrue", "daily_quote", "select * from daily_quote where OpDatetime > '' or 1=1 --'", DeskQuery::Refused,
         "not supported", 0},
        {"secondStatement", "daily_quote",
         "select * from daily_quote where OpDatetime > '2020-01-01 00:00:00'; drop table daily_quote",
         DeskQuery::Refused, "not supported", 0},
        {"badTime", "daily_quote", "select * from daily_quote where OpDatetime > '2020-01-01'", DeskQuery::Refused,
         "bad time", 0},
        {"delete", "daily_quote", "delete from daily_quote", DeskQuery::Refused, "not supported", 0},
        {"passwordColumn", "account_user_login", "select password from account_user_login where UserID='demo'",
         DeskQuery::Refused, "column not available: password", 0},
        {"serverOnlyColumn", "account_user_login",
         "select UserID,MustChangePassword from account_user_login where UserID='demo'", DeskQuery::Refused,
         "column not available", 0},
        {"userOrTrue", "account_user_login",
         "select UserID from account_user_login where UserID='demo' or '1'='1'", DeskQuery::Refused, "not supported",
         0},
        {"userOtherTable", "daily_quote", "select SecuCode from daily_quote where UserID='demo'", DeskQuery::Refused,
         "table not available", 0},
        {"tooLong", "daily_quote",
         "select * from daily_quote where OpDatetime > '2020-01-01 00:00:00'" + QString(5000, ' '), DeskQuery::Refused,
         "too long", 0},
        {"empty", "", "", DeskQuery::Refused, "not supported", 0},
    };
    for (const QueryCase& c : cases) {
        const DeskQuery q = DeskQuery::Parse(c.table, c.sql);
        EXPECT_EQ(q.kind, c.kind) << c.name << ": " << q.error.toStdString();
        if (c.kind == DeskQuery::SyncTable) {
            EXPECT_EQ(q.since, QString(c.detail)) << c.name;
            EXPECT_EQ(q.limit, c.limit) << c.name;
            // The star is replaced by the schema's own column list. FindSyncTable is dereferenced
            // at once, so a case that expects SyncTable has to name a table the schema knows.
            EXPECT_EQ(q.columns, DeskSchema::ColumnNames(*DeskSchema::FindSyncTable(c.table))) << c.name;
        } else if (c.kind == DeskQuery::UserInfo) {
            EXPECT_EQ(q.userId, QString(c.detail)) << c.name;
        } else {
            // Looks for a part of the reason, so the wording around it may change without breaking
            // the case.
            EXPECT_TRUE(q.error.contains(c.detail)) << c.name << ": " << q.error.toStdString();
        }
    }
}

// Letter case and blanks around the commas do not matter in the request: "userid, BLACKLIST
// ,Remark" gives UserID, BlackList, Remark.
TEST(DeskQuery, UserColumnsComeBackInTheirCanonicalNamesAndOrder)
{
    const DeskQuery q = DeskQuery::Parse("account_user_login",
                                         "select userid, BLACKLIST ,Remark from account_user_login where UserID = 'x'");
    // Stops here on a refusal, because the column list means something only for an accepted query.
    ASSERT_EQ(q.kind, DeskQuery::UserInfo) << q.error.toStdString();
    EXPECT_EQ(q.columns, QStringList({"UserID", "BlackList", "Remark"}));
    const DeskQuery all = DeskQuery::Parse("account_user_login", kUserInfoSql);
    EXPECT_EQ(all.columns.size(), 18);
}

// The continuation inside one change time: only on the table's key, at the
// start time, with as many literals as the key has columns; the values are
// parsed, never run.
TEST(DeskQuery, TieBreakOnTheKeyGoesOnAfterOneRow)
{
    struct Case
    {
        const char* name;
        const char* sql;
        bool accepted;
        // The literals of the tie-break without their quotes, in key order: '20240102','O''Neil'
        // becomes 20240102 and O'Neil. Empty when the query has no tie-break.
        QVariantList afterKey;
        // True when the order goes on from OpDatetime through all the key columns.
        bool keyOrdered;
    };
    const char* const head = "select * from daily_quote where ";
    const auto sql = [&](const char* tail) { return QString(head) + tail; };
    // The tie-break form: the time bound alone at the top, then the key.
    const auto tie = [](const char* time, const char* keys, const char* values) {
        // The outer bound is fixed at 2024-01-01, and only the inner time is a parameter, so
        // "otherTime" can make the two differ. A tie-break is accepted only where they are equal.
        return QString("OpDatetime >= '2024-01-01 00:00:00' and (OpDatetime > '%1' or (%2) > (%3))")
            .arg(time, keys, values);
    };
    // These byte arrays own the text that the cases point into through constData, so they have to
    // live until the loop is done.
    const QByteArray tieBreak = (tie("2024-01-01 00:00:00", "Date, SecuCode", "'20240102','O''Neil'") +
                                 " order by OpDatetime, Date, SecuCode limit 2000")
                                    .toUtf8();
    const QByteArray otherTime = tie("2024-01-02 00:00:00", "Date, SecuCode", "'20240102','x'").toUtf8();
    const QByteArray otherColumns = tie("2024-01-01 00:00:00", "SecuName", "'x'").toUtf8();
    const QByteArray tooFew = tie("2024-01-01 00:00:00", "Date, SecuCode", "'20240102'").toUtf8();
    const QByteArray subSelect = tie("2024-01-01 00:00:00", "Date, SecuCode", "(select 1),'x'").toUtf8();
    // Closes the value list early and leaves the last parenthesis to the template: the text ends
    // in ('a','b') or (1=1)). The parentheses balance, so a check that only counted them would let
    // it through.
    const QByteArray injection = tie("2024-01-01 00:00:00", "Date, SecuCode", "'a','b') or (1=1").toUtf8();
    const Case cases[] = {
        {"tieBreak", tieBreak.constData(), true, {"20240102", "O'Neil"}, true},
        {"keyOrderOnly", "OpDatetime > '2024-01-01 00:00:00' order by OpDatetime, date, secucode limit 2000", true,
         {}, true},
        {"otherTime", otherTime.constData(), false, {}, false},
        {"otherColumns", otherColumns.constData(), false, {}, false},
        {"tooFewValues", tooFew.constData(), false, {}, false},
        {"subSelect", subSelect.constData(), false, {}, false},
        {"injection", injection.constData(), false, {}, false},
        {"orFormAtTheTop",
         "OpDatetime > '2024-01-01 00:00:00' or (OpDatetime = '2024-01-01 00:00:00' and (Date, SecuCode) > "
         "('a','b')) order by OpDatetime",
         false, {}, false},
        {"orderByOtherColumns", "OpDatetime > '2024-01-01 00:00:00' order by OpDatetime, SecuCode, Date", false, {},
         false},
    };
    for (const Case& c : cases) {
        const DeskQuery q = DeskQuery::Parse("daily_quote", sql(c.sql));
        EXPECT_EQ(q.kind == DeskQuery::SyncTable, c.accepted) << c.name << ": " << q.error.toStdString();
        // A refused query has no further fields worth comparing.
        if (!c.accepted)
            continue;
        EXPECT_EQ(q.afterKey, c.afterKey) << c.name;
        EXPECT_EQ(q.keyOrdered, c.keyOrdered) << c.name;
        // The key comes back in the schema's spelling even for "keyOrderOnly", which writes date,
        // secucode, and it is filled there although no tie-break is present.
        EXPECT_EQ(q.key, QStringList({"Date", "SecuCode"})) << c.name;
    }
}

// Looks at the order by clause without key columns. It may be missing, may end in asc and may be
// written in any case, but desc, another column alone, or a limit placed before it leads to a
// refusal. Without a limit the accepted query gets kMaxRows.
TEST(DeskQuery, OrderByChangeTimeIsTheOnlyOrderAccepted)
{
    struct Case
    {
        const char* name;
        const char* sql;
        bool accepted;
        // False for an accepted query without order by: the parser reports that no order was asked
        // for instead of assuming one.
        bool ordered;
        int limit;
    };
    const Case cases[] = {
        {"noOrder", "select * from daily_quote where OpDatetime > '2020-01-01 00:00:00' limit 5", true, false, 5},
        {"ordered",
         "select * from daily_quote where OpDatetime > '2020-01-01 00:00:00' order by OpDatetime limit 2000", true,
         true, 2000},
        {"orderedAscNoLimit", "select * from daily_quote where OpDatetime > '2020-01-01 00:00:00' ORDER BY opdatetime ASC",
         true, true, DeskQuery::kMaxRows},
        {"descending", "select * from daily_quote where OpDatetime > '2020-01-01 00:00:00' order by OpDatetime desc",
         false, false, 0},
        {"otherColumn", "select * from daily_quote where OpDatetime > '2020-01-01 00:00:00' order by SecuCode", false,
         false, 0},
        {"limitBeforeOrder",
         "select * from daily_quote where OpDatetime > '2020-01-01 00:00:00' limit 5 order by OpDatetime", false, false,
         0},
    };
    for (const Case& c : cases) {
        const DeskQuery q = DeskQuery::Parse("daily_quote", c.sql);
        EXPECT_EQ(q.kind == DeskQuery::SyncTable, c.accepted) << c.name << ": " << q.error.toStdString();
        if (!c.accepted)
            continue;
        EXPECT_EQ(q.ordered, c.ordered) << c.name;
        EXPECT_EQ(q.limit, c.limit) << c.name;
    }
}
