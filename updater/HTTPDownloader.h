#pragma once

#include <QObject>
#include <QString>

// Fetches one file over HTTP(S) with libcurl on the thread it lives on.
// A transfer that breaks off or ends with a status other than 2xx is a failure.
class HTTPDownloader : public QObject
{
    Q_OBJECT
public:
    HTTPDownloader();
    ~HTTPDownloader() override;

    // Blocks for the whole transfer; answers with exactly one SignalFinish.
    void Download(QString url, QString filename);

signals:
    void SignalFinish(bool ok, QString message);

private:
    void* curl = nullptr;  // CURL*, kept out of this header
};
