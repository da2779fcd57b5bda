#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <atomic>
#include <future>
#include <memory>

class QThread;

namespace TestDb {

// Another workstation on the same database as the installed one, over its
// own connection: it stores rows of trades under numbers it was handed.
class OtherDesk
{
public:
    OtherDesk();
    ~OtherDesk();
    OtherDesk(const OtherDesk&) = delete;
    OtherDesk& operator=(const OtherDesk&) = delete;

    bool ok() const { return opened; }
    // The trade's rows of the given tables (all three by default), keyed by
    // the number alone, in one transaction; false when any is refused.
    bool Book(const QString& tradeNo,
              const QStringList& tables = {QStringLiteral("transaction_info"), QStringLiteral("option_structure"),
                                           QStringLiteral("transaction_asso_info")});
    // The statements (the test's own text) in one transaction; false when any
    // is refused.
    bool Run(const QStringList& statements);

private:
    QSqlDatabase db;
    bool opened = false;
};

// Another workstation in the middle of a write: from a thread (and so a
// connection) of its own it runs the statements in one transaction and
// commits holdMs after they ran. Held() waits until they ran (the rows exist,
// not committed yet: a write of the same key waits for them); Committed()
// waits for the commit.
class OtherDeskWriting
{
public:
    explicit OtherDeskWriting(const QStringList& statements, int holdMs = 300);
    ~OtherDeskWriting();
    OtherDeskWriting(const OtherDeskWriting&) = delete;
    OtherDeskWriting& operator=(const OtherDeskWriting&) = delete;

    bool Held();
    bool Committed();

private:
    std::promise<bool> ran;
    std::future<bool> ranFuture;
    bool held = false;
    // Set on the writer's thread; QThread::wait() is no ordering ThreadSanitizer sees.
    std::atomic<bool> committed{false};
    std::unique_ptr<QThread> thread;
};

} // namespace TestDb
