#include "updater/HTTPDownloader.h"

#include "foundation/Logger.h"

#include <QFile>

#include <curl/curl.h>

#include <chrono>
#include <cstdio>

#include <unistd.h>

namespace {

struct WriteTarget
{
    CURL* handle = nullptr;
    FILE* file = nullptr;
    curl_off_t written = 0;
    curl_off_t maxBytes = 0;
    bool tooLarge = false;
    const UpdaterDefaults::DownloadLimits* limits = nullptr;
    std::chrono::steady_clock::time_point started;
    bool tooSlow = false;
    bool pastDeadline = false;
};

curl_off_t AnnouncedLength(CURL* handle)
{
    curl_off_t announced = -1;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK)
        return -1;
    return announced;
}

// Marks the target when the transfer is below the average or past its absolute deadline.
bool PastDeadline(WriteTarget& target, curl_off_t bytes)
{
    const auto elapsedMs = static_cast<qint64>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - target.started)
            .count());
    // The announced length (-1 when the server gave none) bounds the whole transfer.
    const auto announced = static_cast<qint64>(AnnouncedLength(target.handle));
    if (UpdaterDefaults::PastAbsoluteDeadline(*target.limits, elapsedMs, announced)) {
        target.pastDeadline = true;
        return true;
    }
    if (UpdaterDefaults::BelowTheAverage(*target.limits, elapsedMs, static_cast<qint64>(bytes))) {
        target.tooSlow = true;
        return true;
    }
    return false;
}

// The body reaches the disk before the rename makes it the archive.
bool CloseSynced(FILE* file)
{
    const bool flushed = std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
    return std::fclose(file) == 0 && flushed;
}

size_t WriteBlock(char* data, size_t size, size_t count, void* user)
{
    auto* target = static_cast<WriteTarget*>(user);
    const size_t bytes = size * count;
    // A server that trickles just above the minimum speed is stopped here;
    // one that sends nothing at all by the minimum speed.
    if (PastDeadline(*target, target->written + static_cast<curl_off_t>(bytes)))
        return 0;  // ends the transfer with a write error
    // A body without a length is only known to be too large while it comes.
    if (static_cast<curl_off_t>(bytes) > target->maxBytes - target->written) {
        target->tooLarge = true;
        return 0;  // ends the transfer with a write error
    }
    // A short count makes libcurl end the transfer with a write error.
    const size_t done = std::fwrite(data, 1, bytes, target->file);
    target->written += static_cast<curl_off_t>(done);
    return done;
}

} // namespace

HTTPDownloader::HTTPDownloader()
{
    curl_global_init(CURL_GLOBAL_ALL);
    curl = curl_easy_init();
}

HTTPDownloader::~HTTPDownloader()
{
    if (curl)
        curl_easy_cleanup(static_cast<CURL*>(curl));
    curl_global_cleanup();
}

void HTTPDownloader::Download(QString url, QString filename)
{
    CURL* handle = static_cast<CURL*>(curl);
    const QByteArray urlBytes = url.toUtf8();
    WriteTarget target;

    const QString saveFailed = QString("Download Success: %1, but save failed: %2").arg(url, filename);
    if (!handle) {
        LOG_ERROR("%s", saveFailed.toUtf8().constData());
        emit SignalFinish(false, saveFailed);
        return;
    }

    curl_easy_setopt(handle, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteBlock);
    // The address comes from the server's reply: only plain web transfers.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // An error page must never be taken for the archive.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    // A server that stops sending or trickles would otherwise hold the updater
    // for as long as it likes.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, limits.minBytesPerSecond);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, limits.speedWindowSeconds);
    // A declared length over the limit is refused before the body comes.
    target.maxBytes = static_cast<curl_off_t>(limits.maxBytes);
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, target.maxBytes);

    target.handle = handle;
    target.limits = &limits;
    target.started = std::chrono::steady_clock::now();
    // Written beside the archive and renamed once complete: the archive of an
    // earlier download stays whole until then.
    const QString partial = UpdaterDefaults::PartialName(filename);
    target.file = std::fopen(QFile::encodeName(partial).constData(), "wb");
    if (!target.file) {
        LOG_ERROR("%s", saveFailed.toUtf8().constData());
        emit SignalFinish(false, saveFailed);
        return;
    }
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &target);
    CURLcode result = curl_easy_perform(handle);
    const bool closed = CloseSynced(target.file);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);

    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (result == CURLE_OK && (status < 200 || status >= 300)) {
        // Redirects are not followed: their body is not the archive either.
        result = CURLE_HTTP_RETURNED_ERROR;
    }
    if (target.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        LOG_ERROR("Download of %s is larger than %lld bytes", urlBytes.constData(),
                  static_cast<long long>(limits.maxBytes));
        result = CURLE_FILESIZE_EXCEEDED;
    } else if (target.pastDeadline) {
        const qint64 deadlineMs = UpdaterDefaults::AbsoluteDeadlineMs(limits, static_cast<qint64>(AnnouncedLength(handle)));
        LOG_ERROR("Download of %s took longer than its deadline of %lld s", urlBytes.constData(),
                  static_cast<long long>(deadlineMs / 1000));
        result = CURLE_OPERATION_TIMEDOUT;
    } else if (target.tooSlow) {
        LOG_ERROR("Download of %s was slower than %lld bytes/s on average after the first %lld s",
                  urlBytes.constData(), static_cast<long long>(limits.minAverageBytesPerSecond),
                  static_cast<long long>(limits.graceSeconds));
        result = CURLE_OPERATION_TIMEDOUT;
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
        LOG_ERROR("Download of %s was slower than %ld bytes/s for %ld s", urlBytes.constData(),
                  limits.minBytesPerSecond, limits.speedWindowSeconds);
    }
    // Half an archive is of no use, and after the size limit it is a whole
    // gigabyte; the archive under the real name is left as it was.
    const bool renamed = result == CURLE_OK && closed &&
                         std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(filename).constData()) == 0;
    if (!renamed && QFile::remove(partial))
        LOG_INFO("Partial download %s removed", QFile::encodeName(partial).constData());

    if (result == CURLE_OK && !renamed) {
        LOG_ERROR("%s", saveFailed.toUtf8().constData());
        emit SignalFinish(false, saveFailed);
        return;
    }
    if (result == CURLE_OK) {
        const QString text = QString("Download Success: %1").arg(url);
        LOG_INFO("%s", text.toUtf8().constData());
        emit SignalFinish(true, text);
        return;
    }
    if (status != 0)
        LOG_ERROR("Download of %s answered with HTTP status %ld", urlBytes.constData(), status);
    const QString text = QString("Download failed: %1\ncurl_easy_perform() failed: %2")
                             .arg(url, QString::fromLocal8Bit(curl_easy_strerror(result)));
    LOG_ERROR("%s", text.toUtf8().constData());
    emit SignalFinish(false, text);
}
