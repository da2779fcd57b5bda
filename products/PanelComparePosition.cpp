/*
 * Window that sets the counter's funds and positions beside the system's and sends corrections
 * line by line. The query buttons clear the held counter figures and request new ones; the compare
 * button is a separate step that rebuilds both tables from what PositionCompare collects. The
 * tables themselves are the only state kept between steps: a row's adjust button finds its row and
 * reads the account, type and amount back from the cell texts. Column positions and text formats
 * are therefore part of the correction logic, not only of the display.
 */
#include "products/PanelComparePosition.h"

#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/NumberFormat.h"
#include "products/PositionCompare.h"
#include "stores/AccountManager.h"
#include "stores/SecuInfoManager.h"
#include "stores/TradeNames.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace {

// Each pair is a UTF-8 title and a width, and the order of the pairs sets the column numbers used
// by the slots below. The width is narrowed to 16 bits, so it must stay within that range.
void Header(QTableWidget* table, const std::vector<std::pair<const char*, int>>& columns)
{
    std::vector<HeaderColumn> header;
    for (const auto& c : columns)
        AppendHeaderColumn({QString::fromUtf8(c.first), -1, static_cast<std::int16_t>(c.second)}, header);
    SetTableHeader(table, header);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
}

// A cell without an item reads as empty text, which the callers' number conversions turn into 0.
QString CellText(QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// The row whose button in that column sent the click; -1 for any other sender.
int RowOfButton(QTableWidget* table, int column, QObject* sender)
{
    // Searching at click time means no button has to remember a row number. The check on sender
    // matters because cellWidget returns null for a cell without a widget, and a null sender would
    // otherwise match it.
    for (int r = 0; r < table->rowCount(); ++r)
        if (sender && table->cellWidget(r, column) == sender)
            return r;
    return -1;
}

// Created without a parent; setCellWidget hands it to the table, which deletes it along with its
// row.
QPushButton* AdjustButton()
{
    auto* button = new QPushButton(QStringLiteral("调整"));
    button->setFixedWidth(50);
    return button;
}

} // namespace

PanelComparePosition::PanelComparePosition() : QWidget(nullptr)
{
    setWindowTitle(QStringLiteral("对比资金与证券持仓"));
    resize(1200, 768);

    auto* fund = new QPushButton(QStringLiteral("查询柜台资金"));
    auto* pos = new QPushButton(QStringLiteral("查询柜台持仓"));
    auto* compare = new QPushButton(QStringLiteral("核对"));
    // Hidden but still connected: its slot sends selector 5 if the button is ever shown.
    auto* apply = new QPushButton(QStringLiteral("应用差异"));
    apply->hide();
    connect(fund, &QPushButton::clicked, this, &PanelComparePosition::on_pushButton_fund_clicked);
    connect(pos, &QPushButton::clicked, this, &PanelComparePosition::on_pushButton_pos_clicked);
    connect(compare, &QPushButton::clicked, this, &PanelComparePosition::on_pushButton_compare_clicked);
    connect(apply, &QPushButton::clicked, this, &PanelComparePosition::on_pushButton_user_counter_clicked);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pos);
    buttons->addWidget(fund);
    buttons->addWidget(compare);
    buttons->addWidget(apply);

    tableWidget_position = new ExportTableWidget;
    Header(tableWidget_position, {{"交易账号", 75}, {"持仓类型", 70}, {"证券代码", 80}, {"柜台持仓量", 90},
                                  {"系统持仓量", 90}, {"差值", 80}, {"调整数量", 70}, {"操作", 50}});
    tableWidget_fund = new ExportTableWidget;
    // A futures fund's 系统权益 is marked at the counter's prices (a mark
    // taken at another tick is no difference of the books), its 系统持仓盈亏
    // at the system's own as 资金 shows it: each says its mark.
    Header(tableWidget_fund, {{"交易账号", 70}, {"资金类型", 70}, {"柜台权益", 100}, {"系统权益（柜台价）", 120},
                              {"权益差值", 100}, {"调整数量", 100}, {"操作", 50}, {"柜台持仓盈亏", 100},
                              {"系统持仓盈亏（系统价）", 140}, {"结算日", 160}});
    auto* positions = new QGroupBox(QStringLiteral("证券余额对账"));
    (new QVBoxLayout(positions))->addWidget(tableWidget_position);
    auto* funds = new QGroupBox(QStringLiteral("资金余额对账"));
    (new QVBoxLayout(funds))->addWidget(tableWidget_fund);
    auto* tables = new QHBoxLayout;
    tables->addWidget(positions);
    tables->addWidget(funds);

    auto* page = new QVBoxLayout(this);
    page->addLayout(buttons);
    page->addLayout(tables);
}

// Each outcome gets its own box, and only Sent means that requests went out. Even then the box
// confirms the sending, not that the counter has answered.
void PanelComparePosition::SendCounterQueries(int selector, QWidget* parent)
{
    switch (PositionCompare::SendCounterQueries(selector)) {
    case PositionCompare::QueryResult::NoStore:
        Dialogs::Critical(parent, QStringLiteral("错误："), QStringLiteral("场内交易未起动"));
        break;
    case PositionCompare::QueryResult::NotConnected:
        Dialogs::Critical(parent, QStringLiteral("错误："), QStringLiteral("未连接服务器，查询未发送"));
        break;
    case PositionCompare::QueryResult::NoAccounts:
        Dialogs::Information(parent, QStringLiteral("提示："), QStringLiteral("无账户，查询未发送"));
        break;
    case PositionCompare::QueryResult::Sent:
        Dialogs::Information(parent, QStringLiteral("提示："), QStringLiteral("已发送查询至柜台"));
        break;
    }
}

// The held funds are cleared before the request, so figures from an earlier query cannot pass for
// the new answer. They are gone even if the sending then fails. Without a store the clearing is
// skipped, and the send still runs to tell the user the outcome.
void PanelComparePosition::on_pushButton_fund_clicked()
{
    if (AccountManager* store = AccountManager::Instance())
        store->CounterAccounts().ClearFunds();
    SendCounterQueries(1, this);
}

// Same order as for the funds, with selector 2 and only the held positions cleared.
void PanelComparePosition::on_pushButton_pos_clicked()
{
    if (AccountManager* store = AccountManager::Instance())
        store->CounterAccounts().ClearPositions();
    SendCounterQueries(2, this);
}

void PanelComparePosition::on_pushButton_user_counter_clicked()
{
    SendCounterQueries(5, this);
}

// Rebuilds both tables from scratch, funds first. Earlier rows and their buttons are dropped, so a
// repeated comparison never appends to old results.
void PanelComparePosition::on_pushButton_compare_clicked()
{
    std::vector<FundCompareRow> funds;
    PositionCompare::CollectFunds(funds);
    tableWidget_fund->clearContents();
    tableWidget_fund->setRowCount(0);
    for (int r = 0; r < static_cast<int>(funds.size()); ++r) {
        const FundCompareRow& f = funds[static_cast<size_t>(r)];
        // The row must be inserted before its cells are written, since the code below uses the
        // items without a null check.
        InsertTableRow(tableWidget_fund, r, Qt::AlignRight);
        // Each side's 持仓盈亏 at its own marks stands beside the comparison made at the counter's.
        const QStringList texts = {QString::number(f.account), FromLocal8(AccountTypeName(f.kind)),
                                   FormatThousands(f.counter, 2), FormatThousands(f.system, 2),
                                   FormatThousands(f.difference, 2), FormatThousands(f.difference, 2)};
        // Fills columns 0 to 5. The difference appears twice: column 4 is the one that gets
        // coloured, column 5 is the adjustment that the button's slot reads back.
        for (int c = 0; c < texts.size(); ++c)
            tableWidget_fund->item(r, c)->setText(texts[c]);
        tableWidget_fund->item(r, 7)->setText(FormatThousands(f.counterFloating, 2));
        tableWidget_fund->item(r, 8)->setText(FormatThousands(f.systemFloating, 2));
        // A difference of a settlement one side made is no difference of the
        // books; with a side's settled day unknown nobody can tell.
        const FundCompareRow::Settled settled = f.Settlement();
        // Same day shows the one date, an unknown day shows both sides' texts. Settlements that
        // lie apart are handled below, where the colour changes too.
        if (settled == FundCompareRow::Settled::SameDay)
            tableWidget_fund->item(r, 9)->setText(QString::number(f.counterSettled));
        else if (settled == FundCompareRow::Settled::Unknown)
            tableWidget_fund->item(r, 9)->setText(QStringLiteral("无法判断：柜台%1，系统%2")
                                                      .arg(PositionCompare::SettledDayText(f.counterSettled))
                                                      .arg(PositionCompare::SettledDayText(f.systemSettled)));
        // Yellow takes precedence over red and green: when the settled days differ, the size of
        // the difference is not judged at all. In the other cases FundDifferenceColourOf decides,
        // and None leaves the cell plain.
        if (settled == FundCompareRow::Settled::Apart) {
            tableWidget_fund->item(r, 9)->setText(
                QStringLiteral("结算差：柜台%1，系统%2").arg(f.counterSettled).arg(f.systemSettled));
            tableWidget_fund->item(r, 4)->setBackground(Qt::yellow);
        } else if (const auto colour = PositionCompare::FundDifferenceColourOf(f.difference);
                   colour != PositionCompare::FundDifferenceColour::None) {
            tableWidget_fund->item(r, 4)->setBackground(colour == PositionCompare::FundDifferenceColour::Red ? Qt::red
                                                                                                          : Qt::green);
        }
        QPushButton* button = AdjustButton();
        connect(button, &QPushButton::clicked, this, &PanelComparePosition::on_pushButton_modify_fund_clicked);
        // Column 6 must match the column that the fund slot searches for its sender.
        tableWidget_fund->setCellWidget(r, 6, button);
    }

    std::vector<PositionCompareRow> positions;
    PositionCompare::CollectPositions(positions);
    // The same rebuild for the positions, in a table with its own column numbers: the button sits
    // in column 7 here.
    tableWidget_position->clearContents();
    tableWidget_position->setRowCount(0);
    for (int r = 0; r < static_cast<int>(positions.size()); ++r) {
        const PositionCompareRow& p = positions[static_cast<size_t>(r)];
        InsertTableRow(tableWidget_position, r, Qt::AlignRight);
        // Slot name and security code are written as text and go back to CorrectPosition in that
        // form. Columns 5 and 6 both hold the difference, the second as the quantity to adjust.
        const QStringList texts = {QString::number(p.account), FromLocal8(PositionSlotName(p.slot)),
                                   QString::fromLatin1(GetSecuCodeText(p.instrument)), FormatThousands(p.counter, 0),
                                   FormatThousands(p.system, 0), QString::number(p.difference),
                                   QString::number(p.difference)};
        for (int c = 0; c < texts.size(); ++c)
            tableWidget_position->item(r, c)->setText(texts[c]);
        // A positive difference is red, a negative one green, and zero stays uncoloured.
        if (p.difference > 0)
            tableWidget_position->item(r, 5)->setBackground(Qt::red);
        else if (p.difference < 0)
            tableWidget_position->item(r, 5)->setBackground(Qt::green);
        QPushButton* button = AdjustButton();
        connect(button, &QPushButton::clicked, this, &PanelComparePosition::on_pushButton_modify_security_clicked);
        tableWidget_position->setCellWidget(r, 7, button);
    }
}

// Works from the clicked row's cells, not from the rows collected earlier. A click whose sender is
// no longer in the table gives -1 and does nothing.
void PanelComparePosition::on_pushButton_modify_fund_clicked()
{
    const int row = RowOfButton(tableWidget_fund, 6, sender());
    if (row < 0 || row >= tableWidget_fund->rowCount())
        return;
    const double x = CellText(tableWidget_fund, row, 5).remove(QLatin1Char(',')).toDouble();
    QString refused;
    // The account type travels as its displayed name. A refusal is shown with the reason
    // CorrectFund gives; after a success the table keeps its old figures until the next
    // comparison.
    if (!PositionCompare::CorrectFund(CellText(tableWidget_fund, row, 0).toInt(), CellText(tableWidget_fund, row, 1),
                                      x, &refused))
        Dialogs::Warning(this, QStringLiteral("调整"), refused);
}

// Checks run from cheapest to last: a valid row, then whether the account may be corrected, then
// the user's confirmation. Nothing is sent until all three have passed.
void PanelComparePosition::on_pushButton_modify_security_clicked()
{
    const int row = RowOfButton(tableWidget_position, 7, sender());
    if (row < 0 || row >= tableWidget_position->rowCount())
        return;
    // Asked before the price box, so the user does not fill in a box for a correction that would
    // be refused.
    const QString refused = PositionCompare::PositionCorrectionRefusedText(CellText(tableWidget_position, row, 0).toInt());
    if (!refused.isEmpty()) {
        Dialogs::Warning(this, QStringLiteral("调整"), refused);
        return;
    }
    // The price is asked for as before; a cancelled box sends nothing.
    bool ok = false;
    Dialogs::GetText(this, QStringLiteral("请输入："), QStringLiteral("调整价格:"), QLineEdit::Normal,
                     QStringLiteral("0"), &ok);
    if (!ok)
        return;
    // Quantities are whole numbers, read from column 6 with its sign, so a shortfall and an excess
    // go through the same call.
    const int q = CellText(tableWidget_position, row, 6).remove(QLatin1Char(',')).toInt();
    PositionCompare::CorrectPosition(CellText(tableWidget_position, row, 0).toInt(),
                                     CellText(tableWidget_position, row, 1), CellText(tableWidget_position, row, 2), q);
}
