/*
 * Shows what market data the server holds per source and code, and starts downloads and copies of
 * it. The overview panel sends statements as 15/0 requests and returns at once; the replies come
 * back through the data signal hub, where the table name and the flags echoed in saveParams decide
 * which table widget is filled. Downloads share the request path but end in a separate signal that
 * reports success or failure. Four groups of widgets, one per database table, share the same
 * search, fill and download code. The window around the panel holds it as tab 0 and opens one
 * further tab per producer.
 */
#include "marketdata_ui/data_market/DialogDataMarket.h"

#include "app/ReferenceSql.h"
#include "foundation/DialogSeam.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "marketdata_ui/data_market/DataMarketQueries.h"
#include "marketdata_ui/data_market/DialogCopySource.h"
#include "marketdata_ui/data_market/PanelProducer.h"
#include "marketdata_ui/data_market/SourceCopy.h"
#include "net/ApplicationOTC_Client.h"
#include "net/ClientFacade.h"
#include "net/DataSignal.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/TableUtils.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kDateFormat = QStringLiteral("yyyyMMdd");

// The number of headers fixes the column count, which FillTableRows compares with each reply row,
// so a change of columns here needs the same change in the statement that feeds the table.
QTableWidget* MakeTable(const std::vector<std::pair<const char*, int>>& headers)
{
    auto* table = new QTableWidget;
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    std::vector<HeaderColumn> columns;
    for (const auto& h : headers)
        AppendHeaderColumn({QString::fromUtf8(h.first), -1, static_cast<std::int16_t>(h.second)}, columns);
    SetTableHeader(table, columns);
    WidenColumnsToFit(table);
    return table;
}

// Gives 8 columns with a source and 7 without. The two span columns must stay last, because
// ZeroEmptySpanCounts works on the last two fields of a row.
QTableWidget* MakeStatisticsTable(const char* key, bool withSource)
{
    std::vector<std::pair<const char*, int>> headers = {{key, 80}};
    if (withSource)
        headers.push_back({"来源", 80});
    for (const char* h : {"最新日期", "开始日期", "总数据量", "交易日数"})
        headers.push_back({h, 80});
    headers.push_back({"区段数据量", 100});
    headers.push_back({"区段交易日数", 100});
    return MakeTable(headers);
}

QDateEdit* MakeDateEdit()
{
    auto* edit = new QDateEdit(GetTodayDate());
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return edit;
}

// The header stays: clearContents drops the cells only, and the row count is then set to zero so
// that later fills start at row 0.
void ClearTable(QTableWidget* table)
{
    table->clearContents();
    table->setRowCount(0);
}

// The receiver is cast without a check, so it has to be a PanelDataOverview. The button has no
// parent until the layout it is added to is installed on a widget.
QPushButton* Button(const char* text, QObject* receiver, void (PanelDataOverview::*slot)())
{
    auto* button = new QPushButton(QString::fromUtf8(text));
    QObject::connect(button, &QPushButton::clicked, static_cast<PanelDataOverview*>(receiver), slot);
    return button;
}

} // namespace

PanelDataOverview::PanelDataOverview(DialogDataMarket* window) : QWidget(window), owner(window)
{
    // Both signal overloads are needed: the one with a JSON object carries query rows for the
    // tables, the other the result of a finished download. Without a hub the panel is still built
    // but gets neither.
    if (DataSignal* hub = GetDataSignal()) {
        connect(hub, qOverload<bool, QString, int, int, QString>(&DataSignal::SigDataDownload), this,
                qOverload<bool, QString, int, int, QString>(&PanelDataOverview::handle_data_download));
        connect(hub, qOverload<const QJsonObject&>(&DataSignal::SigDataDownload), this,
                qOverload<const QJsonObject&>(&PanelDataOverview::handle_data_download));
    }
    // The table names must be set before setupUi, because BuildGroup picks buttons, columns and
    // slots by g.table.
    vol.table = QStringLiteral("volatility_surface");
    dividend.table = QStringLiteral("dividend_rate");
    rate.table = QStringLiteral("risk_free_rate");
    quote.table = QStringLiteral("daily_quote");
    setupUi();
}

// Builds one group's bar and tables and stores the widgets in g for the search and download
// methods. The table name selects the slots; daily quotes take the last branch and get no list
// buttons, so their listButton text is unused.
QWidget* PanelDataOverview::BuildGroup(Group& g, const QString& title, const QString& keyLabel,
                                       const QString& keyText, const QString& listButton)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    auto* bar = new QHBoxLayout;
    g.key = new QLineEdit(keyText);
    g.key->setFixedWidth(100);
    g.begin = MakeDateEdit();
    g.end = MakeDateEdit();
    const bool quotes = g.table == QLatin1String("daily_quote");
    QPushButton* search = nullptr;
    QPushButton* download = nullptr;
    if (g.table == QLatin1String("volatility_surface")) {
        bar->addWidget(Button(listButton.toUtf8().constData(), this,
                              &PanelDataOverview::on_pushButton_search_secu_code_vol_clicked));
        bar->addWidget(Button("全选", this, &PanelDataOverview::on_pushButton_select_all_vol_clicked));
        bar->addWidget(Button("取消", this, &PanelDataOverview::on_pushButton_unselect_all_vol_clicked));
        search = Button("查询", this, &PanelDataOverview::on_pushButton_vol_search_clicked);
        download = Button("下载", this, &PanelDataOverview::on_pushButton_vol_download_clicked);
    } else if (g.table == QLatin1String("dividend_rate")) {
        bar->addWidget(Button(listButton.toUtf8().constData(), this,
                              &PanelDataOverview::on_pushButton_search_secu_code_q_clicked));
        bar->addWidget(Button("全选", this, &PanelDataOverview::on_pushButton_select_all_q_clicked));
        bar->addWidget(Button("取消", this, &PanelDataOverview::on_pushButton_unselect_all_q_clicked));
        search = Button("查询", this, &PanelDataOverview::on_pushButton_dividend_rate_search_clicked);
        download = Button("下载", this, &PanelDataOverview::on_pushButton_dividend_rate_download_clicked);
    } else if (g.table == QLatin1String("risk_free_rate")) {
        bar->addWidget(Button(listButton.toUtf8().constData(), this,
                              &PanelDataOverview::on_pushButton_search_secu_code_r_clicked));
        bar->addWidget(Button("全选", this, &PanelDataOverview::on_pushButton_select_all_r_clicked));
        bar->addWidget(Button("取消", this, &PanelDataOverview::on_pushButton_unselect_all_r_clicked));
        search = Button("查询", this, &PanelDataOverview::on_pushButton_risk_free_rate_search_clicked);
        download = Button("下载", this, &PanelDataOverview::on_pushButton_risk_free_rate_download_clicked);
    } else {
        search = Button("查询", this, &PanelDataOverview::on_pushButton_daily_quote_search_clicked);
        download = Button("下载", this, &PanelDataOverview::on_pushButton_daily_download_clicked);
    }
    bar->addSpacerItem(new QSpacerItem(100, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Daily quotes get neither a source combo nor a code list. That is why GroupSearch and
    // Download test g.source before reading it, and why the loops over sources and lists leave
    // quote out.
    if (!quotes) {
        g.source = new QComboBox;
        g.source->setEditable(true);
        g.source->setFixedWidth(100);
        bar->addWidget(new QLabel(QStringLiteral("来源")));
        bar->addWidget(g.source);
    }
    bar->addWidget(new QLabel(keyLabel));
    bar->addWidget(g.key);
    bar->addWidget(new QLabel(QStringLiteral("区段开始")));
    bar->addWidget(g.begin);
    bar->addWidget(new QLabel(QStringLiteral("区段结束")));
    bar->addWidget(g.end);
    bar->addWidget(search);
    bar->addWidget(download);
    layout->addLayout(bar);
    if (quotes) {
        g.statistics = MakeStatisticsTable("证券代码", false);
        layout->addWidget(g.statistics);
        return box;
    }
    // Rates have no security name, so their list has 3 columns against 4 for the others.
    // FillCodeList tells the two layouts apart by this count.
    g.list = g.table == QLatin1String("risk_free_rate")
                 ? MakeTable({{"", 10}, {"类别", 80}, {"数据数量", 80}})
                 : MakeTable({{"", 10}, {"证券代码", 80}, {"证券名称", 160}, {"数据数量", 80}});
    g.list->setMinimumWidth(300);
    KeepTableWideForColumns(g.list);
    g.statistics = MakeStatisticsTable(g.table == QLatin1String("risk_free_rate") ? "类别" : "证券代码", true);
    auto* row = new QHBoxLayout;
    row->addWidget(g.list, 1);
    row->addWidget(g.statistics, 3);
    layout->addLayout(row);
    return box;
}

void PanelDataOverview::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("数据提供者")));
    top->addSpacerItem(new QSpacerItem(100, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    top->addWidget(Button("刷新", this, &PanelDataOverview::on_pushButton_refresh_clicked));
    top->addWidget(Button("打开本地Brennic", this, &PanelDataOverview::on_pushButton_open_zeb_clicked));
    top->addWidget(Button("打开本地其他", this, &PanelDataOverview::on_pushButton_all_local_clicked));
    layout->addLayout(top);

    tableWidget_producer = MakeTable({{"来源", 80}, {"开始日期", 70}, {"数据数量", 70}});
    tableWidget_description = MakeTable({{"数据类型", 80},
                                         {"最新日期", 80},
                                         {"最新日期数据量", 120},
                                         {"开始日期", 80},
                                         {"交易日数", 80},
                                         {"总标的数量", 80},
                                         {"总数据数量", 100}});
    // The narrow lists on the left keep room for all their columns; the wide
    // tables beside them take what is left.
    KeepTableWideForColumns(tableWidget_producer);
    // A producer's description is one row per table: all three show at once.
    KeepTableTallForRows(tableWidget_description, 3);
    connect(tableWidget_producer, &QTableWidget::cellDoubleClicked, this,
            &PanelDataOverview::on_tableWidget_producer_cellDoubleClicked);
    auto* producers = new QHBoxLayout;
    producers->addWidget(tableWidget_producer, 1);
    producers->addWidget(tableWidget_description, 3);
    layout->addLayout(producers);

    layout->addWidget(BuildGroup(vol, QStringLiteral("波动率曲面"), QStringLiteral("证券代码"),
                                 QStringLiteral("000905.SH"), QStringLiteral("按标的搜索")));
    layout->addWidget(BuildGroup(dividend, QStringLiteral("分红率"), QStringLiteral("证券代码"),
                                 QStringLiteral("000905.SH"), QStringLiteral("按标的搜索")));
    layout->addWidget(BuildGroup(rate, QStringLiteral("无风险利率"), QStringLiteral("类别"), QStringLiteral("GC"),
                                 QStringLiteral("按类别搜索")));
    layout->addWidget(BuildGroup(quote, QStringLiteral("日行情"), QStringLiteral("证券代码"),
                                 QStringLiteral("000905.SH"), QString()));
    // The sources held here until the server's list arrives.
    QStringList sources{OwnValuationSource()};
    LoadDataSources(sources);
    // Has to follow the BuildGroup calls, which create the combos that are filled here.
    AddSourceChoices(sources);
}

// Merges sources into the three combos without removing what is there, so it can run at set-up and
// again for each producer reply. Names are trimmed, and blank or already listed ones are skipped;
// findText matches case, so names that differ only in case are both kept.
void PanelDataOverview::AddSourceChoices(const QStringList& sources)
{
    for (const Group* g : {&vol, &dividend, &rate}) {
        for (const QString& source : sources) {
            const QString text = source.trimmed();
            if (!text.isEmpty() && g->source->findText(text) < 0)
                g->source->addItem(text);
        }
        // Text typed by the user is left alone; only a blank box falls back to the first entry.
        if (g->source->currentText().trimmed().isEmpty() && g->source->count() > 0)
            g->source->setCurrentIndex(0);
    }
}

// The two flags travel with the request and are read back from the reply's saveParams. Each reply
// thus names its own target, and the order in which replies arrive does not matter.
void PanelDataOverview::SendDataQuery(const QString& table, const QString& sql, bool isDescription, bool isSecuList)
{
    LOG_INFO("table:%s, sql:%s", table.toUtf8().constData(), sql.toUtf8().constData());
    SendJson(15, 0, DataQueryRequest(table, sql, isDescription, isSecuList), false);
}

// Callers clear their tables before asking, so a dead link leaves an empty table rather than rows
// of an earlier query. The log line is written in any case; tell only decides about the message
// box.
bool PanelDataOverview::LinkUp(bool tell)
{
    const ApplicationOTC_Client* client = ApplicationOTC_Client::Current();
    if (client && client->IsConnected())
        return true;
    LOG_WARN("[PanelDataOverview] server link down, data queries not sent");
    if (tell)
        Dialogs::Critical(this, QStringLiteral("错误"), QStringLiteral("未连接服务器，查询未发送"));
    return false;
}

// Called once per user action, before its queries go out. Refresh sends four, and if all are
// refused with the same text the user sees one box, while the next action may show that text
// again.
void PanelDataOverview::StartRound()
{
    refusalsShown.clear();
}

void PanelDataOverview::on_pushButton_refresh_clicked()
{
    Refresh(true);
}

void PanelDataOverview::Refresh(bool tell)
{
    // The code lists have to be emptied here because FillCodeList only appends; without this a
    // second refresh would list every code twice.
    for (QTableWidget* list : {vol.list, dividend.list, rate.list})
        ClearTable(list);
    ClearTable(tableWidget_producer);
    if (!LinkUp(tell))
        return;
    StartRound();
    for (const Group* g : {&vol, &dividend, &rate})
        SendDataQuery(g->table, CodeListSql(g->table), false, true);
    // "table_producer" is only a tag for the reply: the statement reads the three curve tables,
    // and TableForReply maps the tag to the producer table.
    SendDataQuery(QStringLiteral("table_producer"), ProducerListSql(), false, false);
}

void PanelDataOverview::on_pushButton_open_zeb_clicked()
{
    owner->OpenProducer(OwnValuationSource());
}

void PanelDataOverview::on_pushButton_all_local_clicked()
{
    QStringList sources;
    LoadDataSources(sources);
    // A source that already has a tab gets no second one, since OpenProducer hands back the
    // existing tab.
    for (const QString& source : sources)
        owner->OpenProducer(source);
}

void PanelDataOverview::on_tableWidget_producer_cellDoubleClicked(int row, int)
{
    const QTableWidgetItem* item = tableWidget_producer->item(row, 0);
    if (!item)
        return;
    const QString source = item->text();
    // The combos are editable, so the text is taken over even when the source is not among their
    // entries.
    for (const Group* g : {&vol, &dividend, &rate})
        g->source->setCurrentText(source);
    // Must be cleared here, before the queries: the three replies each append their row to this
    // one table and do not clear it.
    ClearTable(tableWidget_description);
    if (!LinkUp(true))
        return;
    StartRound();
    for (const Group* g : {&vol, &dividend, &rate})
        SendDataQuery(g->table, DescriptionSql(g->table, source), true, false);
}

// Relies on the layout made by FillCodeList: the check box in column 0 and the code, or the class
// for rates, in column 1.
QStringList PanelDataOverview::CheckedCodes(QTableWidget* list)
{
    QStringList codes;
    for (int r = 0; r < list->rowCount(); ++r) {
        const QTableWidgetItem* box = list->item(r, 0);
        const QTableWidgetItem* code = list->item(r, 1);
        if (box && code && box->checkState() == Qt::Checked)
            codes << code->text();
    }
    return codes;
}

// Asks for statistics of the ticked rows. The old statistics are removed first, even when nothing
// is ticked and only the warning follows.
void PanelDataOverview::ListSearch(Group& g)
{
    ClearTable(g.statistics);
    const QStringList codes = CheckedCodes(g.list);
    if (codes.isEmpty()) {
        Dialogs::Warning(this, QStringLiteral("警告"),
                         g.table == QLatin1String("risk_free_rate") ? QStringLiteral("请先勾选利率类别！")
                                                                     : QStringLiteral("请先勾选证券代码！"));
        return;
    }
    if (!LinkUp(true))
        return;
    StartRound();
    // With 12 of 12 rows ticked the statement is asked for every code; with 11 of 12 it is limited
    // to those ticked. The row count cannot be zero here because codes is not empty.
    SendDataQuery(g.table, TickedStatisticsSql(g.table, codes, codes.size() == g.list->rowCount()), false, false);
}

void PanelDataOverview::on_pushButton_search_secu_code_vol_clicked() { ListSearch(vol); }
void PanelDataOverview::on_pushButton_search_secu_code_q_clicked() { ListSearch(dividend); }
void PanelDataOverview::on_pushButton_search_secu_code_r_clicked() { ListSearch(rate); }
// Column 0 is the check box column that CheckedCodes reads; the same holds for the other select
// and unselect slots.
void PanelDataOverview::on_pushButton_select_all_vol_clicked() { CheckAllRows(vol.list, 0); }
void PanelDataOverview::on_pushButton_unselect_all_vol_clicked() { UncheckAllRows(vol.list, 0); }
void PanelDataOverview::on_pushButton_select_all_q_clicked() { CheckAllRows(dividend.list, 0); }
void PanelDataOverview::on_pushButton_unselect_all_q_clicked() { UncheckAllRows(dividend.list, 0); }
void PanelDataOverview::on_pushButton_select_all_r_clicked() { CheckAllRows(rate.list, 0); }
void PanelDataOverview::on_pushButton_unselect_all_r_clicked() { UncheckAllRows(rate.list, 0); }

// Searches one code or class over the chosen span. Input is checked before the table is cleared,
// so a rejected search keeps the statistics on screen.
void PanelDataOverview::GroupSearch(Group& g)
{
    const QString key = g.key->text().trimmed();
    const QString source = g.source ? g.source->currentText().trimmed() : QString();
    QString problem;
    // Only the first missing field is named. With both blank, rates ask for the source while
    // volatility and dividends ask for the code. Daily quotes are not checked, so a blank code
    // goes into the statement builder.
    if (g.table == QLatin1String("risk_free_rate")) {
        if (source.isEmpty())
            problem = QStringLiteral("请填写'来源'！");
        else if (key.isEmpty())
            problem = QStringLiteral("请填写'类别'！");
    } else if (g.table != QLatin1String("daily_quote")) {
        if (key.isEmpty())
            problem = QStringLiteral("请填写'证券代码'！");
        else if (source.isEmpty())
            problem = QStringLiteral("请填写'来源'！");
    }
    if (!problem.isEmpty()) {
        Dialogs::Warning(this, QStringLiteral("警告"), problem);
        return;
    }
    ClearTable(g.statistics);
    if (!LinkUp(true))
        return;
    StartRound();
    SendDataQuery(g.table,
                  GroupSearchSql(g.table, key, source, g.begin->date().toString(kDateFormat),
                                 g.end->date().toString(kDateFormat)),
                  false, false);
}

void PanelDataOverview::on_pushButton_vol_search_clicked() { GroupSearch(vol); }
void PanelDataOverview::on_pushButton_dividend_rate_search_clicked() { GroupSearch(dividend); }
void PanelDataOverview::on_pushButton_risk_free_rate_search_clicked() { GroupSearch(rate); }
void PanelDataOverview::on_pushButton_daily_quote_search_clicked() { GroupSearch(quote); }

// Descriptions have to be tested first, because their replies carry the same table names as list
// and statistics replies. A null result means the reply belongs to no table here, and the handler
// drops it.
QTableWidget* PanelDataOverview::TableForReply(const QString& table, bool isDescription, bool isSecuList) const
{
    if (isDescription)
        return tableWidget_description;
    if (table == QLatin1String("table_producer"))
        return tableWidget_producer;
    for (const Group* g : {&vol, &dividend, &rate})
        if (table == g->table)
            return isSecuList ? g->list : g->statistics;
    if (table == QLatin1String("daily_quote"))
        return quote.statistics;
    return nullptr;
}

void PanelDataOverview::FillTableRows(QTableWidget* table, const QStringList& rows, bool clearFirst)
{
    if (clearFirst)
        ClearTable(table);
    for (const QString& row : rows) {
        // Empty fields are kept so that a blank value still holds its column; dropping it would
        // shift the later values and fail the count check.
        const QStringList fields = RowFields(row, true);
        // One row of the wrong width ends the fill: rows before it stay in the table, and it and
        // those after it are not shown.
        if (fields.size() != table->columnCount()) {
            LOG_ERROR("[PanelDataOverview] tableWidget col[%d] doesn't match with data[%d]", table->columnCount(),
                      static_cast<int>(fields.size()));
            return;
        }
        const int r = table->rowCount();
        // The loop below dereferences the cell items without a check, so InsertTableRow has to
        // have created one for every column.
        InsertTableRow(table, r, Qt::AlignLeft);
        for (int c = 0; c < fields.size(); ++c)
            table->item(r, c)->setText(fields[c]);
    }
    WidenColumnsToFit(table);
}

// Appends one unchecked row per code and does not clear the table, so the caller that starts the
// query has to.
void PanelDataOverview::FillCodeList(QTableWidget* table, const QStringList& rows)
{
    for (const QString& row : rows) {
        // Empty parts are dropped here, so a row with a blank code or a blank count falls below
        // two fields and is skipped.
        const QStringList fields = RowFields(row, false);
        if (fields.size() < 2)
            continue;
        const int r = table->rowCount();
        InsertTableRow(table, r, Qt::AlignLeft);
        table->item(r, 0)->setText(QString());
        table->item(r, 0)->setCheckState(Qt::Unchecked);
        table->item(r, 1)->setText(fields[0]);
        // In the 4-column layout the name is looked up locally, because the reply brings only code
        // and count. The 3-column layout puts the count straight after the class.
        if (table->columnCount() >= 4) {
            table->item(r, 2)->setText(SecurityNameOf(fields[0]));
            table->item(r, 3)->setText(fields[1]);
        } else {
            table->item(r, 2)->setText(fields[1]);
        }
    }
    WidenColumnsToFit(table);
    KeepTableWideForColumns(table);
}

// Routes a query reply to its table. The steps depend on their order: unknown targets are dropped,
// refusals reported, code lists filled, and only the remaining rows are adjusted and passed to
// FillTableRows.
void PanelDataOverview::handle_data_download(const QJsonObject& reply)
{
    const QString table = reply.value(QStringLiteral("table")).toString();
    QStringList rows = ReplyRows(reply);
    const QJsonObject params = reply.value(QStringLiteral("saveParams")).toObject();
    const bool isDescription = params.value(QStringLiteral("isDescription")).toBool();
    const bool isSecuList = params.value(QStringLiteral("isSecuList")).toBool();
    QTableWidget* target = TableForReply(table, isDescription, isSecuList);
    if (!target)
        return;
    // A refused query brings no rows: say why instead of leaving the table empty.
    if (reply.contains(QStringLiteral("status")) &&
        reply.value(QStringLiteral("status")).toVariant().toString() != QLatin1String("1")) {
        // Reached only when a status is present and is not 1, as a number or as text; a reply
        // without a status counts as accepted.
        QString error = reply.value(QStringLiteral("errMsg")).toString().trimmed();
        if (error.isEmpty())
            error = QStringLiteral("查询%1失败").arg(TableDisplayName(table));
        LOG_ERROR("[PanelDataOverview] query on %s refused: %s", table.toUtf8().constData(),
                  error.toUtf8().constData());
        // The fallback text names the table, so refusals without a message show one box per table,
        // while identical server messages show one box per round.
        if (!refusalsShown.contains(error)) {
            refusalsShown.insert(error);
            Dialogs::Critical(this, QStringLiteral("错误"), error);
        }
        return;
    }
    if (isSecuList) {
        FillCodeList(target, rows);
        return;
    }
    // The statement yields six fields but the table has seven columns, so the display name goes in
    // front: "20240105,10,..." becomes "波动率,20240105,10,...". Without it the width check in
    // FillTableRows would reject the row.
    if (isDescription && !rows.isEmpty())
        rows[0] = TableDisplayName(table) + QLatin1Char(',') + rows[0];
    // Only statistics rows end in the two span counts; in producer and description rows the last
    // fields mean something else and must not be touched.
    if (!isDescription && target != tableWidget_producer)
        rows = ZeroEmptySpanCounts(rows);
    // Descriptions are appended because three replies share the table; the other replies replace
    // what is shown.
    FillTableRows(target, rows, !isDescription);
    if (target == tableWidget_producer) {
        KeepTableWideForColumns(target);
        QStringList sources;
        for (const QString& row : rows) {
            const QStringList fields = RowFields(row, true);
            if (!fields.isEmpty())
                sources << fields[0];
        }
        AddSourceChoices(sources);
    }
}

// Sends a download request whose result comes back later through the other handle_data_download
// overload. The limit check runs first, and a refusal there means nothing is sent.
void PanelDataOverview::Download(Group& g)
{
    QString message;
    if (!CheckDownloadLimit(message)) {
        Dialogs::Warning(this, QStringLiteral("警告"), message);
        return;
    }
    const QString source = g.source ? g.source->currentText() : QString();
    const QString sql = DownloadSql(g.table, g.key->text(), source, g.begin->date().toString(kDateFormat),
                                    g.end->date().toString(kDateFormat));
    LOG_INFO("table:%s, sql:%s", g.table.toUtf8().constData(), sql.toUtf8().constData());
    // Kept per table because the result signal carries no dates and the user may change the edits
    // in the meantime. It is stored before sending so that the result finds it, and a newer
    // download of the same table replaces it.
    downloadSpans.insert(g.table, qMakePair(g.begin->date(), g.end->date()));
    SendJson(15, 0, DownloadRequest(g.table, sql), true);
}

void PanelDataOverview::on_pushButton_daily_download_clicked() { Download(quote); }
void PanelDataOverview::on_pushButton_vol_download_clicked() { Download(vol); }
void PanelDataOverview::on_pushButton_dividend_rate_download_clicked() { Download(dividend); }
void PanelDataOverview::on_pushButton_risk_free_rate_download_clicked() { Download(rate); }

// Reports a finished download. A success may lead on to the offer to copy the data under another
// source; a failure ends with its error box.
void PanelDataOverview::handle_data_download(bool saved, QString table, int status, int rows, QString errMsg)
{
    const QString displayName = TableDisplayName(table);
    const DownloadOutcome outcome = DescribeDownload(saved, status, rows, displayName, errMsg);
    // Nothing came because the span has no open day: say so, not "0 downloaded".
    const auto span = downloadSpans.constFind(table);
    if (outcome.kind == DownloadOutcome::Success && rows == 0 && span != downloadSpans.constEnd()) {
        // The text is empty when the span has an open day or no calendar is at hand; the usual
        // success message is then shown, with its zero rows.
        const QString closed = ClosedSpanText(displayName, span->first, span->second);
        if (!closed.isEmpty()) {
            Dialogs::Information(this, outcome.title, closed);
            return;
        }
    }
    if (outcome.kind != DownloadOutcome::Success) {
        Dialogs::Critical(this, outcome.title, outcome.text);
        return;
    }
    Dialogs::Information(this, outcome.title, outcome.text);
    if (outcome.offerSaveAs &&
        Dialogs::Question(this, QStringLiteral("提示"), QStringLiteral("是否另存为？"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
        on_action_save_as(displayName);
}

// Maps the display name back to its group, so these texts must equal what TableDisplayName
// returns. Daily quotes have no source to copy under and end in the error box.
void PanelDataOverview::on_action_save_as(QString displayName)
{
    Group* g = displayName == QStringLiteral("波动率")     ? &vol
               : displayName == QStringLiteral("分红率")   ? &dividend
               : displayName == QStringLiteral("无风险利率") ? &rate
                                                           : nullptr;
    if (!g) {
        Dialogs::Critical(this, QStringLiteral("错误"), QStringLiteral("%1不支持另存为").arg(displayName));
        return;
    }
    DialogCopySource dialog(g->table);
    // The prefill reads what the group's fields show at this moment, not the span kept in
    // downloadSpans. The user can still change it before saving.
    dialog.currentSourceEdit->setText(g->source->currentText().trimmed());
    dialog.codeEdit->setText(g->key->text().trimmed());
    dialog.startDateEdit->setDate(g->begin->date());
    dialog.endDateEdit->setDate(g->end->date());
    Dialogs::Exec(&dialog);
}

DialogDataMarket::DialogDataMarket(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("估值数据集市"));
    resize(1300, 900);
    tabs = new QTabWidget;
    tabs->setTabsClosable(true);
    // The panel is given this window as its owner for opening producer tabs. That pointer stays
    // valid when insertTab moves the panel under the tab widget.
    overview = new PanelDataOverview(this);
    // Opening asks quietly; a click on "刷新" says when the link is down.
    overview->Refresh(false);
    tabs->insertTab(0, overview, QStringLiteral("市场数据概览"));
    // The overview tab must not be closed by the user, so its close button is removed;
    // on_tab_close_clicked refuses index 0 as well.
    tabs->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
    connect(tabs, &QTabWidget::tabCloseRequested, this, &DialogDataMarket::on_tab_close_clicked);
    auto* layout = new QGridLayout(this);
    layout->addWidget(tabs, 0, 0);
}

// Keeps at most one tab per source, with producerTabs as the index. A missing source yields a null
// pointer from value(), which leads to a new panel.
QWidget* DialogDataMarket::OpenProducer(const QString& source)
{
    if (QWidget* tab = producerTabs.value(source))
        return tab;
    auto* producer = new PanelProducer(source);
    producerTabs.insert(source, producer);
    tabs->addTab(producer, source);
    return producer;
}

void DialogDataMarket::on_tab_close_clicked(int index)
{
    if (index == 0)
        return;
    QWidget* widget = tabs->widget(index);
    // The map entry has to go before the panel is deleted; otherwise OpenProducer would return a
    // dangling pointer for this source.
    if (auto* producer = qobject_cast<PanelProducer*>(widget))
        producerTabs.remove(producer->Source());
    tabs->removeTab(index);
    // removeTab only takes the page out of the tab widget, so the page is deleted separately.
    delete widget;
}

void DialogDataMarket::closeEvent(QCloseEvent* event)
{
    // Removing tab 0 moves the next page to index 0, so the loop takes the front page until none
    // is left, the overview included.
    while (tabs->count() > 0) {
        QWidget* widget = tabs->widget(0);
        tabs->removeTab(0);
        delete widget;
    }
    // These pointers refer to pages just deleted, so they are reset together with the map.
    overview = nullptr;
    producerTabs.clear();
    event->accept();
}
