/*
 * Builds the legs table and moves legs between it and orders, account positions, leg specs and
 * file text. AppendLegRow gives each row its combo boxes and items, and the filling functions use
 * those cells without a null check, so it must run first on a row. CollectLegs reads rows back
 * into ComboLegSpec with a sell as a negative quantity, the form ComboLegMap::Reset takes.
 * CollectLegs and the file text both take direction index 1 as a sell.
 */
#include "trading/combo/LegTable.h"

#include "foundation/LocalCodec.h"
#include "stores/AccountManager.h"
#include "stores/RecordConversions.h"
#include "stores/SecuInfoManager.h"
#include "stores/SecurityTexts.h"
#include "trading/TradingCombos.h"
#include "ui/widgets/TableUtils.h"

#include <QFont>

#include <cmath>

MapTableWidget::~MapTableWidget() = default;
MultiTableWidget::~MultiTableWidget() = default;

namespace {

QComboBox* CellCombo(QTableWidget* table, int row, int column)
{
    return qobject_cast<QComboBox*>(table->cellWidget(row, column));
}

// The order is a contract with AppendLegRow, which reads these by position, from 0 for the level
// up to 6 for LegColumns::Last.
const std::vector<int> kRowColumns = {LegColumns::Level, LegColumns::Direction, LegColumns::Offset, LegColumns::Hedge,
                                      LegColumns::Price, LegColumns::Float,     LegColumns::Last};

} // namespace

void MultiTableWidget::CollectLegs(const std::vector<int>& columns, std::vector<ComboLegSpec>& specs,
                                   bool onlyChecked)
{
    // columns holds, by position, the check, code, quantity and name columns, then optionally
    // direction and level. at() throws when one of the first four is absent. Results are added to
    // specs and keyRows, and neither is cleared here, so a caller wanting a fresh list has to
    // empty them.
    const int checkColumn = columns.at(0);
    const int codeColumn = columns.at(1);
    const int quantityColumn = columns.at(2);
    const int nameColumn = columns.at(3);
    for (int row = 0; row < rowCount(); ++row) {
        if (onlyChecked) {
            const QTableWidgetItem* check = item(row, checkColumn);
            if (!check || check->checkState() != Qt::Checked)
                continue;
        }
        const QTableWidgetItem* code = item(row, codeColumn);
        if (!code)
            continue;
        ComboLegSpec spec;
        const QByteArray latin = code->text().toLatin1();
        spec.Instrument = GetInstrumentId(latin.constData());
        const QTableWidgetItem* quantity = item(row, quantityColumn);
        // Text that is not a whole number counts as 0, and the leg is still collected.
        spec.Quantity = quantity ? quantity->text().toInt() : 0;
        // Reading the table also writes to it: the name is refreshed from the code just looked up.
        SetCellText(this, row, nameColumn, FromLocal8(GetSecuNameOrInvalid(spec.Instrument)));
        if (columns.size() >= 5) {
            // Direction index 1 turns 500 into -500; without a direction column the typed sign
            // stands.
            if (GetComboIndex(qobject_cast<QComboBox*>(cellWidget(row, columns.at(4)))) == 1)
                spec.Quantity = -spec.Quantity;
            if (columns.size() >= 6)
                if (auto* level = qobject_cast<ComboBox_Price*>(cellWidget(row, columns.at(5))))
                    spec.BookLevel = level->Level();
        }
        specs.push_back(spec);
        // The row number is right only until rows are inserted or removed, so legs have to be
        // collected again after that.
        keyRows.emplace(spec.Instrument, row);
    }
}

MultiTableWidget* CreateLegTable()
{
    auto* table = new MultiTableWidget();
    std::vector<HeaderColumn> columns;
    // Cells are addressed through LegColumns, so the order of these entries has to match its
    // values.
    const std::pair<const char*, int> header[] = {
        {"", 20},         {"账号", 60},    {"证券代码", 90}, {"委托数量", 60}, {"价格", 60},
        {"价位", 65},     {"浮动", 50},    {"买卖", 50},     {"开平", 50},     {"投套", 50},
        {"证券简称", 180}, {"最新价", 85}, {"前收盘", 60},   {"涨跌幅", 60},   {"市值", 70}};
    for (const auto& c : header)
        AppendHeaderColumn(columns, HeaderColumn{QString::fromUtf8(c.first), -1, static_cast<int16_t>(c.second)});
    SetTableHeader(table, columns);
    return table;
}

int AppendLegRow(QTableWidget* table, const std::vector<int>& columns, int row)
{
    // A negative row appends a new one; otherwise the row must already exist, since setItem and
    // setCellWidget do not create it.
    if (row < 0) {
        row = table->rowCount();
        table->insertRow(row);
    }
    const int level = columns.at(0), direction = columns.at(1), offset = columns.at(2), hedge = columns.at(3),
              price = columns.at(4), floatColumn = columns.at(5), last = columns.at(6);
    // The four combo columns get a widget and no item, so item() is null there; the others get an
    // item. The columns written below the loop must therefore be among the others.
    for (int c = 0; c < table->columnCount(); ++c) {
        if (c == level) {
            auto* box = new ComboBox_Price();
            box->SetLevel(BL_Last);
            table->setCellWidget(row, c, box);
        } else if (c == direction) {
            table->setCellWidget(row, c, new ComboBox_Action());
        } else if (c == offset) {
            table->setCellWidget(row, c, new ComboBox_Property());
        } else if (c == hedge) {
            table->setCellWidget(row, c, new ComboBox_Hedge());
        } else {
            table->setItem(row, c, new QTableWidgetItem());
        }
    }
    table->item(row, 0)->setCheckState(Qt::Checked);
    table->item(row, price)->setText(QStringLiteral("-"));
    table->item(row, floatColumn)->setText(QStringLiteral("-"));
    table->item(row, last)->setFont(QFont(QString::fromUtf8("黑体"), 16));
    return row;
}

int AppendLegRow(QTableWidget* table, int row)
{
    return AppendLegRow(table, kRowColumns, row);
}

void AlignLegRow(QTableWidget* table, int row)
{
    SetCellsAlignment(table, row,
                      {LegColumns::Quantity, LegColumns::Price, LegColumns::Last, LegColumns::PrePrice,
                       LegColumns::Change, LegColumns::Value},
                      Qt::AlignRight | Qt::AlignVCenter);
}

void FillLegTable(QTableWidget* table, const std::vector<Order>& orders)
{
    table->clearContents();
    table->setRowCount(0);
    // Rows are made in one go, so AppendLegRow is given an existing index; the step through 0 rows
    // drops what the old rows held.
    table->setRowCount(static_cast<int>(orders.size()));
    for (int i = 0; i < static_cast<int>(orders.size()); ++i) {
        const Order& order = orders[static_cast<size_t>(i)];
        AppendLegRow(table, i);
        table->item(i, LegColumns::Code)->setText(QString::fromLatin1(GetSecuCodeText(order.Instrument)));
        table->item(i, LegColumns::Name)->setText(FromLocal8(GetSecuNameOrInvalid(order.Instrument)));
        table->item(i, LegColumns::Quantity)->setText(QString::number(order.Quantity));
        table->item(i, LegColumns::Price)
            ->setText(std::isnan(order.Price) ? QStringLiteral("-") : FormatPrice(order.Price, order.Instrument));
        static_cast<ComboBox_Price*>(table->cellWidget(i, LegColumns::Level))->SetLevel(order.BookLevel);
        SetComboIndexByteOrFirst(static_cast<QComboBox*>(table->cellWidget(i, LegColumns::Direction)),
                                 order.Direction);
        SetComboIndexByte(static_cast<QComboBox*>(table->cellWidget(i, LegColumns::Offset)), order.Offset);
        SetComboIndexByte(static_cast<QComboBox*>(table->cellWidget(i, LegColumns::Hedge)), order.HedgeFlag);
        AlignLegRow(table, i);
    }
}

QByteArray LegTableSecuVolumeText(QTableWidget* table)
{
    QByteArray text;
    // Every row gives a line, checked or not, and a missing item counts as empty text.
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* code = table->item(row, LegColumns::Code);
        const QTableWidgetItem* quantity = table->item(row, LegColumns::Quantity);
        const bool sell =
            GetComboIndex(qobject_cast<QComboBox*>(table->cellWidget(row, LegColumns::Direction))) == 1;
        text += ComboFiles::SecuVolumeLine(code ? code->text() : QString(), quantity ? quantity->text() : QString(),
                                           sell);
    }
    return text;
}

void LoadAccountLegs(QTableWidget* tableLegs, int32_t number)
{
    // Cleared before the account is looked up, so an unknown number leaves an empty table and not
    // the previous account's legs.
    tableLegs->clearContents();
    tableLegs->setRowCount(0);
    AccountManager* accounts = AccountManager::Instance();
    if (!accounts)
        return;
    TradeAccount* account = accounts->LocalAccounts().Find(number);
    if (!account)
        return;
    std::vector<Position1*> positions;
    account->GetPositions(positions);
    for (Position1* stored : positions) {
        // One copy feeds the whole row, so its quantity and slot come from the same reading.
        const Position1 p = accounts->LocalAccounts().Read(*stored);
        if (p.Total == 0)
            continue;
        const int row = AppendLegRow(tableLegs, -1);
        tableLegs->item(row, LegColumns::Account)->setText(QString::number(number));
        tableLegs->item(row, LegColumns::Code)->setText(QString::fromLatin1(GetSecuCodeText(p.Instrument)));
        tableLegs->item(row, LegColumns::Name)->setText(FromLocal8(GetSecuNameOrInvalid(p.Instrument)));
        tableLegs->item(row, LegColumns::Quantity)->setText(QString::number(p.Total));
        // These defaults stay for slots outside 1 to 4: sell at bid 1 with offset index 0. Slots 1
        // and 3 change just the offset, while 2 and 4 are bought at ask 1.
        int8_t level = BL_Bid1;
        int direction = Side_Sell;
        int offset = 0;
        if (p.Slot == 1 || p.Slot == 3) {
            offset = 2;
        } else if (p.Slot == 2 || p.Slot == 4) {
            level = BL_Ask1;
            direction = Side_Buy;
            offset = 2;
        }
        static_cast<ComboBox_Price*>(tableLegs->cellWidget(row, LegColumns::Level))->SetLevel(level);
        CellCombo(tableLegs, row, LegColumns::Direction)->setCurrentIndex(direction);
        CellCombo(tableLegs, row, LegColumns::Offset)->setCurrentIndex(offset);
        SetComboIndexByte(CellCombo(tableLegs, row, LegColumns::Hedge), HedgeFlagOfSlot(p.Slot));
        AlignLegRow(tableLegs, row);
    }
}

void ReverseLegs(QTableWidget* tableLegs)
{
    for (int row = 0; row < tableLegs->rowCount(); ++row) {
        if (QComboBox* direction = CellCombo(tableLegs, row, LegColumns::Direction)) {
            // The else matters: with two plain ifs a 0 would become 1 and then 0 again. Other
            // indexes stay as they are.
            if (direction->currentIndex() == 0)
                direction->setCurrentIndex(1);
            else if (direction->currentIndex() == 1)
                direction->setCurrentIndex(0);
        }
        if (QComboBox* offset = CellCombo(tableLegs, row, LegColumns::Offset)) {
            if (offset->currentIndex() == 1)
                offset->setCurrentIndex(2);
            else if (offset->currentIndex() == 2)
                offset->setCurrentIndex(1);
        }
        // Levels mirror around 10: ask 1 at 9 becomes bid 1 at 11, and a second reversal restores
        // it. A negative level means none was chosen and is left, as 20 minus -1 would give 21.
        if (auto* level = qobject_cast<ComboBox_Price*>(tableLegs->cellWidget(row, LegColumns::Level)))
            if (level->Level() >= 0)
                level->SetLevel(static_cast<int8_t>(20 - level->Level()));
    }
}

