#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct Tick;
struct Order;
struct Trade;
struct Fund;
struct Position1;
class DeskServerCore;

struct DeskServerOptions
{
    // 0: any free port (read it back with Port()).
    uint16_t port = 0;
    // SQLite file; created with the demo data when it has none of the tables.
    QString databaseFile;
    // Version replies: up to date, or an update required with this download URL.
    bool updateRequired = false;
    QString downloadUrl;
    // When not empty, version replies report a server failure with this text.
    QString versionError;
    // At start, the demo market rows of the latest weekdays that the file
    // lacks (DeskDemoMarket.h): a demo desk's daily rows.
    bool demoMarketDays = false;
    // The verification-code link's port (0: any free port).
    uint16_t smsPort = 0;
    // The code the simulated SMS gateway "sends" to every phone that asks.
    QString verificationCode = QStringLiteral("123456");
    // Rows one table synchronisation reply carries at most, whatever limit the
    // client asks for (a real server may cap it lower than the client's limit).
    // Capped again at DeskQuery::kMaxRows.
    int maxSyncRows = 10000;

    // Memory and descriptors a client can tie up. Client links served at once
    // on both ports (the next ones are accepted and closed at once, logged).
    int maxClients = 128;
    // Fragments of incomplete messages held for all clients together.
    int64_t maxPendingFragmentBytes = 64LL * 1024 * 1024;
    // Payload bytes kept in the record of received messages (oldest go first).
    int64_t maxRecordedBytes = 16LL * 1024 * 1024;
    // A client whose send queue would pass this is not reading: it is dropped.
    int64_t maxSendQueueBytes = 16LL * 1024 * 1024;
    // Links from one address served at once, below maxClients, so that one
    // local process cannot take every slot (loopback clients may come from
    // any 127.x.y.z).
    int maxClientsPerAddress = 64;
    // Idle links must not hold slots: a main link that has not logged in
    // within loginTimeoutMs is closed, and any link from which nothing (not
    // even a heartbeat) came for silenceTimeoutMs, three heartbeat periods.
    int64_t loginTimeoutMs = 30 * 1000;
    int64_t silenceTimeoutMs = 3 * 60 * 1000;
};

// A message a client sent to the desk server.
struct DeskReceived
{
    uint8_t type = 0;
    uint8_t subtype = 0;
    QByteArray payload;
};

// A loopback-only simulator of the desk's server: it speaks the framing
// (headers, fragments, heartbeats) and answers the version check, login, user
// information, black list, table synchronisation, registration and password
// changes from its own SQLite data, stores problem reports, and answers
// verification-code requests on a second port of their own.
// The Push operations are its test control: they send records to every
// connected client. Runs on threads of its own; every operation may be called
// from any thread.
class DeskServer
{
public:
    explicit DeskServer(DeskServerOptions options);
    ~DeskServer();
    DeskServer(const DeskServer&) = delete;
    DeskServer& operator=(const DeskServer&) = delete;

    // Opens the database and listens on 127.0.0.1. False with a reason on failure.
    bool Start(QString* error = nullptr);
    // Closes every client link and stops listening.
    void Stop();

    uint16_t Port() const;
    // The verification-code link's port.
    uint16_t SmsPort() const;
    // The address it listens on: always 127.0.0.1.
    std::string ListenAddress() const;

    void SetVersionReply(bool updateRequired, const QString& downloadUrl, const QString& versionError = QString());
    // Clock of the heartbeats of client links accepted from now on (tests).
    void SetHeartbeatClock(std::function<int64_t()> clock);

    // Faults put on purpose into what the server sends, replacing those set
    // before (an empty text removes them); the rules of DeskChaos.h, separated
    // by commas. Each acts once, on the first client link that reaches it.
    // False with a message when a rule is not understood; nothing changes then.
    bool SetChaos(const QString& rules, QString* error = nullptr);

    // Client links that are up.
    int SessionCount() const;
    bool WaitForSessions(int count, int timeoutMs) const;

    // Test control: sends to every connected client; returns how many took it.
    int Push(uint8_t type, uint8_t subtype, const void* data, int length);
    int PushFragmented(uint8_t type, uint8_t subtype, const QByteArray& data);
    // 4/0; its last price marks the counter's open futures of the contract.
    int PushTick(const Tick& tick);
    // One batch of ticks to every client; the number of ticks a client took.
    // Logged as one line when the batch's figures differ from the last batch's
    // (a feed of the same size each second writes one line, not one a second).
    int PushTicks(const std::vector<Tick>& ticks);
    int PushOrder(const Order& order);                    // 6/0
    int PushTrade(const Trade& trade);                    // 7/0
    int PushFund(const Fund& fund);                       // 8/0
    int PushPosition(const Position1& position);          // 8/1
    // The broker counter's lines that 9/0 and 9/1 answer: replaces every
    // counter fund and position of the accounts named in either list, kept for
    // the user; their futures lines carry no cost (no P&L is booked or marked
    // for them). False when the database is not open or a row cannot be stored.
    bool SetCounterLines(const QString& user, const std::vector<Fund>& funds,
                         const std::vector<Position1>& positions);
    // Closes every client link from the server's side.
    void DropClients();

    // The demo market's closes of now's day once its session is over, the
    // quotes' ticks at the feed's step `step` (AddDemoTodaysCloses): the rows
    // written, -1 when the database is not open or a row cannot be stored.
    int WriteDemoCloses(const QDateTime& now, int step);
    // The demo market's new day at `now`, as a start with market days takes
    // it (AddDemoMarketDays): the rows up to it that the file lacks, and the
    // ticks' previous closes from the stored closes. False when the database
    // is not open or the rows cannot be stored (logged).
    bool TakeUpDemoDay(const QDateTime& now);
    // The ticks' previous settlements read again from the stored rows
    // (ReadDemoPreviousSettles): a settlement stored late reaches the ticks.
    // False when the database is not open or the read fails (logged).
    bool ReadDemoSettles(const QDateTime& now);

    // Messages clients sent, oldest first: every frame the framing passes on
    // (heartbeats are discarded there); of fragmented requests, the joined
    // message. Only the newest maxRecordedBytes of payload are kept; a message
    // longer than that keeps its first maxRecordedBytes.
    std::vector<DeskReceived> Received() const;
    // Waits for a message of that kind among those received since the last ClearReceived.
    bool WaitForReceived(uint8_t type, uint8_t subtype, int timeoutMs, DeskReceived* found = nullptr) const;
    void ClearReceived();

    // Bytes of incomplete fragmented messages held for all clients.
    int64_t PendingFragmentBytes() const;

private:
    std::unique_ptr<DeskServerCore> core;
    std::mutex tickLogMutex;
    int loggedTicks = -1;
    int loggedSent = -1;
};
