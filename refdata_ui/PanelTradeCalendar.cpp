/*
 * Lists the trade calendars with their region, financial centre and exchanges, and opens a form to
 * add or change one. The list panel fills its table when constructed and rebuilds the record for
 * the form from the cells of the selected row, so the column order is shared between filling and
 * reading. The form checks its fields and then inserts or modifies according to its mode. Deletion
 * goes through one helper that both windows use, which shows the messages and tells whether the
 * calendar is gone.
 */
#include "refdata_ui/PanelTradeCalendar.h"

#include "app/CalendarSql.h"
#include "app/Facade.h"
#include "foundation/DialogSeam.h"
#include "foundation/SqlText.h"
#include "refdata_ui/CalendarListOps.h"
#include "refdata_ui/PanelTradeCalendar_1Y.h"
#include "refdata_ui/RefDataWidgets.h"
#include "stores/Calendar.h"
#include "ui/widgets/TableUtils.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace RefUi;

PanelTradeCalendar::PanelTradeCalendar()
{
    setWindowTitle(QStringLiteral("交易日历管理"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* queryList = new QPushButton(QStringLiteral("更新列表"));
    auto* reset = new QPushButton(QStringLiteral("刷新日历"));
    auto* local = new QPushButton(QStringLiteral("使用本地日历"));
    // These two buttons are hidden but still connected; the visible refresh button does the same
    // as the first.
    queryList->hide();
    local->hide();
    top->addWidget(queryList);
    top->addWidget(reset);
    top->addWidget(local);
    top->addStretch();
    layout->addLayout(top);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("日历列表")), 0, 0);
    table = new QTableWidget;
    std::vector<HeaderColumn> columns;
    // The order is name, financial centre, region, exchanges. The query slot writes and the modify
    // slot reads the cells by these numbers, so all three places must change together.
    AppendHeaderColumn(columns, HeaderColumn{QStringLiteral("日历名称"), -1, 60});
    AppendHeaderColumn(columns, HeaderColumn{QStringLiteral("金融中心"), -1, 60});
    AppendHeaderColumn(columns, HeaderColumn{QStringLiteral("地区"), -1, 50});
    AppendHeaderColumn(columns, HeaderColumn{QStringLiteral("关联交易所"), -1, 120});
    SetTableHeader(table, columns);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->addWidget(table, 1, 0, 1, 4);
    const char* texts[] = {"新增", "修改", "删除", "按年份查看"};
    // The buttons are known by their index in texts, on which the four connections below depend.
    QPushButton* buttons[4];
    for (int i = 0; i < 4; ++i) {
        buttons[i] = new QPushButton(QString::fromUtf8(texts[i]));
        grid->addWidget(buttons[i], 2, i);
    }
    layout->addLayout(grid);

    connect(queryList, &QPushButton::clicked, this, &PanelTradeCalendar::on_pushButton_query_list_clicked);
    connect(reset, &QPushButton::clicked, this, &PanelTradeCalendar::on_pushButton_reset_clicked);
    connect(local, &QPushButton::clicked, this, &PanelTradeCalendar::on_pushButton_local_clicked);
    connect(buttons[0], &QPushButton::clicked, this, &PanelTradeCalendar::on_pushButton_add_data_clicked);
    connect(buttons[1], &QPushButton::clicked, this, &PanelTradeCalendar::on_pushButton_modify_data_clicked);
    connect(buttons[2], &QPushButton::clicked, this, &PanelTradeCalendar::on_pushButton_delete_data_clicked);
    connect(buttons[3], &QPushButton::clicked, this, &PanelTradeCalendar::on_pushButton_1Y_clicked);
    resize(300, 500);
    // Fills the list at once; this needs the table and its header, so it comes last.
    on_pushButton_query_list_clicked();
}

// Reloads the list without a name filter and rebuilds the table from nothing, which also drops the
// user's selection.
void PanelTradeCalendar::on_pushButton_query_list_clicked()
{
    std::vector<TradeCalendarListRow> rows;
    LoadTradeCalendarList(rows, QString());
    table->clearContents();
    table->setRowCount(0);
    for (const TradeCalendarListRow& row : rows) {
        const int r = table->rowCount();
        InsertTableRow(table, r, Qt::AlignRight);
        SetCellText(table, r, 0, row.Name);
        SetCellText(table, r, 1, row.FinancialCenter);
        SetCellText(table, r, 2, row.Region);
        SetCellText(table, r, 3, row.Exchange);
    }
    WidenColumnsToContents(table, 3);
}

void PanelTradeCalendar::on_pushButton_reset_clicked()
{
    on_pushButton_query_list_clicked();
}

// Loads a csv file into the application's calendar. Without a calendar object it ends silently. If
// the calendar already holds entries, the user must agree to overwrite them, with No as the
// default; an empty one is loaded without asking.
void PanelTradeCalendar::on_pushButton_local_clicked()
{
    const QString path = Dialogs::GetOpenFileName(this, QStringLiteral("CSV文件"), QDir::currentPath(),
                                                  QStringLiteral("CSV files (*.csv)"));
    if (path.isEmpty()) {
        Dialogs::Information(this, QString(), QStringLiteral("未选择日历文件."));
        return;
    }
    Calendar* calendar = GetCalendar();
    if (!calendar)
        return;
    if (calendar->Count() > 0 &&
        Dialogs::Question(this, QStringLiteral("请确认："),
                          QStringLiteral("交易日历已有%1条数据，").arg(calendar->Count()) + QStringLiteral("是否覆盖？"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    calendar->LoadCsv(path);
}

void PanelTradeCalendar::on_pushButton_add_data_clicked()
{
    (new PanelInfoTradeCalendar(TradeCalendarListRow(), 0))->show();
}

// Opens the form on the first selected row; further selected rows are ignored. A name that is
// empty or "-" counts as no calendar and is refused.
void PanelTradeCalendar::on_pushButton_modify_data_clicked()
{
    std::vector<int> selected;
    GetSelectedRows(table, selected, true);
    if (selected.empty()) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("未选中交易日历"));
        return;
    }
    const int r = selected.front();
    const QString name = CellText(table, r, 0);
    if (name.isEmpty() || name == QLatin1String("-")) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("交易日历不能为空"));
        return;
    }
    // The record is put together from the cell texts and not read again from the store. Region
    // comes from column 2 and the centre from column 1, the reverse of their order in the form.
    TradeCalendarListRow row;
    row.Name = name;
    row.Region = CellText(table, r, 2);
    row.FinancialCenter = CellText(table, r, 1);
    row.Exchange = CellText(table, r, 3);
    (new PanelInfoTradeCalendar(row, 1))->show();
}

// Deletes a calendar by name and reports the result with parent's title, so parent must not be
// null. Returns true just when the deletion succeeded, which the form uses to decide on closing.
// Error text "1451" is reported as a calendar still in use by an exchange; other errors return
// false without a message from here.
bool DeleteCalendarWithMessages(QWidget* parent, const QString& name)
{
    QString err;
    if (DeleteCalendarList(name, &err)) {
        Dialogs::Information(parent, parent->windowTitle(), QStringLiteral("删除“交易日历列表”成功"));
        return true;
    }
    if (err == QLatin1String("1451"))
        Dialogs::Critical(parent, parent->windowTitle(),
                          QStringLiteral("该交易日历列表正被使用，不能删除！请查看交易所信息。"));
    return false;
}

void PanelTradeCalendar::on_pushButton_delete_data_clicked()
{
    std::vector<int> selected;
    GetSelectedRows(table, selected, true);
    if (selected.empty()) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("未选中交易日历"));
        return;
    }
    // As with modifying, the first selected row counts.
    const QString name = CellText(table, selected.front(), 0);
    if (Dialogs::Question(this, QStringLiteral("提示:"), QStringLiteral("是否删除交易日历“%1”?").arg(name),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    if (name.isEmpty() || name == QLatin1String("-")) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("交易日历不能为空"));
        return;
    }
    // The result is not needed here, since the helper has told the user. The table is not
    // reloaded; the refresh button does that.
    DeleteCalendarWithMessages(this, name);
}

// The year view is created on the first click and kept, so later clicks bring the same window to
// the front.
void PanelTradeCalendar::on_pushButton_1Y_clicked()
{
    if (!yearView)
        yearView = new PanelTradeCalendar_1Y;
    yearView->show();
    yearView->raise();
}

// Remembers the name under which the calendar was opened, since the user may edit the name field.
// Modes 0, 1 and 3 are kept and any other becomes 2, so a mode of 7 opens as the viewing form.
PanelInfoTradeCalendar::PanelInfoTradeCalendar(const TradeCalendarListRow& row, int mode, QWidget* parent)
    : QWidget(parent), oldName(row.Name), mode(mode == 0 || mode == 1 || mode == 3 ? mode : 2)
{
    const char* titles[] = {"新建交易日历信息", "修改交易日历信息", "查看交易日历信息", "删除交易日历信息"};
    // this->mode is the limited member, which fits the four titles; plain mode would be the
    // parameter, where a 7 would read past the array.
    setWindowTitle(QString::fromUtf8(titles[this->mode]));
    auto* grid = new QGridLayout(this);
    auto* head = new QLabel(QStringLiteral("日历列表"));
    head->setAlignment(Qt::AlignCenter);
    head->setMargin(8);
    head->setStyleSheet(QStringLiteral("QLabel { background-color : grey; color : white; }"));
    grid->addWidget(head, 0, 0, 1, 2);
    nameEdit = new QLineEdit(row.Name);
    regionEdit = new QLineEdit(row.Region);
    centreEdit = new QLineEdit(row.FinancialCenter);
    exchangeEdit = new QLineEdit(row.Exchange);
    const char* labels[] = {"日历名称", "地区", "金融中心", "交易所列表(用“;”分隔)"};
    // Fields pair with the labels by index and go to grid rows 1 to 4, below the heading in row 0
    // and above the buttons in row 5.
    QLineEdit* edits[] = {nameEdit, regionEdit, centreEdit, exchangeEdit};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(labels[i])), i + 1, 0);
        grid->addWidget(edits[i], i + 1, 1);
    }
    auto* save = new QPushButton(QStringLiteral("保存"));
    auto* remove = new QPushButton(QStringLiteral("删除"));
    // The delete button appears in mode 3 alone, while the save button is there in each mode.
    remove->setVisible(this->mode == 3);
    grid->addWidget(save, 5, 0);
    grid->addWidget(remove, 5, 1);
    setMinimumWidth(430);
    connect(save, &QPushButton::clicked, this, &PanelInfoTradeCalendar::on_pushButton_ok_clicked);
    connect(remove, &QPushButton::clicked, this, &PanelInfoTradeCalendar::on_pushButton_delete_clicked);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    // The form frees itself on close, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
}

// Checks the input and then inserts or modifies by mode. The first empty required field ends the
// save with its message, so one problem is shown at a time.
void PanelInfoTradeCalendar::on_pushButton_ok_clicked()
{
    const std::pair<QLineEdit*, const char*> required[] = {
        {nameEdit, "“日历名称”不能为空"}, {regionEdit, "“地区”不能为空"}, {centreEdit, "“金融中心”不能为空"}};
    for (const auto& r : required) {
        if (r.first->text().trimmed().isEmpty()) {
            Dialogs::Critical(this, windowTitle(), QString::fromUtf8(r.second));
            return;
        }
    }
    const QString exchanges = exchangeEdit->text().trimmed();
    // The exchange list is not among the required fields. Parts that are not valid exchanges are
    // shown joined by semicolons, and a single one blocks the whole save.
    const QStringList invalid = InvalidExchangeParts(exchanges);
    if (!invalid.isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("无效的交易所："), invalid.join(QLatin1Char(';')));
        return;
    }
    TradeCalendarListRow row;
    row.Name = nameEdit->text().trimmed();
    row.Region = regionEdit->text().trimmed();
    row.FinancialCenter = centreEdit->text().trimmed();
    row.Exchange = exchanges;
    QString err;
    // After a successful insert the form stays open, unlike after a modification. A second save
    // with the same name then ends in the duplicate message.
    if (mode == 0) {
        if (InsertCalendarList(row, &err) == 0)
            Dialogs::Information(this, windowTitle(), QStringLiteral("新增“交易日历”成功"));
        else if (IsDuplicateKeyError(err))
            Dialogs::Critical(this, windowTitle(), QStringLiteral("已存在的交易日历"));
    } else if (mode == 1) {
        // The old name goes along with the new record so that the calendar can be found even when
        // it is being renamed. Closing on success means oldName is not used again after it has
        // become outdated.
        if (ModifyCalendarList(row, oldName, &err) == 0) {
            Dialogs::Information(this, windowTitle(), QStringLiteral("修改成功"));
            close();
        } else if (IsDuplicateKeyError(err)) {
            Dialogs::Critical(this, windowTitle(), QStringLiteral("已存在的交易日历"));
        }
    } else {
        // Modes 2 and 3 have nothing to save, so the save button just gives this message.
        Dialogs::Critical(this, windowTitle(), QStringLiteral("不存在操作"));
    }
}

// Deletes the calendar whose name stands in the field at the time of the click, after a
// confirmation with No as the default.
void PanelInfoTradeCalendar::on_pushButton_delete_clicked()
{
    const QString name = nameEdit->text().trimmed();
    if (name.isEmpty()) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("“日历名称”不能为空"));
        return;
    }
    if (Dialogs::Question(this, QStringLiteral("提示:"), QStringLiteral("是否删除交易日历列表“") + name + QStringLiteral("”"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // The form stays open when the deletion fails, for example because the calendar is still in
    // use.
    if (DeleteCalendarWithMessages(this, name))
        close();
}
