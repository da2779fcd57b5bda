// Groups of writes on a MariaDB session the server dropped while idle: the
// transaction opens the session again and begins before anything runs, so a
// statement made to fail leaves nothing of its group behind.
#include "MarketDataTestSupport.h"
#include "support/SessionFaults.h"

#include "app/DailyQuotes.h"
#include "marketdata_ui/editors/CorrelationRows.h"
#include "marketdata_ui/editors/DailyQuoteEdits.h"

#include <functional>

using TestDb::Backend;

namespace {

class WriteGroups : public MarketDataTest::DbTest
{
protected:
    // With no fixtures loaded, the only rows come from the test itself, so a check without a where
    // clause can name a table's whole contents.
    QStringList Fixtures() const override { return {}; }
};

// Both tables get one good row through the same functions the cases call later, so a failure after
// that comes from the injected faults and not from the row's contents.
TEST_P(WriteGroups, AStatementMadeToFailOnAKilledIdleSessionLeavesNothing)
{
    DailyQuoteRow quote;
    quote.Date = "20240102";
    quote.SecuCode = "600000.SH";
    quote.SecuName = "浦发银行";
    quote.Close = 6.5;
    quote.OpDatetime = "2024-01-02 16:00:00";
    quote.Source = "CSV";
    CorrelationRow correlation;
    correlation.Date = "20240102";
    correlation.Origin = "000905.SH";
    correlation.Target = "000300.SH";
    correlation.Correlation = 0.5;
    correlation.OpDatetime = "2024-01-02 16:00:00";

    struct Case
    {
        const char* name;
        const char* table;  // its inserts fail
        std::function<bool()> write;
        const char* check;
        QStringList before;
    };
    const Case cases[] = {
        {"dailyQuote", "daily_quote",
         [&] {
             // The copy keeps date and code and moves only the close, 6.5 to 7.5, so the check
             // tells an untouched row from a replaced one and from a lost one.
             DailyQuoteRow changed = quote;
             changed.Close = 7.5;
             return ReplaceDailyQuote(changed).ok();
         },
         "select SecuCode, Close from daily_quote", {"600000.SH|6.5"}},
        {"correlation", "correlation",
         [&] {
             CorrelationRow changed = correlation;
             changed.Correlation = 0.75;
             return ReplaceCorrelationRow(changed).ok();
         },
         "select origin, corr from correlation", {"000905.SH|0.5"}},
    };
    ASSERT_TRUE(ReplaceDailyQuote(quote).ok());
    ASSERT_TRUE(ReplaceCorrelationRow(correlation).ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Rows(c.check), c.before);
        QString error;
        // The refusal is set up first and the kill comes last, so the case's write is the next
        // thing to use the manager and meets the dead session itself.
        ASSERT_TRUE(TestDb::RefuseWrites(db->manager(), "INSERT", c.table, &error)) << error.toStdString();
        ASSERT_TRUE(TestDb::KillManagerSession(db->manager(), &error)) << error.toStdString();
        EXPECT_FALSE(c.write());
        // An empty list here would mean the old row went although its replacement failed;
        // "600000.SH|7.5" would mean the refused insert was stored.
        EXPECT_EQ(Rows(c.check), c.before);
    }
}

// SQLite has no server session that could be dropped, so the suite runs on MariaDB alone.
INSTANTIATE_TEST_SUITE_P(MariaDB, WriteGroups, ::testing::Values(Backend::MariaDB), MarketDataTest::BackendName);

} // namespace
