#pragma once

// Internal to the desk server.

#include "DeskChaos.h"
#include "DeskDatabase.h"
#include "DeskServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DeskSession;
struct Tick;
class FragmentBudget;

class DeskServerCore
{
public:
    explicit DeskServerCore(DeskServerOptions options);
    ~DeskServerCore();

    bool Start(QString* error);
    void Stop();

    DeskDatabase& Database() { return database; }
    const DeskServerOptions& Options() const { return options; }
    // The allowance of incomplete fragments that every session's assembler shares.
    const std::shared_ptr<FragmentBudget>& Fragments() const { return fragmentBudget; }

    struct VersionReply
    {
        bool updateRequired = false;
        QString downloadUrl;
        QString error;
    };
    VersionReply Version() const;
    void SetVersion(const VersionReply& reply);

    // Called by sessions on their I/O threads.
    void SessionUp();
    void SessionDown(DeskSession* session);
    void Record(uint8_t type, uint8_t subtype, const char* payload, int length);

    std::vector<std::shared_ptr<DeskSession>> Sessions() const;

    // The last price of each instrument's latest tick sent to clients (pushed
    // or answering a subscription): the counter marks its open futures there.
    void NotePushedTick(const Tick& tick);
    // False when no tick of the instrument went out.
    bool LastPushedPrice(int64_t instrument, double* price) const;

    // The fault rules in force; null when there are none.
    std::shared_ptr<ChaosBoard> Chaos() const;
    void SetChaos(std::vector<ChaosRule> rules);

    // Verification codes: issued to a phone on the verification-code link,
    // checked by registrations on the main link.
    bool IssueCode(const QString& phone);
    bool CheckCode(const QString& phone, const QString& code) const;

    std::function<int64_t()> heartbeatClock;
    uint16_t port = 0;
    uint16_t smsPort = 0;

    mutable std::mutex receivedMutex;
    mutable std::condition_variable receivedChanged;
    std::deque<DeskReceived> received;
    int64_t receivedBytes = 0;

    mutable std::mutex sessionMutex;
    mutable std::condition_variable sessionsChanged;

private:
    void AcceptNext(boost::asio::ip::tcp::acceptor& from, bool smsLink);
    // Serves an accepted connection, or closes it when it cannot be served.
    void Adopt(boost::asio::ip::tcp::socket& socket, bool smsLink);
    bool Listen(boost::asio::ip::tcp::acceptor& on, uint16_t wanted, uint16_t* bound, QString* reason);

    DeskServerOptions options;
    std::shared_ptr<FragmentBudget> fragmentBudget;
    mutable std::mutex versionMutex;
    VersionReply version;
    DeskDatabase database;

    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor{io};
    boost::asio::ip::tcp::acceptor smsAcceptor{io};
    mutable std::mutex chaosMutex;
    std::shared_ptr<ChaosBoard> chaos;
    mutable std::mutex pricesMutex;
    std::map<int64_t, double> pushedPrices;
    mutable std::mutex codeMutex;
    std::map<QString, QString> issuedCodes;
    boost::asio::steady_timer retry{io};
    std::thread thread;
    std::vector<std::shared_ptr<DeskSession>> sessions;
    // Sessions made and not yet ended: what the caps count (under sessionMutex).
    int served = 0;
    std::map<std::string, int> servedFrom;
    bool started = false;
};
