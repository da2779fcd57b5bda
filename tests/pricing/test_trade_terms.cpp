#include "LegTestSupport.h"

#include "app/Facade.h"
#include "app/DatabaseManager.h"
#include "app/OtcTradeSql.h"
#include "pricing/params/TradeTerms.h"
#include "support/TestDatabases.h"

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>

#include <utility>

namespace {

bool Exec(const QString& sql)
{
    QSqlQuery query(GetDatabase()->Connection());
    const bool ran = query.exec(sql);
    if (!ran)
        ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
    return ran;
}

// T1, a vanilla on 1,000,000 struck at its initial price, premium 50,000.
void StoreVanilla(const QString& price)
{
    for (const auto& [name, value] : {std::pair<const char*, QString>{"名义本金", "1000000"}, {"期初价格", price},
                                      {"行权价", price}, {"价格模式", QString::fromUtf8("数值")}})
        ASSERT_TRUE(Exec(QStringLiteral("insert into option_structure_tier values ('T1', '%1', '%2')")
                             .arg(QString::fromUtf8(name), value)));
    ASSERT_TRUE(Exec("insert into option_structure (TradeID, InitialValue) values ('T1', 50000)"));
}

} // namespace

// T1: 1,000,000 at 10, premium 50,000, two close-outs (10,000 units of
// 100,000 and 5,000 of 50,000). Each table the terms are read from is then
// replaced by a view whose second row fails to compute (SQLite has handed out
// the first by then): the read fails, never a read of the first row alone
// (one close-out: 10,000 left where 15,000 were closed).
TEST(StoredTermsReads, ARowThatFailsAfterTheFirstIsAFailedRead)
{
    VELK_NEED_BACKEND(TestDb::Backend::SQLite);
    legtest::LegDatabase db(TestDb::Backend::SQLite);
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    ASSERT_NO_FATAL_FAILURE(StoreVanilla("10"));
    ASSERT_TRUE(Exec("insert into termination_info (TradeID, SettlementID, TerminationQty, TerminationNotionalAmt) "
                     "values ('T1', 'S1', '10000', 100000), ('T1', 'S2', '5000', 50000)"));

    StoredTerms whole;
    ASSERT_TRUE(ReadStoredTerms("T1", whole));
    EXPECT_EQ(whole.notional, 1000000.0);
    EXPECT_EQ(whole.initialPrice, 10.0);
    EXPECT_EQ(whole.strikeParam, 10.0);
    EXPECT_EQ(whole.premium, 50000.0);
    EXPECT_EQ(whole.closedQuantity, 15000.0);
    EXPECT_EQ(whole.closedNotional, 150000.0);

    const QString overflow = QStringLiteral("case when n = 2 then abs(-9223372036854775807 - 1) else 1 end");
    const struct
    {
        const char* table;
        QString columns;  // over the rows n = 1, 2
    } cases[] = {
        {"termination_info",
         QStringLiteral("'T1' as TradeID, %1 * 10000 as TerminationQty, 100000 as TerminationNotionalAmt")
             .arg(overflow)},
        {"option_structure_tier", QStringLiteral("'T1' as TradeID, '名义本金' as ParamName, %1 as ParamValue")
                                      .arg(overflow)},
        {"option_structure", QStringLiteral("'T1' as TradeID, %1 * 50000 as InitialValue").arg(overflow)},
    };
    ASSERT_TRUE(Exec("create table term_rows (n integer)"));
    ASSERT_TRUE(Exec("insert into term_rows values (1), (2)"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const QString table = QLatin1String(c.table);
        ASSERT_TRUE(Exec(QStringLiteral("alter table %1 rename to kept_rows").arg(table)));
        ASSERT_TRUE(Exec(QStringLiteral("create view %1 as select %2 from term_rows").arg(table, c.columns)));
        StoredTerms read;
        EXPECT_FALSE(ReadStoredTerms("T1", read));
        if (table == QLatin1String("termination_info")) {
            double quantity = 0;
            double notional = 0;
            EXPECT_FALSE(SumClosedOut("T1", quantity, notional));
        }
        ASSERT_TRUE(Exec(QStringLiteral("drop view %1").arg(table)));
        ASSERT_TRUE(Exec(QStringLiteral("alter table kept_rows rename to %1").arg(table)));
    }
    StoredTerms again;
    EXPECT_TRUE(ReadStoredTerms("T1", again));
}

// The strike and the notional have one writer, and it keeps their digits: a
// strike of 80 % of 6.67 is 5.336 (not 5.34), a notional 1,234,567.89 (not
// the six digits of its display).
TEST(StoredTermsWrite, TheStrikeAndTheNotionalKeepTheirDigits)
{
    VELK_NEED_BACKEND(TestDb::Backend::SQLite);
    legtest::LegDatabase db(TestDb::Backend::SQLite);
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    ASSERT_NO_FATAL_FAILURE(StoreVanilla("6.67"));
    ASSERT_TRUE(Exec("insert into transaction_info (TradeID, NotinalPrincipleAmt) values ('T1', 1000000)"));
    for (const double strike : {5123.456, 5.336, 0.8 * 6.67}) {
        TradeTerms terms;
        terms.notional = 1234567.89;
        terms.strike = strike;
        ASSERT_TRUE(StoreTradeTerms("T1", terms));
        QSqlQuery query(GetDatabase()->Connection());
        ASSERT_TRUE(query.exec("select ExercisePrice, NotinalPrincipleAmt from option_structure join transaction_info "
                               "using (TradeID) where TradeID = 'T1'"));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toDouble(), strike);
        EXPECT_EQ(query.value(1).toDouble(), 1234567.89);
    }
}
