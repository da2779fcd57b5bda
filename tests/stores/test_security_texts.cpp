/*
 * Checks the texts and figures shown for a security: code validation messages, the editable code
 * list, prices, average prices and quote changes. Each test starts with an installed manager that
 * holds four securities, chosen so that a class record is present, absent or has a multiplier of
 * 0. The functions under test find decimals and multipliers through that manager, and the list
 * editor gets its answers from scripted dialogs instead of a user.
 */
#include "app/records/TradingRecords.h"
#include "stores/SecuInfoManager.h"
#include "stores/SecurityTexts.h"

#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {
constexpr INSTRUMENT kPufa = 180000000000600000LL;
constexpr INSTRUMENT kIf2106 = 310805210600000000LL;
constexpr INSTRUMENT kNoClass = 180000000000600004LL;
constexpr INSTRUMENT kNoMultiplier = 180000000000600006LL;
constexpr INSTRUMENT kUnknown = 180000000000600009LL;

// Pufa Bank (stock class, 2 decimals), the IF2106 contract (1 decimal, x300),
// a security without class record and one whose class has multiplier 0.
class SecuritiesInMemory : public ::testing::Test
{
protected:
    // Classes come first because each security stores a pointer to its class record inside the
    // manager. The manager is installed once it is filled.
    void SetUp() override
    {
        manager = std::make_unique<SecuInfoManager>();
        manager->LoadBuiltinClasses();
        ASSERT_TRUE(manager->AddClass(SECU_TYPE_FIRST_FUTURES, "IF", 2000, 1, 300));
        ASSERT_TRUE(manager->AddClass(SECU_TYPE_OPTION_IO, "IO", 2000, 1, 0));
        Add(kPufa, "600000", SECU_STOCK, MARKET_SSE, manager->FindClass(SECU_TYPE_STOCK));
        Add(kIf2106, "IF2106", SECU_FUTURES, MARKET_CFFEX, manager->FindClass(SECU_TYPE_FIRST_FUTURES));
        Add(kNoClass, "600004", SECU_STOCK, MARKET_SSE, nullptr);
        Add(kNoMultiplier, "600006", SECU_STOCK, MARKET_SSE, manager->FindClass(SECU_TYPE_OPTION_IO));
        InstallSecuInfoManager(manager.get());
    }
    // Clears the global pointer while the manager still exists; the fixture frees it afterwards.
    void TearDown() override { InstallSecuInfoManager(nullptr); }

    // Goes through AddSecuInfo, so a repeated id would fail the assertion. secuClass may be null,
    // which gives a security without class record.
    void Add(INSTRUMENT id, const char* code, uint8_t cls, uint8_t market, const SecuClass* secuClass)
    {
        SecuInfo s;
        s.Id = id;
        std::strcpy(s.Code, code);
        s.SecurityClass = cls;
        s.Market = market;
        s.Class = secuClass;
        ASSERT_TRUE(manager->AddSecuInfo(s));
    }

    std::unique_ptr<SecuInfoManager> manager;
};

const char* kExample = "示例：600000.SH";
} // namespace

TEST_F(SecuritiesInMemory, CodeChecksTellAMissingSuffixFromAnInvalidCode)
{
    struct Case
    {
        const char* label;
        const char* code;
        bool valid;
        const char* error;  // UTF-8; empty: the error text is left alone
    };
    // A code that resolves is valid with or without a suffix. Otherwise the message depends on
    // whether a suffix was typed: 600001 is asked to add one, 999999.SH is called invalid. The
    // last row would come out wrong if the message were built by chained QString::arg calls, since
    // these would also replace the markers inside the typed code.
    const Case cases[] = {
        {"code and market", "600000.SH", true, ""},
        {"code alone", "600000", true, ""},
        {"contract with CFFEX suffix", "IF2106.CF", true, ""},
        {"a \"12\" number", "1200000300", true, ""},
        {"unknown code without suffix", "600001", false, "'证券代码'无后缀,请添加后缀:600001!\n示例：600000.SH"},
        {"unknown code with suffix", "999999.SH", false, "无效的'证券代码'，请检查:999999.SH!\n示例：600000.SH"},
        {"wrong market", "600000.SZ", false, "无效的'证券代码'，请检查:600000.SZ!\n示例：600000.SH"},
        {"empty", "", false, "'证券代码'无后缀,请添加后缀:!\n示例：600000.SH"},
        {"percent signs are kept as typed", "%1%2.SH", false, "无效的'证券代码'，请检查:%1%2.SH!\n示例：600000.SH"},
    };
    for (const Case& c : cases) {
        // A marker text, to show that a valid code leaves the caller's error text alone.
        QString error = "untouched";
        EXPECT_EQ(CheckSecurityCode(QString::fromUtf8(c.code), error), c.valid) << c.label;
        EXPECT_EQ(error, c.valid ? QString("untouched") : QString::fromUtf8(c.error)) << c.label;
        EXPECT_EQ(IsValidSecurityCode(QString::fromUtf8(c.code)), c.valid) << c.label;
    }

    QString error;
    // Only the quoted label changes; the rest of the message is the same as above.
    EXPECT_FALSE(CheckSecurityCodeLabeled("600001", QString::fromUtf8("标的代码"), error));
    EXPECT_EQ(error, QString::fromUtf8("'标的代码'无后缀,请添加后缀:600001!\n") + QString::fromUtf8(kExample));
}

TEST_F(SecuritiesInMemory, EditSecurityListKeepsTheKnownCodesTyped)
{
    std::vector<INSTRUMENT> list = {kPufa, kIf2106};
    {
        ScriptedDialogs dialogs;
        // Blanks around a code are trimmed, empty entries and the unknown "bogus" are dropped, and
        // the rest keeps its typed order. Duplicates stay: 600000.SH and 600000 both give kPufa,
        // so the list ends with three entries.
        dialogs.Text(" IF2106.CF ;bogus;;600000.SH; ;600000");
        EditSecurityList(list);
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        const Dialogs::Request& input = dialogs.Seen().front();
        EXPECT_EQ(input.kind, Dialogs::Request::Text);
        EXPECT_EQ(input.parent, nullptr);
        EXPECT_EQ(input.title, QString::fromUtf8("证券代码列表:"));
        EXPECT_EQ(input.text, QString::fromUtf8("请用分号 ';' 隔开"));
        // The current list is offered as bare codes, each followed by a semicolon, including the
        // last.
        EXPECT_EQ(input.defaultText, "600000;IF2106;");
    }
    EXPECT_EQ(list, (std::vector<INSTRUMENT>{kIf2106, kPufa, kPufa}));

    const std::vector<INSTRUMENT> before = list;
    {
        ScriptedDialogs dialogs;
        // 600004 is a known code and would replace the list if accepted, so only the cancel keeps
        // it.
        dialogs.Text("600004", false);  // cancelled
        EditSecurityList(list);
    }
    EXPECT_EQ(list, before);
    {
        ScriptedDialogs dialogs;
        dialogs.Text("");  // accepted but empty
        EditSecurityList(list);
    }
    EXPECT_EQ(list, before);
    {
        ScriptedDialogs dialogs;
        // Unlike the empty text above, this one is taken as a new list, and it has no valid entry.
        dialogs.Text("bogus;");  // accepted, nothing known: the list empties
        EditSecurityList(list);
    }
    EXPECT_TRUE(list.empty());
}

TEST_F(SecuritiesInMemory, PricesUseTheInstrumentsDecimals)
{
    struct Case
    {
        double x;
        INSTRUMENT id;
        const char* text;
    };
    // Without a known instrument six decimals are shown. NaN and zero both read as no price and
    // give a dash.
    const Case cases[] = {
        {10.5, kPufa, "10.50"},        {4000.24, kIf2106, "4000.2"}, {1.2345, kUnknown, "1.234500"},
        {std::nan(""), kPufa, "-"},    {0.0, kPufa, "-"},            {-3.456, kPufa, "-3.46"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatPrice(c.x, c.id), QString::fromLatin1(c.text)) << c.x << " of " << c.id;
}

TEST_F(SecuritiesInMemory, AveragePriceDividesByVolumeAndMultiplier)
{
    // 2,400,000 / (2 * 300) = 4,000; for the stock with multiplier 1, 10,500 / 1,000 = 10.5.
    EXPECT_DOUBLE_EQ(AveragePriceOfAmount(kIf2106, 2400000.0, 2), 4000.0);
    EXPECT_DOUBLE_EQ(AveragePriceOfAmount(kPufa, 10500.0, 1000), 10.5);
    EXPECT_TRUE(std::isnan(AveragePriceOfAmount(kPufa, 10500.0, 0)));
    // Zero volume gives NaN even for an unknown instrument, so it takes precedence over the -1 for
    // a missing multiplier.
    EXPECT_TRUE(std::isnan(AveragePriceOfAmount(kUnknown, 10500.0, 0)));
    EXPECT_EQ(AveragePriceOfAmount(kUnknown, 10500.0, 1000), -1);
    EXPECT_EQ(AveragePriceOfAmount(kNoClass, 10500.0, 1000), -1);
    EXPECT_EQ(AveragePriceOfAmount(kNoMultiplier, 10500.0, 1000), -1);
    // Without a manager even a known stock has no multiplier, so the answer is -1 again.
    InstallSecuInfoManager(nullptr);
    EXPECT_EQ(AveragePriceOfAmount(kPufa, 10500.0, 1000), -1);
}

TEST_F(SecuritiesInMemory, QuoteChangeAgainstPreviousCloseOrSettlement)
{
    struct Case
    {
        const char* label;
        INSTRUMENT id;
        double preClose, preSettle, last;
        const char* text;
    };
    const double nan = std::nan("");
    // The future is measured against settlement: 3960 / 4000 - 1 = -1.00%, where the previous
    // close of 4100 would give about -3.41%. The unknown instrument uses the close, 8 against 8;
    // its settlement of 4 would give 100%. A missing price or a reference of zero gives a dash, so
    // no division by zero is shown.
    const Case cases[] = {
        {"stock against previous close", kPufa, 10.0, 9.0, 10.15, "1.50%"},
        {"future against previous settlement", kIf2106, 4100.0, 4000.0, 3960.0, "-1.00%"},
        {"unknown instrument: previous close", kUnknown, 8.0, 4.0, 8.0, "0.00%"},
        {"no last price", kPufa, 10.0, 10.0, nan, "-"},
        {"no previous close", kPufa, nan, 10.0, 10.0, "-"},
        {"reference of zero", kPufa, 0.0, 10.0, 10.0, "-"},
        {"zero over zero", kPufa, 0.0, 0.0, 0.0, "-"},
    };
    for (const Case& c : cases) {
        Tick tick;
        tick.Instrument = c.id;
        tick.PreClose = c.preClose;
        tick.PreSettle = c.preSettle;
        tick.Last = c.last;
        EXPECT_EQ(FormatQuoteChange(tick), QString::fromLatin1(c.text)) << c.label;
    }
}
