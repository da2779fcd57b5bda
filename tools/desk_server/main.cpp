// desk_server: a loopback-only simulator of the desk's server for development
// and tests. It listens on 127.0.0.1 only and answers the version check, login,
// user information, black list, table synchronisation, registration and
// password changes from its own SQLite file, which it fills with demo data when the file has none of its tables.
//
//   desk_server [--port N] [--sms-port N] [--db FILE] [--update-url URL] [--version-error TEXT] [--log BASE]
//               [--tick-feed] [--all-day-market] [--market-days] [--max-sync-rows N] [--chaos RULE[,RULE]]
//
//   --port N              port on 127.0.0.1 (default 0: any free port)
//   --sms-port N          verification-code port on 127.0.0.1 (default 0: any free port)
//   --db FILE             its SQLite data (default desk_server.db in the working directory)
//   --update-url URL      version replies require an update from URL (default: up to date)
//   --version-error TEXT  version replies report a server failure with TEXT
//   --log BASE            log file base name (default log/desk_server)
//   --tick-feed           every second of the demo market's hours (open days, 9:30-11:30 and
//                         13:00-15:00), a moved demo tick of each subscribed instrument; the last
//                         tick of a day is the close it stores
//   --all-day-market      the feed keeps the demo market open around the clock, for a
//                         demonstration outside the hours (the workstation logs such ticks and
//                         decides no hedge order on them)
//   --market-days         at start, the demo market rows of the latest weekdays that the file lacks
//                         (vanilla valuations, previous closes, the demo desk's hedge links; DeskDemoMarket.h),
//                         and on each open day from 15:00 on the day's closes (the feed's last prices);
//                         left running, it takes up each new day as a start would (the ticks'
//                         previous closes are the last open day's stored closes)
//   --max-sync-rows N     rows one table synchronisation reply carries at most, whatever the client
//                         asks for (1 to 10000, default 10000): a server that sends fewer rows than asked
//   --chaos RULES         faults put on purpose into what it sends (see DeskChaos.h): drop:N,
//                         truncate:N, oversize:N, delay:T/S:MS, sync-drop:TABLE, dup-fragments,
//                         shuffle-fragments:SEED; each acts once, on the first link that reaches it
//
// Once listening it prints "desk_server listening on 127.0.0.1:<port>" on a line
// of its own; it runs until SIGINT or SIGTERM. Demo logins: demo/demo123
// (accepted, every menu), trader2/trader2pw (must change the password),
// blocked/blocked1 (disabled); users other than demo, registered ones too,
// log in with mode value 1 (the reduced menus). Every phone that asks for a verification code gets 123456.
// A second line "desk_server verification codes on 127.0.0.1:<port>" follows.

#include "DeskChaos.h"
#include "DeskDemoCalendar.h"
#include "DeskFeed.h"
#include "DeskServer.h"
#include "app/records/TradingRecords.h"
#include "foundation/Logger.h"
#include "foundation/DeskClock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>

int main(int argc, char** argv)
{
    // Block the stop signals in every thread; the main thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Loopback simulator of the desk server");
    parser.addHelpOption();
    parser.addOption({"port", "Port on 127.0.0.1 (0: any free port).", "N", "0"});
    parser.addOption({"sms-port", "Verification-code port on 127.0.0.1 (0: any free port).", "N", "0"});
    parser.addOption({"db", "SQLite data file.", "FILE", "desk_server.db"});
    parser.addOption({"update-url", "Version replies require an update from URL.", "URL"});
    parser.addOption({"version-error", "Version replies report a server failure with TEXT.", "TEXT"});
    parser.addOption({"log", "Log file base name.", "BASE", "log/desk_server"});
    parser.addOption({"tick-feed", "Every second of the demo market's hours, a moved demo tick of each subscribed "
                                   "instrument."});
    parser.addOption({"all-day-market", "The tick feed keeps the demo market open around the clock (a demonstration "
                                        "outside the hours)."});
    parser.addOption({"market-days", "At start, the demo market rows of the latest weekdays that the data lacks."});
    parser.addOption({"max-sync-rows", "Rows one table synchronisation reply carries at most (1 to 10000).", "N",
                      "10000"});
    parser.addOption({"chaos", "Faults put on purpose into what the server sends, separated by commas: drop:N, "
                               "truncate:N, oversize:N, delay:T/S:MS, sync-drop:TABLE, dup-fragments, "
                               "shuffle-fragments:SEED.",
                      "RULES"});
    parser.addOption({"calendar-closes", "Print the SQLite statements that close the demo calendar's holidays in a "
                                         "workstation's file, and stop."});
    parser.process(app);
    if (parser.isSet("calendar-closes")) {
        std::fputs(DemoCalendarClosesSql(GetTodayDate()).toUtf8().constData(), stdout);
        return 0;
    }

    bool portOk = false;
    const uint port = parser.value("port").toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "desk_server: bad port %s\n", qPrintable(parser.value("port")));
        return 2;
    }
    const uint smsPort = parser.value("sms-port").toUInt(&portOk);
    if (!portOk || smsPort > 65535) {
        std::fprintf(stderr, "desk_server: bad port %s\n", qPrintable(parser.value("sms-port")));
        return 2;
    }
    bool rowsOk = false;
    const int maxSyncRows = parser.value("max-sync-rows").toInt(&rowsOk);
    if (!rowsOk || maxSyncRows < 1 || maxSyncRows > 10000) {
        std::fprintf(stderr, "desk_server: bad --max-sync-rows %s\n", qPrintable(parser.value("max-sync-rows")));
        return 2;
    }
    std::vector<ChaosRule> chaos;
    QString chaosError;
    if (!ParseChaosRules(parser.value("chaos"), &chaos, &chaosError)) {
        std::fprintf(stderr, "desk_server: bad --chaos: %s\n", qPrintable(chaosError));
        return 2;
    }
    try {
        Logger::Instance().Init(QFile::encodeName(parser.value("log")).constData());
        // Standard output carries the start lines only (run.sh keeps it as a
        // file of its own): every log line goes to the log file alone.
        auto& sinks = spdlog::default_logger()->sinks();
        sinks.erase(std::remove_if(sinks.begin(), sinks.end(),
                                   [](const spdlog::sink_ptr& sink) {
                                       return dynamic_cast<spdlog::sinks::stdout_color_sink_mt*>(sink.get()) != nullptr;
                                   }),
                    sinks.end());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "desk_server: cannot open the log: %s\n", e.what());
        return 1;
    }

    DeskServerOptions options;
    options.port = static_cast<uint16_t>(port);
    options.smsPort = static_cast<uint16_t>(smsPort);
    options.databaseFile = parser.value("db");
    options.updateRequired = parser.isSet("update-url");
    options.downloadUrl = parser.value("update-url");
    options.versionError = parser.value("version-error");
    options.demoMarketDays = parser.isSet("market-days");
    options.maxSyncRows = maxSyncRows;

    DeskServer server(options);
    if (!chaos.empty())
        server.SetChaos(parser.value("chaos"));
    QString error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "desk_server: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("desk_server listening on %s:%d\n", server.ListenAddress().c_str(), server.Port());
    std::printf("desk_server verification codes on %s:%d\n", server.ListenAddress().c_str(), server.SmsPort());
    std::fflush(stdout);

    const bool tickFeed = parser.isSet("tick-feed");
    const bool allDay = parser.isSet("all-day-market");
    if (tickFeed && allDay)
        LOG_WARN("Desk server: the demo market is kept open around the clock (--all-day-market): its ticks "
                 "move outside the exchanges' hours too");
    if (tickFeed || options.demoMarketDays) {
        // The main thread feeds (and stores the day's closes once its session is
        // over) between its waits for a stop signal.
        DeskFeedOptions feedOptions;
        feedOptions.tickFeed = tickFeed;
        feedOptions.allDayMarket = allDay;
        feedOptions.marketDays = options.demoMarketDays;
        DeskFeed feed(server, feedOptions);
        const timespec second = {1, 0};
        while (sigtimedwait(&stopSignals, nullptr, &second) < 0)
            feed.Second(ClockDateTime());
    } else {
        int received = 0;
        sigwait(&stopSignals, &received);
    }
    server.Stop();
    Logger::Instance().Flush();
    return 0;
}
