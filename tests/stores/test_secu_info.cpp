/*
 * Checks code, name, class, price tick and product look-ups against a security table loaded from a
 * real database, once on SQLite and once on MariaDB. The fixture opens the database, loads a
 * SecuInfoManager from it and installs that manager globally, because free functions such as
 * GetInstrumentId answer from the installed one. The parameterised tests then walk tables of
 * expected values through the free functions and the manager's own methods. The plain tests at the
 * end cover loads that must fail: no database, a dropped table, too few columns, and a name that
 * is no table name.
 */
#include "StoreTestSupport.h"

#include "foundation/LocalCodec.h"
#include "stores/OpenDiskInfoLog.h"
#include "stores/SecuBasicInfoTable.h"
#include "stores/SecuInfoManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using StoreTest::LogCapture;
using TestDb::Backend;

namespace {
// Names come back in the local 8-bit encoding, so they are converted before being compared with
// the UTF-8 literals of this source.
std::string Utf8(const char* gbk) { return FromLocal8(gbk).toStdString(); }

constexpr INSTRUMENT kShIndex1 = 120000000000000001LL;
constexpr INSTRUMENT kSzStock1 = 280000000000000001LL;
constexpr INSTRUMENT kPufa = 180000000000600000LL;
constexpr INSTRUMENT kGc001 = 180000000000204001LL;
constexpr INSTRUMENT kR001 = 280000000000131810LL;
constexpr INSTRUMENT kEtf50 = 140000000000510050LL;
constexpr INSTRUMENT kHs300 = 120000000000000300LL;
constexpr INSTRUMENT kIf2106 = 310805210600000000LL;
constexpr INSTRUMENT kIf2107 = 310805210700000000LL;
constexpr INSTRUMENT kIh2106 = 310807210600000000LL;
constexpr INSTRUMENT kT2109 = 311900210900000000LL;
constexpr INSTRUMENT kTf2109 = 311905210900000000LL;
constexpr INSTRUMENT kTa109 = 611900210900000000LL;
constexpr INSTRUMENT kMa109 = 611200210900000000LL;
constexpr INSTRUMENT kCu2106 = 410220210600000000LL;
constexpr INSTRUMENT kRb2110 = 411701211000000000LL;
constexpr INSTRUMENT kA2109 = 510000210900000000LL;
constexpr INSTRUMENT kOpt50 = 160000000010002113LL;
constexpr INSTRUMENT kOpt300 = 160000000010003000LL;
constexpr INSTRUMENT kIoOption = 50000001LL;
// This number has a row and a name in the fixture; its neighbour 1200000300, used as a text below,
// has none.
constexpr INSTRUMENT kOtcNote = 1200000301LL;
constexpr INSTRUMENT kUnknown = 180000000000999999LL;

// The security table of the fixture, loaded from a real database and
// installed as the application's manager for the life of the object.
class LoadedSecurities : public ::testing::TestWithParam<Backend>
{
protected:
    // The order matters: the load log is emptied first so that it shows this load alone, the
    // database must be open before Load reads it, and the log capture must be running before Load
    // writes the messages that the first test looks for.
    void SetUp() override
    {
        VELK_NEED_BACKEND(GetParam());
        OpenDiskInfoLog::ResetForTests();
        db = std::make_unique<StoreTest::InstalledDb>(GetParam(), QStringList{"secu_fixture.sql"});
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        log = std::make_unique<LogCapture>();
        // The result is kept rather than asserted here; the parameterised tests begin by asserting
        // it, so a failed load stops them before they compare values.
        loaded = manager.Load();
        InstallSecuInfoManager(&manager);
    }
    // The manager is a member of the fixture, so the global pointer has to be cleared before the
    // fixture is destroyed, or later look-ups would use a dead object.
    void TearDown() override { InstallSecuInfoManager(nullptr); }

    std::unique_ptr<StoreTest::InstalledDb> db;
    std::unique_ptr<LogCapture> log;
    SecuInfoManager manager;
    bool loaded = false;
};

// One text with the answers of two look-ups that resolve it differently; 0 means not found. For
// the bare "000001", GetInstrumentId picks the SZ stock and GetInstrumentIdByCode the SH index.
// The suffixes SSE, SZSE and CFFEX are understood by the second only.
struct CodeCase
{
    const char* text;
    INSTRUMENT byCode;    // GetInstrumentId
    INSTRUMENT byMarket;  // GetInstrumentIdByCode
};

// A code shared by the SH index and the SZ stock, code-and-market texts of
// every form, and texts that name nothing.
const CodeCase kCodeCases[] = {
    {"000001", kSzStock1, kShIndex1},
    {"000001.SZ", kSzStock1, kSzStock1},
    {"000001.SH", kShIndex1, kShIndex1},
    {"000001.SSE", 0, kShIndex1},
    {"000001.SZSE", 0, kSzStock1},
    {"600000", kPufa, kPufa},
    {"600000.SH", kPufa, kPufa},
    {"204001.SH", kGc001, kGc001},
    {"131810.SZ", kR001, kR001},
    {"510050", kEtf50, kEtf50},
    {"IF2106", kIf2106, kIf2106},
    {"IF2106.CFE", kIf2106, kIf2106},
    {"IF2106.CF", kIf2106, kIf2106},
    {"IF2106.CFFEX", 0, kIf2106},
    {"TA109", kTa109, kTa109},
    {"TA109.CZC", kTa109, kTa109},
    {"CU2106.SHF", kCu2106, kCu2106},
    {"10002113", kOpt50, kOpt50},
    {"999999", 0, 0},
    {"600000.XX", 0, kPufa},  // the only 600000 is the answer whatever the market
    {"", 0, 0},
};
} // namespace

TEST_P(LoadedSecurities, LoadsClassesAndSecuritiesAndRecordsTheLoads)
{
    ASSERT_TRUE(loaded);
    std::vector<INSTRUMENT> ids;
    manager.CollectInstrumentIds(ids);
    EXPECT_EQ(ids.size(), 21u);  // every row but the one without an inner code
    EXPECT_EQ(manager.Find(0), nullptr);

    const OpenDiskInfo* types = OpenDiskInfoLog::Find(ODI_ProductInfo);
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->Table, "info_type");
    EXPECT_EQ(types->RowCount, 14);
    EXPECT_EQ(types->Source, "Database");
    EXPECT_EQ(types->Filter, "-");
    const OpenDiskInfo* securities = OpenDiskInfoLog::Find(ODI_SecurityInfo);
    ASSERT_NE(securities, nullptr);
    EXPECT_EQ(securities->Table, "secu_basic_info");
    // 22 counts the rows read, one more than the 21 ids held, since the row without an inner code
    // is read but not kept.
    EXPECT_EQ(securities->RowCount, 22);

    // A bad class row is logged and does not fail the load: loaded was true above.
    EXPECT_TRUE(log->Contains("INVALID type: ZZ"));
    EXPECT_TRUE(log->Contains("INVALID price tick of rb"));
}

TEST_P(LoadedSecurities, CodeLookUps)
{
    ASSERT_TRUE(loaded);
    for (const CodeCase& c : kCodeCases) {
        EXPECT_EQ(GetInstrumentId(c.text), c.byCode) << "GetInstrumentId(\"" << c.text << "\")";
        EXPECT_EQ(GetInstrumentIdByCode(c.text), c.byMarket) << "GetInstrumentIdByCode(\"" << c.text << "\")";
        // The QString form must agree with GetInstrumentId, including the 0 for suffixes which
        // that function does not know.
        EXPECT_EQ(InstrumentIdOfQString(QString::fromLatin1(c.text)), c.byCode) << c.text;
    }
    EXPECT_EQ(GetInstrumentIdOrNumber("600000"), kPufa);
    // No security has this number, yet it is returned as it stands. The next two texts give 0:
    // 1300000300 does not start with 12, and 120000030 has only nine digits.
    EXPECT_EQ(GetInstrumentIdOrNumber("1200000300"), 1200000300LL);  // a number, not a code
    EXPECT_EQ(GetInstrumentIdOrNumber("1300000300"), 0);
    EXPECT_EQ(GetInstrumentIdOrNumber("120000030"), 0);
    // A code longer than any field is cut, not overrun.
    const std::string longCode(100, '6');
    EXPECT_EQ(GetInstrumentIdByCode((longCode + ".SH").c_str()), 0);
}

TEST_P(LoadedSecurities, CodesAndNamesOfIds)
{
    ASSERT_TRUE(loaded);
    EXPECT_STREQ(GetSecuCode(kPufa), "600000.SH");
    EXPECT_STREQ(GetSecuCode(kSzStock1), "000001.SZ");
    EXPECT_STREQ(GetSecuCode(kIf2106), "IF2106.CFE");
    EXPECT_STREQ(GetSecuCode(kTa109), "TA109.CZC");
    EXPECT_STREQ(GetSecuCode(kUnknown), "INV_SECU");
    // Two codes in one message need the two buffers.
    const std::string both = std::string(GetSecuCode(kPufa)) + "/" + GetSecuCode2(kIf2106);
    EXPECT_EQ(both, "600000.SH/IF2106.CFE");
    // Both pointers are held before either text is read, so the call of GetSecuCode2 must leave
    // the text returned by GetSecuCode as it was.
    const char* first = GetSecuCode(kPufa);
    const char* second = GetSecuCode2(kT2109);
    EXPECT_STREQ(first, "600000.SH");
    EXPECT_STREQ(second, "T2109.CFE");

    EXPECT_STREQ(GetSecuCodeText(kIf2106), "IF2106");
    EXPECT_STREQ(GetSecuCodeText(kUnknown), "INV_SECU");
    EXPECT_EQ(Utf8(GetSecuName(kPufa)), "浦发银行");
    EXPECT_EQ(Utf8(GetSecuName(kMa109)), "甲醇109");
    EXPECT_STREQ(GetSecuName(kUnknown), "INV_NAME");
    // The same unknown id has a different placeholder here: INV_SECU instead of the INV_NAME of
    // GetSecuName.
    EXPECT_STREQ(GetSecuNameOrInvalid(kUnknown), "INV_SECU");
    EXPECT_EQ(Utf8(GetSecuNameOrInvalid(kShIndex1)), "上证指数");

    EXPECT_EQ(Utf8(GetSecuNameByCode("000001")), "平安银行");
    EXPECT_EQ(Utf8(GetSecuNameByCode("1200000301")), "场外收益凭证");
    // This text passes as a number, so there is an id but no security behind it: INV_NAME. Texts
    // that give no id at all, as in the next two lines, answer "-".
    EXPECT_STREQ(GetSecuNameByCode("1200000300"), "INV_NAME");
    EXPECT_STREQ(GetSecuNameByCode(""), "-");
    EXPECT_STREQ(GetSecuNameByCode("nothing"), "-");
}

namespace {
struct ClassCase
{
    const char* name;
    INSTRUMENT id;
    // 1 marks futures and 6 options, which together are the derivatives; 255 is the answer for an
    // unknown id.
    int securityClass;
    // A known security without a usable class record counts as 1, as A2109 does; an unknown id
    // gives -1. Both have -1 decimals and a tick of 0, so the multiplier is what tells them apart.
    int multiplier;
    int decimals;
    double tick;
};

// Classes come from the built-in records (index, stock, repo, fund) and from
// info_type; each future from its own product's row.
const ClassCase kClassCases[] = {
    {"Index", kHs300, 2, 1, 2, 0.0001},
    {"Stock", kPufa, 8, 1, 2, 0.01},
    {"ShRepo", kGc001, 8, 1, 3, 0.005},
    {"SzRepo", kR001, 8, 1, 3, 0.005},
    {"Fund", kEtf50, 4, 1, 3, 0.001},
    {"IndexFutureIF", kIf2106, 1, 300, 1, 0.2},
    {"IndexFutureIH", kIh2106, 1, 300, 1, 0.2},
    {"BondFutureT", kT2109, 1, 10000, 3, 0.005},
    {"BondFutureTF", kTf2109, 1, 10000, 3, 0.005},
    {"PtaIsNoBond", kTa109, 1, 5, 0, 2.0},
    {"Methanol", kMa109, 1, 10, 0, 1.0},
    {"Copper", kCu2106, 1, 5, 0, 10.0},
    {"NoReadableStep", kRb2110, 1, 1, -1, 0.0},
    {"NoProductRow", kA2109, 1, 1, -1, 0.0},
    {"Option50", kOpt50, 6, 10000, 4, 0.0001},
    {"Option300", kOpt300, 6, 10000, 4, 0.0001},
    {"SyntheticIndexOption", kIoOption, 6, 100, 1, 1.0},
    {"Unknown", kUnknown, 255, -1, -1, 0.0},
};
} // namespace

TEST_P(LoadedSecurities, ClassMultiplierDecimalsAndTick)
{
    ASSERT_TRUE(loaded);
    for (const ClassCase& c : kClassCases) {
        EXPECT_EQ(GetSecurityClass(c.id), c.securityClass) << c.name;
        EXPECT_EQ(GetContractMultiplier(c.id), c.multiplier) << c.name;
        EXPECT_EQ(GetPriceDecimals(c.id), c.decimals) << c.name;
        // Ticks such as 0.005 have no exact binary form, hence the tolerance.
        EXPECT_NEAR(GetPriceTick(c.id), c.tick, 1e-12) << c.name;
        EXPECT_EQ(IsFutures(c.id), c.securityClass == 1) << c.name;
        EXPECT_EQ(IsDerivative(c.id), c.securityClass == 1 || c.securityClass == 6) << c.name;
    }
    // This id gets a tick of 1, although kUnknown in the table above gets 0.
    EXPECT_DOUBLE_EQ(GetPriceTick(12345), 1.0);
    // The first record of a type wins: the second F_IF row changes nothing.
    ASSERT_NE(manager.FindClass(SECU_TYPE_FIRST_FUTURES + 1), nullptr);
    EXPECT_EQ(manager.FindClass(SECU_TYPE_FIRST_FUTURES + 1)->Multiplier, 300);
    EXPECT_NE(manager.FindClass(SECU_TYPE_OPTION_CU), nullptr);
    EXPECT_NE(manager.FindClass(SECU_TYPE_OPTION_IO), nullptr);
}

TEST_P(LoadedSecurities, FuturesGroupsByProduct)
{
    ASSERT_TRUE(loaded);
    // The lists are compared with their order, so IF2106 must come before IF2107. T must not take
    // in TF or TA, which begin with the same letter. A2109 is grouped although it has no product
    // row, so grouping does not need a class record. Stocks are loaded, but their type yields an
    // empty list.
    const struct { int type; std::vector<INSTRUMENT> ids; } groups[] = {
        {SECU_TYPE_FIRST_FUTURES + 1, {kIf2106, kIf2107}},
        {SECU_TYPE_FIRST_FUTURES + 0, {kIh2106}},
        {SECU_TYPE_FIRST_FUTURES + 4, {kT2109}},
        {SECU_TYPE_FIRST_FUTURES + 5, {kTf2109}},
        {SECU_TYPE_FIRST_FUTURES + 49, {kTa109}},
        {SECU_TYPE_FIRST_FUTURES + 20, {kA2109}},
        {SECU_TYPE_NONE, {}},
        {SECU_TYPE_STOCK, {}},
    };
    for (const auto& g : groups) {
        std::vector<INSTRUMENT> ids;
        manager.CollectIdsOfType(static_cast<uint8_t>(g.type), ids);
        // The type is held as an int because a uint8_t would be printed as a character in the
        // failure message.
        EXPECT_EQ(ids, g.ids) << "type " << g.type;
    }
}

// Runs the fixture's tests once for each backend and names each run after its backend.
INSTANTIATE_TEST_SUITE_P(Backends, LoadedSecurities, ::testing::Values(Backend::SQLite, Backend::MariaDB),
                         [](const auto& info) { return std::string(TestDb::BackendName(info.param)); });

TEST(SecuInfoManager, LoadFailsWithoutDatabaseOrTables)
{
    // No database is installed at this point, so Load has nothing to read from.
    SecuInfoManager manager;
    EXPECT_FALSE(manager.Load());
    EXPECT_NE(manager.FindClass(SECU_TYPE_STOCK), nullptr);  // the built-in classes stay

    StoreTest::InstalledDb db(Backend::SQLite, {"secu_fixture.sql"});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    // Only the class table goes, so Load has to report failure and still carry on to the
    // securities.
    ASSERT_TRUE(db.Exec("DROP TABLE info_type"));
    SecuInfoManager partial;
    LogCapture log;
    EXPECT_FALSE(partial.Load());
    EXPECT_TRUE(log.Contains("CANT load info_type"));
    EXPECT_NE(partial.Find(kPufa), nullptr);  // the securities still load
}

TEST(SecuBasicInfoTable, RefusesATableOfTooFewColumns)
{
    StoreTest::InstalledDb db(Backend::SQLite, {});
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    ASSERT_TRUE(db.Exec("CREATE TABLE narrow (InnerCode INTEGER, SecuCode TEXT)"));
    // With a row present, an empty result below can only come from the refusal, not from an empty
    // table.
    ASSERT_TRUE(db.Exec("INSERT INTO narrow VALUES (1, 'x')"));
    SecuBasicInfoTable table;
    StoreTest::StdoutCapture out;
    EXPECT_FALSE(table.LoadChecked("narrow", QString()));
    EXPECT_TRUE(out.Text().contains(QString::fromUtf8("表narrow列数不够")));
    EXPECT_TRUE(table.empty());

    QString code;
    // The optional third argument receives the database's error code when the query itself fails.
    EXPECT_FALSE(table.LoadChecked("no_such_table", QString(), &code));
    EXPECT_FALSE(code.isEmpty());
    // Table names come from the code: anything else runs nothing.
    EXPECT_FALSE(table.LoadChecked("secu_basic_info; drop table narrow", QString()));
    // The table can still be read, which shows that the drop inside the refused name never ran.
    EXPECT_TRUE(db.Exec("SELECT * FROM narrow"));
}

