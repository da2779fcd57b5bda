/*
 * Keeps the installed panel makers for the whole process and builds the plain tables for positions
 * and funds. Each table function first copies the store's lines into a local vector, sizes the
 * table from that copy and then fills it row by row. The result is a snapshot that does not follow
 * later changes in the store. Without an account manager the vector stays empty and the table
 * shows its headers alone.
 */
#include "ui/shell/AccountPanels.h"

#include "app/records/TradingRecords.h"
#include "foundation/LocalCodec.h"
#include "stores/AccountManager.h"
#include "stores/SecuInfoManager.h"
#include "stores/TradeNames.h"

#include <QHeaderView>
#include <QStringList>
#include <QTableWidget>

#include <vector>

namespace {

// The static inside the function is built on first use, so start-up code can install makers
// without depending on the order in which globals of other files are initialised.
AccountPanelMakers& Makers()
{
    static AccountPanelMakers makers;
    return makers;
}

QTableWidget* NewTable(QWidget* parent, const char* name, const QStringList& titles, int rows)
{
    // The column count comes from the titles: a new column needs a title and a SetCell call with
    // the matching index.
    auto* table = new QTableWidget(rows, titles.size(), parent);
    table->setObjectName(QLatin1String(name));
    table->setHorizontalHeaderLabels(titles);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    return table;
}

// The table takes ownership of the item. Column 0 is aligned left and the others right, so figures
// line up at their last digit.
void SetCell(QTableWidget* table, int row, int column, const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(column == 0 ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter));
    table->setItem(row, column, item);
}

// Two fixed decimals and no thousands separator: 1234.5 becomes "1234.50".
QString Money(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

void SetAccountPanelMakers(AccountPanelMakers makers)
{
    Makers() = std::move(makers);
}

// This refers to the live object, so a later SetAccountPanelMakers changes what an earlier caller
// still holds.
const AccountPanelMakers& GetAccountPanelMakers()
{
    return Makers();
}

QWidget* MakeStorePositionsTable(QWidget* parent)
{
    std::vector<Position1> positions;
    if (AccountManager* store = AccountManager::Instance())
        store->LocalAccounts().CopyPositions(positions);
    const QStringList titles{QStringLiteral("账户"), QStringLiteral("代码"), QStringLiteral("类别"),
                             QStringLiteral("总持仓"), QStringLiteral("可用"), QStringLiteral("冻结")};
    QTableWidget* table = NewTable(parent, "table_positions", titles, static_cast<int>(positions.size()));
    for (int row = 0; row < static_cast<int>(positions.size()); ++row) {
        const Position1& p = positions[row];
        SetCell(table, row, 0, QString::number(p.Account));
        SetCell(table, row, 1, QString::fromLatin1(GetSecuCode(p.Instrument)));
        SetCell(table, row, 2, FromLocal8(PositionSlotName(p.Slot)));
        SetCell(table, row, 3, QString::number(p.Total));
        SetCell(table, row, 4, QString::number(p.Available));
        SetCell(table, row, 5, QString::number(p.Frozen));
    }
    return table;
}

QWidget* MakeStoreFundsTable(QWidget* parent)
{
    std::vector<Fund> funds;
    if (AccountManager* store = AccountManager::Instance())
        store->LocalAccounts().CopyFunds(funds);
    const QStringList titles{QStringLiteral("账户"), QStringLiteral("类型"), QStringLiteral("余额"),
                             QStringLiteral("可用"), QStringLiteral("冻结"), QStringLiteral("保证金"),
                             QStringLiteral("动态权益")};
    QTableWidget* table = NewTable(parent, "table_funds", titles, static_cast<int>(funds.size()));
    for (int row = 0; row < static_cast<int>(funds.size()); ++row) {
        const Fund& f = funds[row];
        SetCell(table, row, 0, QString::number(f.Account));
        SetCell(table, row, 1, FromLocal8(AccountTypeName(f.AccountType)));
        SetCell(table, row, 2, Money(f.Balance));
        SetCell(table, row, 3, Money(f.Available));
        SetCell(table, row, 4, Money(f.Frozen));
        SetCell(table, row, 5, Money(f.Margin));
        SetCell(table, row, 6, Money(f.DynamicEquity));
    }
    return table;
}
