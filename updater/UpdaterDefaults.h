#pragma once

#include <QString>
#include <QtGlobal>

namespace UpdaterDefaults {

// Used when the workstation passes no address on the command line.
inline QString DefaultUrl() { return QStringLiteral("http://update.velk.local:80/download/latest.zip"); }

// The archive is saved under this name in the working directory and kept there.
inline QString ZipName() { return QStringLiteral("latest.zip"); }

// Base name of the daily log files, relative to the working directory.
constexpr const char* kLogName = "log/updater/updater";

// Limits of a download. A real release is far below them; a server that sends
// without end or trickles would otherwise fill the disk or hold the updater.
struct DownloadLimits
{
    qint64 maxBytes = qint64(1) << 30;  // 1 GiB
    // The transfer fails when its speed stays below this many bytes per
    // second for the whole window.
    long minBytesPerSecond = 1024;
    long speedWindowSeconds = 60;
    // The download fails once it has taken longer than graceSeconds plus
    // what came so far at minAverageBytesPerSecond, that is when it runs below
    // that average after the grace. The average is low enough for an honest
    // slow link (a 12 KiB/s line fetches a release) and well above a trickle.
    qint64 minAverageBytesPerSecond = 4 * 1024;
    qint64 graceSeconds = 120;
    // A server that trickles just above that average would still hold the
    // updater until the size limit, about 72 hours for 1 GiB. So the download
    // also ends at an absolute deadline: graceSeconds plus the announced size
    // at minAverageBytesPerSecond, never later than maxSeconds (and maxSeconds
    // when no size is announced). 0: no absolute deadline.
    qint64 maxSeconds = 2 * 3600;
};

// The absolute deadline of a download whose server announced announcedBytes
// (negative: no announcement), in milliseconds from its start; -1 for none.
inline qint64 AbsoluteDeadlineMs(const DownloadLimits& limits, qint64 announcedBytes)
{
    if (limits.maxSeconds <= 0)
        return -1;
    const double capMs = static_cast<double>(limits.maxSeconds) * 1000.0;
    if (announcedBytes < 0 || limits.minAverageBytesPerSecond <= 0)
        return static_cast<qint64>(capMs);
    const double sizedMs = static_cast<double>(limits.graceSeconds) * 1000.0 +
                           static_cast<double>(announcedBytes) * 1000.0 /
                               static_cast<double>(limits.minAverageBytesPerSecond);
    return static_cast<qint64>(sizedMs < capMs ? sizedMs : capMs);
}

// True when a download that has run elapsedMs and received bytes has fallen
// below the average after the grace. Scaled by what came, not by what the
// server announces: announcing 1 GiB would otherwise buy a trickle hours.
inline bool BelowTheAverage(const DownloadLimits& limits, qint64 elapsedMs, qint64 bytes)
{
    if (limits.minAverageBytesPerSecond <= 0)
        return false;
    const double allowedMs = static_cast<double>(limits.graceSeconds) * 1000.0 +
                             static_cast<double>(bytes) * 1000.0 / static_cast<double>(limits.minAverageBytesPerSecond);
    return static_cast<double>(elapsedMs) > allowedMs;
}

// True when the download is past its absolute deadline.
inline bool PastAbsoluteDeadline(const DownloadLimits& limits, qint64 elapsedMs, qint64 announcedBytes)
{
    const qint64 deadline = AbsoluteDeadlineMs(limits, announcedBytes);
    return deadline >= 0 && elapsedMs > deadline;
}

// True when a download that has run elapsedMs and received bytes of the
// announcedBytes its server announced (negative: none) is past either deadline.
inline bool PastDeadline(const DownloadLimits& limits, qint64 elapsedMs, qint64 bytes, qint64 announcedBytes = -1)
{
    return BelowTheAverage(limits, elapsedMs, bytes) || PastAbsoluteDeadline(limits, elapsedMs, announcedBytes);
}

// The name a download is written under until it is complete and closed; only
// then is it renamed to the archive's name, so an earlier complete archive
// survives a failed download and a killed updater leaves no half archive.
inline QString PartialName(const QString& filename) { return filename + QStringLiteral(".part"); }

// Limits of an unpacking, counted on the bytes actually unpacked, so that a
// small archive cannot fill the disk.
struct UnpackLimits
{
    qint64 maxTotalBytes = qint64(4) << 30;  // 4 GiB, all entries together
    // Above ratioFreeBytes in total, at most this many unpacked bytes per byte
    // of the archive (0: no such limit): releases pack about 3 to 1, crafted
    // archives 1000 to 1.
    qint64 maxRatio = 100;
    qint64 ratioFreeBytes = qint64(64) << 20;  // 64 MiB
};

} // namespace UpdaterDefaults
