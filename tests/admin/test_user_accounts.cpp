/*
 * Sends two registrations through the user dialog to a local desk server and checks that the
 * accounts shown to the logged-in user do not change. The fixture starts a client on the desk's
 * ports, logs in as demo and fills the account store. The test then registers two more users,
 * reads from the desk's own table which account each one got, and compares the shown accounts
 * after each step. The second registration meets a trigger that makes the local insert fail, and
 * the last comparison follows a restart with a new login.
 */
#include "ClientTestSupport.h"

#include "admin/AdminPanels.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/ReferenceSql.h"
#include "foundation/Md5.h"
#include "net/ApplicationOTC_Client.h"
#include "net/OTCClient.h"
#include "net/PanelUserRegister.h"
#include "stores/AccountManager.h"
#include "support/ScriptedDialogs.h"
#include "support/TestLog.h"
#include "ui/widgets/ComboFactories.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace ClientTest;
using NetTest::DeskFixture;

namespace {

// Register types this fixed value whatever the desk sends, so the desk has to accept it.
constexpr char kDemoCode[] = "123456";

// The demo user logged in on a workstation whose tables bind him to the
// books 10001 and 20001, with the desk server on 127.0.0.1.
class UserAccounts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desk.ok());
        ClientOptions options;
        // Both ports are asked of the running desk, so the desk must be up before the options are
        // filled.
        options.port = desk.Server().Port();
        options.smsPort = desk.Server().SmsPort();
        options.fixtures = QStringList{QStringLiteral("user_books.sql")};
        env.reset(new ClientEnv(options));
        ASSERT_TRUE(env->ok()) << env->error().toStdString();
        RegisterAdminPanels();
        LogInAsDemo();
    }
    // The creator is set through a static function and would outlive the test, so it is cleared
    // while the environment still exists.
    void TearDown() override { PanelUserRegister::SetLocalUserCreator(nullptr); }

    void LogInAsDemo()
    {
        // Created before Login() so that an answer which arrives at once is still recorded.
        TargetRecorder targets;
        env->App().SetLoginRequest(MakeLoginRequest("demo", "demo123"));
        env->App().Login();
        ASSERT_TRUE(targets.WaitFor("login"));
        ASSERT_EQ(targets.Of("login")[0].info.ResultCode, 4);
        AccountManager* store = AccountManager::Instance();
        ASSERT_NE(store, nullptr);
        store->SetUserName(QStringLiteral("demo"));
        store->LoadAccounts();
        store->LoadFundsAndPositions(0);
    }

    // A registration from the running session, as the main window makes it:
    // the dialog stores the user and leaves his login to its caller.
    void Register(const QString& phone, ScriptedDialogs& script)
    {
        PanelUserRegister dialog(0);
        dialog.LeaveLoginToCaller();
        dialog.show();
        // Counted before the click, so that the wait below ends on a box raised by this click and
        // not on one from an earlier registration.
        const size_t seen = script.Seen().size();
        dialog.PhoneEdit()->setText(phone);
        // The link comes up asynchronously and may still be null just after show(), hence the null
        // check before IsConnected().
        ASSERT_TRUE(PumpUntil([&] { return env->App().SmsLink() && env->App().SmsLink()->IsConnected(); }));
        dialog.CodeButton()->click();
        ASSERT_TRUE(PumpUntil([&] { return script.Seen().size() > seen; }));
        dialog.CodeEdit()->setText(kDemoCode);
        dialog.PasswordEdit()->setText("newpass-21");
        dialog.RepeatEdit()->setText("newpass-21");
        dialog.AgreementBox()->click();
        dialog.RegisterButton()->click();
        // A hidden dialog marks the end of the registration, also when the local save was refused.
        ASSERT_TRUE(PumpUntil([&] { return dialog.isHidden(); }));
    }

    // Every account the user is shown: the fund lines of the account store
    // and the books of the book lists.
    std::set<int32_t> ShownAccounts()
    {
        // An account can come from both sources; the set counts it once and makes the comparison
        // independent of order.
        std::set<int32_t> shown;
        std::vector<Fund*> funds;
        AccountManager::Instance()->GetAllFunds(funds);
        for (const Fund* fund : funds)
            shown.insert(fund->Account);
        std::unique_ptr<QComboBox> books(CreateBookAccountCombo(false, BookKindAll));
        // A text that is not a number becomes 0, which would make the comparison with demo's
        // accounts fail.
        for (int i = 0; i < books->count(); ++i)
            shown.insert(books->itemText(i).toInt());
        return shown;
    }

    // Gives an empty string when the file cannot be opened, the query fails or the user has no
    // row.
    QString DeskAccountOf(const QString& user)
    {
        QString value;
        {
            // The inner block destroys the query and this handle before removeDatabase, because Qt
            // wants no user of a connection left when it is removed.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "user-accounts-check");
            db.setDatabaseName(desk.DataFile());
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare("SELECT Account FROM account_user_login WHERE UserID = ?");
                q.addBindValue(user);
                if (q.exec() && q.next())
                    value = q.value(0).toString();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase("user-accounts-check");
        return value;
    }

    // Members are destroyed in reverse order, so the client environment goes before the desk it
    // talks to, and the recorder goes last.
    HubRecorder hub;
    DeskFixture desk;
    std::unique_ptr<ClientEnv> env;
};

} // namespace

// Two registrations made in demo's session, the second one's local save
// refused, then a restart: demo is shown his own accounts and no other, and
// the failed save writes no critical line and says how it will be finished.
TEST_F(UserAccounts, AUserIsNeverShownAnotherUsersAccount)
{
    // The registrations below are given 20002 and 20003; either number in the shown set would
    // break the equality.
    const std::set<int32_t> demos{10001, 20001};
    ASSERT_EQ(ShownAccounts(), demos);

    ScriptedDialogs script;
    script.Button(QMessageBox::Ok).Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    Register("13900000021", script);
    ASSERT_EQ(DeskAccountOf("13900000021"), "20002");
    EXPECT_EQ(ShownAccounts(), demos) << "after a registration";

    QString error;
    // Only account 20003 is refused, the number the next registration gets, so the desk stores the
    // user while the client's insert fails.
    ASSERT_TRUE(GetDatabase()->Exec(
        "create trigger refuse_fund before insert on fund_account_fut_opt when NEW.Account = 20003 begin select "
        "raise(abort, 'refused'); end",
        &error))
        << error.toStdString();
    // Marked after the trigger is in place, so the search covers only what the failing
    // registration writes.
    const int mark = TestLog::Mark();
    const size_t boxes = script.Seen().size();
    script.Button(QMessageBox::Ok).Button(QMessageBox::Ok);
    Register("13900000022", script);
    ASSERT_EQ(DeskAccountOf("13900000022"), "20003") << "the server holds the user";
    ASSERT_GT(script.Seen().size(), boxes);
    // The code request raises a box of its own earlier on, so the message about the failed save is
    // looked for in the last one.
    EXPECT_EQ(script.Seen().back().text, PanelUserRegister::LocalSaveFailedText("13900000022", 20003));
    EXPECT_TRUE(script.Seen().back().text.contains("下次登录时将恢复")) << "and says how it is finished";
    for (const QString& line : TestLog::LinesSince(mark)) {
        QChar level;
        QString message;
        if (TestLog::ParseLine(line, &level, &message)) {
            EXPECT_NE(level, 'C') << message.toStdString();
        }
    }
    EXPECT_EQ(ShownAccounts(), demos) << "after a failed save";

    env->Restart();
    // The new login fills the store again, which would bring up an account wrongly left bound to
    // demo.
    LogInAsDemo();
    EXPECT_EQ(ShownAccounts(), demos) << "after a restart";
}
