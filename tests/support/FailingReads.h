#pragma once

#include "app/StatementFaults.h"

#include <QSqlError>
#include <QString>
#include <QStringList>

#include <memory>

namespace TestDb {

// While it lives, every statement of the calling thread that holds one of
// `texts` (case-insensitive, e.g. a table name) fails with an error, as when
// the database is away for those reads; the others run. Counts the failures.
class FailingReads
{
public:
    explicit FailingReads(const QStringList& texts) : failed(std::make_shared<int>(0))
    {
        std::weak_ptr<int> count = failed;
        InstallStatementFaultHook([texts, count](const QString& statement, QSqlError& error) {
            for (const QString& text : texts) {
                if (!statement.contains(text, Qt::CaseInsensitive))
                    continue;
                if (const auto n = count.lock())
                    ++*n;
                error = QSqlError(QStringLiteral("failed by the test"), QStringLiteral("read of %1 failed").arg(text),
                                  QSqlError::StatementError, QStringLiteral("9999"));
                return true;
            }
            return false;
        });
    }
    ~FailingReads() { InstallStatementFaultHook({}); }
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;

    int Failed() const { return *failed; }

private:
    std::shared_ptr<int> failed;
};

} // namespace TestDb
