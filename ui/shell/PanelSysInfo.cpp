/*
 * Shows posted system messages in a table and keeps it in step with the message log. A post runs
 * the installed hook on the poster's thread, which emits SigUpdateSysInfo under the relay's lock;
 * the slot then runs on the viewer's thread, filters the message and writes it into row 0. Refill
 * rebuilds the table from SysInfoLog and remembers the keys it listed, so that a delivery still
 * queued at that moment does not add a second row. The constructor depends on its order: build the
 * widgets, install the hook, then refill.
 */
#include "ui/shell/PanelSysInfo.h"

#include "foundation/LocalCodec.h"
#include "stores/SpeakManager.h"
#include "stores/StatusNames.h"
#include "stores/SysInfoLog.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/TableUtils.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <iterator>
#include <mutex>

namespace {

// Indexed by the level value itself, so the order must stay: 3 reads "WARNING".
const char* const kLevelNames[] = {"TRACE", "DEBUG", "INFORMATION", "WARNING", "ERROR", "FATAL", "NOTHING"};

// Level filter entries and the lowest level each admits ("ALL" admits any).
struct LevelEntry
{
    const char* name;
    int32_t lowest;
};
// The box position indexes this table, and Build fills the box from it in the same order. With
// "WARNING" chosen (position 2, lowest 3), level 4 passes and level 2 does not.
const LevelEntry kLevelFilter[] = {{"ALL", INT32_MIN}, {"INFORMATION", 2}, {"WARNING", 3},
                                   {"ERROR", 4},       {"FATAL", 5},        {"NOTHING", 6}};

// Category filter entries and the one category each admits (-1: every one).
struct TypeEntry
{
    const char* name;
    int category;
};
// Position and category differ: "SYSTEM" sits at position 4 but admits category 5. Category 4 has
// no entry and shows only under "NULL".
const TypeEntry kTypeFilter[] = {{"NULL", -1},  {"PRICE", 1},  {"ORDER", 2},
                                 {"TRADE", 3},  {"SYSTEM", 5}, {"STRATEGY", 6}};

// Same order as the titles in Build; a column added to one must be added to the other.
enum Column { ColNumber, ColSource, ColKind, ColTime, ColType, ColLevel, ColText };

PanelSysInfo* g_viewer = nullptr;  // GUI thread only

} // namespace

// What the post hook reaches the viewer through. A poster may hold the hook
// while the viewer goes away; the destructor clears the pointer under the
// same lock, so an emission never meets a destroyed viewer.
struct PanelSysInfo::Relay
{
    std::mutex mutex;
    // Guarded by mutex; while it is null the hook drops the emission.
    PanelSysInfo* viewer = nullptr;
};

PanelSysInfo::PanelSysInfo(QWidget* parent) : PanelSysInfo(parent, SpeakManager::Instance()) {}

PanelSysInfo::PanelSysInfo(QWidget* parent, SpeakManager& speechQueue)
    : QWidget(parent), speech(speechQueue), relay(std::make_shared<Relay>())
{
    // A queued emission copies its argument by type name, which Qt can do only for a registered
    // type.
    qRegisterMetaType<SysInfo>("SysInfo");
    Build();

    relay->viewer = this;
    g_viewer = this;
    std::shared_ptr<Relay> hook = relay;
    // The lambda owns a share of the relay, so the mutex outlives the viewer for a poster still
    // inside the hook. An emission from the viewer's own thread runs the slot directly with this
    // lock held, so the slot must not post a message itself.
    InstallSysInfoPanel([hook](const SysInfo& info) {
        std::lock_guard<std::mutex> lock(hook->mutex);
        if (hook->viewer)
            emit hook->viewer->SigUpdateSysInfo(info);
    });

    speech.Start(100, 0);
    // After the hook is installed: a message posted in between may come both from the log and by
    // signal, and listedByRefill removes the double. Refilling first could miss it.
    Refill(false);
}

PanelSysInfo::~PanelSysInfo()
{
    {
        std::lock_guard<std::mutex> lock(relay->mutex);
        relay->viewer = nullptr;
    }
    // A viewer built later has installed its own hook, which must survive the end of an older one.
    if (g_viewer == this) {
        g_viewer = nullptr;
        InstallSysInfoPanel({});
    }
}

PanelSysInfo* PanelSysInfo::Instance()
{
    return g_viewer;
}

void PanelSysInfo::Build()
{
    setWindowTitle(QStringLiteral("信息"));
    resize(600, 300);

    std::vector<HeaderColumn> columns;
    const struct
    {
        const char* title;
        int16_t width;
    } titles[] = {{"编号", 60}, {"服务器", 60}, {"类型", 60}, {"时间", 80},
                  {"分类", 40}, {"级别", 90},   {"信息", 500}};
    for (const auto& t : titles)
        AppendHeaderColumn(HeaderColumn{QString::fromUtf8(t.title), -1, t.width}, columns);
    table = new QTableWidget;
    SetTableHeader(table, columns);
    // Hidden before the widths are fitted, as only shown columns are widened. WriteRow still fills
    // both.
    table->hideColumn(ColSource);
    table->hideColumn(ColKind);
    WidenColumnsToFit(table);

    auto* labelLevel = new QLabel(QStringLiteral("级别"));
    comboLevel = new QComboBox;
    for (const LevelEntry& e : kLevelFilter)
        comboLevel->addItem(QIcon(), QString::fromLatin1(e.name), QVariant());
    auto* labelType = new QLabel(QStringLiteral("分类"));
    comboType = new QComboBox;
    for (const TypeEntry& e : kTypeFilter)
        comboType->addItem(QIcon(), QString::fromLatin1(e.name), QVariant());

    buttonRefresh = new QPushButton(QStringLiteral("刷新"));
    connect(buttonRefresh, &QPushButton::clicked, this, &PanelSysInfo::on_pushButton_refresh_clicked);

    auto* row = new QHBoxLayout;
    row->addWidget(buttonRefresh);
    row->addStretch(1);
    row->addWidget(labelLevel);
    row->addWidget(comboLevel);
    row->addWidget(labelType);
    row->addWidget(comboType);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(table);

    // Connected last: adding the first item to a box changes its current index, which would
    // otherwise start a refill during the build.
    connect(this, &PanelSysInfo::SigUpdateSysInfo, this, &PanelSysInfo::SlotUpdateSysInfo);
    connect(comboLevel, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PanelSysInfo::on_combo_level_IndexChanged);
    connect(comboType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PanelSysInfo::on_combo_type_IndexChanged);
}

QString PanelSysInfo::LevelName(int32_t level)
{
    return level >= 0 && level <= 6 ? QString::fromLatin1(kLevelNames[level]) : QStringLiteral("-");
}

QString PanelSysInfo::SourceName(int source)
{
    switch (source) {
    case SIS_PS:
        return QStringLiteral("PS");
    case SIS_GW:
        return QStringLiteral("GW");
    case SIS_Risk:
        return QStringLiteral("RISK");
    default:
        return QStringLiteral("-");
    }
}

// A 16-bit sequence number repeats in the long run, so date and millisecond of the day are part of
// the key.
PanelSysInfo::MessageKey PanelSysInfo::KeyOf(const SysInfo& info)
{
    return MessageKey(info.Time.GetDate(), info.Time.GetMsOfDay(), info.Sequence);
}

// Both filters must agree: level is a lower bound, category an exact match. Position 0, and -1 for
// no choice, let everything through.
bool PanelSysInfo::Admits(const SysInfo& info) const
{
    const int level = comboLevel->currentIndex();
    const int type = comboType->currentIndex();
    if (level > 0 && level < static_cast<int>(std::size(kLevelFilter)) && info.Level < kLevelFilter[level].lowest)
        return false;
    if (type > 0 && type < static_cast<int>(std::size(kTypeFilter)) && info.Type != kTypeFilter[type].category)
        return false;
    return true;
}

void PanelSysInfo::Refill(bool filtered)
{
    // Copy first, so posters wait on the history only for the copy.
    std::vector<SysInfo> history;
    history.reserve(SysInfoLog::Count());
    SysInfoLog::ForEach([&history](const SysInfo& info) { history.push_back(info); });

    table->clearContents();
    table->setRowCount(0);
    listedByRefill.clear();
    for (const SysInfo& info : history) {
        if (filtered && !Admits(info))
            continue;
        // Each message goes in above the one before, so the last in the history ends on top.
        InsertTableRow(table, 0, Qt::AlignLeft);
        WriteRow(0, info);
        listedByRefill.insert(KeyOf(info));
    }
}

void PanelSysInfo::WriteRow(int row, const SysInfo& info)
{
    if (info.Level == SIL_Warning)
        SetRowBackground(table, row, Qt::yellow);
    else if (info.Level == SIL_Error || info.Level == SIL_Fatal)
        SetRowBackground(table, row, Qt::red);

    auto set = [this, row](int column, const QString& text) {
        // A cell without an item is skipped.
        if (QTableWidgetItem* item = table->item(row, column))
            item->setText(text);
    };
    set(ColNumber, QString::number(info.Sequence));
    set(ColSource, SourceName(info.Source));
    set(ColKind, QString::number(info.RefNo));
    set(ColTime, info.Time.TimeString());
    set(ColType, FromLocal8(SysInfoTypeName(static_cast<int8_t>(info.Type))));
    set(ColLevel, LevelName(info.Level));
    // The record's text field need not hold its terminator.
    set(ColText, FromLocal8(QByteArray(info.Text, static_cast<int>(qstrnlen(info.Text, sizeof info.Text)))));
    if (QTableWidgetItem* item = table->item(row, ColText))
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    WidenColumnsToFitRow(table, row);
}

void PanelSysInfo::SlotUpdateSysInfo(SysInfo info)
{
    // Filed before the last refill and delivered after it: listed already.
    const auto listed = listedByRefill.find(KeyOf(info));
    // The key is used up by its one late delivery.
    if (listed != listedByRefill.end())
        listedByRefill.erase(listed);
    else if (Admits(info)) {
        InsertTableRow(table, 0, Qt::AlignLeft);
        WriteRow(0, info);
    }
    // Speech ignores the filters: a message they hide, or one already listed, is still read aloud.
    if (speechEnabled) {
        // Speak gets a plain C string, so the bounded copy supplies the terminator that a
        // completely filled field lacks.
        const QByteArray text(info.Text, static_cast<int>(qstrnlen(info.Text, sizeof info.Text)));
        speech.Speak(text.constData());
    }
}

void PanelSysInfo::on_combo_level_IndexChanged(int)
{
    Refill(true);
}

void PanelSysInfo::on_combo_type_IndexChanged(int)
{
    Refill(true);
}

void PanelSysInfo::on_pushButton_refresh_clicked()
{
    // Lists the whole history whatever the boxes show; messages arriving later are still filtered.
    Refill(false);
}
