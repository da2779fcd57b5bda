/*
 * Creates a user's default trade account with its binding, book, links and starting funds, as one
 * group of inserts that is stored whole or not at all. Registration and restore share
 * CreateUserRows and differ only in whether rows already there are kept. It prepares all
 * statements first, runs them in order inside a transaction, commits, and only then adds funds to
 * the account store. RegisterReplyText turns the resulting code into the text sent to the user.
 */
#include "admin/UserRegistration.h"

#include "admin/TradeAccounts.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OwnQuery.h"
#include "app/RowTables.h"
#include "app/records/AccountChildTable.h"
#include "app/records/TradingRecords.h"
#include "app/records/ZebOTCRspInfo.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "stores/AccountManager.h"
#include "stores/FundPositionTables.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>
#include <cstring>

namespace {

// Used for the database rows and for the funds in the store alike, so that both start from the
// same amount.
constexpr double kStartingCapital = 10000000.0;

// One insert of the group, with the code and the result to answer when it fails, and a select with
// its bound keys to find the row beforehand.
struct Step
{
    QString sql;
    uint8_t code;
    int result;
    // The select that finds the row already there (a restore keeps it).
    QString existing;
    QVariantList keys;
};

int CreateUserRows(const char* user, uint8_t* resultCode, int32_t account, int32_t fundDate, bool keepExisting);

} // namespace

// Existing rows are not looked for here, so an insert refused because of a taken key fails the
// whole registration.
int RegisterUserLocally(const char* user, uint8_t* resultCode, int32_t account, int32_t fundDate)
{
    return CreateUserRows(user, resultCode, account, fundDate, false);
}

int RestoreUserLocally(const char* user, uint8_t* resultCode, int32_t account, int32_t fundDate)
{
    return CreateUserRows(user, resultCode, account, fundDate, true);
}

bool InsertAccountChildFundRow(const AccountChildFundRow& row)
{
    return ExecAdminStatement(row.InsertSql());
}

namespace {

int CreateUserRows(const char* user, uint8_t* resultCode, int32_t account, int32_t fundDate, bool keepExisting)
{
    // A null user becomes an empty id, as a null pointer must not reach the code below.
    const QString userId = QString::fromUtf8(user ? user : "");
    const QString number = QString::number(account);
    // The binding and the book carry today's date, while the two fund rows carry the caller's
    // fundDate; the two dates may differ.
    const int32_t today = GetToday();

    AccountChildRow child;
    child.Account = account;
    child.Amount = 0.0;
    AccountUserRow binding;
    binding.User = userId;
    binding.ClientAccount = account;
    binding.BindDate = today;
    BookRow book;
    book.BookID = account;
    book.BookType = QStringLiteral("交易");
    book.BookName = number;
    book.BookAccount = account;
    book.Trader = number;
    book.NonTrader = number;
    book.CreateTime = QString::number(today);
    book.Status = QStringLiteral("正常");
    book.ModeExposure = BookRow::DefaultModeExposure();
    AccountChildFundRow stockLink{account, QStringLiteral("股票"), kRegisteredParentAccount};
    AccountChildFundRow futuresLink{account, QStringLiteral("期货"), kRegisteredParentAccount};
    FundAccountStockRow stock;
    stock.TradeDate = QString::number(fundDate);
    stock.Account = account;
    stock.FundBalanceCurrent = kStartingCapital;
    stock.Currency = QStringLiteral("RMB");
    FundAccountFutOptRow futures;
    futures.Account = account;
    futures.TradeDate = QString::number(fundDate);
    futures.ClientEquity = kStartingCapital;
    futures.Currency = QStringLiteral("RMB");
    QString stockSql;
    QString futuresSql;
    // These two calls supply the insert texts that the sixth and seventh steps run later, inside
    // the transaction. A text left empty makes its step fail.
    InsertFundAccountStock(stock, stockSql, QString());
    InsertFundAccountFutOpt(futures, futuresSql, QString());

    const QString date = QString::number(fundDate);
    // The order fixes which code a failure gives, and the fund flags below rely on the positions 5
    // and 6. The first two steps share 16 and -2, so those do not tell the account row from the
    // binding.
    const Step steps[] = {
        {child.InsertSql(), 16, -2, QStringLiteral("select 1 from account_child where Account=?"), {account}},
        {binding.InsertSql(), 16, -2, QStringLiteral("select 1 from account_user where User=? and ClientAccount=?"),
         {userId, account}},
        {book.InsertSql(), 17, -3, QStringLiteral("select 1 from book where BookID=?"), {account}},
        {stockLink.InsertSql(), 18, -4,
         QStringLiteral("select 1 from account_child_fund where Account=? and Division=?"),
         {account, stockLink.Division}},
        {futuresLink.InsertSql(), 19, -5,
         QStringLiteral("select 1 from account_child_fund where Account=? and Division=?"),
         {account, futuresLink.Division}},
        {stockSql, 20, -6, QStringLiteral("select 1 from fund_account_stock where Account=? and TradeDate=?"),
         {account, date}},
        {futuresSql, 21, -7, QStringLiteral("select 1 from fund_account_fut_opt where Account=? and TradeDate=?"),
         {account, date}}};
    // Each flag turns true only when this call itself inserted that fund row; the store is updated
    // by them after the commit.
    bool newStockFund = false;
    bool newFuturesFund = false;

    // Sets the code and hands back the result together, so that no failure path gives one without
    // the other; a null resultCode is allowed.
    auto fail = [resultCode](uint8_t code, int result) {
        if (resultCode)
            *resultCode = code;
        return result;
    };
    DatabaseManager* db = GetDatabase();
    if (!db) {
        std::puts("NO database loaded.");
        return fail(16, -2);
    }
    // Nothing runs outside a transaction: a registration cut halfway would stay half made.
    const QString what = QStringLiteral("of a user's accounts");
    // A transaction that cannot begin is answered like a failure of the first step, since no
    // insert has run.
    if (!db->Transaction()) {
        BeginFailed(*db, what);
        return fail(steps[0].code, steps[0].result);
    }
    for (const Step& step : steps) {
        DatabaseManager* current = GetDatabase();
        if (!current) {
            std::puts("NO database loaded.");
            return fail(step.code, step.result);
        }
        // A skipped step also passes over the flags at the end of the loop, so a fund row that was
        // kept does not count as new.
        if (keepExisting && RowExists(*current, step.existing, step.keys))
            continue;
        // A refused step is the registration's answer, said once by its
        // caller; it is no database fault to log as one.
        QSqlQuery* query = current->GetQuery();
        QSqlError error;
        // `error` stays empty when the text or the query is missing, so the log line then ends
        // without a reason.
        if (step.sql.isEmpty() || !query || !current->Run(*query, step.sql, &error)) {
            LOG_WARN("User %s's account %d not stored (step %d): %s", userId.toUtf8().constData(), account,
                     step.code, error.text().toUtf8().constData());
            // Takes back the inserts of the earlier steps: if the fourth step fails, the account,
            // binding and book go too, and the caller gets 18 and -4.
            RollBackGroup(*current, error);
            return fail(step.code, step.result);
        }
        // The step is recognised by its address in the array. A step added or moved before the
        // fund rows needs these two indexes changed as well.
        newStockFund = newStockFund || &step == &steps[5];
        newFuturesFund = newFuturesFund || &step == &steps[6];
    }
    // Set ahead of the commit, but both failure branches after it overwrite the 12, so it stands
    // only when the rows are stored.
    if (resultCode)
        *resultCode = 12;
    // Three outcomes are possible, and the unknown one is tested first: it must be reported
    // neither as a success nor as a plain failure, which would invite a second try.
    const CommitResult commit = CommitOrRollBack(*db, what);
    // The accounts may be stored or not: the store gets no funds that may not exist.
    if (commit.Unknown())
        return fail(kRegistrationUnknownCode, kRegistrationUnknown);
    // Nothing is kept when the commit itself fails; the last step's code names it.
    if (!commit.Stored())
        return fail(21, -7);
    const QByteArray userText = userId.toUtf8();
    LOG_INFO("User:%s %d added in database.", userText.constData(), account);

    // Only the store's own user gets the funds: a user registered in another
    // user's session is not shown there, and his login loads them.
    AccountManager* store = AccountManager::Instance();
    // Without a store, or with one that holds another user, the call still succeeds, because the
    // rows are already in the database.
    if (store && store->HoldsUser(userId)) {
        // The two funds differ by AccountType, 0 for stock and 1 for futures, and only the futures
        // fund also sets InitialEquity.
        Fund stockFund;
        stockFund.Account = account;
        stockFund.AccountType = 0;
        stockFund.Balance = kStartingCapital;
        stockFund.Available = kStartingCapital;
        Fund futuresFund;
        futuresFund.Account = account;
        futuresFund.AccountType = 1;
        futuresFund.InitialEquity = kStartingCapital;
        futuresFund.Balance = kStartingCapital;
        futuresFund.Available = kStartingCapital;
        // Funds a restore found in place are already in the store.
        if (newStockFund)
            store->LocalAccounts().AddFund(stockFund);
        if (newFuturesFund)
            store->LocalAccounts().AddFund(futuresFund);
    }
    LOG_INFO("User:%s %d added in as.", userText.constData(), account);
    return 1;
}

} // namespace

// Picks the text by the code alone and replaces the message field. A code without a text of its
// own is printed as a number, so 18 appears in the failure text as "18".
void RegisterReplyText(ZebOTCRspInfo& reply)
{
    const uint8_t code = reply.ResultCode;
    QString text;
    if (code == 12)
        text = QStringLiteral("注册成功");
    else if (code == 13)
        text = QStringLiteral("用户已存在");
    else if (code == kRegistrationUnknownCode)
        text = QStringLiteral("注册结果未知，请核对后再试");
    else
        text = QStringLiteral("注册失败:%1，请与我们联系").arg(code);
    // The cut counts encoded bytes, not characters, and leaves room for one more byte. Clearing
    // the whole field first supplies the terminating zero and removes what a longer earlier text
    // left behind.
    const QByteArray bytes = ToLocal8(text).left(static_cast<int>(sizeof reply.Message) - 1);
    std::memset(reply.Message, 0, sizeof reply.Message);
    std::memcpy(reply.Message, bytes.constData(), static_cast<size_t>(bytes.size()));
}
