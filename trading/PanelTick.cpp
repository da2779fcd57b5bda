/*
 * Turns codes that are typed, preset or read from the user's watch list into instrument ids,
 * subscribes to them and shows the ticks in a table. Subscribe is the common path: it registers
 * the board with the price updater, then asks the server. A tick comes back through UpdatePrice,
 * which just emits a signal, and SlotUpdatePrice finds or adds the instrument's row through the
 * rows index. The watch list editor reads and writes the same user setting as the board, but a
 * saved change reaches the board only when "我的关注" is pressed again.
 */
#include "trading/PanelTick.h"

#include "app/Facade.h"
#include "app/UserConfig.h"
#include "foundation/AppStyle.h"
#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "net/ClientFacade.h"
#include "stores/SecuInfoManager.h"
#include "trading/ViewFormats.h"
#include "trading/TableColumns.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/TableUtils.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

#include <atomic>

namespace {

// The board constructed last, not owned here; the destructor takes it out again.
std::atomic<PanelTick*> boardInstance{nullptr};
const Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
const QString kWatchKey = QStringLiteral("SecuCodes");
// The message in on_pushButton_add_security_clicked spells this number out, so the two change
// together.
constexpr int kWatchLimit = 100;

// The receiver is cast down unchecked, so it must be a PanelTick. The button has no parent until
// its layout is installed on a widget, which then owns it.
QPushButton* AddButton(QBoxLayout* layout, const QString& text, QObject* receiver, void (PanelTick::*slot)())
{
    auto* button = new QPushButton(text);
    layout->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, static_cast<PanelTick*>(receiver), slot);
    return button;
}

} // namespace

// Skipping empty parts makes an unset list come back empty instead of as one blank code;
// "600000;;510050;" gives two codes.
QStringList LoadWatchCodes()
{
    return GetUserConfig(CurrentUserName(), kWatchKey).split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

PanelTick::PanelTick(QWidget* parent) : QWidget(parent)
{
    // A queued signal can carry a Tick between threads only once the type is registered with Qt.
    qRegisterMetaType<Tick>("Tick");
    setWindowTitle(QStringLiteral("行情列表"));
    resize(1350, 800);
    editCode = new QLineEdit(QStringLiteral("600000"));
    editCode->setMaximumWidth(100);
    auto* bar = new QHBoxLayout();
    bar->addWidget(editCode);
    QPushButton* subscribe = AddButton(bar, QStringLiteral("订阅"), this, &PanelTick::on_pushButton_register_clicked);
    subscribe->setDefault(true);
    AddButton(bar, QStringLiteral("定位"), this, &PanelTick::on_pushButton_locate_clicked);
    bar->addItem(new QSpacerItem(500, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    AddButton(bar, QStringLiteral("指数相关"), this, &PanelTick::on_pushButton_index_clicked);
    AddButton(bar, QStringLiteral("我的关注"), this, &PanelTick::on_pushButton_focus_clicked);
    AddButton(bar, QStringLiteral("管理"), this, &PanelTick::on_pushButton_management_clicked);
    AddButton(bar, QStringLiteral("刷新"), this, &PanelTick::on_pushButton_refresh_clicked);
    // A default button answers Return only inside a QDialog; this connection makes Return
    // subscribe wherever the panel sits.
    connect(editCode, &QLineEdit::returnPressed, this, &PanelTick::on_pushButton_register_clicked);

    table = new QTableWidget();
    // The order is a contract: SlotUpdatePrice writes text n of TickRowTexts into column n, and
    // columns 0 (check box), 2 (code, for "定位") and 4 (previous close, for the tooltip) are also
    // addressed by number.
    std::vector<HeaderColumn> columns = {
        {QStringLiteral(" "), -1, 20},       {QStringLiteral("内部编码"), -1, 135}, {QStringLiteral("证券代码"), -1, 120},
        {QStringLiteral("证券简称"), -1, 180}, {QStringLiteral("昨收盘"), -1, 65},  {QStringLiteral("昨结算"), -1, 65},
        {QStringLiteral("最新价"), -1, 60},  {QStringLiteral("买入量"), -1, 60},   {QStringLiteral("买入价"), -1, 60},
        {QStringLiteral("卖出量"), -1, 80},  {QStringLiteral("卖出价"), -1, 60},   {QStringLiteral("收盘价"), -1, 65},
        {QStringLiteral("结算价"), -1, 65},  {QStringLiteral("涨跌幅"), -1, 60},   {QStringLiteral("持仓量"), -1, 60},
        {QStringLiteral("成交量"), -1, 100}, {QStringLiteral("成交额"), -1, 75},   {QStringLiteral("状态"), -1, 60},
        {QStringLiteral("时间"), -1, 150},   {QStringLiteral("来源"), -1, 40}};
    SetColumnsInOrder(table, columns);
    WidenColumnsToFit(table);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(table);

    // The connection is an automatic one, so a tick emitted on another thread is queued to the GUI
    // thread. The board is published and marked active last, when the table and this connection
    // exist.
    connect(this, &PanelTick::SigUpdatePrice, this, &PanelTick::SlotUpdatePrice);
    boardInstance.store(this);
    active.store(true);
}

PanelTick::~PanelTick()
{
    // Taken down in the reverse sense: first marked inactive, then removed from the updater, which
    // was given this raw pointer and must not keep it past the destructor.
    active.store(false);
    if (GUIPriceUpdator* updator = GetPriceUpdator())
        updator->UnregisterAll(this);
    // Cleared only if it still points here: when a second board was made meanwhile, destroying the
    // first leaves the second one published.
    PanelTick* self = this;
    boardInstance.compare_exchange_strong(self, nullptr);
}

PanelTick* PanelTick::Instance()
{
    return boardInstance.load();
}

// Must not touch the table or rows, which belong to the GUI thread; the signal's copy of the tick
// is what crosses over.
void PanelTick::UpdatePrice(const Tick& tick)
{
    emit SigUpdatePrice(tick);
}

void PanelTick::Subscribe(INSTRUMENT id)
{
    if (id == 0)
        return;
    // Listening first: the server may answer on the link's thread before the
    // request returns, and after the close that answer is the only tick.
    if (GUIPriceUpdator* updator = GetPriceUpdator())
        updator->Register(id, this);
    SubscribeTick(id);
}

void PanelTick::SlotUpdatePrice(Tick tick)
{
    auto found = rows.constFind(tick.Instrument);
    int row = 0;
    if (found != rows.constEnd()) {
        row = found.value();
    } else {
        // First tick of this instrument: its row goes to the end and the number is remembered.
        // Rows are looked up by that number from then on, so sorting, moving or removing rows
        // would need the index rebuilt, or ticks would land on another instrument's line.
        row = table->rowCount();
        rows.insert(tick.Instrument, row);
        InsertTableRow(table, row, kRight);
        SetRowAlignment(table, row, 4, 13, kRight);
        table->item(row, 0)->setText(QString());  // the check box alone
        table->item(row, 0)->setCheckState(Qt::Unchecked);
    }
    // A null text means "no news" and leaves the cell as it was, while an empty but non-null one
    // blanks it. Column 0 is skipped because it holds the check box.
    const std::vector<QString> cells = TickRowTexts(tick);
    for (int column = 1; column < static_cast<int>(cells.size()); ++column)
        if (!cells[column].isNull())
            table->item(row, column)->setText(cells[column]);
    // The 昨收盘 says whose close it is: a quote of another day carries that day's.
    if (QTableWidgetItem* preClose = table->item(row, 4))
        preClose->setToolTip(PreCloseDayNote(tick));
    SetRowBackground(table, row, MarketStatusColor(static_cast<int8_t>(tick.Status)));
    WidenColumnsToFitRow(table, row);
}

void PanelTick::on_pushButton_register_clicked()
{
    const INSTRUMENT id = GetInstrumentIdOrNumber(editCode->text().trimmed().toLatin1().constData());
    if (id == 0) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("错误的证券代码：%1").arg(editCode->text()));
        return;
    }
    Subscribe(id);
}

// Compares the whole text with the code column; without a match the selection stays as it is.
void PanelTick::on_pushButton_locate_clicked()
{
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* item = table->item(row, 2);
        if (item && item->text() == editCode->text())
            table->selectRow(row);
    }
}

void PanelTick::on_pushButton_refresh_clicked()
{
}

void PanelTick::on_pushButton_index_clicked()
{
    static const char* const codes[] = {"510050",    "510300",    "510500", "000016.SH", "000300.SH",
                                        "000905.SH", "IH2206",    "IF2206", "IC2206"};
    // A code that resolves to 0 is passed over silently by Subscribe, so one missing contract does
    // not stop the others.
    for (const char* code : codes)
        Subscribe(GetInstrumentId(code));
}

// Both lists keep the stored order, and a code stored twice gives its id twice.
int PanelTick::LoadSecuCodeFromUserConfig(std::vector<INSTRUMENT>& ids, QStringList& unknown)
{
    ids.clear();
    for (const QString& code : LoadWatchCodes()) {
        const INSTRUMENT id = GetInstrumentId(code.toLatin1().constData());
        if (id != 0)
            ids.push_back(id);
        else
            unknown << code;
    }
    return static_cast<int>(ids.size());
}

void PanelTick::on_pushButton_focus_clicked()
{
    std::vector<INSTRUMENT> ids;
    QStringList unknown;
    LoadSecuCodeFromUserConfig(ids, unknown);
    // Both must be empty: a list made up of unknown codes is reported by name below, not as an
    // empty list.
    if (ids.empty() && unknown.isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("注意："), QStringLiteral("没有被关注的证券"));
        return;
    }
    if (!unknown.isEmpty())
        Dialogs::Critical(this, QStringLiteral("注意"),
                          QStringLiteral("未找到关注的证券：%1").arg(unknown.join(QLatin1Char(';'))));
    for (INSTRUMENT id : ids)
        Subscribe(id);
}

void PanelTick::on_pushButton_management_clicked()
{
    DialogFocusManagement dialog;
    dialog.LoadCodes();
    Dialogs::Exec(&dialog);
}

// ---- watch list editor -------------------------------------------------------

DialogFocusManagement::DialogFocusManagement() : QDialog(nullptr)
{
    setWindowTitle(QStringLiteral("管理关注的证券代码"));
    // CustomizeWindowHint drops the default title bar buttons, leaving the title and the close
    // button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(450, 600);
    table = new QTableWidget();
    std::vector<HeaderColumn> columns = {{QStringLiteral("证券代码"), -1, 100}, {QStringLiteral("证券简称"), -1, 180}};
    SetColumnsInOrder(table, columns);
    auto* add = new QPushButton(QStringLiteral("+"));
    auto* remove = new QPushButton(QStringLiteral("-"));
    auto* save = new QPushButton(QStringLiteral("保存"));
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(table, 0, 0, 6, 4);
    grid->addWidget(add, 1, 5);
    grid->addWidget(remove, 2, 5);
    grid->addWidget(save, 4, 5);
    grid->addWidget(cancel, 5, 5);
    connect(add, &QPushButton::clicked, this, &DialogFocusManagement::on_pushButton_add_security_clicked);
    connect(remove, &QPushButton::clicked, this, &DialogFocusManagement::on_pushButton_remove_security_clicked);
    connect(save, &QPushButton::clicked, this, &DialogFocusManagement::on_pushButton_save_clicked);
    connect(cancel, &QPushButton::clicked, this, &DialogFocusManagement::on_pushButton_cancel_clicked);
}

// Expects an empty table, since rows are inserted from 0 and would push existing ones down; the
// save handler empties it first. Shows at most kWatchLimit codes.
void DialogFocusManagement::LoadCodes()
{
    const QStringList codes = LoadWatchCodes();
    for (int row = 0; row < codes.size() && row < kWatchLimit; ++row) {
        InsertTableRow(table, row, Qt::AlignLeft | Qt::AlignVCenter);
        table->item(row, 0)->setText(codes[row]);
        table->item(row, 1)->setText(FromLocal8(GetSecuNameByCode(codes[row].toLatin1().constData())));
    }
}

void DialogFocusManagement::on_pushButton_add_security_clicked()
{
    if (table->rowCount() >= kWatchLimit) {
        Dialogs::Critical(this, QStringLiteral("提示："), QStringLiteral("受限的地址不能超过100个。"));
        return;
    }
    // The new row has no items until the user types, which is why saving tests for a null item.
    table->insertRow(table->rowCount());
}

void DialogFocusManagement::on_pushButton_remove_security_clicked()
{
    const int row = table->currentRow();
    if (row >= 0)
        table->removeRow(row);
}

void DialogFocusManagement::on_pushButton_save_clicked()
{
    // A store that failed says so and keeps the rows: nothing typed is lost.
    const auto storeFailed = [this] {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("关注的证券代码保存失败，请重试。"));
    };
    // An emptied table is a valid list: it stores an empty setting, and there is nothing to check
    // or reload.
    if (table->rowCount() == 0) {
        if (!SetUserConfig(CurrentUserName(), kWatchKey, QString()))
            storeFailed();
        return;
    }
    QStringList good;
    QStringList bad;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* item = table->item(row, 0);
        const QString code = item ? item->text().trimmed() : QString();
        if (code.isEmpty())
            continue;
        // The code is stored as GetSecuCode spells it, not as typed, so two spellings of one
        // security become equal and removeDuplicates drops the second. With 600000 known, rows
        // "600000", blank, " 600000" and an unknown code store just "600000" and report the
        // unknown one.
        const INSTRUMENT id = GetInstrumentId(code.toLatin1().constData());
        if (id != 0)
            good << QString::fromLatin1(GetSecuCode(id));
        else
            bad << code;
    }
    good.removeDuplicates();
    if (!SetUserConfig(CurrentUserName(), kWatchKey, good.join(QLatin1Char(';')))) {
        storeFailed();
        return;
    }
    if (!bad.isEmpty())
        Dialogs::Critical(this, QStringLiteral("错误:"),
                          QStringLiteral("不存在的证券: %1").arg(bad.join(QLatin1Char(';'))));
    // Reloading shows what was really stored, with the names filled in; blank, repeated and
    // unknown rows disappear. The dialog stays open.
    table->setRowCount(0);
    LoadCodes();
}

void DialogFocusManagement::on_pushButton_cancel_clicked()
{
    reject();
}
