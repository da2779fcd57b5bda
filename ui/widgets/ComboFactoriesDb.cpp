// The combo boxes filled from the database.

#include "ui/widgets/ComboFactories.h"

#include "app/CalendarSql.h"
#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/ReferenceSql.h"
#include "app/SqlHelpers.h"
#include "app/records/AccountChildTable.h"
#include "app/records/AccountTables.h"
#include "app/records/AccountUserLogin.h"
#include "app/records/ExchangeRow.h"
#include "app/records/TradeCalendarRow.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"
#include "pricing/params/StructureCatalogueSql.h"
#include "stores/AccountManager.h"
#include "stores/UserBooks.h"
#include "ui/widgets/QMatchComboBox.h"

#include <QComboBox>
#include <QCompleter>
#include <QSqlQuery>

namespace {

// Appends only, so items already in the box, such as a leading blank, keep their place and stay
// current.
void AddItems(QComboBox* box, const QStringList& items)
{
    for (const QString& item : items)
        box->addItem(item);
}

// The UTF-8 byte arrays are temporaries that end with the statement, so the log text has to be
// complete by then. `what` names the table whose statement failed.
void LogFailedLoad(const char* what, const QString& errCode, const QString& errText)
{
    LOG_ERROR("%s failed: errcode = %s %s", what, errCode.toUtf8().constData(), errText.toUtf8().constData());
}

} // namespace

// The blank goes in before the accounts because the first item added to an empty box becomes the
// current one.
QComboBox* CreateBookAccountCombo(bool withBlank, int bookType)
{
    auto* box = new QComboBox;
    if (withBlank)
        box->addItem(QString());
    QStringList accounts;
    LoadOwnBookAccounts(accounts, bookType);
    AddItems(box, accounts);
    return box;
}

// Unlike CreateBookAccountCombo it puts a blank first in every case. Signals are not blocked, so
// slots connected to the box's current index run while it is cleared and filled again.
void FillBookAccountCombo(QComboBox* box, int bookType)
{
    if (!box)
        return;
    box->clear();
    box->addItem(QString());
    QStringList accounts;
    LoadOwnBookAccounts(accounts, bookType);
    AddItems(box, accounts);
}

QComboBox* CreateSourceCombo(bool withDash)
{
    auto* box = new QComboBox;
    if (withDash)
        box->addItem(QStringLiteral("-"));
    return FillSourceCombo(box);
}

// Hands back the pointer it was given, null included, which lets CreateSourceCombo return the call
// directly. Because nothing is cleared, a second call on the same box lists the sources twice.
QComboBox* FillSourceCombo(QComboBox* box)
{
    if (!box)
        return box;
    QStringList sources;
    LoadDataSources(sources);
    AddItems(box, sources);
    return box;
}

QComboBox* CreateInitiatorCombo()
{
    auto* box = new QComboBox;
    box->addItem(QString());
    QStringList initiators;
    LoadInquiryInitiators(initiators);
    for (const QString& initiator : initiators) {
        // An empty initiator would show as a second blank beside the one added above.
        if (!initiator.isEmpty())
            box->addItem(initiator);
    }
    return box;
}

QComboBox* CreateRateClassCombo()
{
    auto* box = new QComboBox;
    QStringList classes;
    LoadRiskFreeRateClasses(classes);
    AddItems(box, classes);
    return box;
}

QComboBox* CreateStructureTypeCombo()
{
    auto* box = new QComboBox;
    box->addItem(QString());
    std::vector<QString> names;
    QueryStructureTypeList(names);
    QStringList structures;
    // Copied to a QStringList because both AddItems and the completer take one. The blank item is
    // not in it, so the completer never offers an empty line.
    for (const QString& name : names)
        structures << name;
    AddItems(box, structures);
    // Must come before setCompleter: a combo box accepts a completer only once it has a line edit,
    // and setEditable creates that.
    box->setEditable(true);
    auto* completer = new QCompleter(structures, box);
    // The default mode matches beginnings only. With this one, typing "call" also finds a name
    // like "bull call spread".
    completer->setFilterMode(Qt::MatchContains);
    box->setCompleter(completer);
    box->setStyleSheet(QStringLiteral("QComboBox{combobox-popup: 1;}"));
    return box;
}

QComboBox* CreateClientCombo(bool withBlank)
{
    auto* box = new QComboBox;
    FillCounterpartyCombo(box, withBlank);
    return box;
}

void FillCounterpartyCombo(QComboBox* box, bool withBlank)
{
    // No order is asked for, so the items stand in whatever order the database returns them.
    FillComboFromQuery(box, QStringLiteral("Select distinct CounterpartyID from counterparty_basic_info;"), withBlank);
}

// The box is emptied before the statement runs, so after a failure it holds the blank or nothing.
// FillMatchComboBox goes the other way round and keeps its old items.
void FillComboFromQuery(QComboBox* box, const QString& sql, bool withBlank)
{
    if (!box)
        return;
    box->clear();
    if (withBlank)
        box->addItem(QString());
    DatabaseManager* db = GetDatabase();
    if (!db || !db->Exec(sql))
        return;
    QSqlQuery* query = db->GetQuery();
    if (!query)
        return;
    // A query stands before its first row after it has run, so next() comes before the first value
    // is read.
    while (query->next())
        box->addItem(query->value(0).toString());
    // Ends the result set now that the rows are copied, since the query belongs to the database
    // manager and outlives this call.
    query->finish();
}

// Starts with an empty list and leaves the loading to FillMatchComboBox. If the names cannot be
// read, the new box stays empty, without even the blank.
QComboBox* CreateMatchComboBox(bool withBlank)
{
    auto* box = new QMatchComboBox(QStringList());
    FillMatchComboBox(box, withBlank);
    return box;
}

void FillMatchComboBox(QComboBox* box, bool withBlank)
{
    if (!box)
        return;
    std::vector<QString> names;
    // The names are read in full before the box is touched; this order is what keeps the old items
    // after a failure.
    if (!QueryColumnValues(QStringLiteral("Select distinct ClientName from client_basic_info;"), names)) {
        LOG_ERROR("client names could not be read; the list is left as it was");
        return;
    }
    QStringList items;
    if (withBlank)
        items << QString();
    for (const QString& name : names)
        items << name;
    // A QMatchComboBox takes the list through SetItems so that its completer changes with the
    // items; filling it like a plain box would leave the two apart.
    if (auto* match = qobject_cast<QMatchComboBox*>(box)) {
        match->SetItems(items);
    } else {
        box->clear();
        box->addItems(items);
    }
}

QComboBox* CreateTradeAccountCombo()
{
    auto* box = new QComboBox;
    FillTradeAccountCombo(box);
    return box;
}

// A failed statement is logged and does not end the function: the blank stays and the loop adds
// whatever rows there are.
void FillTradeAccountCombo(QComboBox* box)
{
    if (!box)
        return;
    box->clear();
    box->addItem(QString());
    AccountPhysicalTable rows;
    QString errCode, errText;
    if (!rows.Query(QStringLiteral("select * from account_physical ;"), &errCode, &errText))
        LogFailedLoad("account_physical", errCode, errText);
    for (const AccountPhysicalRow& row : rows)
        box->addItem(QString::number(row.Account));
}

QComboBox* CreateChildAccountCombo()
{
    auto* box = new QComboBox;
    FillChildAccountCombo(box);
    return box;
}

QComboBox* CreateOwnChildAccountCombo()
{
    QComboBox* box = CreateChildAccountCombo();
    // Runs from the last item down, because removing one shifts those after it: once item 3 is
    // gone, the old item 4 stands at 3 but has been checked already. Stops before index 0 to keep
    // the blank, whose text is no account number.
    for (int i = box->count() - 1; i > 0; --i)
        if (!IsOwnAccount(box->itemText(i).toInt()))
            box->removeItem(i);
    return box;
}

// Item texts are the plain account numbers. CreateOwnChildAccountCombo turns them back into
// integers and relies on the blank at index 0, so a change of format or order here must be made
// there too.
void FillChildAccountCombo(QComboBox* box)
{
    if (!box)
        return;
    box->clear();
    box->addItem(QString());
    std::vector<AccountChildRow> rows;
    QString errCode, errText;
    if (!QueryAccountChild(rows, QStringLiteral("select * from account_child ;"), &errCode, &errText))
        LogFailedLoad("account_child", errCode, errText);
    for (const AccountChildRow& row : rows)
        box->addItem(QString::number(row.Account));
}

QComboBox* CreateUserCombo()
{
    auto* box = new QComboBox;
    FillUserCombo(box, true);
    return box;
}

QComboBox* CreateUserComboWith(bool withTradingPermission)
{
    auto* box = new QComboBox;
    FillUserCombo(box, withTradingPermission);
    return box;
}

// The flag picks one of two groups and does not switch a filter on and off: false lists the users
// without the permission, not all users.
void FillUserCombo(QComboBox* box, bool withTradingPermission)
{
    if (!box)
        return;
    box->clear();
    box->addItem(QString());
    // The column holds the permission as text, 是 for yes and 否 for no.
    const QString where = BuildWhereClause({withTradingPermission ? QStringLiteral("是") : QStringLiteral("否")},
                                           {QStringLiteral("TradingPermission")});
    std::vector<AccountUserLogin> users;
    QString errCode, errText;
    if (!QueryUserLogins(users, QStringLiteral("select * from account_user_login ") + where + QLatin1Char(';'),
                         &errCode, &errText))
        LogFailedLoad("account_user_login", errCode, errText);
    for (const AccountUserLogin& user : users)
        box->addItem(user.UserID);
}

// Both boxes are filled from the same rows in step, so the item at a given index in one belongs to
// the same calendar as that index in the other. Centres are therefore not reduced to distinct
// values.
void CreateCalendarCombo(QComboBox** names, QComboBox** centres)
{
    QComboBox* boxes[2] = {nullptr, nullptr};
    QComboBox** targets[2] = {names, centres};
    for (int i = 0; i < 2; ++i) {
        if (!targets[i])
            continue;
        // A new box is stored through the caller's pointer, which is how the caller gets hold of
        // it.
        if (!*targets[i])
            *targets[i] = new QComboBox;
        else
            (*targets[i])->clear();
        boxes[i] = *targets[i];
        boxes[i]->addItem(QString());
    }
    // With neither box wanted, the database is not read.
    if (!boxes[0] && !boxes[1])
        return;
    std::vector<TradeCalendarListRow> rows;
    LoadTradeCalendarList(rows, QString());
    for (const TradeCalendarListRow& row : rows) {
        if (boxes[0])
            boxes[0]->addItem(row.Name);
        if (boxes[1])
            boxes[1]->addItem(row.FinancialCenter);
    }
}

// Returns the box it was given, or the new one, so the caller has to use the result when it passed
// null.
QComboBox* CreateCalendarYearCombo(QComboBox* box)
{
    if (box)
        box->clear();
    else
        box = new QComboBox;
    box->addItem(QString());
    QStringList years;
    LoadCalendarYears(years);
    AddItems(box, years);
    return box;
}

// The query must already stand on a valid row; nothing here moves it. A NULL column reads as 0 for
// the inner code and as an empty string for a text.
void ReadExchangeRow(ExchangeRow& row, QSqlQuery& query)
{
    row.InnerCode = query.value(0).toInt();
    // The order of these pointers is the column order of the select: texts[0] takes column 1 and
    // texts[2], Place, takes column 3. Changing one without the other puts texts into the wrong
    // fields.
    QString* texts[] = {&row.InternalMarketCode, &row.ChineseFullName,   &row.Place,
                        &row.UndrlygTradgPlc,    &row.UndrlygAssetTradgPlc, &row.TargetTradingPlaces,
                        &row.InternalMarketAbbr, &row.EnglishFullName,   &row.CalendarName};
    for (int i = 0; i < 9; ++i)
        *texts[i] = query.value(i + 1).toString();
}
