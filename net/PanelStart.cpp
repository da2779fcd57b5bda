/*
 * Runs the start sequence as a chain of single requests: first the version check, then one request
 * per table, each sent only after the reply to the one before. The handlers called by DataSignal
 * move the chain on, while awaitingReply and awaitedTable record what is in flight, so repeated or
 * late replies are dropped. A watchdog timer and the link-lost signal end the start when a reply
 * will not come. Each ending goes through close(), whose event handler sets finished and so
 * silences signals that arrive later.
 */
#include "net/PanelStart.h"

#include "app/AppVersion.h"
#include "app/ServerTableSync.h"
#include "foundation/DialogSeam.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "net/ClientFacade.h"
#include "net/DataSignal.h"
#include "net/MessageBox_Timeout.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

namespace {

// An empty string means that no override is set.
QString& InstallationDirOverride()
{
    static QString dir;
    return dir;
}

constexpr int kWatchdogMs = 60000;
// Zero means no override.
std::atomic<int> watchdogOverrideMs{0};
// Belongs to the process rather than to a dialog, so a second PanelStart also sees that the update
// program was started.
std::atomic<bool> updaterStarted{false};

QByteArray Utf8(const QString& text)
{
    return text.toUtf8();
}

} // namespace

PanelStart::PanelStart() : QDialog(nullptr)
{
    // The calendar list comes before the calendar days: a day row must name a
    // calendar the local database already has (the foreign key refuses it otherwise).
    tableList = QStringList{QStringLiteral("secu_basic_info"),   QStringLiteral("vanilla_evaluation"),
                 QStringLiteral("daily_quote"),       QStringLiteral("daily_quote_index"),
                 QStringLiteral("correlation"),       QStringLiteral("trade_calendar_list"),
                 QStringLiteral("trade_calendar")};
    // Matched to tableList by index: a table added to one list needs its name at the same position
    // in the other.
    tableNames = QStringList{QStringLiteral("证券基础信息"), QStringLiteral("香草期权理论估值"), QStringLiteral("日行情"),
                  QStringLiteral("雪球行情"),     QStringLiteral("资产相关性"),       QStringLiteral("日历列表"),
                  QStringLiteral("交易日历")};

    setWindowFlags(windowFlags() | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setWindowTitle(QStringLiteral("%1 V%2").arg(QString::fromUtf8(kProductTitle), QLatin1String(kAppVersion)));
    resize(450, 120);

    // Connected before CheckVersion is called below, so even a very quick reply finds its handler.
    if (DataSignal* hub = GetDataSignal()) {
        connect(hub, &DataSignal::SigCheckVersion, this, &PanelStart::HandleCheckNew);
        connect(hub, &DataSignal::SigCheckVersionFailed, this, &PanelStart::HandleCheckVersionFailed);
        // Closes without a box from this dialog; closeEvent then does the cleaning up.
        connect(hub, &DataSignal::SigConnectError, this, &QWidget::close);
        connect(hub, qOverload<bool, QString, int, int, QString>(&DataSignal::SigDataDownload), this,
                &PanelStart::HandleUpdateServerData);
        connect(hub, &DataSignal::SigLinkLost, this, &PanelStart::HandleLinkLost);
    } else {
        // Without the hub no reply can arrive, so the watchdog ends this start.
        LOG_ERROR("The g_panel_signals is nullptr. Please Check it");
    }

    progressTimer = new QTimer(this);
    progressTimer->setInterval(1000);
    connect(progressTimer, &QTimer::timeout, this, &PanelStart::UpdateProgress);

    label = new QLabel(QStringLiteral("检测新版本"), this);
    progress = new QProgressDialog(QString(), QString(), 0, 100, this);
    // A dialog class is a window of its own unless told to be a plain child.
    progress->setWindowFlags(Qt::Widget);
    progress->setWindowTitle(QStringLiteral("Please Wait"));
    progress->setCancelButton(nullptr);
    // Embedded: it must neither hide nor rewind itself at 100.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(0);
    progress->setValue(0);
    statusText = QStringLiteral("Checking New Version...");
    progress->setLabelText(statusText);
    // While the version is awaited the bar gains 4 each second up to the initial cap of 99: 96
    // after 24 ticks, then 99, where it waits.
    progressTimer->start();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(progress);

    // awaitingReply is true from construction, so the watchdog armed next already covers this
    // request.
    CheckVersion();
    ArmWatchdog();
}

PanelStart::~PanelStart() = default;

QString PanelStart::InstallationDir()
{
    const QString& dir = InstallationDirOverride();
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

void PanelStart::SetInstallationDir(const QString& dir)
{
    InstallationDirOverride() = dir;
}

int PanelStart::WatchdogPeriodMs()
{
    const int ms = watchdogOverrideMs.load();
    return ms > 0 ? ms : kWatchdogMs;
}

// Zero and negative values restore the default. A watchdog already running keeps its period; the
// new one applies from the next ArmWatchdog.
void PanelStart::SetWatchdogPeriodMs(int ms)
{
    watchdogOverrideMs = ms > 0 ? ms : 0;
}

bool PanelStart::UpdaterStarted()
{
    return updaterStarted.load();
}

void PanelStart::ForgetUpdaterStart()
{
    updaterStarted = false;
}

// Kills the old timer first, so at most one watchdog runs and each request gets a full period.
void PanelStart::ArmWatchdog()
{
    StopWatchdog();
    watchdogId = startTimer(WatchdogPeriodMs(), Qt::CoarseTimer);
}

void PanelStart::StopWatchdog()
{
    // The check lets it be called repeatedly, as happens when EndWithConnectionError stops the
    // timer and closeEvent does so again.
    if (watchdogId != -1) {
        killTimer(watchdogId);
        watchdogId = -1;
    }
}

QString PanelStart::LabelText() const
{
    return label->text();
}

QString PanelStart::BarLabelText() const
{
    return progress->labelText();
}

int PanelStart::ProgressValue() const
{
    return progress->value();
}

bool PanelStart::ProgressTimerActive() const
{
    return progressTimer->isActive();
}

void PanelStart::UpdateProgress()
{
    // The cap keeps the bar from running ahead of the work: with a cap of 14 it shows 4, 8, 12, 14
    // and stays there until the next table raises the cap.
    progress->setValue(std::min(progress->value() + 4, progressCap));
    progress->setLabelText(statusText);
}

void PanelStart::FinishProgress()
{
    // Stopped before the bar is filled, as a later tick would pull 100 back down to progressCap.
    progressTimer->stop();
    progress->setValue(100);
    progress->setLabelText(statusText);
}

void PanelStart::HandleCheckNew(bool required, QString downloadUrl)
{
    if (versionHandled || finished) {
        LOG_WARN("Version reply dropped: the start has had its version reply");
        return;
    }
    // Set before the notice, whose nested event loop may deliver a second version reply. With
    // awaitingReply false, neither the watchdog nor a lost link ends the start while the notice is
    // open.
    versionHandled = true;
    awaitingReply = false;
    waitingForVersion = required;
    if (required) {
        MessageBox_Timeout notice;
        notice.setIcon(QMessageBox::Information);
        notice.setText(QStringLiteral("检测到新版本，启动更新程序"));
        notice.setStandardButtons(QMessageBox::Ok);
        notice.SetTimeout(2);
        notice.SetAutoClose(true);
        Dialogs::Exec(&notice);
        FinishProgress();
        StartUpdater(downloadUrl);
        return;
    }
    statusText = QStringLiteral("当前是最新版本");
    FinishProgress();
    StartServerDataUpdate();
}

void PanelStart::HandleCheckVersionFailed(QString errorMsg)
{
    if (versionHandled || finished) {
        LOG_WARN("Version reply dropped: the start has had its version reply");
        return;
    }
    // Takes the same guard as HandleCheckNew, so whichever of the two version signals comes first
    // decides and the other is dropped.
    versionHandled = true;
    awaitingReply = false;
    waitingForVersion = false;
    LOG_WARN("Version unknown (%s); the server data is updated all the same.", Utf8(errorMsg).constData());
    FinishProgress();
    StartServerDataUpdate();
}

void PanelStart::StartUpdater(const QString& downloadUrl)
{
    const QString dir = InstallationDir();
    const QString program = QDir(dir).filePath(QLatin1String(kUpdaterFileName));
    // The update program receives the download address first and the program's file name second;
    // it runs with the installation directory as its working directory.
    const QStringList arguments = {downloadUrl, QLatin1String(kProgramFileName)};
    // Two update programs would unpack over each other.
    if (updaterStarted.exchange(true)) {
        LOG_WARN("%s was started already; not started again.", Utf8(program).constData());
        // The dialog closes here too, since an update is already under way and the tables are not
        // to be synchronised.
        close();
        return;
    }
    LOG_INFO("Start %s with params: [%s]", Utf8(program).constData(), Utf8(downloadUrl).constData());
    // Detached: the update program outlives this process, which it replaces.
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, dir, &pid))
        LOG_ERROR("Failed to start %s.", Utf8(program).constData());
    close();
}

void PanelStart::StartServerDataUpdate()
{
    LOG_INFO("Start to update the server data");
    label->setText(QStringLiteral("更新数据"));
    // The version phase left the bar at 100 and its timer stopped, so both are started afresh for
    // the tables.
    progress->setValue(0);
    progress->setLabelText(statusText);
    if (!progressTimer->isActive())
        progressTimer->start();
    // Calendar days wait for their list entry only until the list has come in this start.
    BeginSyncRound();
    RequestNextTable();
}

// Called once to begin and then after each accepted reply. currentIndex is the next table to ask
// for, so reaching the list's size means all have been dealt with.
void PanelStart::RequestNextTable()
{
    if (currentIndex >= tableList.size()) {
        awaitingReply = false;
        statusText = QStringLiteral("更新数据完成");
        FinishProgress();
        close();
        return;
    }
    if (currentIndex < tableNames.size())
        statusText = QStringLiteral("更新%1...").arg(tableNames[currentIndex]);
    else
        LOG_ERROR("tableNames[%s] doesn't sync with tableList[%s]. Please Check.",
                  Utf8(tableNames.join(QLatin1Char(','))).constData(),
                  Utf8(tableList.join(QLatin1Char(','))).constData());
    // Each table gets an equal share in whole numbers: with seven tables 99 / 7 is 14, so the caps
    // run 14, 28 and so on to 98. Only FinishProgress brings the bar to 100.
    progressCap = (currentIndex + 1) * (99 / static_cast<int>(tableList.size()));
    const bool asked = RequestTable(tableList[currentIndex], kSyncRowLimit);
    // Advanced even when nothing was asked, so a skipped table is passed over and the call below
    // goes straight to the one after it. The recursion is no deeper than the list is long.
    ++currentIndex;
    if (!asked)
        RequestNextTable();
}

bool PanelStart::RequestTable(const QString& table, int limit)
{
    const std::optional<SyncPoint> start = SyncStartPoint(table, GetTodayDate());
    if (!start) {
        // Never from the beginning: the table waits for the next start.
        LOG_WARN("The last synchronisation of %s could not be read: not asked for at this start",
                 Utf8(table).constData());
        return false;
    }
    LOG_INFO("Start to load %s > '%s' from server", Utf8(table).constData(), Utf8(start->time).constData());
    // The awaited state is set before sending, because HandleUpdateServerData accepts a reply only
    // if it matches this state.
    awaitingReply = true;
    awaitedTable = table;
    ArmWatchdog();
    SendJson(15, 6, SyncRequest(table, *start, limit), true);
    return true;
}

void PanelStart::HandleUpdateServerData(bool ok, QString table, int status, int rows, QString errMsg)
{
    if (finished)
        return;
    // Only the reply to the request in flight moves the start on: a repeated
    // reply of the previous table would otherwise skip the next one.
    if (!awaitingReply || awaitedTable.isEmpty() || table != awaitedTable) {
        // Also reached by a table reply during the version check: awaitingReply is true then, but
        // awaitedTable is still empty. The name from the reply is cut to 64 characters for the
        // log.
        LOG_WARN("Reply of table %s dropped: %s awaited", Utf8(table.left(64)).constData(),
                 awaitedTable.isEmpty() || !awaitingReply ? "no table is" : Utf8(awaitedTable).constData());
        return;
    }
    awaitingReply = false;
    awaitedTable.clear();
    // A failed table is only logged; the start goes on with the next one, so one refusal does not
    // hold up the rest.
    LOG_INFO("[%s] to load %s[%d] (Server Status: %d)", ok ? "Success" : "Fail", Utf8(table).constData(), rows,
             status);
    RequestNextTable();
}

void PanelStart::HandleLinkLost()
{
    // A link lost while nothing is awaited, for example behind the update notice, does not end the
    // start.
    if (finished || !awaitingReply)
        return;
    EndWithConnectionError("the server link was lost");
}

void PanelStart::EndWithConnectionError(const char* why)
{
    // Once is enough: the box may stay open longer than the next period.
    StopWatchdog();
    // Set before the box opens: its nested event loop can still deliver replies or another
    // link-lost signal, and these must neither request a table nor open a second box.
    finished = true;
    awaitingReply = false;
    LOG_ERROR("Start ends: %s.", why);
    Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("连接服务器失败，请检查网络或联系系统管理员。"));
    close();
    LOG_ERROR("Update failed, Widget is auto closed.");
}

void PanelStart::timerEvent(QTimerEvent* event)
{
    // Timers other than the watchdog are left to the base class.
    if (event->timerId() != watchdogId) {
        QDialog::timerEvent(event);
        return;
    }
    // Nothing is in flight, so the timer is stopped rather than left repeating; the next
    // RequestTable arms it again.
    if (!awaitingReply || finished) {
        StopWatchdog();
        return;
    }
    // versionHandled tells the phases apart: until it is set, only the version reply can be the
    // missing one.
    EndWithConnectionError(versionHandled ? "no table reply in time" : "no version reply in time");
}

// Runs for the user's close button as well as for close() calls in the code. Setting finished
// makes the version, table and link handlers ignore signals still queued for this dialog.
void PanelStart::closeEvent(QCloseEvent* event)
{
    StopWatchdog();
    finished = true;
    QDialog::closeEvent(event);
}
