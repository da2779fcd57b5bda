/*
 * Builds the small market that trading tests run on: fixed instrument ids, a security table and a
 * set of ticks. Securities fills a table it owns, classes first because Add looks up the class
 * while inserting each security, and then installs it for the application. The destructor
 * uninstalls it, so a test keeps the object alive for as long as it uses the ids through that
 * table.
 */
#include "TradingTestSupport.h"

#include "foundation/LocalCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace TradingTest {

const INSTRUMENT kStock = MakeInstrumentId("600000", "SSE", SECU_STOCK);
const INSTRUMENT kEtf = MakeInstrumentId("510050", "SSE", SECU_FUND);
const INSTRUMENT kRepo = MakeInstrumentId("204001", "SSE", SECU_STOCK);
const INSTRUMENT kIndex = MakeInstrumentId("000300", "SSE", SECU_INDEX);
const INSTRUMENT kSzStock = MakeInstrumentId("000001", "SZSE", SECU_STOCK);
const INSTRUMENT kStarStock = MakeInstrumentId("688001", "SSE", SECU_STOCK);
const INSTRUMENT kFutures = MakeInstrumentId("IF2106", "CFFEX", SECU_FUTURES);
const INSTRUMENT kBareFutures = MakeInstrumentId("CU2107", "SHFE", SECU_FUTURES);
const INSTRUMENT kRebar = MakeInstrumentId("RB2110", "SHFE", SECU_FUTURES);
const INSTRUMENT kShOption = MakeInstrumentId("10003000", "SSE", SECU_OPTION);
const INSTRUMENT kSzOption = MakeInstrumentId("90000001", "SZSE", SECU_OPTION);
// The exchange coding has no form for CFFEX options: a synthetic id of market 3.
const INSTRUMENT kCfOption = 300000000000000001LL;

QString Gbk(const char* text)
{
    return FromLocal8(text);
}

bool Logged(int mark, const QString& text)
{
    // The text must lie within a single message; one spread over two messages is not found.
    for (const QString& message : TestLog::MessagesSince(mark))
        if (message.contains(text))
            return true;
    return false;
}

void FeedLimitTicks(TickStore& ticks)
{
    // NAN stands for no settlement price. The futures have a close of 3,490 and a settlement of
    // 3,500, so a limit worked out from the wrong one comes out different. The Shenzhen stock
    // stands 5 % up: 6.66 * 1.05 = 6.993, rounded to 6.99.
    const struct
    {
        INSTRUMENT instrument;
        double preClose, preSettle, last;
        uint8_t status;
    } feed[] = {{kStock, 6.66, NAN, 6.66, MS_Normal},
                {kEtf, 2.5, NAN, 2.5, MS_Normal},
                {kFutures, 3490.0, 3500.0, 3500.0, MS_Normal},
                {kSzStock, 6.66, NAN, 6.99, MS_LimitUp}};
    for (const auto& f : feed) {
        Tick tick;
        tick.Instrument = f.instrument;
        tick.PreClose = f.preClose;
        tick.PreSettle = f.preSettle;
        tick.Last = f.last;
        tick.Status = f.status;
        ticks.Update(tick);
    }
}

namespace {

void Add(SecuInfoManager& manager, INSTRUMENT id, const char* code, const char* name, const char* underlying,
         uint8_t cls, uint8_t market)
{
    SecuInfo s;
    s.Id = id;
    // Each copy stops one byte short of its field, so a longer text is cut and the last byte is
    // not written here.
    std::strncpy(s.Code, code, sizeof s.Code - 1);
    std::strncpy(s.Name, name, sizeof s.Name - 1);
    std::strncpy(s.UnderlyingCode, underlying, sizeof s.UnderlyingCode - 1);
    s.SecurityClass = cls;
    s.Market = market;
    // The type is worked out from the record itself, so the fields above must be filled first.
    s.Class = manager.FindClass(SecuTypeOf(s));
    manager.AddSecuInfo(s);
}

} // namespace

Securities::Securities() : table(std::make_unique<SecuInfoManager>())
{
    SecuInfoManager& m = *table;
    m.LoadBuiltinClasses();
    // The numbers after the name are the price step in ten-thousandths, the decimals and the
    // multiplier: 2000 is a step of 0.2, and the 1 of the fund options is 0.0001.
    m.AddClass(SECU_TYPE_FIRST_FUTURES + 1, "IF", 2000, 1, 300);  // IF: step 0.2
    m.AddClass(SECU_TYPE_OPTION_510050, "510050", 1, 4, 10000);
    m.AddClass(SECU_TYPE_OPTION_159919, "159919", 1, 4, 10000);
    m.AddClass(SECU_TYPE_OPTION_IO, "IO", 2000, 1, 100);

    // The name is in GBK bytes, which Gbk turns into text for comparing; the other names are plain
    // ASCII.
    Add(m, kStock, "600000", "\xc6\xd6\xb7\xa2\xd2\xf8\xd0\xd0", "", SECU_STOCK, MARKET_SSE);  // 浦发银行
    Add(m, kEtf, "510050", "50ETF", "", SECU_FUND, MARKET_SSE);
    Add(m, kRepo, "204001", "GC001", "", SECU_STOCK, MARKET_SSE);
    Add(m, kIndex, "000300", "HS300", "", SECU_INDEX, MARKET_SSE);
    Add(m, kSzStock, "000001", "PAYH", "", SECU_STOCK, MARKET_SZSE);
    Add(m, kStarStock, "688001", "HXKJ", "", SECU_STOCK, MARKET_SSE);
    Add(m, kFutures, "IF2106", "IF2106", "", SECU_FUTURES, MARKET_CFFEX);
    Add(m, kBareFutures, "CU2107", "CU2107", "", SECU_FUTURES, MARKET_SHFE);
    Add(m, kShOption, "10003000", "50ETF C", "510050", SECU_OPTION, MARKET_SSE);
    Add(m, kSzOption, "90000001", "300ETF C", "159919", SECU_OPTION, MARKET_SZSE);
    Add(m, kCfOption, "IO2106-C-5000", "IO C", "IO2106", SECU_OPTION, MARKET_CFFEX);
    // Installed last, once the table is complete. The application gets a plain pointer, while
    // ownership stays with this object.
    InstallSecuInfoManager(table.get());
}

void Securities::AddRebar()
{
    SecuInfo rebar;
    rebar.Id = kRebar;
    std::strncpy(rebar.Code, "RB2110", sizeof rebar.Code - 1);
    std::strncpy(rebar.Name, "RB2110", sizeof rebar.Name - 1);
    rebar.SecurityClass = SECU_FUTURES;
    rebar.Market = MARKET_SHFE;
    // The class is added under the type this record maps to, so FindClass below finds it. A failed
    // ASSERT leaves only this function, not the calling test.
    const uint8_t type = SecuTypeOf(rebar);
    ASSERT_NE(type, SECU_TYPE_NONE);
    ASSERT_TRUE(table->AddClass(type, "RB", 10000, 0, 10));
    rebar.Class = table->FindClass(type);
    ASSERT_TRUE(table->AddSecuInfo(rebar));
}

Securities::~Securities()
{
    // Runs before the table member is freed, so no pointer to a dead table stays installed. It
    // installs none rather than an earlier table, so two of these objects should not overlap.
    InstallSecuInfoManager(nullptr);
}

} // namespace TradingTest
