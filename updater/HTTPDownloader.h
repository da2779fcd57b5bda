#pragma once

#include "updater/UpdaterDefaults.h"

#include <QObject>
#include <QString>

// Fetches one file over HTTP(S) with libcurl on the thread it lives on.
// A transfer that breaks off, ends with a status other than 2xx, grows past the
// size limit, stays below the minimum speed for the whole window or passes its
// overall deadline is a failure. The body is written under a temporary name
// beside the file and renamed to it only when complete; on a failure only the
// temporary file is removed, and an earlier file of that name stays.
class HTTPDownloader : public QObject
{
    Q_OBJECT
public:
    HTTPDownloader();
    ~HTTPDownloader() override;

    // Blocks for the whole transfer; answers with exactly one SignalFinish.
    void Download(QString url, QString filename);

    // Limits of the next downloads (the defaults until set).
    void SetLimits(const UpdaterDefaults::DownloadLimits& limits) { this->limits = limits; }

signals:
    void SignalFinish(bool ok, QString message);

private:
    void* curl = nullptr;  // CURL*, kept out of this header
    UpdaterDefaults::DownloadLimits limits;
};
