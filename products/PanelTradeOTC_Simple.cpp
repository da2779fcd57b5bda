/*
 * Lists booked option trades and, for a chosen one, shows its structure and close-outs. ShowList
 * reads the trades that match the filter bar; the refresh button, the constructor and
 * ShowChangedTrade all go through it. The selected row is the shared state: the structure,
 * close-out and refresh steps take the trade number from its cell. TradeBookEvents tells the panel
 * when a trade changes, and the list is then read again with the selection put back. Closing out
 * happens in the separate PanelInputTermination window, which is opened from here.
 */
#include "products/PanelTradeOTC_Simple.h"

#include "foundation/DialogSeam.h"
#include "pricing/params/OptionStructure.h"
#include "products/CloseOut.h"
#include "products/PanelInputTermination.h"
#include "products/TradeBookEvents.h"
#include "products/TradeListQuery.h"
#include "products/TradeListTables.h"
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"
#include "ui/widgets/WindowFit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <optional>
#include <vector>

namespace {

// Where the trade number stands in the trade table, counted from 0. It has to follow the column
// order set by SetTradeTableHeader and ShowRows, since selection, structure and close-out all read
// the number from this column.
const int kTradeIdColumn = 6;

// Makes a button connected to a slot of the panel. The receiver is cast without a check, so it
// must really be a PanelTradeOTC_Simple.
QPushButton* Button(const char* text, QObject* receiver, void (PanelTradeOTC_Simple::*slot)())
{
    auto* button = new QPushButton(QString::fromUtf8(text));
    QObject::connect(button, &QPushButton::clicked, static_cast<PanelTradeOTC_Simple*>(receiver), slot);
    return button;
}

} // namespace

PanelTradeOTC_Simple::PanelTradeOTC_Simple() : QWidget(nullptr)
{
    setWindowTitle(QStringLiteral("场外交易列表"));
    resize(1750, 1000);
    BuildForm();
    on_pushButton_query_clicked();
    // Connected after the form is built, so no event can reach null tables. Qt removes the
    // connection when the panel is destroyed.
    connect(TradeBookEvents::Instance(), &TradeBookEvents::TradeChanged, this, &PanelTradeOTC_Simple::ShowChangedTrade);
}

void PanelTradeOTC_Simple::ShowChangedTrade(const QString& tradeId)
{
    // The list as 刷新 would show it, and the shown trade's close-outs again when it is the one changed.
    const std::optional<QString> shown = TradeListTables::CurrentText(tableWidget_trade, kTradeIdColumn);
    // The selected number was copied beforehand because ShowList replaces the rows. ShowList runs
    // first in this test, so the list is refreshed even when nothing was selected. Passing nullptr
    // skips the question of an empty result, so a change made elsewhere opens no message about the
    // filter.
    if (!ShowList(nullptr) || !shown)
        return;
    // Finds the trade again by number, since a refresh can move it: a trade selected in row 2 may
    // come back in row 4, and cell (4, 6) then becomes current. If the filter no longer lets it
    // through, no row matches and the loop selects nothing.
    for (int row = 0; row < tableWidget_trade->rowCount(); ++row)
        if (const QTableWidgetItem* item = tableWidget_trade->item(row, kTradeIdColumn))
            if (item->text() == *shown)
                tableWidget_trade->setCurrentCell(row, kTradeIdColumn);
    if (*shown == tradeId)
        ShowTerminations(tradeId);
}

void PanelTradeOTC_Simple::BuildForm()
{
    tableWidget_trade = new ExportTableWidget;
    tableWidget_termination = new ExportTableWidget;
    tableWidget_param = new ExportTableWidget;
    // This box belongs to the import group. The list is filtered by comboBox_book, so choosing an
    // account here does not change which trades are shown.
    comboBox_importBook = CreateBookAccountCombo(true, 0);
    comboBox_importBook->setEditable(true);
    comboBox_importBook->setMaximumWidth(80);
    comboBox_importBook->setMinimumWidth(60);
    comboBox_book = CreateBookAccountCombo(true, 0);
    // Editable, so an account can be typed as well as picked; ShowList passes on whatever text
    // stands in the box.
    comboBox_book->setEditable(true);
    comboBox_book->setMinimumWidth(80);
    lineEdit_tradeFilter = new QLineEdit;
    lineEdit_tradeFilter->setMaximumWidth(100);
    comboBox_counterparty = CreateMatchComboBox(true);
    comboBox_counterparty->setMinimumWidth(80);

    auto* imports = new QGroupBox(QStringLiteral("场外期权成交批量导入："));
    imports->setMaximumWidth(360);
    auto* importRow = new QHBoxLayout(imports);
    importRow->addWidget(Button("香草", this, &PanelTradeOTC_Simple::on_pushButton_vanilla_clicked));
    importRow->addWidget(Button("雪球/凤凰", this, &PanelTradeOTC_Simple::on_pushButton_snowball_clicked));
    importRow->addWidget(new QLabel(QStringLiteral("簿记账号")));
    importRow->addWidget(comboBox_importBook);
    importRow->addWidget(Button("列式数据", this, &PanelTradeOTC_Simple::on_pushButton_column_clicked));

    auto* bar = new QHBoxLayout;
    bar->addWidget(imports);
    bar->addSpacerItem(new QSpacerItem(50, 10, QSizePolicy::Fixed, QSizePolicy::Minimum));
    bar->addWidget(new QLabel(QStringLiteral("簿记账号")));
    bar->addWidget(comboBox_book);
    bar->addWidget(new QLabel(QStringLiteral("成交编号")));
    bar->addWidget(lineEdit_tradeFilter);
    bar->addWidget(new QLabel(QStringLiteral("交易执行方")));
    bar->addWidget(comboBox_counterparty);
    bar->addWidget(Button("刷新", this, &PanelTradeOTC_Simple::on_pushButton_query_clicked));
    bar->addSpacerItem(new QSpacerItem(50, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bar->addWidget(Button("操作", this, &PanelTradeOTC_Simple::on_pushButton_terminate_clicked));
    bar->addSpacerItem(new QSpacerItem(100, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bar->addWidget(Button("结构", this, &PanelTradeOTC_Simple::on_pushButton_structure_clicked));

    TradeListTables::SetTradeTableHeader(tableWidget_trade, false);
    BuildTerminationTable();
    TradeListTables::SetParamTableHeader(tableWidget_param);
    connect(tableWidget_trade, &QTableWidget::cellDoubleClicked, this,
            &PanelTradeOTC_Simple::on_tableWidget_trade_cellDoubleClicked);

    auto* lists = new QVBoxLayout;
    // Stretch factors 3 and 1 share the height, so of 800 pixels the trades get about 600 and the
    // close-outs about 200.
    lists->addWidget(tableWidget_trade, 3);
    lists->addWidget(tableWidget_termination, 1);
    TradeListTables::LayOutPage(this, bar, lists, tableWidget_param);
}

void PanelTradeOTC_Simple::BuildTerminationTable()
{
    const struct
    {
        const char* title;
        int width;
    } columns[] = {{"结算编号", 120},     {"交易状态", 80},     {"终止方式", 80}, {"终止日期", 80},
                   {"终止标的价格", 100}, {"终止名义本金", 100}, {"终止波动率", 100}, {"了结损益", 100}};
    // Columns appear in the order of the array, which must match the order in which the cells of a
    // TerminationListRow are written.
    std::vector<HeaderColumn> header;
    for (const auto& c : columns)
        AppendHeaderColumn({QString::fromUtf8(c.title), -1, static_cast<int16_t>(c.width)}, header);
    TradeListTables::StyleTable(tableWidget_termination, header);
}

// Reads the trades for the current filter texts and shows them. Returns false when the read was
// not complete; the table then carries the failure notice and empty is left untouched. The pointer
// may be null when the caller does not care.
bool PanelTradeOTC_Simple::ShowList(bool* empty)
{
    bool whole = false;
    const std::vector<TradeListRow> rows = QueryTradeList(comboBox_book->currentText(), lineEdit_tradeFilter->text(),
                                                          comboBox_counterparty->currentText(), &whole);
    if (!whole) {
        TradeListTables::ShowReadFailed(tableWidget_trade);
        return false;
    }
    TradeListTables::ShowRows(tableWidget_trade, rows);
    if (empty)
        *empty = rows.empty();
    return true;
}

void PanelTradeOTC_Simple::on_pushButton_query_clicked()
{
    // Only meaningful once ShowList has returned true, so a failed read is never reported as a
    // number that does not exist.
    bool empty = false;
    if (!ShowList(&empty))
        return;
    // The number filter matches whole numbers only: a beginning typed finds
    // nothing, which the empty list alone does not explain.
    if (empty && !lineEdit_tradeFilter->text().isEmpty())
        Dialogs::Information(this, QStringLiteral("提示："),
                             QStringLiteral("没有成交编号为“%1”的期权成交（成交编号须完整输入）").arg(lineEdit_tradeFilter->text()));
}

void PanelTradeOTC_Simple::on_pushButton_structure_clicked()
{
    const std::optional<QString> tradeId = TradeListTables::CurrentText(tableWidget_trade, kTradeIdColumn);
    if (!tradeId) {
        Dialogs::Information(this, QStringLiteral("请注意："), QStringLiteral("未选中期权成交"));
        return;
    }
    // The two parts load independently: if the structure cannot be shown, the close-outs of the
    // trade are still listed.
    ShowStructure(*tradeId);
    ShowTerminations(*tradeId);
}

void PanelTradeOTC_Simple::on_tableWidget_trade_cellDoubleClicked(int, int)
{
    on_pushButton_structure_clicked();
}

void PanelTradeOTC_Simple::ShowStructure(const QString& tradeId)
{
    OptionStructure leg;
    bool read = true;
    // Both kinds of failure end here, and read picks the message: still true means no structure
    // was found, false means reading failed. Returning early leaves the previously shown leg in
    // the table. The draft box differs in that it shows a leg without parameters when a number has
    // no rows.
    if (!LoadOptionStructure(tradeId, leg, &read)) {
        Dialogs::Information(this, QStringLiteral("错误："),
                             (read ? QStringLiteral("未找到期权结构：") : QStringLiteral("期权结构读取失败：")) + tradeId);
        return;
    }
    TradeListTables::ShowLeg(this, tableWidget_param, leg);
}

void PanelTradeOTC_Simple::ShowTerminations(const QString& tradeId)
{
    bool whole = false;
    const std::vector<TerminationListRow> rows = QueryTerminationList(tradeId, &whole);
    // A failed read shows in the close-out table itself, so it cannot be mistaken for a trade that
    // has no close-outs.
    if (!whole) {
        TradeListTables::ShowReadFailed(tableWidget_termination);
        return;
    }
    TradeListTables::ShowRows(tableWidget_termination, rows);
}

void PanelTradeOTC_Simple::on_pushButton_X_clicked()
{
    // The sender has to be fetched in the slot, where it is valid. Report, unlike the draft box's
    // Silent, asks the helper to speak up when the call came from no cell button.
    TradeListTables::RemoveSenderColumn(this, sender(), tableWidget_param, TradeListTables::NoCell::Report);
}

void PanelTradeOTC_Simple::on_pushButton_O_clicked()
{
    TradeListTables::OpenSenderSchedule(this, sender(), tableWidget_param, TradeListTables::NoCell::Report);
}

void PanelTradeOTC_Simple::on_pushButton_terminate_clicked()
{
    const std::optional<QString> tradeId = TradeListTables::CurrentText(tableWidget_trade, kTradeIdColumn);
    if (!tradeId) {
        Dialogs::Warning(this, windowTitle(), QStringLiteral("未选中要操作的记录。"));
        return;
    }
    // An empty text means the trade may be closed out; otherwise it is the reason shown to the
    // user. The check comes before the window is touched, so a refused trade does not replace the
    // one being worked on there.
    const QString refusal = CloseOutWindowRefusal(*tradeId);
    if (!refusal.isEmpty()) {
        Dialogs::Warning(this, windowTitle(), refusal);
        return;
    }
    PanelInputTermination* window = PanelInputTermination::Instance();
    // The window is a shared instance that may be open already. The result tells whether it has
    // changed to another trade, which decides below whether it is placed anew or stays where the
    // user put it.
    const bool otherTrade = window->SetTrade(*tradeId);
    // Left to the window manager it was put where its bottom was cut off; a
    // form for another trade is a new one and comes up over the list too.
    if (!window->isVisible() || otherTrade) {
        PlaceOverOpener(window, this);
        KeepFrameOnScreen(window);
    }
    // Shown after it has been placed, so it does not appear in one spot and jump to another.
    // raise() brings it forward when it was already open behind the list.
    window->show();
    window->raise();
}
