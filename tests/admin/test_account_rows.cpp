/*
 * Checks the admin statements for physical accounts, books, trade accounts, users, bindings,
 * deletions and the user log on both backends, reading back what was stored with plain SQL or the
 * loaders. Several cases save a row, change columns by direct SQL, save again and look at which
 * columns survived. Values with quotes and backslashes run through many of them, because MariaDB
 * by default treats a backslash in a string as an escape and SQLite does not. The AdminTexts cases
 * at the end test pure text conversions and need no database.
 */
#include "AdminTestSupport.h"

#include "admin/AccountDeletions.h"
#include "admin/PhysicalAccounts.h"
#include "admin/TradeAccounts.h"
#include "admin/UserAccounts.h"
#include "admin/UserLog.h"
#include "app/RowTables.h"
#include "app/records/AccountChildTable.h"
#include "app/records/AccountUserLogin.h"
#include "support/TestLog.h"

#include <QFile>
#include <QTemporaryDir>

using AdminTest::AdminDbTest;
using AdminTest::Awkward;

namespace {

class AccountRows : public AdminDbTest
{
};

// A row with awkward text in its name and a quote in its password, so a save with faulty quoting
// fails or stores something else. Each case sets its own counter parameters on top.
AccountPhysicalRow PhysicalRow(qint32 account, const QString& type)
{
    AccountPhysicalRow row;
    row.Account = account;
    row.AccountName = Awkward(QStringLiteral("名称"));
    row.Division = QStringLiteral("14");
    row.AccountState = QStringLiteral("正常");
    row.CounterType = type;
    row.LoginID = QStringLiteral("inv");
    row.LoginPassword = QStringLiteral("s3cret'pw");
    row.EstablishedDate = QStringLiteral("20240102");
    return row;
}

} // namespace

TEST_P(AccountRows, PhysicalAccountSaveInsertsThenUpdatesKeepingTheStoredFundTotal)
{
    AccountPhysicalRow row = PhysicalRow(9001, QStringLiteral("CTP"));
    // The values end in a quote and a backslash on purpose: an unescaped backslash there would
    // swallow the closing quote of the SQL string on MariaDB.
    ApplyCounterParameters(row, 1, {{"BrokerName", "a"}, {"BrokerID", "b'"}, {"AppID", "c"}, {"AuthCode", "d\\"}});
    ASSERT_TRUE(SavePhysicalAccount(row));
    // The total is changed behind the row object, which still holds its old value; the second save
    // must not write that old value back.
    ASSERT_TRUE(db->Exec("update account_physical set FundTotal=1234.56 where Account=9001"));

    row.Remark = Awkward(QStringLiteral("备注"));
    row.AccountState = QStringLiteral("停用");
    ASSERT_TRUE(SavePhysicalAccount(row));
    AccountPhysicalTable stored;
    ASSERT_TRUE(LoadPhysicalAccounts(stored, "9001"));
    // One row after two saves: the second found the account and updated it.
    ASSERT_EQ(stored.size(), 1u);
    const AccountPhysicalRow& s = stored.front();
    EXPECT_EQ(s.AccountName, Awkward("名称"));
    EXPECT_EQ(s.Remark, Awkward("备注"));
    EXPECT_EQ(s.AccountState, "停用");
    EXPECT_DOUBLE_EQ(s.FundTotal, 1234.56);
    EXPECT_EQ(s.LoginPassword, "s3cret'pw");
    EXPECT_EQ(QStringList({s.BrokerName, s.BrokerID, s.AppID, s.AuthCode}), QStringList({"a", "b'", "c", "d\\"}));
    // Columns that counter type 1 has no parameter for stay empty.
    EXPECT_EQ(QStringList({s.FundAccountCode, s.SecurityAccountCode, s.PortfolioCode}), QStringList({"", "", ""}));
    // The parameters are kept a second time by name, and both copies must give the same text back.
    EXPECT_EQ(ProjectValue(s, "BrokerID"), "b'");
    EXPECT_EQ(ProjectValue(s, "AuthCode"), "d\\");
}

TEST_P(AccountRows, AFailedPhysicalSaveLogsNoPassword)
{
    ASSERT_TRUE(db->Exec("drop table account_physical"));
    // With the Account column alone, the insert names columns that do not exist and fails on
    // either backend.
    ASSERT_TRUE(db->Exec("create table account_physical (Account integer)"));
    const int mark = TestLog::Mark();
    EXPECT_FALSE(SavePhysicalAccount(PhysicalRow(9002, "SM")));
    const QString logged = TestLog::LinesSince(mark).join('\n');
    // Proves that the failed statement was logged at all; without it the next check would pass on
    // an empty log.
    EXPECT_TRUE(logged.contains("insert into account_physical")) << logged.toStdString();
    // The part before the quote is searched for, since the quote may be written escaped in the
    // statement and the whole password would then not be found.
    EXPECT_FALSE(logged.contains("s3cret")) << logged.toStdString();
}

TEST_P(AccountRows, OrvoImportSetsTheCodeOfThatUsersAccountsOnly)
{
    // Two accounts of the same counter type that differ in their user, both starting from the code
    // "old", so an update that reaches too far shows.
    AccountPhysicalRow mine = PhysicalRow(9101, "Orvo");
    ApplyCounterParameters(mine, 7, {{"Orvo用户", "alice"}, {"授权码", "old"}});
    AccountPhysicalRow other = PhysicalRow(9102, "Orvo");
    ApplyCounterParameters(other, 7, {{"Orvo用户", "bob"}, {"授权码", "old"}});
    ASSERT_TRUE(SavePhysicalAccount(mine));
    ASSERT_TRUE(SavePhysicalAccount(other));
    // Set on both rows, to see that the change of the code leaves the totals alone.
    ASSERT_TRUE(db->Exec("update account_physical set FundTotal=10.25"));

    QTemporaryDir dir;
    // The user is the file name up to its first dot: alice.v2.txt gives alice, not alice.v2.
    const QString path = dir.filePath("alice.v2.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The code may be spread over lines; they are joined without the line breaks, giving AB12CD34.
    file.write("AB12\nCD34\n");
    file.close();
    QString code;
    ASSERT_TRUE(ReadOrvoAuthCode(path, code));
    EXPECT_EQ(OrvoUserOfFile(path), "alice");
    // The result is the number of accounts changed, here the one of alice.
    EXPECT_EQ(UpdateOrvoAuthCode(OrvoUserOfFile(path), code), 1);

    AccountPhysicalTable rows;
    LoadPhysicalAccounts(rows);
    ASSERT_EQ(rows.size(), 2u);
    for (const AccountPhysicalRow& row : rows) {
        EXPECT_EQ(ProjectValue(row, "授权码"), row.Account == 9101 ? "AB12CD34" : "old");
        // Counter type 7 keeps its code among the named parameters, so the AuthCode column stays
        // empty even after the update.
        EXPECT_EQ(row.AuthCode, "");
        EXPECT_DOUBLE_EQ(row.FundTotal, 10.25);
    }
}

TEST_P(AccountRows, BooksSaveByTradeAccountAndTheTradeAccountBookKeepsWhatItsFormLacks)
{
    BookRow book;
    book.BookID = 501;
    book.BookAccount = 501;
    book.BookType = "交易";
    book.BookName = Awkward("簿记");
    book.Division = "部门";
    book.Trader = "t1";
    book.NonTrader = "n1";
    book.Memo = Awkward("memo");
    book.CreateTime = "20240101";
    book.Status = "正常";
    ASSERT_TRUE(SaveBook(book));
    // The same BookAccount again: the save must update the row, not add a second one.
    book.BookName = "renamed";
    ASSERT_TRUE(SaveBook(book));
    std::vector<BookRow> stored;
    ASSERT_TRUE(QueryBooks(stored, "select * from book;"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].BookName, "renamed");
    EXPECT_EQ(stored[0].Memo, Awkward("memo"));

    // The trade account form knows no division, traders or memo, so they are empty here; saving
    // must not blank the stored ones.
    BookRow fromTradeForm;
    fromTradeForm.BookID = 501;
    fromTradeForm.BookAccount = 501;
    fromTradeForm.BookType = "复制";
    fromTradeForm.BookName = "501";
    fromTradeForm.CreateTime = "20250505";
    fromTradeForm.Status = "正常";
    ASSERT_TRUE(SaveTradeAccountBook(fromTradeForm));
    stored.clear();
    ASSERT_TRUE(QueryBooks(stored, "select * from book;"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].BookType, "复制");
    EXPECT_EQ(stored[0].BookName, "501");
    // CreateTime stays 20240101 although the form brought 20250505: an existing book keeps its
    // first date.
    EXPECT_EQ(QStringList({stored[0].Division, stored[0].Trader, stored[0].NonTrader, stored[0].Memo,
                           stored[0].CreateTime}),
              QStringList({"部门", "t1", "n1", Awkward("memo"), "20240101"}));

    // No row exists for 502, so this save inserts, and here the form's own date is the one stored.
    BookRow fresh = fromTradeForm;
    fresh.BookID = fresh.BookAccount = 502;
    ASSERT_TRUE(SaveTradeAccountBook(fresh));
    EXPECT_EQ(db->Rows("select CreateTime from book where BookAccount=502"), QStringList{"20250505"});
}

TEST_P(AccountRows, BookFilterPicksTypeAndStatus)
{
    // One book in each of three states, 正常, 禁用 and 停用, with the first of another type than the
    // other two.
    ASSERT_TRUE(db->Exec("insert into book values(1,'复制','a',1,'','','','','','正常','标的分类','')"));
    ASSERT_TRUE(db->Exec("insert into book values(2,'交易','b',2,'','','','','','禁用','标的分类','')"));
    ASSERT_TRUE(db->Exec("insert into book values(3,'交易','c',3,'','','','','','停用','标的分类','')"));
    // Sorted, so the expected lists do not depend on the order the database returns rows in.
    auto ids = [](const QString& where) {
        std::vector<BookRow> rows;
        QueryBooks(rows, "select * from book " + where + ";");
        QStringList out;
        for (const BookRow& row : rows)
            out << QString::number(row.BookID);
        out.sort();
        return out;
    };
    EXPECT_EQ(ids(BookFilter("", false, false)), QStringList({"1", "2", "3"}));
    // The two flags narrow by status when they differ. Equal, set or not, they let every status
    // through, which is how the 停用 book 3 gets into the list.
    EXPECT_EQ(ids(BookFilter("", true, true)), QStringList({"1", "2", "3"}));
    EXPECT_EQ(ids(BookFilter("交易", false, false)), QStringList({"2", "3"}));
    // The second flag alone picks the 禁用 book 2.
    EXPECT_EQ(ids(BookFilter("", false, true)), QStringList({"2"}));
    // The first flag alone drops both 交易 books, as one is 禁用 and the other 停用.
    EXPECT_EQ(ids(BookFilter("交易", true, false)), QStringList());
}

TEST_P(AccountRows, TradeAccountListAndLinkConflicts)
{
    // 101 has two divisions on the same physical account, 102 has divisions outside the usual
    // three, and 103 has no link at all.
    for (const char* sql : {"insert into account_child values(101,'',0)", "insert into account_child values(102,'',0)",
                            "insert into account_child values(103,'',0)",
                            "insert into account_child_fund values(101,'股票',900)",
                            "insert into account_child_fund values(101,'ETF期权',900)",
                            "insert into account_child_fund values(101,'期货',901)",
                            "insert into account_child_fund values(102,'收益互换',902)",
                            "insert into account_child_fund values(102,'other',903)",
                            "insert into account_user values('u''1',101,20240101)"})
        ASSERT_TRUE(db->Exec(sql)) << sql;
    EXPECT_EQ(ListTradeAccounts(""), (std::vector<qint32>{101, 102, 103}));
    // Account 101 is linked to 900 twice but is listed once.
    EXPECT_EQ(ListTradeAccounts("900"), (std::vector<qint32>{101}));
    const TradeAccountLine line = DescribeTradeAccount(101);
    EXPECT_EQ(line.user, "u'1");
    // The slots stand for 股票, 期货 and ETF期权 in that order, not in the order of the inserts.
    EXPECT_EQ(QStringList({line.physical[0], line.physical[1], line.physical[2]}),
              QStringList({"900", "901", "900"}));
    const TradeAccountLine other = DescribeTradeAccount(102);
    // The division named other shows in the first slot; the 902 of 收益互换 appears in none of the
    // three.
    EXPECT_EQ(QStringList({other.physical[0], other.physical[1], other.physical[2]}), QStringList({"903", "", ""}));

    LinkConflict conflict;
    // An account's own links are no conflict with itself, and blanks around its number do not
    // matter.
    EXPECT_EQ(FindLinkConflict(" 101 ", {"900", "901"}, conflict), LinkCheck::Free);
    // 905 is linked to nobody, so the check passes over it and reports 901, which 101 holds.
    ASSERT_EQ(FindLinkConflict("104", {"905", "901"}, conflict), LinkCheck::Conflict);
    EXPECT_EQ(conflict.physical, "901");
    EXPECT_EQ(conflict.otherAccount, "101");
}

TEST_P(AccountRows, LinkAndChildStatementsWriteExactRows)
{
    const AccountChildFundRow link{7, Awkward("期货"), 8};
    ASSERT_TRUE(ExecAdminStatement(link.InsertSql()));
    EXPECT_EQ(db->Rows("select * from account_child_fund"), QStringList{"7|" + Awkward("期货") + "|8"});
    // The delete has to quote the division just as the insert did, or it would match no row and
    // leave the link.
    ASSERT_TRUE(ExecAdminStatement(link.DeleteSql()));
    EXPECT_EQ(db->Rows("select * from account_child_fund"), QStringList());
    AccountChildRow child;
    child.Account = 7;
    child.Amount = 10000000.0;
    ASSERT_TRUE(ExecAdminStatement(child.InsertSql()));
    // The cast makes the sum print as 10000000 on both backends, whatever form each gives a
    // fractional column.
    EXPECT_EQ(db->Rows("select Account, cast(Fund as integer) from account_child"), QStringList{"7|10000000"});
}

TEST_P(AccountRows, UserSaveInsertsAndUpdateKeepsTheProfileColumns)
{
    AccountUserLogin user;
    user.UserID = Awkward("u");
    user.UserName = "名字";
    user.password = "0123456789abcdef0123456789abcdef";
    user.Role = "风控";
    user.AccessList = "10.0.0.1:00-1A;";
    ASSERT_TRUE(SaveUserLogin(user));
    // These columns are filled behind the object, whose own copies stay as they were. The second
    // save must leave them out of its update, or it would overwrite them with those.
    ASSERT_TRUE(db->Exec("update account_user_login set WechatNO='wx', Email='e@x', CardPic='pic', VERSION='7', "
                         "NickName='nick', LastLogin='2024-05-06 07:08:09'"));
    user.UserName = Awkward("新名字");
    user.Remark = "r";
    ASSERT_TRUE(SaveUserLogin(user));
    std::vector<AccountUserLogin> rows;
    ASSERT_TRUE(LoadUserLoginRows(rows, user.UserID));
    ASSERT_EQ(rows.size(), 1u);
    const AccountUserLogin& s = rows.front();
    EXPECT_EQ(s.UserName, Awkward("新名字"));
    // The password is stored exactly as handed in, with no further conversion on saving.
    EXPECT_EQ(s.password, user.password);
    EXPECT_EQ(QStringList({s.WechatNO, s.Email, s.CardPic, s.VERSION, s.NickName}),
              QStringList({"wx", "e@x", "pic", "7", "nick"}));
    EXPECT_EQ(s.LastLogin.toString("yyyy-MM-dd hh:mm:ss"), "2024-05-06 07:08:09");
    // No statement here sets this limit; 1000 is what a user gets by default.
    EXPECT_EQ(s.DownloadLimit, 1000);
    EXPECT_EQ(s.Remark, "r");
}

// Both schemas: users without a nick name are many (a registration gives
// none), a nick name names one user.
TEST_P(AccountRows, ManyUsersWithoutANickNameOneWithEachName)
{
    for (const char* id : {"13900000001", "13900000002", "13900000003"}) {
        AccountUserLogin user;
        user.UserID = id;
        user.UserName = id;
        ASSERT_TRUE(SaveUserLogin(user)) << id;
    }
    EXPECT_EQ(db->Rows("select count(*) from account_user_login where NickName = ''"), QStringList{"3"});
    // The name is also the id of the second user, which is allowed: nick names have to differ from
    // each other, not from ids.
    ASSERT_TRUE(db->Exec("update account_user_login set NickName='13900000002' where UserID='13900000001'"));
    // The same name for another user must be refused by the table itself, as this is a plain
    // update with no check in front of it.
    EXPECT_FALSE(db->Exec("update account_user_login set NickName='13900000002' where UserID='13900000003'"));
    EXPECT_EQ(db->Rows("select UserID from account_user_login where NickName = '13900000002'"),
              QStringList{"13900000001"});
}

TEST_P(AccountRows, BindingsNeedAKnownTradeAccount)
{
    ASSERT_TRUE(db->Exec("insert into account_child values(301,'',0)"));
    const QString user = Awkward("b");
    // The account is checked before anything is written: an empty one and one missing from
    // account_child each have their own answer.
    EXPECT_EQ(BindTradeAccount(user, "", 20240101), BindResult::EmptyAccount);
    EXPECT_EQ(BindTradeAccount(user, "302", 20240101), BindResult::UnknownAccount);
    EXPECT_EQ(BindTradeAccount(user, "301", 20240101), BindResult::Done);
    // The same account on another date is a binding of its own, so two rows stand after this.
    EXPECT_EQ(BindTradeAccount(user, "301", 20240102), BindResult::Done);
    EXPECT_EQ(LoadBindings(user).size(), 2u);
    // Unbinding goes by user and account without the date, and takes both rows away.
    EXPECT_TRUE(UnbindTradeAccount(user, "301"));
    EXPECT_TRUE(LoadBindings(user).empty());
}

TEST_P(AccountRows, DeletionsRemoveTheirRowsAndRefuseNonNumbers)
{
    // Account 1 is linked to the physical account 8888, which has no row, and account 2 to 77,
    // which has one; that difference decides what the orphan deletions below remove.
    for (const char* sql : {"insert into account_user_login (UserID) values('x''y')",
                            "insert into account_user values('x''y',1,0)", "insert into account_user values('z',1,0)",
                            "insert into account_child values(1,'',0)", "insert into account_child values(2,'',0)",
                            "insert into account_child_fund values(1,'股票',8888)",
                            "insert into account_child_fund values(2,'股票',77)",
                            "insert into account_physical (Account) values(77)",
                            "insert into book (BookID, BookAccount) values(1,1)",
                            "insert into book (BookID, BookAccount) values(2,2)"})
        ASSERT_TRUE(db->Exec(sql)) << sql;
    EXPECT_TRUE(DeleteUser("x'y"));
    EXPECT_EQ(db->Rows("select UserID from account_user_login"), QStringList());
    // The user's bindings went with the login, while z keeps his on the same account.
    EXPECT_EQ(db->Rows("select User from account_user"), QStringList{"z"});

    // Put into a statement as they are, these texts would delete far more than one row; being no
    // numbers, they are refused.
    EXPECT_FALSE(DeleteChildAccount("1 or 1=1"));
    EXPECT_FALSE(DeletePhysicalAccount("77; delete from book"));
    EXPECT_EQ(db->Rows("select Account from account_child"), QStringList({"1", "2"}));

    // No physical account 8888: account 1 loses its division and then itself.
    EXPECT_TRUE(DeleteOrphanChildAccounts());
    EXPECT_EQ(db->Rows("select Account from account_child"), QStringList{"2"});
    // Must follow the deletion of the orphan accounts: book 1 becomes an orphan when account 1
    // goes.
    EXPECT_TRUE(DeleteOrphanBooks());
    EXPECT_EQ(db->Rows("select BookID from book"), QStringList{"2"});

    // Blanks around a number are accepted, and the account's links are deleted with it.
    EXPECT_TRUE(DeleteChildAccount(" 2 "));
    EXPECT_EQ(db->Rows("select Account from account_child_fund"), QStringList());
    EXPECT_TRUE(DeletePhysicalAccount("77"));
    EXPECT_EQ(db->Rows("select Account from account_physical"), QStringList());
}

TEST_P(AccountRows, UserLogListsAllOrOneUserWithTheTimeNormalised)
{
    // The user's name holds a quote, so the filter for one user below is tried with text that
    // needs escaping.
    ASSERT_TRUE(db->Exec("insert into log_user (user, Mac, IP, Operation, HD, CPU, OpTime) values "
                         "('a''1','m','1.2.3.4','登录','hd','cpu','2024-01-02 03:04:05')"));
    ASSERT_TRUE(db->Exec("insert into log_user (user, Mac, IP, Operation, HD, CPU, OpTime) values "
                         "('b','m','1.2.3.5','退出','hd','cpu','2024-01-03 03:04:05')"));
    UserLogTable all;
    // An empty user means no filter, so both entries come back.
    LoadUserLog("", all);
    EXPECT_EQ(all.size(), 2u);
    UserLogTable one;
    LoadUserLog("a'1", one);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(QStringList({one[0].User, one[0].Mac, one[0].Ip, one[0].Operation, one[0].Disk, one[0].Cpu, one[0].Time}),
              QStringList({"a'1", "m", "1.2.3.4", "登录", "hd", "cpu", "2024-01-02 03:04:05"}));
}

// Covers the TEST_P cases above; the plain TEST cases below run once, without a backend.
ADMIN_BACKENDS(AccountRows);

TEST(AdminTexts, CounterParametersMapIntoTheirColumns)
{
    struct Case
    {
        int type;
        QStringList columns;  // BrokerID, BrokerName, FundAccountCode, SecurityAccountCode, PortfolioCode, AppID, AuthCode
    };
    // A value pN is the parameter at position N of CounterParameterNames for that type. For type 3
    // the BrokerID column expects p3, so its fourth name goes there, and BrokerName takes the
    // seventh, p6. Types whose columns are all empty, -1 among them, map nothing into a column of
    // its own.
    const Case cases[] = {
        {0, {"", "", "", "", "", "", ""}},
        {1, {"p1", "p0", "", "", "", "p2", "p3"}},
        {2, {"p1", "p0", "", "", "", "p2", "p3"}},
        {3, {"p3", "p6", "p1", "p2", "p0", "p4", "p5"}},
        {4, {"p3", "p5", "p1", "p2", "p0", "", "p4"}},
        {6, {"", "", "p1", "p0", "", "", ""}},
        {7, {"", "", "", "", "", "", ""}},
        {8, {"", "", "", "", "", "p0", ""}},
        {10, {"", "p1", "", "", "", "p0", "p2"}},
        {11, {"", "", "", "", "", "", ""}},
        {-1, {"", "", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        const QStringList names = CounterParameterNames(c.type);
        // The names come from the code under test, so the table above pins their order as well:
        // swapping two of them would move the values to other columns.
        CounterParameters parameters;
        for (int i = 0; i < names.size(); ++i)
            parameters.emplace_back(names[i], QStringLiteral("p%1").arg(i));
        AccountPhysicalRow row;
        ApplyCounterParameters(row, c.type, parameters);
        EXPECT_EQ(QStringList({row.BrokerID, row.BrokerName, row.FundAccountCode, row.SecurityAccountCode,
                               row.PortfolioCode, row.AppID, row.AuthCode}),
                  c.columns)
            << "type " << c.type;
        // Each parameter is kept by name too, whether or not it has a column; for type 7 that is
        // the only place.
        EXPECT_EQ(row.Projects.size(), names.size()) << "type " << c.type;
    }
    EXPECT_EQ(CounterParameterNames(7).size(), 11);
}

TEST(AdminTexts, MarketLabelAndAccessLists)
{
    EXPECT_EQ(MarketKindsLabel("14"), "[现货][商品期货]");
    // Each digit from 1 to 4 names a kind, and the x between them is passed over.
    EXPECT_EQ(MarketKindsLabel("2x3"), "[ETF期权][金融期货]");
    EXPECT_EQ(MarketKindsLabel(""), "");

    // With no limit set, the pairs given are left out of the text altogether.
    EXPECT_EQ(FormatAccessList(true, {{"1", "2"}}), "nolimit");
    EXPECT_EQ(FormatAccessList(false, {}), "");
    // Blanks around both parts are trimmed. A pair of empty texts is still written, as a lone
    // colon.
    EXPECT_EQ(FormatAccessList(false, {{" 10.0.0.1 ", "00:1A:2B "}, {"", ""}}), "10.0.0.1:00:1A:2B;:;");
    bool noLimit = false;
    const AccessPairs pairs = ParseAccessList("10.0.0.1:00:1A:2B;:;;10.0.0.2:AA-BB;bad;", noLimit);
    EXPECT_FALSE(noLimit);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], std::make_pair(QString("10.0.0.1"), QString("00:1A:2B")));
    EXPECT_EQ(pairs[1], std::make_pair(QString("10.0.0.2"), QString("AA-BB")));
    // The word nolimit gives no pairs and sets the flag, so an empty result has to be read
    // together with it.
    EXPECT_TRUE(ParseAccessList("nolimit", noLimit).empty());
    EXPECT_TRUE(noLimit);
}

TEST(AdminTexts, LogTimeNormalisation)
{
    // The T becomes a blank and the fraction is cut off, so times from both backends compare as
    // the same text.
    EXPECT_EQ(NormaliseLogTime("2024-01-02T03:04:05.123"), "2024-01-02 03:04:05");
    EXPECT_EQ(NormaliseLogTime("2024-01-02 03:04:05"), "2024-01-02 03:04:05");
    // Text too short to be a time comes back unchanged.
    EXPECT_EQ(NormaliseLogTime("short"), "short");
}
