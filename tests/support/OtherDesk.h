#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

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

private:
    QSqlDatabase db;
    bool opened = false;
};

} // namespace TestDb
