/*
 * Runs an update as a chain: the first show requests the download, its success requests the
 * unpacking, and that success starts the program and closes the window. Downloader and unzipper
 * live on a thread each, so requests and answers cross as queued signals and the widgets are
 * touched on the window's own thread. The downloader reports no progress, so a timer advances the
 * bar meanwhile. A failure at either stage shows a warning and closes the window.
 */
#include "updater/PanelUpdate.h"

#include "foundation/DialogSeam.h"
#include "foundation/Logger.h"
#include "updater/HTTPDownloader.h"
#include "updater/UpdaterDefaults.h"
#include "updater/ZipHelper.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>
#include <QVBoxLayout>

PanelUpdate::PanelUpdate(const QString& url)
    : QDialog(nullptr)
    , url(url)
    , zipName(UpdaterDefaults::ZipName())
    , currentPath(QDir::currentPath())
{
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
    setWindowTitle(QStringLiteral("Brennic科技 系统更新程序"));
    resize(450, 120);
    SetupUi();
    SetupWorkers();
}

PanelUpdate::~PanelUpdate()
{
    // A worker busy with a transfer or an unpacking does not see quit() until that call returns,
    // so wait() can last as long. Both threads must have ended before the QThread members are
    // destroyed.
    downloadThread.quit();
    downloadThread.wait();
    unpackThread.quit();
    unpackThread.wait();
    delete progressTimer;
    progressTimer = nullptr;
}

// Must be set before the unpacking ends: StartProgram joins this name to currentPath.
void PanelUpdate::SetProgram(const QString& program)
{
    this->program = program;
}

void PanelUpdate::SetupUi()
{
    auto* layout = new QVBoxLayout(this);
    label = new QLabel(QStringLiteral("下载最新版本"), this);
    layout->addWidget(label);

    progress = new QProgressDialog(this);
    // Plain widget flags let the layout hold the dialog as a bar inside this window.
    progress->setWindowFlags(Qt::Widget);
    progress->setWindowTitle("Please Wait");
    progress->setRange(0, 100);
    progress->setCancelButton(nullptr);
    progress->setAutoClose(false);
    // 100 stays on screen at the end instead of falling back to an empty bar.
    progress->setAutoReset(false);
    // Stops the dialog's own delayed show and leaves the value at -1, so the first tick of the
    // timer shows 0.
    progress->reset();
    layout->addWidget(progress);

    progressTimer = new QTimer(this);
    progressTimer->setInterval(1000);
    connect(progressTimer, &QTimer::timeout, this, &PanelUpdate::UpdateDownloadProgress);
    progressTimer->start();
}

void PanelUpdate::SetupWorkers()
{
    auto* downloader = new HTTPDownloader;
    downloader->moveToThread(&downloadThread);
    // The worker has no parent, which moveToThread requires, so the end of its thread is what
    // deletes it.
    connect(&downloadThread, &QThread::finished, downloader, &QObject::deleteLater);
    connect(this, &PanelUpdate::SignalStartDownload, downloader, &HTTPDownloader::Download);
    connect(downloader, &HTTPDownloader::SignalFinish, this, &PanelUpdate::HandleDownload);
    downloadThread.start();

    auto* unzipper = new ZipHelper;
    unzipper->moveToThread(&unpackThread);
    connect(&unpackThread, &QThread::finished, unzipper, &QObject::deleteLater);
    connect(this, &PanelUpdate::SignalStartUnzip, unzipper, &ZipHelper::testRead);
    connect(unzipper, &ZipHelper::SignalFinish, this, &PanelUpdate::HandleUnzip);
    connect(unzipper, &ZipHelper::SignalExtractProgress, this, &PanelUpdate::AddProgress);
    unpackThread.start();
}

void PanelUpdate::StopTimer()
{
    if (progressTimer && progressTimer->isActive())
        progressTimer->stop();
}

void PanelUpdate::AddProgress(int step, QString text)
{
    // Held below 100 so that only a finished stage fills the bar: 95 plus a step of 9 gives 104
    // and shows 99.
    int value = progress->value() + step;
    if (value >= 99) {
        StopTimer();
        value = 99;
    }
    progress->setValue(value);
    progress->setLabelText(text);
}

void PanelUpdate::UpdateDownloadProgress()
{
    AddProgress(1, QString("Downloading %1").arg(url));
}

void PanelUpdate::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (downloadRequested)
        return;
    downloadRequested = true;
    emit SignalStartDownload(url, zipName);
}

void PanelUpdate::HandleDownload(bool ok, QString message)
{
    if (ok) {
        // The timer stops first: a later tick would compute 101 and pull the full bar back to 99.
        StopTimer();
        progress->setValue(100);
        progress->setLabelText(message);
        StartUnzip();
        return;
    }
    Dialogs::Warning(this, QStringLiteral("警告"),
                     QStringLiteral("新版本下载失败,请检查网络!\n提示：可手动下载（%1）,或在Brennic科技官网下载").arg(url));
    close();
}

void PanelUpdate::StartUnzip()
{
    // The download was saved under the bare zipName, so this path names the same file only while
    // the working directory is the one read in the constructor.
    const QString filePath = QString("%1/%2").arg(currentPath, zipName);
    // Queued to the other thread; its progress signals are delivered only after this method
    // returns, so they add to the 1 set below.
    emit SignalStartUnzip(filePath, currentPath, QString());
    label->setText(QStringLiteral("解压%1").arg(filePath));
    progress->setLabelText("Download success. Start to Unzip");
    progress->setValue(1);
}

void PanelUpdate::HandleUnzip(bool ok, QString message)
{
    if (ok) {
        StopTimer();
        progress->setValue(100);
        progress->setLabelText(message);
        StartProgram();
        return;
    }
    Dialogs::Warning(this, QStringLiteral("警告"), QStringLiteral("解压失败，请尝试手动解压:%1").arg(zipName));
    close();
}

void PanelUpdate::StartProgram()
{
    const QString path = QString("%1/%2").arg(currentPath, program);
    LOG_INFO("Start %s", path.toUtf8().constData());
    // Detached, so the workstation outlives the updater and owns no pipe to it.
    if (!QProcess::startDetached(path, QStringList{QString()}, currentPath))
        LOG_ERROR("Start failed: %s", path.toUtf8().constData());
    close();
}
