/*
 * Runs the desk server as a child process and judges it from outside, by its output, its socket
 * and its exit code. The good run passes port 0, so the port is chosen at start and StartProgram
 * must read it from standard output before a client can connect; an update query, a login and a
 * termination follow. Bad command lines must make the process end by itself.
 */
#include "DeskTestSupport.h"

#include "net/ProtocolJson.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace NetTest;

namespace {

// Starts the program and reads the port from its first line; 0 on failure.
uint16_t StartProgram(QProcess& process, const QStringList& arguments)
{
    process.start(QStringLiteral(VELK_DESK_SERVER_PROGRAM), arguments);
    if (!process.waitForStarted(kWaitMs))
        return 0;
    // The log's console lines share standard output: look for the line itself.
    static const QRegularExpression line(R"(^desk_server listening on 127\.0\.0\.1:(\d+)$)",
                                         QRegularExpression::MultilineOption);
    QByteArray out;
    for (;;) {
        const auto m = line.match(QString::fromUtf8(out));
        if (m.hasMatch())
            return static_cast<uint16_t>(m.captured(1).toUInt());
        // False means the wait ran out or the process ended, so a server that dies at start gives
        // 0 instead of looping here.
        if (!process.waitForReadyRead(kWaitMs))
            return 0;
        out += process.readAllStandardOutput();
    }
}

} // namespace

TEST(DeskServerProgram, ServesUntilTerminated)
{
    QTemporaryDir dir;
    // Declared after dir and so destroyed before it: when an assertion leaves early, QProcess
    // kills the server before the folder with its files is removed.
    QProcess process;
    const uint16_t port = StartProgram(
        process, {"--port", "0", "--db", dir.filePath("desk.db"), "--log", dir.filePath("log/desk_server"),
                  "--update-url", "http://127.0.0.1:9/latest.zip"});
    ASSERT_NE(port, 0) << process.readAllStandardError().toStdString();

    RecordingClient client("127.0.0.1", port);
    client.Connect();
    ASSERT_TRUE(WaitUntil([&] { return client.IsConnected(); }));
    QJsonObject request;
    request.insert("product", "VELK_PERSONAL");
    ASSERT_TRUE(SendJson(client, 0, 0, request));
    QJsonObject reply;
    ASSERT_TRUE(WaitJson(client, 0, 1, 0, &reply));
    EXPECT_EQ(ReplyText(reply, "status"), "1");
    EXPECT_EQ(ReplyText(reply, "isRequiredUpdated"), "1");
    EXPECT_EQ(ReplyText(reply, "downloadurl"), "http://127.0.0.1:9/latest.zip");
    ZebOTCRspInfo login;
    ASSERT_TRUE(Login(client, "demo", "demo123", &login));
    EXPECT_EQ(login.ResultCode, 4);

    // On Unix this sends SIGTERM, which would count as a crash exit if unhandled; NormalExit with
    // code 0 shows that the server catches it and shuts down.
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(kWaitMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(WaitUntil([&] { return !client.IsConnected(); }));
    EXPECT_TRUE(QFile::exists(dir.filePath("desk.db")));
}

TEST(DeskServerProgram, RefusesABadCommandLine)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* name;
        QStringList arguments;
        int exitCode;
    };
    // 70000 is above the largest port, 65535. Refused arguments exit with 2, a data file that
    // cannot be opened with 1.
    const Case cases[] = {
        {"badPort", {"--port", "70000", "--db", dir.filePath("a.db")}, 2},
        {"dataFileInMissingFolder", {"--db", dir.filePath("no/such/folder/a.db"), "--log", dir.filePath("log/ds")}, 1},
        {"badChaosRule", {"--chaos", "drop:0", "--db", dir.filePath("a.db")}, 2},
        {"unknownChaosRule", {"--chaos", "delay:15/7:100,explode", "--db", dir.filePath("a.db")}, 2},
    };
    for (const Case& c : cases) {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(VELK_DESK_SERVER_PROGRAM), c.arguments);
        // A server that accepted its arguments would keep running until this wait failed.
        ASSERT_TRUE(process.waitForFinished(kWaitMs)) << c.name;
        EXPECT_EQ(process.exitCode(), c.exitCode) << c.name << ": " << process.readAllStandardError().toStdString();
    }
}
