#include "UpdaterTestSupport.h"

#include "updater/HTTPDownloader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <ostream>

using namespace UpdaterTest;

namespace {

struct DownloadResult
{
    bool ok = false;
    QString message;
    int finishCount = 0;
};

DownloadResult Download(const QString& url, const QString& file,
                        const UpdaterDefaults::DownloadLimits& limits = UpdaterDefaults::DownloadLimits())
{
    HTTPDownloader downloader;
    downloader.SetLimits(limits);
    QSignalSpy finish(&downloader, &HTTPDownloader::SignalFinish);
    downloader.Download(url, file);
    DownloadResult result;
    result.finishCount = finish.count();
    if (!finish.isEmpty()) {
        result.ok = finish.first().at(0).toBool();
        result.message = finish.first().at(1).toString();
    }
    return result;
}

} // namespace

struct DownloadCase
{
    const char* label;
    LocalHttpServer::Reply reply;
    bool ok;
    const char* curlText;  // libcurl's text in the failure message
};

class DownloadReplies : public ::testing::TestWithParam<DownloadCase> {};

TEST_P(DownloadReplies, OnlyACompleteSuccessCounts)
{
    const DownloadCase& c = GetParam();
    LocalHttpServer server;
    server.Route("/download/latest.zip", c.reply);
    QTemporaryDir dir;
    const QString file = dir.filePath("latest.zip");
    const QString url = server.Url("/download/latest.zip");

    const DownloadResult r = Download(url, file);

    EXPECT_EQ(r.finishCount, 1);
    EXPECT_EQ(r.ok, c.ok) << r.message.toStdString();
    if (c.ok) {
        EXPECT_EQ(r.message, "Download Success: " + url);
        EXPECT_EQ(ReadFile(file), c.reply.body);
    } else {
        EXPECT_EQ(r.message.toStdString(),
                  QString("Download failed: %1\ncurl_easy_perform() failed: %2").arg(url, c.curlText).toStdString());
        // Neither an error page nor half an archive is left to be taken for one.
        EXPECT_FALSE(QFileInfo::exists(file));
    }
    EXPECT_EQ(server.RequestCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Server, DownloadReplies,
    ::testing::Values(
        DownloadCase{"ok", {200, QByteArray(300000, 'z')}, true, ""},
        DownloadCase{"emptyOk", {200, QByteArray()}, true, ""},
        DownloadCase{"notFound", {404, "<html>not found</html>"}, false, "HTTP response code said error"},
        DownloadCase{"serverError", {500, "<html>oops</html>"}, false, "HTTP response code said error"},
        DownloadCase{"redirect",
                     {302, "<html>moved</html>", -1, "Location: http://127.0.0.1:1/elsewhere.zip\r\n"},
                     false, "HTTP response code said error"},
        DownloadCase{"brokenOff", {200, QByteArray(1000, 'p'), 500000}, false, "Transferred a partial file"}),
    [](const auto& info) { return std::string(info.param.label); });

struct SizeLimitCase
{
    const char* label;
    LocalHttpServer::Reply reply;
    bool ok;
};

class DownloadSizeLimit : public ::testing::TestWithParam<SizeLimitCase> {};

// A body without end would fill the disk: the download stops at the limit.
TEST_P(DownloadSizeLimit, BodiesOverTheLimitFail)
{
    const SizeLimitCase& c = GetParam();
    LocalHttpServer server;
    server.Route("/latest.zip", c.reply);
    QTemporaryDir dir;
    const QString file = dir.filePath("latest.zip");
    const QString url = server.Url("/latest.zip");
    UpdaterDefaults::DownloadLimits limits;
    limits.maxBytes = 64 * 1024;

    const DownloadResult r = Download(url, file, limits);

    EXPECT_EQ(r.finishCount, 1);
    EXPECT_EQ(r.ok, c.ok) << r.message.toStdString();
    if (c.ok) {
        EXPECT_EQ(ReadFile(file), c.reply.body);
    } else {
        EXPECT_EQ(r.message, QString("Download failed: %1\ncurl_easy_perform() failed: %2")
                                 .arg(url, "Maximum file size exceeded"));
        EXPECT_FALSE(QFileInfo::exists(file));
    }
}

namespace {
LocalHttpServer::Reply WithoutLength(QByteArray body, bool endless = false)
{
    LocalHttpServer::Reply reply{200, std::move(body)};
    reply.noLength = true;
    reply.endless = endless;
    return reply;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Server, DownloadSizeLimit,
    ::testing::Values(SizeLimitCase{"declaredOver", {200, QByteArray(300000, 'd')}, false},
                      SizeLimitCase{"undeclaredOver", WithoutLength(QByteArray(300000, 'u')), false},
                      SizeLimitCase{"endless", WithoutLength(QByteArray(16 * 1024, 'n'), true), false},
                      SizeLimitCase{"undeclaredAtTheLimit", WithoutLength(QByteArray(64 * 1024, 'e')), true},
                      SizeLimitCase{"declaredAtTheLimit", {200, QByteArray(64 * 1024, 'f')}, true}),
    [](const auto& info) { return std::string(info.param.label); });

// A server that trickles would hold the updater for as long as it likes.
TEST(Download, TrickleBelowTheMinimumSpeedFails)
{
    LocalHttpServer server;
    LocalHttpServer::Reply trickle{200, QByteArray(40, 't')};
    trickle.trickleBytes = 1;
    trickle.trickleIntervalMs = 250;  // 4 bytes a second: ten seconds for the whole body
    server.Route("/latest.zip", trickle);
    QTemporaryDir dir;
    const QString url = server.Url("/latest.zip");
    UpdaterDefaults::DownloadLimits limits;
    limits.minBytesPerSecond = 1000;
    limits.speedWindowSeconds = 1;

    const DownloadResult r = Download(url, dir.filePath("latest.zip"), limits);

    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QString("Download failed: %1\ncurl_easy_perform() failed: %2").arg(url, "Timeout was reached"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("latest.zip")));
}

TEST(Download, UnreachableServerFails)
{
    QTemporaryDir dir;
    const QString url = QString("http://127.0.0.1:%1/download/latest.zip").arg(ClosedPort());
    const DownloadResult r = Download(url, dir.filePath("latest.zip"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QString("Download failed: %1\ncurl_easy_perform() failed: %2")
                             .arg(url, "Couldn't connect to server"));
}

// The address comes from the server's reply; it may not read local files.
TEST(Download, OnlyWebAddressesAreFetched)
{
    QTemporaryDir dir;
    const QString secret = dir.filePath("secret.txt");
    ASSERT_TRUE(WriteFile(secret, "local file"));
    const QString file = dir.filePath("latest.zip");
    const DownloadResult r = Download("file://" + secret, file);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith("Download failed: file://")) << r.message.toStdString();
    EXPECT_NE(ReadFile(file), "local file");
}

TEST(Download, FileThatCannotBeCreatedFails)
{
    LocalHttpServer server;
    server.Route("/latest.zip", {200, "data"});
    QTemporaryDir dir;
    const QString file = dir.filePath("missing/folder/latest.zip");
    const QString url = server.Url("/latest.zip");
    const DownloadResult r = Download(url, file);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QString("Download Success: %1, but save failed: %2").arg(url, file));
    EXPECT_EQ(server.RequestCount(), 0);
}

// The same worker serves a second request.
TEST(Download, SecondRequestRunsAgain)
{
    LocalHttpServer server;
    server.Route("/a.zip", {200, "first"});
    server.Route("/b.zip", {404, "gone"});
    QTemporaryDir dir;
    HTTPDownloader downloader;
    QSignalSpy finish(&downloader, &HTTPDownloader::SignalFinish);
    downloader.Download(server.Url("/a.zip"), dir.filePath("a.zip"));
    downloader.Download(server.Url("/b.zip"), dir.filePath("b.zip"));
    ASSERT_EQ(finish.count(), 2);
    EXPECT_TRUE(finish.at(0).at(0).toBool());
    EXPECT_FALSE(finish.at(1).at(0).toBool());
    EXPECT_EQ(ReadFile(dir.filePath("a.zip")), "first");
}

struct DeadlineCase
{
    const char* label;
    bool announced;   // Content-Length sent
    int trickleBytes; // 0: the whole body at once
    bool ok;
    qint64 declaredLength = -1;  // announced beyond the body
    qint64 graceSeconds = 0;
};

class DownloadDeadline : public ::testing::TestWithParam<DeadlineCase> {};

// A server that stays above the minimum speed can still hold the updater for
// hours: past the grace the download must keep a minimum average, whatever
// size the server announces, and the partial file goes when it falls short.
TEST_P(DownloadDeadline, SlowerThanTheAverageFailsAndRemovesThePartialFile)
{
    const DeadlineCase& c = GetParam();
    LocalHttpServer server;
    LocalHttpServer::Reply reply{200, QByteArray(1000, 's')};
    reply.noLength = !c.announced;
    reply.declaredLength = c.declaredLength;
    reply.trickleBytes = c.trickleBytes;
    reply.trickleIntervalMs = c.trickleBytes ? 50 : 0;  // 200 bytes a second: five seconds in all
    server.Route("/latest.zip", reply);
    QTemporaryDir dir;
    const QString file = dir.filePath("latest.zip");
    const QString url = server.Url("/latest.zip");
    UpdaterDefaults::DownloadLimits limits;
    limits.minBytesPerSecond = 1;  // the trickle stays above the floor
    limits.speedWindowSeconds = 60;
    limits.minAverageBytesPerSecond = 2000;  // half a second for the whole body
    limits.graceSeconds = c.graceSeconds;

    const DownloadResult r = Download(url, file, limits);

    EXPECT_EQ(r.finishCount, 1);
    EXPECT_EQ(r.ok, c.ok) << r.message.toStdString();
    if (c.ok) {
        EXPECT_EQ(ReadFile(file), reply.body);
    } else {
        EXPECT_EQ(r.message, QString("Download failed: %1\ncurl_easy_perform() failed: %2").arg(url, "Timeout was reached"));
        EXPECT_FALSE(QFileInfo::exists(file));
    }
}

INSTANTIATE_TEST_SUITE_P(Server, DownloadDeadline,
                         ::testing::Values(DeadlineCase{"announcedTrickle", true, 10, false},
                                           DeadlineCase{"unannouncedTrickle", false, 10, false},
                                           DeadlineCase{"announcedAtOnce", true, 0, true},
                                           // 512 MiB announced would buy the trickle hours.
                                           DeadlineCase{"largeAnnouncementAfterTheGrace", true, 10, false,
                                                        qint64(512) << 20, 1}),
                         [](const auto& info) { return std::string(info.param.label); });

struct AbsoluteDeadlineCase
{
    const char* label;
    bool announced;   // Content-Length sent
    int bodyBytes;    // sent 400 bytes every 50 ms: 8000 bytes a second
    bool ok;
};

class DownloadAbsoluteDeadline : public ::testing::TestWithParam<AbsoluteDeadlineCase> {};

// A server that sends well above the average can still send for too long:
// the absolute deadline (here 1 s) ends it whether or not it announced its
// size, and the partial file goes; a body that comes within it is saved.
TEST_P(DownloadAbsoluteDeadline, EndsATransferAboveTheAverage)
{
    const AbsoluteDeadlineCase& c = GetParam();
    LocalHttpServer server;
    LocalHttpServer::Reply reply{200, QByteArray(c.bodyBytes, 'a')};
    reply.noLength = !c.announced;
    reply.trickleBytes = 400;
    reply.trickleIntervalMs = 50;
    server.Route("/latest.zip", reply);
    QTemporaryDir dir;
    const QString file = dir.filePath("latest.zip");
    const QString url = server.Url("/latest.zip");
    UpdaterDefaults::DownloadLimits limits;
    limits.minBytesPerSecond = 1;
    limits.minAverageBytesPerSecond = 2000;  // a quarter of the link's speed
    limits.graceSeconds = 0;
    limits.maxSeconds = 1;

    const DownloadResult r = Download(url, file, limits);

    EXPECT_EQ(r.finishCount, 1);
    EXPECT_EQ(r.ok, c.ok) << r.message.toStdString();
    if (c.ok) {
        EXPECT_EQ(ReadFile(file), reply.body);
    } else {
        EXPECT_EQ(r.message, QString("Download failed: %1\ncurl_easy_perform() failed: %2").arg(url, "Timeout was reached"));
        EXPECT_FALSE(QFileInfo::exists(file));
    }
    EXPECT_FALSE(QFileInfo::exists(UpdaterDefaults::PartialName(file)));
}

INSTANTIATE_TEST_SUITE_P(Server, DownloadAbsoluteDeadline,
                         // 24000 bytes take 3 s; 2000 bytes a quarter of a second.
                         ::testing::Values(AbsoluteDeadlineCase{"announcedLongBody", true, 24000, false},
                                           AbsoluteDeadlineCase{"unannouncedLongBody", false, 24000, false},
                                           AbsoluteDeadlineCase{"shortBody", true, 2000, true}),
                         [](const auto& info) { return std::string(info.param.label); });

struct EarlierArchiveCase
{
    const char* label;
    LocalHttpServer::Reply reply;
    bool refused;  // nobody listens: the connection is refused
    bool ok;
};
void PrintTo(const EarlierArchiveCase& c, std::ostream* os)
{
    *os << c.label;
}

class DownloadOverEarlierArchive : public ::testing::TestWithParam<EarlierArchiveCase> {};

// The body is written beside the archive and renamed once complete: a failed
// download leaves an earlier complete archive whole and no temporary file; a
// complete one replaces it.
TEST_P(DownloadOverEarlierArchive, OnlyACompleteBodyReplacesIt)
{
    const EarlierArchiveCase& c = GetParam();
    LocalHttpServer server;
    server.Route("/latest.zip", c.reply);
    QTemporaryDir dir;
    const QString file = dir.filePath("latest.zip");
    const QByteArray earlier(5000, 'e');
    ASSERT_TRUE(WriteFile(file, earlier));
    const QString url = c.refused ? QString("http://127.0.0.1:%1/latest.zip").arg(ClosedPort())
                                  : server.Url("/latest.zip");

    const DownloadResult r = Download(url, file);

    EXPECT_EQ(r.finishCount, 1);
    EXPECT_EQ(r.ok, c.ok) << r.message.toStdString();
    EXPECT_EQ(ReadFile(file), c.ok ? c.reply.body : earlier);
    EXPECT_FALSE(QFileInfo::exists(UpdaterDefaults::PartialName(file)));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"latest.zip"});
}

INSTANTIATE_TEST_SUITE_P(
    Server, DownloadOverEarlierArchive,
    ::testing::Values(EarlierArchiveCase{"refused", {}, true, false},
                      EarlierArchiveCase{"notFound", {404, "<html>not found</html>"}, false, false},
                      // 1000 bytes of 500000 announced, then the connection closes.
                      EarlierArchiveCase{"cutMidBody", {200, QByteArray(1000, 'p'), 500000}, false, false},
                      EarlierArchiveCase{"complete", {200, QByteArray(300000, 'n')}, false, true}),
    [](const auto& info) { return std::string(info.param.label); });

struct DeadlineRuleCase
{
    const char* label;
    qint64 bytesPerSecond;  // a steady link
    qint64 total;           // the body's size
    qint64 stoppedAt;       // first whole second past the deadline, 0: finishes
    qint64 announced = -1;  // the size the server announces, -1: none
};
void PrintTo(const DeadlineRuleCase& c, std::ostream* os)
{
    *os << c.label;
}

class DownloadDeadlineRule : public ::testing::TestWithParam<DeadlineRuleCase> {};

// The overall deadlines with the default limits (120 s grace, then 4 KiB/s on
// average; the announced size at 4 KiB/s after the grace, at most 2 h),
// second by second over the whole transfer.
TEST_P(DownloadDeadlineRule, HonestSlowLinksFinishAndTricklesStop)
{
    const DeadlineRuleCase& c = GetParam();
    const UpdaterDefaults::DownloadLimits limits;
    const qint64 seconds = (c.total + c.bytesPerSecond - 1) / c.bytesPerSecond;
    qint64 stoppedAt = 0;
    for (qint64 t = 0; t <= seconds && stoppedAt == 0; ++t) {
        if (UpdaterDefaults::PastDeadline(limits, t * 1000, std::min(c.total, t * c.bytesPerSecond), c.announced))
            stoppedAt = t;
    }
    EXPECT_EQ(stoppedAt, c.stoppedAt);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, DownloadDeadlineRule,
    ::testing::Values(
        // 3 MB at 12 KiB/s takes 256 s; allowed at t is 120 + 12288 t / 4096
        // = 120 + 3t s, always more than t.
        DeadlineRuleCase{"honest12KiBps", 12 * 1024, 3 * 1024 * 1024, 0},
        // 3 MB at 5 KiB/s takes 615 s; allowed 120 + 1.25t s, more than t.
        DeadlineRuleCase{"honest5KiBps", 5 * 1024, 3 * 1024 * 1024, 0},
        // 1 B/s announcing 512 MiB: allowed 120 + t/4096 s, passed at 121 s.
        DeadlineRuleCase{"trickle1Bps", 1, qint64(512) << 20, 121},
        // 2 KiB/s: allowed 120 + t/2 s, passed at 241 s (240 = 120 + 120).
        DeadlineRuleCase{"slowerThanTheFloor", 2 * 1024, qint64(512) << 20, 241},
        // Just above the floor the average holds for the whole 1 GiB, about
        // 71 h at 4200 B/s; the absolute deadline ends it at 2 h (7200 s),
        // announced (120 + 262144 s, capped) or not.
        DeadlineRuleCase{"trickleAboveTheFloorAnnounced", 4200, qint64(1) << 30, 7201, qint64(1) << 30},
        DeadlineRuleCase{"trickleAboveTheFloorUnannounced", 4200, qint64(1) << 30, 7201},
        // A small announcement bounds the transfer sooner: 3 MiB announced at
        // 4 KiB/s after the grace is 120 + 768 = 888 s; a link at exactly the
        // floor needs 768 s and finishes, announced or not.
        DeadlineRuleCase{"atTheFloorAnnounced", 4096, 3 * 1024 * 1024, 0, 3 * 1024 * 1024},
        DeadlineRuleCase{"honest12KiBpsAnnounced", 12 * 1024, 3 * 1024 * 1024, 0, 3 * 1024 * 1024},
        // 80 MiB at 12 KiB/s takes 6827 s, within the 2 h.
        DeadlineRuleCase{"largeReleaseAt12KiBps", 12 * 1024, qint64(80) << 20, 0, qint64(80) << 20}),
    [](const auto& info) { return std::string(info.param.label); });
