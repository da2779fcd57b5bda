/*
 * Tests how a registration or a restore writes an account's local rows in one transaction, with
 * the result and code of each step, and how the login services and the registration dialog reach
 * it. RegisterUserLocally inserts seven rows and refuses an account that is already there;
 * RestoreUserLocally keeps the rows it finds and adds the missing ones. Both put funds into the
 * AccountManager store, so a test that looks there creates the store first. Failures are made with
 * triggers that refuse one insert, a proxy that drops the commit's reply and a killed server
 * session.
 */
#include "AdminTestSupport.h"
#include "support/CutProxy.h"
#include "support/SessionFaults.h"

#include "admin/AdminPanels.h"
#include "admin/UserRegistration.h"
#include "app/DatabaseManager.h"
#include "app/records/ZebOTCRspInfo.h"
#include "foundation/LocalCodec.h"
#include "foundation/PackedDateTime.h"
#include "net/PanelLogin.h"
#include "net/PanelUserRegister.h"
#include "support/ScriptedDialogs.h"

#include <QLineEdit>
#include "stores/AccountManager.h"

#include <QString>

#include <cstring>

using AdminTest::AdminDbTest;
using TestDb::Backend;

namespace {

constexpr int32_t kAccount = 70001;

// Every row a registration of kAccount writes, one line per table.
QStringList RowsOfAccount(AdminTest::AdminDb& db)
{
    // A complete registration gives seven lines from six tables, as account_child_fund holds one
    // row for 股票 and one for 期货. The casts give whole numbers, so the money columns read the same
    // on both backends.
    const QString a = QString::number(kAccount);
    QStringList rows;
    rows << db.Rows("select Account, Remark, cast(Fund * 100 as integer) from account_child where Account=" + a);
    rows << db.Rows("select * from account_user where ClientAccount=" + a);
    rows << db.Rows("select * from book where BookAccount=" + a);
    rows << db.Rows("select * from account_child_fund where Account=" + a);
    rows << db.Rows("select TradeDate, Account, cast(FundBalanceCurrent as integer), Currency from fund_account_stock "
                    "where Account=" + a);
    rows << db.Rows("select Account, TradeDate, cast(ClientEquity as integer), Currency from fund_account_fut_opt "
                    "where Account=" + a);
    return rows;
}

class Registration : public AdminDbTest
{
};

// A trigger that refuses inserts into one table, so that one step fails.
QString RefusingTrigger(Backend backend, const QString& table, const QString& condition)
{
    // SQLite puts the condition into WHEN; MariaDB has no such clause, so there it becomes an IF
    // in the body with a SIGNAL. Both fail the one statement and leave the transaction open, so
    // undoing the earlier inserts is up to the registration.
    if (backend == Backend::SQLite)
        return QStringLiteral("create trigger refuse_%1 before insert on %1 when %2 begin select raise(abort, "
                              "'refused'); end")
            .arg(table, condition);
    return QStringLiteral("create trigger refuse_%1 before insert on %1 for each row begin if %2 then signal "
                          "sqlstate '45000' set message_text = 'refused'; end if; end")
        .arg(table, condition);
}

} // namespace

TEST_P(Registration, WritesTheSevenRowsAndAddsTheFundsToTheStore)
{
    AccountManager store;
    uint8_t code = 0;
    // The quote and the backslash would break an insert that pasted the name in unescaped.
    const QByteArray user = QStringLiteral("138'用户\\1").toUtf8();
    ASSERT_EQ(RegisterUserLocally(user.constData(), &code, kAccount, 0), 1);
    EXPECT_EQ(code, 12);
    const QString today = QString::number(GetToday());
    const QString u = QString::fromUtf8(user);
    const QStringList rows = RowsOfAccount(*db);
    // The last argument of the call, 0 here, is the TradeDate of both fund rows, while the binding
    // and the book carry today's date.
    EXPECT_EQ(rows, (QStringList{
                        "70001||0",
                        u + "|70001|" + today,
                        "70001|交易|70001|70001||70001|70001||" + today + "|正常|标的分类|",
                        "70001|期货|8888",
                        "70001|股票|8888",
                        "0|70001|10000000|RMB",
                        "70001|0|10000000|RMB",
                    }))
        << rows.join('\n').toStdString();

    const Fund* stock = store.LocalAccounts().FindFund(kAccount, 0);
    const Fund* futures = store.LocalAccounts().FindFund(kAccount, 1);
    ASSERT_NE(stock, nullptr);
    ASSERT_NE(futures, nullptr);
    // The stock fund starts with an InitialEquity of 0 and the futures fund with 10000000, though
    // both have 10000000 available.
    EXPECT_EQ(stock->InitialEquity, 0.0);
    EXPECT_EQ(stock->Balance, 10000000.0);
    EXPECT_EQ(stock->Available, 10000000.0);
    EXPECT_EQ(futures->InitialEquity, 10000000.0);
    EXPECT_EQ(futures->Available, 10000000.0);
}

TEST_P(Registration, EachFailingStepRollsBackEverythingWithItsCode)
{
    struct Case
    {
        const char* table;
        const char* condition;
        uint8_t code;
        int result;
    };
    // Result and code move together, code = 14 - result: -2 gives 16 and -7 gives 21. The first
    // two inserts share one pair, and the two account_child_fund rows are told apart by Division.
    const Case cases[] = {
        {"account_child", "NEW.Account = 70001", 16, -2},
        {"account_user", "NEW.ClientAccount = 70001", 16, -2},
        {"book", "NEW.BookAccount = 70001", 17, -3},
        {"account_child_fund", "NEW.Division = '股票'", 18, -4},
        {"account_child_fund", "NEW.Division = '期货'", 19, -5},
        {"fund_account_stock", "NEW.Account = 70001", 20, -6},
        {"fund_account_fut_opt", "NEW.Account = 70001", 21, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.condition);
        QString error;
        ASSERT_TRUE(db->Exec(RefusingTrigger(GetParam(), c.table, QString::fromUtf8(c.condition)), &error))
            << error.toStdString();
        uint8_t code = 0;
        EXPECT_EQ(RegisterUserLocally("13800000000", &code, kAccount, 0), c.result);
        EXPECT_EQ(code, c.code);
        // In the last case six inserts have gone through before the refused one, so an empty list
        // means that all of them were undone.
        EXPECT_EQ(RowsOfAccount(*db), QStringList()) << RowsOfAccount(*db).join('\n').toStdString();
        // The trigger goes before the next round, or the registration would stop again at that
        // earlier table.
        ASSERT_TRUE(db->Exec(QStringLiteral("drop trigger refuse_%1").arg(c.table), &error)) << error.toStdString();
    }
}

TEST_P(Registration, ASecondRegistrationOfTheAccountStopsAtTheFirstRefusedInsert)
{
    uint8_t code = 0;
    ASSERT_EQ(RegisterUserLocally("u1", &code, kAccount, 0), 1);
    // The taken account gives the same -2 and 16 as a refused first insert, and no binding for u2
    // remains.
    EXPECT_EQ(RegisterUserLocally("u2", &code, kAccount, 0), -2);
    EXPECT_EQ(code, 16);
    EXPECT_EQ(db->Rows("select User from account_user"), QStringList{"u1"});
}

TEST_P(Registration, TheLoginRestoreAndTheRegistrationDialogReachIt)
{
    RegisterAdminPanels();
    const LoginDialogServices services = InstalledLoginDialogServices();
    ASSERT_TRUE(services.registerUserLocally);
    ZebOTCRspInfo reply;
    EXPECT_EQ(services.registerUserLocally("restored", &reply, kAccount, GetToday()), 1);
    EXPECT_EQ(reply.ResultCode, 12);
    EXPECT_EQ(db->Rows("select TradeDate from fund_account_stock where Account=70001"),
              QStringList{QString::number(GetToday())});
    // A second restore keeps the rows and succeeds.
    const QStringList restored = RowsOfAccount(*db);
    reply = ZebOTCRspInfo();
    EXPECT_EQ(services.registerUserLocally("restored", &reply, kAccount, GetToday()), 1);
    EXPECT_EQ(reply.ResultCode, 12);
    EXPECT_EQ(RowsOfAccount(*db), restored);
    // A failure leaves the worded reason in the record.
    QString error;
    // 70002 has no rows yet, so the restore has to insert and meets the trigger.
    ASSERT_TRUE(db->Exec(RefusingTrigger(GetParam(), "account_child", "NEW.Account = 70002"), &error))
        << error.toStdString();
    EXPECT_EQ(services.registerUserLocally("other", &reply, 70002, 0), -2);
    EXPECT_EQ(FromLocal8(reply.Message), QStringLiteral("注册失败:16，请与我们联系"));
}

// The demo desk's account: its book and binding are there, the fund links
// and funds are not. The restore adds what is missing, keeps the rest.
TEST_P(Registration, ARestoreOverAPartlyPresentAccountAddsOnlyTheMissingRows)
{
    AccountManager store;
    const QString a = QString::number(kAccount);
    QString error;
    // One list of two statements: the book and the binding that are there beforehand. Their name
    // and date differ from what a registration writes, which shows below that they were kept.
    for (const QString& sql :
         {"insert into book (BookID, BookType, BookName, BookAccount, Status, ModeExposure) values (" + a + ", '复制', "
          "'复制对冲一号', " + a + ", '正常', '标的分类')",
          "insert into account_user (User, ClientAccount, BindDate) values ('demo', " + a + ", 20240102)"})
        ASSERT_TRUE(db->Exec(sql, &error)) << error.toStdString();
    uint8_t code = 0;
    ASSERT_EQ(RestoreUserLocally("demo", &code, kAccount, 0), 1);
    EXPECT_EQ(code, 12);
    EXPECT_EQ(db->Rows("select BookName from book where BookID=" + a), QStringList{"复制对冲一号"});
    EXPECT_EQ(db->Rows("select User, BindDate from account_user where ClientAccount=" + a),
              QStringList{"demo|20240102"});
    QStringList links = db->Rows("select Division from account_child_fund where Account=" + a);
    // The query sets no order, so both lists are sorted before they are compared.
    links.sort();
    QStringList expected{"期货", "股票"};
    expected.sort();
    EXPECT_EQ(links, expected);
    EXPECT_NE(store.LocalAccounts().FindFund(kAccount, 0), nullptr);
    // A registration of the same account still refuses the taken rows.
    EXPECT_EQ(RegisterUserLocally("demo", &code, kAccount, 0), -2);
}

TEST_P(Registration, TheRegistrationDialogCreatesTheLocalAccountsOnCode12)
{
    RegisterAdminPanels();
    PanelUserRegister dialog(1);
    dialog.PhoneEdit()->setText("13900000000");
    ZebOTCRspInfo reply;
    reply.ResultCode = 12;
    reply.Account = kAccount;
    reply.RequestKind = 1;
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    // The slot is called with a reply made by hand; code 12 makes the dialog create the local rows
    // for the Account in the reply, with the phone number as user.
    dialog.SlotRegisterResult(reply);
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, "注册成功，请使用新账户登录.");
    EXPECT_EQ(db->Rows("select User, ClientAccount from account_user"), QStringList{"13900000000|70001"});

    // A second registration of the account fails locally and says so.
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    dialog.SlotRegisterResult(reply);
    EXPECT_EQ(dialogs.Seen()[1].text, PanelUserRegister::LocalSaveFailedText("13900000000", kAccount));
    // The creator is held statically and would otherwise still be set in later tests.
    PanelUserRegister::SetLocalUserCreator(nullptr);
}

// The commit of a registration whose reply is lost: neither registered nor
// failed but unknown (its own code and text), the store gets no funds that
// may not exist, and the registration dialog warns so instead of calling it
// a failure. The server, which had committed, holds the rows once.
TEST_P(Registration, ALostCommitReplyIsAnUnknownOutcome)
{
    if (GetParam() != Backend::MariaDB)
        GTEST_SKIP() << "only a network link can be cut";
    TestDb::CutProxy proxy(TestDb::MariaDb().host, TestDb::MariaDb().port);
    ASSERT_TRUE(proxy.ok());
    QString error;
    // From here the manager's session runs through the proxy, which can then cut it at a chosen
    // statement.
    ASSERT_TRUE(TestDb::ConnectThrough(db->manager(), proxy.port(), &error)) << error.toStdString();

    {
        AccountManager store;
        // The commit reaches the server and its reply is dropped, so the client cannot tell
        // whether the rows were kept.
        proxy.Arm("commit", TestDb::CutProxy::Cut::DropReply);
        uint8_t code = 0;
        EXPECT_EQ(RegisterUserLocally("13800000000", &code, kAccount, 0), kRegistrationUnknown);
        EXPECT_TRUE(proxy.CutDone());
        EXPECT_EQ(code, kRegistrationUnknownCode);
        EXPECT_EQ(store.LocalAccounts().FindFund(kAccount, 0), nullptr);
        EXPECT_EQ(store.LocalAccounts().FindFund(kAccount, 1), nullptr);
        // The session is opened again before the rows are read. All seven are there, although the
        // call could not say so.
        ASSERT_TRUE(db->manager().Reopen());
        EXPECT_EQ(RowsOfAccount(*db).size(), 7) << RowsOfAccount(*db).join('\n').toStdString();
        EXPECT_EQ(db->Rows("select count(*) from account_user where ClientAccount=70001"), QStringList{"1"});
    }

    // Through the registration dialog, for the next account.
    RegisterAdminPanels();
    PanelUserRegister dialog(1);
    dialog.PhoneEdit()->setText("13900000000");
    ZebOTCRspInfo reply;
    reply.ResultCode = 12;
    // 70001 is committed by now and would be refused, so the dialog gets 70002.
    reply.Account = kAccount + 1;
    reply.RequestKind = 1;
    proxy.Arm("commit", TestDb::CutProxy::Cut::DropReply);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    dialog.SlotRegisterResult(reply);
    EXPECT_TRUE(proxy.CutDone());
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    // The warning about the local rows comes first. The server's own reply was 12, so the success
    // text still follows it.
    EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.Seen()[0].title, "结果未知");
    EXPECT_EQ(dialogs.Seen()[0].text, OutcomeUnknownText());
    EXPECT_EQ(dialogs.Seen()[1].text, "注册成功，请使用新账户登录.");
    PanelUserRegister::SetLocalUserCreator(nullptr);
}

ADMIN_BACKENDS(Registration);

TEST(RegistrationText, WordsEachCode)
{
    // 12, 13 and the unknown outcome have their own words; 16 and 19 share one text that carries
    // the code.
    const std::pair<uint8_t, const char*> cases[] = {
        {12, "注册成功"}, {13, "用户已存在"}, {19, "注册失败:19，请与我们联系"}, {16, "注册失败:16，请与我们联系"},
        {kRegistrationUnknownCode, "注册结果未知，请核对后再试"}};
    for (const auto& c : cases) {
        ZebOTCRspInfo reply;
        // With the buffer full of x, a text written without its end marker would show up with
        // trailing x characters.
        std::memset(reply.Message, 'x', sizeof reply.Message);
        reply.ResultCode = c.first;
        RegisterReplyText(reply);
        EXPECT_EQ(FromLocal8(reply.Message), QString::fromUtf8(c.second)) << int(c.first);
    }
}

TEST(RegistrationText, NoDatabaseIsCode16)
{
    uint8_t code = 0;
    EXPECT_EQ(RegisterUserLocally("x", &code, 1, 0), -2);
    EXPECT_EQ(code, 16);
}

// A session the server dropped while idle is opened again before the
// registration begins: a failing last step still leaves nothing behind.
TEST_P(Registration, AKilledIdleSessionStillRollsBackEverything)
{
    if (GetParam() != Backend::MariaDB)
        GTEST_SKIP() << "a SQLite file has no server session to lose";
    QString error;
    ASSERT_TRUE(TestDb::RefuseWrites(db->manager(), "INSERT", "fund_account_fut_opt", &error)) << error.toStdString();
    // Killed after the trigger is in place, so that the registration is the first to meet the dead
    // session.
    ASSERT_TRUE(TestDb::KillManagerSession(db->manager(), &error)) << error.toStdString();
    uint8_t code = 0;
    // -7 means the first six inserts were accepted, which the dead session could not have done.
    EXPECT_EQ(RegisterUserLocally("13800000000", &code, kAccount, 0), -7);
    EXPECT_EQ(code, 21);
    EXPECT_EQ(RowsOfAccount(*db), QStringList()) << RowsOfAccount(*db).join('\n').toStdString();
}
