/*
 * Shows quote ticks as editable table rows and feeds them by hand into the program's normal tick
 * handling. Rows come from the default tick CSV, an imported file or a list of chosen instruments,
 * and all of them enter through AppendRow. The table text is the working data: sending and
 * exporting read it back with RowTexts and turn it into a Tick, so an edited cell counts at the
 * next click. The check box in column 0 picks the rows to shift, send or remove, while export
 * ignores it. A second widget stacks this panel above a plain-mode order view in a window of its
 * own.
 */
#include "trading/PanelPlayTick.h"

#include "app/DataDirs.h"
#include "foundation/DialogSeam.h"
#include "net/OTCClient.h"
#include "stores/SecurityTexts.h"
#include "trading/PanelDetailOrder.h"
#include "trading/TickReplay.h"
#include "trading/TableColumns.h"
#include "ui/widgets/TableUtils.h"

#include <QButtonGroup>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

// The replay file types: 0 CSV, 1 HDF5 (one day), 2 HDF5_M (several days).
QString DefaultFileOfType(int type)
{
    switch (type) {
    case 0:
        return DefaultTickFilePath();
    case 1:
        return QDir(GetRootDir()).filePath(QStringLiteral("hdf5/20200925.hdf5"));
    default:
        return QDir(GetRootDir()).filePath(QStringLiteral("hdf5/tickdata_4_o.h5"));
    }
}

// Takes the same type numbers as DefaultFileOfType, so a change to one switch has to be made in
// the other. The default branch also takes any id other than 0 and 1.
QString FilterOfType(int type)
{
    switch (type) {
    case 0:
        return QStringLiteral("csv files (*.csv)");
    case 1:
        return QStringLiteral("单日 HDF5(*.hdf5)");
    default:
        return QStringLiteral("多日 HDF(*.h5)");
    }
}

} // namespace

PanelPlayTick::PanelPlayTick(QWidget* parent) : QWidget(parent)
{
    table = new QTableWidget();
    table->setMinimumSize(730, 240);
    // Positions matter more than titles here, since other methods address cells by number. Six
    // columns stand in this list and the titles below follow them, so 最新价, the fourth of those,
    // lands at 6 + 3 = 9, the column ShiftLast changes. A column put in before it would shift that
    // number.
    std::vector<HeaderColumn> columns = {{QString(), -1, 20},          {QStringLiteral("合约编码"), -1, 70},
                                         {QStringLiteral("日期"), -1, 70}, {QStringLiteral("状态"), -1, 50},
                                         {QStringLiteral("成交量"), -1, 50}, {QStringLiteral("更新时间"), -1, 80}};
    // These are narrow literals decoded as UTF-8 below, so the compiler must keep them in UTF-8 or
    // the headers come out garbled.
    for (const char* title : {"昨收", "昨结算", "今开", "最新价", "最低价", "最高价", "结算价", "卖一价", "卖一量",
                              "买一价", "买一量", "卖二价", "卖二量", "买二价", "买二量", "卖三价", "卖三量",
                              "买三价", "买三量"})
        columns.push_back({QString::fromUtf8(title), -1, 50});
    SetColumnsInOrder(table, columns);

    // Replay controls: made, kept out of sight.
    editPlayFile = new QLineEdit(TestDataPath(QStringLiteral("play.csv")));
    auto* narrow = new QLineEdit();
    narrow->setEnabled(false);
    narrow->setFixedWidth(30);
    editTickFile = new QLineEdit(DefaultFileOfType(1));
    editSpeed = new QLineEdit(QStringLiteral("10"));
    // These widgets get neither a parent nor a place in a layout, so they don't appear on the
    // panel; the hidden list keeps hold of them.
    hidden.emplace_back(editPlayFile);
    hidden.emplace_back(narrow);
    hidden.emplace_back(editTickFile);
    hidden.emplace_back(editSpeed);
    fileTypes = new QButtonGroup(this);
    fileTypes->setExclusive(true);
    // The ids run 0, 1, 2 in the order of the names and are what DefaultFileOfType and
    // FilterOfType switch on, so reordering the names would pair a button with another type's path
    // and filter.
    int id = 0;
    for (const char* name : {"CSV", "HDF5", "HDF5_M"}) {
        auto* radio = new QRadioButton(QString::fromLatin1(name));
        fileTypes->addButton(radio, id++);
        hidden.emplace_back(radio);
    }
    // HDF5 is checked before the signal is connected, so the handler doesn't run here;
    // editTickFile already holds the default path of type 1.
    fileTypes->button(1)->setChecked(true);
    connect(fileTypes, &QButtonGroup::idToggled, this,
            &PanelPlayTick::on_file_buttonToggled);
    // A null slot gives a button that is connected to nothing.
    auto hiddenButton = [this](const QString& text, void (PanelPlayTick::*slot)()) {
        auto* button = new QPushButton(text);
        if (slot)
            connect(button, &QPushButton::clicked, this, slot);
        hidden.emplace_back(button);
    };
    hiddenButton(QStringLiteral("回放合约"), nullptr);
    hiddenButton(QStringLiteral("文件路径"), &PanelPlayTick::on_pushButton_path_file_clicked);
    hiddenButton(QStringLiteral("读入文件"), &PanelPlayTick::on_pushButton_load_file_clicked);
    hiddenButton(QStringLiteral("速度"), &PanelPlayTick::on_pushButton_set_speed_clicked);

    auto* bar = new QHBoxLayout();
    auto addButton = [this, bar](const QString& text, void (PanelPlayTick::*slot)()) {
        auto* button = new QPushButton(text);
        bar->addWidget(button);
        connect(button, &QPushButton::clicked, this, slot);
    };
    addButton(QStringLiteral("增加手工行情"), &PanelPlayTick::on_pushButton_add_tick_clicked);
    addButton(QStringLiteral("删除手工行情"), &PanelPlayTick::on_pushButton_remove_tick_clicked);
    addButton(QStringLiteral("导出手工行情"), &PanelPlayTick::on_pushButton_export_tick_clicked);
    addButton(QStringLiteral("导入手工行情"), &PanelPlayTick::on_pushButton_import_tick_clicked);
    addButton(QStringLiteral("+Tick"), &PanelPlayTick::on_pushButton_tick_add_clicked);
    addButton(QStringLiteral("-Tick"), &PanelPlayTick::on_pushButton_tick_minus_clicked);
    addButton(QStringLiteral("发送"), &PanelPlayTick::on_pushButton_send_clicked);
    bar->addStretch();
    auto* cache = new QPushButton(QStringLiteral("缓存"), this);
    connect(cache, &QPushButton::clicked, this, &PanelPlayTick::on_pushButton_cache_clicked);
    // The button is a child of the panel but in no layout, so if visible it would lie over the
    // panel's top left corner.
    cache->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    // The bar's buttons have no parent until now; adding the bar to the panel's own layout makes
    // them children of the panel.
    layout->addLayout(bar);
    layout->addWidget(table);

    TickTimeline ticks;
    // The encoded name is a temporary that lives until the call returns, so its pointer must not
    // be kept. A result of zero or less leaves the table empty.
    if (LoadTickCsv(QFile::encodeName(DefaultTickFilePath()).constData(), ticks) > 0)
        for (const auto& entry : ticks)
            AppendRow(ReplayRowOfListedTick(*entry.second));
}

PanelPlayTick::~PanelPlayTick() = default;

// Adds a row at the end, checked from the start. cells is indexed by table column: entry 0 is
// skipped because that column holds the check box, entries from kReplayColumns on are dropped, and
// a short list leaves the remaining cells as InsertTableRow made them. That call must have created
// the items, as they are used without a null check.
void PanelPlayTick::AppendRow(const QStringList& cells)
{
    const int row = table->rowCount();
    InsertTableRow(table, row, kRight);
    table->item(row, 0)->setText(QString());  // the check box alone
    table->item(row, 0)->setCheckState(Qt::Checked);
    for (int column = 1; column < cells.size() && column < kReplayColumns; ++column)
        table->item(row, column)->setText(cells[column]);
}

// Gives one text for each of the kReplayColumns columns. A missing item becomes an empty string
// instead of being skipped, so an index in the list stays equal to the table column.
QStringList PanelPlayTick::RowTexts(int row) const
{
    QStringList cells;
    for (int column = 0; column < kReplayColumns; ++column) {
        const QTableWidgetItem* item = table->item(row, column);
        cells << (item ? item->text() : QString());
    }
    return cells;
}

void PanelPlayTick::on_file_buttonToggled(int id, bool checked)
{
    // Switching type toggles two buttons, the old one off and the new one on; only the second may
    // set the path. Any path typed or picked before is replaced.
    if (checked)
        editTickFile->setText(DefaultFileOfType(id));
}

void PanelPlayTick::on_pushButton_path_file_clicked()
{
    const QString path = Dialogs::GetOpenFileName(this, QStringLiteral("行情文件"), GetRootDir(),
                                                  FilterOfType(fileTypes->checkedId()));
    // A cancelled dialog returns an empty path; the earlier path then stays in the field.
    if (path.isEmpty()) {
        Dialogs::Critical(nullptr, QStringLiteral("Error:"), QStringLiteral("NOT select file to open!"));
        return;
    }
    editTickFile->setText(path);
}

void PanelPlayTick::on_pushButton_load_file_clicked()
{
}

void PanelPlayTick::on_pushButton_set_speed_clicked()
{
}

void PanelPlayTick::on_pushButton_start_play_clicked()
{
}

void PanelPlayTick::on_pushButton_cache_clicked()
{
}

void PanelPlayTick::on_pushButton_add_tick_clicked()
{
    std::vector<INSTRUMENT> ids;
    EditSecurityList(ids);
    if (ids.empty())
        Dialogs::Critical(nullptr, QStringLiteral("注意："), QStringLiteral("无有效证券代码!"));
    // Instruments already in the table are not looked for, so choosing one again adds another row.
    // An empty list adds nothing after the message.
    for (INSTRUMENT id : ids)
        AppendRow(ReplayRowOfNewInstrument(id));
}

void PanelPlayTick::on_pushButton_remove_tick_clicked()
{
    // The index advances only when a row stays, because a removal moves the following rows up.
    // With rows 0 and 1 both checked, removing row 0 makes the other one row 0, and it is tested
    // next.
    for (int row = 0; row < table->rowCount();) {
        const QTableWidgetItem* item = table->item(row, 0);
        if (item && item->checkState() != Qt::Unchecked)
            table->removeRow(row);
        else
            ++row;
    }
}

// Adds delta to the last price of the checked rows, in the table only; nothing goes out until the
// rows are sent. Text that is not a number counts as 0. With delta 1.0, "3500.2" becomes "3501.2".
void PanelPlayTick::ShiftLast(double delta)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* check = table->item(row, 0);
        QTableWidgetItem* last = table->item(row, 9);
        if (check && last && check->checkState() == Qt::Checked)
            last->setText(QString::number(last->text().toDouble() + delta, 'g', 6));
    }
}

void PanelPlayTick::on_pushButton_tick_add_clicked()
{
    // The step is a fixed 1.0 in price, the same for every instrument.
    ShiftLast(1.0);
}

void PanelPlayTick::on_pushButton_tick_minus_clicked()
{
    ShiftLast(-1.0);
}

void PanelPlayTick::on_pushButton_send_clicked()
{
    // Unknown codes are gathered and reported once after the loop, so one bad row neither stops
    // the others nor opens a message box of its own.
    QStringList unknown;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* check = table->item(row, 0);
        if (!check || check->checkState() != Qt::Checked)
            continue;
        const QStringList cells = RowTexts(row);
        const Tick tick = TickFromReplayRow(cells);
        // A tick of no instrument would land in the stores under id 0.
        if (tick.Instrument == 0) {
            unknown << cells.value(1);
            continue;
        }
        // Called directly in the click handler, row by row from the top, so for an instrument
        // listed twice the lower row is handled last.
        OTCClient::HandleTick(tick);
    }
    if (!unknown.isEmpty())
        Dialogs::Critical(this, QStringLiteral("错误:"),
                          QStringLiteral("未知的证券代码，未发送：%1").arg(unknown.join(QLatin1Char(';'))));
}

void PanelPlayTick::on_pushButton_export_tick_clicked()
{
    std::vector<Tick> ticks;
    // Takes every row, checked or not, in table order.
    for (int row = 0; row < table->rowCount(); ++row)
        ticks.push_back(TickFromReplayRow(RowTexts(row)));
    const QString path = TickExportPath();
    if (!WriteTickFile(path, ticks)) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("无法写入文件：%1").arg(path));
        return;
    }
    Dialogs::Information(this, QStringLiteral("Info:"), QStringLiteral("Quote Tick has been exported to\n%1").arg(path));
}

void PanelPlayTick::on_pushButton_import_tick_clicked()
{
    const QString path = Dialogs::GetOpenFileName(this, QStringLiteral("行情文件"),
                                                  QDir(GetRootDir()).filePath(QStringLiteral("data/QuoteTick")),
                                                  QStringLiteral("csv files (*.csv)"));
    if (path.isEmpty()) {
        Dialogs::Critical(nullptr, QStringLiteral("Error:"), QStringLiteral("NOT select file to open!"));
        return;
    }
    std::vector<TickCsvRow> records;
    if (!ReadTickFile(path, records))
        return;
    // Imported rows go below the existing ones, which stay, so importing the same file twice lists
    // its ticks twice.
    for (const TickCsvRow& record : records)
        AppendRow(ReplayRowOfRecord(record));
}

// ---- the simulated exchange window -------------------------------------------

PanelSimuExchange::PanelSimuExchange() : QWidget(nullptr)
{
    setWindowTitle(QStringLiteral("本地模拟交易所"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new PanelPlayTick(nullptr));
    // False selects plain mode, in which the view has no context menu and reloads the stored
    // orders whenever it is shown.
    layout->addWidget(new PanelDetailOrder(false));
}
