#pragma once

#include <QDialog>
#include <QString>
#include <QThread>

class QLabel;
class QProgressDialog;
class QTimer;

// The updater's only window: downloads the release archive, unpacks it into
// the current directory, starts the workstation again and closes.
class PanelUpdate : public QDialog
{
    Q_OBJECT
public:
    explicit PanelUpdate(const QString& url);
    ~PanelUpdate() override;

    void SetProgram(const QString& program);

    // Adds step to the progress value, held at 99 until a completion slot sets 100.
    void AddProgress(int step, QString text);

    void StartUnzip();
    void StartProgram();

signals:
    void SignalStartDownload(QString url, QString filename);
    void SignalStartUnzip(QString filePath, QString extDirPath, QString singleFileName);

public slots:
    void HandleDownload(bool ok, QString message);
    void HandleUnzip(bool ok, QString message);
    void UpdateDownloadProgress();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetupUi();
    void SetupWorkers();
    void StopTimer();

    QThread downloadThread;
    QThread unpackThread;
    QString url;
    QString zipName;
    QString currentPath;
    QString program;
    // Restoring the minimised window shows it again; one download is enough.
    bool downloadRequested = false;
    QTimer* progressTimer = nullptr;
    QLabel* label = nullptr;
    QProgressDialog* progress = nullptr;
};
