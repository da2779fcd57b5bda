#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QProgressDialog;
class QTimer;

// The modal dialog before the login: checks the version with the server and
// then either starts the update program and closes, or brings the
// synchronised reference tables of the local database up to date from the
// server, one after the other, and closes. Replies reach it through the
// signal hub (DataSignal) on the GUI thread. A 60-second watchdog closes it
// with an error when the version reply or a table reply does not come; a lost
// server link closes it the same way at once.
class PanelStart : public QDialog
{
    Q_OBJECT

public:
    PanelStart();
    ~PanelStart() override;

    // The directory of the program and of UPDATER: the program's own
    // directory unless set (tests).
    static QString InstallationDir();
    static void SetInstallationDir(const QString& dir);

    // How long a reply may be missing (60000 ms unless set; 0 restores that).
    static int WatchdogPeriodMs();
    static void SetWatchdogPeriodMs(int ms);
    // UPDATER starts at most once per process; true once it was started.
    static bool UpdaterStarted();
    // Forgets that start (a test starting afresh).
    static void ForgetUpdaterStart();

    void StartServerDataUpdate();
    void RequestNextTable();
    // False when the table's last synchronisation could not be read (nothing asked).
    bool RequestTable(const QString& table, int limit);
    void StartUpdater(const QString& downloadUrl);

    // State, for the tests.
    const QStringList& Tables() const { return tableList; }
    const QStringList& TableNames() const { return tableNames; }
    QString StatusText() const { return statusText; }
    QString LabelText() const;
    QString BarLabelText() const;
    int ProgressValue() const;
    int ProgressCap() const { return progressCap; }
    bool ProgressTimerActive() const;
    int CurrentTableIndex() const { return currentIndex; }
    // The table whose reply is awaited; empty when none is.
    QString AwaitedTable() const { return awaitedTable; }
    int WatchdogTimerId() const { return watchdogId; }
    bool WaitingForVersion() const { return waitingForVersion; }

public slots:
    void HandleCheckNew(bool required, QString downloadUrl);
    // The version check failed (server error or an unreadable reply): no
    // update is known to be required, so the synchronisation runs.
    void HandleCheckVersionFailed(QString errorMsg);
    void HandleUpdateServerData(bool ok, QString table, int status, int rows, QString errMsg);
    void UpdateProgress();
    // The main link went down: the start ends while it awaits a reply.
    void HandleLinkLost();

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FinishProgress();
    void ArmWatchdog();
    void StopWatchdog();
    // No answer from the server: the error box, then the start ends.
    void EndWithConnectionError(const char* why);

    QString statusText;
    int progressCap = 99;
    QLabel* label = nullptr;
    QTimer* progressTimer = nullptr;
    QProgressDialog* progress = nullptr;
    QStringList tableList;
    QStringList tableNames;
    int currentIndex = 0;
    int watchdogId = -1;
    bool waitingForVersion = true;
    // A version or table reply is awaited (what the watchdog guards).
    bool awaitingReply = true;
    // The table of the request in flight: a reply naming another table, or
    // coming when none is awaited, is a repeat or a late one.
    QString awaitedTable;
    // The first version reply decides; later ones are dropped.
    bool versionHandled = false;
    bool finished = false;
};
