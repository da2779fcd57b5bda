/*
 * Compares the code tables, the two-way maps, the repo instrument set, the structure types and the
 * parameter names with texts and numbers written out here. The expected texts are UTF-8 while the
 * tables hold GBK bytes, so names pass through the local codec before they are compared. The
 * tables are first checked entry by entry against the literals; the maps are then checked against
 * the tables and with single lookups that should hit or miss. A deliberate change to a table
 * therefore needs the same change here.
 */
#include "foundation/CodeTables.h"
#include "foundation/LocalCodec.h"
#include "foundation/ParamNames.h"
#include "foundation/StructureTypes.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {
// Map keys are compared byte for byte, so a name typed here in UTF-8 has to be encoded like the
// table entries before it can be found.
QByteArray Gbk(const char* utf8) { return ToLocal8(QString::fromUtf8(utf8)); }
// Returns std::string so that gtest prints a readable name when a comparison fails.
std::string Utf8(const QByteArray& gbk) { return FromLocal8(gbk).toStdString(); }

struct NamedCode { const char* name; const char* code; };

// Compares the half-open range from first to last with the expected rows, position by position, so
// a swapped pair fails even if both entries are right. Row numbers in the messages start at 1.
void ExpectTable(const char* table, const CodeEntry* first, const CodeEntry* last,
                 const std::vector<NamedCode>& expected)
{
    // Guards the loop below, which would read past the table if it were shorter than the expected
    // list. In a helper an ASSERT leaves only the helper, so the caller still goes on to its next
    // table.
    ASSERT_EQ(static_cast<size_t>(last - first), expected.size()) << table;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Utf8(first[i].Name), expected[i].name) << table << " #" << i + 1;
        EXPECT_STREQ(first[i].Code, expected[i].code) << table << " #" << i + 1;
    }
}
} // namespace

// The GBK bytes in the source decode to the names the users pick, in combo order.
TEST(CodeTables, TablesHoldTheirNamesAndCodesInOrder)
{
    const std::vector<NamedCode> tradingVenues = {
        {"上海证券交易所", "01"}, {"深圳证券交易所", "02"}, {"新三板", "03"},
        {"上海期货交易所", "04"}, {"大连商品交易所", "05"}, {"郑州商品期货交易所", "06"},
        {"中国金融期货交易所", "07"}, {"外汇交易中心", "08"}, {"其他（注明具体场所）", "99"}};
    // The venue table is the trading-venue table with 09, 10 and 11 put in before the closing 99.
    // Dropping the last of 9 rows and adding 4 gives 12.
    std::vector<NamedCode> venues(tradingVenues.begin(), tradingVenues.end() - 1);
    venues.insert(venues.end(), {{"上海黄金交易所", "09"}, {"香港联合交易所", "10"},
                                 {"境外交易所", "11"}, {"其他（注明具体场所）", "99"}});
    ExpectTable("trading venues", std::begin(TradingVenueCodeTable),
                std::end(TradingVenueCodeTable), tradingVenues);
    ExpectTable("venues", std::begin(VenueCodeTable), std::end(VenueCodeTable), venues);
    ExpectTable("otc venues", std::begin(OtcVenueCodeTable), std::end(OtcVenueCodeTable),
                {{"柜台市场", "0"}, {"报价系统", "1"}, {"银行间市场", "2"}, {"其他交易场所", "99"}});
    ExpectTable("exchanges", std::begin(ExchangeCodeTable), std::end(ExchangeCodeTable),
                {{"上海期货交易所", "SHFE"}, {"郑州商品交易所", "CZCE"},
                 {"大连商品交易所", "DCE"}, {"中国金融期货交易所", "CFFEX"},
                 {"上海国际能源交易中心", "INE"}, {"上海证券交易所", "SSE"},
                 {"深圳证券交易所", "SZSE"},
                 {"中国外汇交易中心暨全国银行间同业拆借中心", "CFETS"},
                 {"上海黄金交易所", "SGE"}, {"芝加哥商品交易所", "CME"},
                 {"芝加哥期货交易所", "CBOT"}, {"纽约商业交易所", "NYMEX"},
                 {"纽约金属交易所", "COMEX"}, {"欧洲期货交易所", "EUREX"},
                 {"国际证券交易所", "ISE"}, {"印度国家证券交易所", "NSE"},
                 {"纽约证券交易所", "NYSE"}, {"洲际交易所", "ICE"},
                 {"俄罗斯RTS交易集团", "MICEX-RTS"}, {"巴西交易所", "BM&FBOVESPA"},
                 {"芝加哥期权交易所", "CBOE"}, {"韩国证券期货交易所", "KRX"},
                 {"纳斯达克", "NASDAQ"}, {"孟买证券交易所", "BSE"},
                 {"约翰内斯堡证券交易所", "JSE"}, {"日本交易所", "JPX"},
                 {"香港期货交易所", "HKFE"}, {"伦敦金属交易所", "LME"},
                 {"新加坡交易所", "SGX"}, {"其它", "O"}});
}

TEST(CodeTables, MapsLookUpBothWaysByteForByte)
{
    struct Case
    {
        const char* label;
        // A reference, so the row queries the program's shared map and not a copy.
        const TwoWayCodeMap& map;
        bool byName;     // Lookup (name -> code) or ReverseLookup (code -> name)
        const char* key;   // UTF-8; names are turned into GBK
        const char* found; // UTF-8; empty = miss
    };
    // Several rows are near misses: a trailing blank, half-width parentheses, a lower-case code or
    // a similar character must not match, since the lookup neither trims nor folds. Others show
    // that a code has a meaning only within its own map: 09 is known to the venue map but not to
    // the trading-venue map, and 99 has another name in the OTC map.
    const Case cases[] = {
        {"name to code", TradingVenueCodeMap, true, "上海证券交易所", "01"},
        {"code to name", ExchangeCodeMap, false, "CFETS", "中国外汇交易中心暨全国银行间同业拆借中心"},
        {"hand-typed venue", ExchangeCodeMap, true, "东京商品交易所", ""},
        {"empty code", VenueCodeMap, false, "", ""},
        {"trailing blank", TradingVenueCodeMap, true, "上海证券交易所 ", ""},
        {"full-width parentheses", VenueCodeMap, true, "其他（注明具体场所）", "99"},
        {"half-width parentheses", VenueCodeMap, true, "其他(注明具体场所)", ""},
        {"其它 of the exchange table", ExchangeCodeMap, true, "其它", "O"},
        {"其他 is another name", ExchangeCodeMap, true, "其他", ""},
        {"lower-case code", ExchangeCodeMap, false, "o", ""},
        {"09 in the venue map", VenueCodeMap, false, "09", "上海黄金交易所"},
        {"09 not in the trading-venue map", TradingVenueCodeMap, false, "09", ""},
        {"99 in the venue map", VenueCodeMap, false, "99", "其他（注明具体场所）"},
        {"99 in the trading-venue map", TradingVenueCodeMap, false, "99", "其他（注明具体场所）"},
        {"99 in the OTC map", OtcVenueCodeMap, false, "99", "其他交易场所"},
        {"0 in the OTC map", OtcVenueCodeMap, false, "0", "柜台市场"},
        {"code with ampersand", ExchangeCodeMap, false, "BM&FBOVESPA", "巴西交易所"},
    };
    for (const Case& c : cases) {
        // Codes are plain ASCII, which has the same bytes in GBK and UTF-8, so a reverse lookup
        // takes the key as it is and only the name it finds needs decoding.
        if (c.byName)
            EXPECT_EQ(c.map.Lookup(Gbk(c.key)).toStdString(), c.found) << c.label;
        else
            EXPECT_EQ(Utf8(c.map.ReverseLookup(c.key)), c.found) << c.label;
    }
    // A miss is the one shared empty text.
    EXPECT_EQ(&ExchangeCodeMap.Lookup("x"), &VenueCodeMap.ReverseLookup("y"));
}

// Uses the tables' own bytes on both sides, so it proves that map and table agree, not that the
// texts are right. It also requires names and codes to be unique within each table: with a
// duplicate the map keeps the first mapping, and the later entry would fail here.
TEST(CodeTables, EveryEntryMapsBothWays)
{
    struct Table { const TwoWayCodeMap& map; const CodeEntry* first; const CodeEntry* last; };
    const Table tables[] = {
        {TradingVenueCodeMap, std::begin(TradingVenueCodeTable), std::end(TradingVenueCodeTable)},
        {OtcVenueCodeMap, std::begin(OtcVenueCodeTable), std::end(OtcVenueCodeTable)},
        {VenueCodeMap, std::begin(VenueCodeTable), std::end(VenueCodeTable)},
        {ExchangeCodeMap, std::begin(ExchangeCodeTable), std::end(ExchangeCodeTable)},
    };
    for (const Table& t : tables)
        for (const CodeEntry* e = t.first; e != t.last; ++e) {
            EXPECT_EQ(t.map.Lookup(e->Name), QByteArray(e->Code)) << e->Code;
            EXPECT_EQ(t.map.ReverseLookup(e->Code), QByteArray(e->Name)) << e->Code;
        }
}

TEST(CodeTables, FillKeepsFirstMappingAndIgnoresEmptyCounts)
{
    // B repeats the code of the first entry, the second A repeats its name with a new code, and C
    // lies outside the count used below.
    const CodeEntry entries[] = {{"A", "1"}, {"B", "1"}, {"A", "2"}, {"C", "3"}};
    TwoWayCodeMap map;
    // A count of zero or less adds nothing, so the map is still empty when A is looked up.
    map.Fill(entries, 0);
    map.Fill(entries, -1);
    EXPECT_TRUE(map.Lookup("A").isEmpty());
    // Reads the first three entries. The two directions are filled independently: A keeps code 1
    // when its second entry arrives, yet code 2 is new to the reverse side and is recorded as A.
    map.Fill(entries, 3);
    EXPECT_EQ(map.Lookup("A"), "1");
    EXPECT_EQ(map.Lookup("B"), "1");
    EXPECT_EQ(map.ReverseLookup("1"), "A");
    EXPECT_EQ(map.ReverseLookup("2"), "A");
    EXPECT_TRUE(map.Lookup("C").isEmpty());  // beyond count
}

TEST(CodeTables, RepoSetMembershipIsByExactId)
{
    // An id is a market and class prefix followed by the six-digit code, so sh + 204001 is
    // 180000000000204001. Such values need 64 bits.
    constexpr long long sh = 180000000000000000LL, sz = 280000000000000000LL;
    struct Case { const char* label; long long id; bool repo; };
    // The first two ids are written out in full, so they do not depend on the sums used further
    // down. The rows between two listed codes show that membership is not a range test, and the
    // last rows that the prefix counts as much as the code.
    const Case cases[] = {
        {"SH 204001", 180000000000204001LL, true},
        {"SZ 131810", 280000000000131810LL, true},
        {"SH 204182, the last Shanghai code", sh + 204182, true},
        {"SZ 131800, the first Shenzhen code", sz + 131800, true},
        {"between two listed SH codes", sh + 204005, false},
        {"between two listed SZ codes", sz + 131804, false},
        {"SH code under the SZ market", sz + 204001, false},
        {"SZ code under the SH market", sh + 131810, false},
        {"bare code without market", 204001, false},
        {"SH code as a fund (class 4)", 140000000000204001LL, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RepoInstrumentSet.Contains(c.id), c.repo) << c.label;
    // Catches an added or lost id that the rows above do not sample.
    EXPECT_EQ(RepoInstrumentSet.size(), 18);
}

TEST(StructureTypes, TableOrderNumbersAndAttributes)
{
    const StructureType* first = std::begin(StructureTypeTable);
    const StructureType* last = std::end(StructureTypeTable);
    // An ASSERT, because the fixed positions 1, 16 and 17 are read next.
    ASSERT_EQ(last - first, 30);
    // Numbers are not positions: the second entry is 10, and 2..9 follow 25.
    EXPECT_EQ(first[1].Id, 10);
    EXPECT_EQ(FromLocal8(first[1].Name).toStdString(), "亚式");
    EXPECT_EQ(first[16].Id, 25);
    EXPECT_EQ(first[17].Id, 2);

    QSet<int> ids;
    QSet<QString> names;
    QSet<QString> noPde;
    for (const StructureType* s = first; s != last; ++s) {
        // The name is a fixed char array inside the entry. A text that filled it completely would
        // have no terminator, and decoding it would run on into the following fields. The sizeof
        // gives the array length only while the field stays an array.
        ASSERT_TRUE(std::memchr(s->Name, 0, sizeof s->Name)) << s->Id;
        ids.insert(s->Id);
        names.insert(FromLocal8(s->Name));
        EXPECT_TRUE(s->Kind == 0 || s->Kind == 1) << s->Id;
        EXPECT_EQ(s->Flag3, 1) << s->Id;
        if (!s->EvaluateByPde)
            noPde.insert(FromLocal8(s->Name));
    }
    // 30 different ids with a smallest of 1 and a largest of 30 leave no room for a gap, so
    // together these three checks prove that every number from 1 to 30 is used once.
    EXPECT_EQ(ids.size(), 30);
    EXPECT_EQ(*std::min_element(ids.begin(), ids.end()), 1);
    EXPECT_EQ(*std::max_element(ids.begin(), ids.end()), 30);
    EXPECT_EQ(names.size(), 30);
    const QSet<QString> expectedNoPde{QString::fromUtf8("亚式"), QString::fromUtf8("二元欧式"),
                                      QString::fromUtf8("二元美式"), QString::fromUtf8("区间累计")};
    // Compared as a set, so a type that wrongly gains or loses the flag shows up by name.
    EXPECT_EQ(noPde, expectedNoPde);

    struct Row { int id; const char* name; int kind, flag1, pde; };
    const Row rows[] = {
        {1, "香草", 0, 1, 1},   {13, "双鲨", 1, 0, 1},     {19, "区间累计", 1, 1, 0},
        {23, "雪球", 1, 0, 1},  {24, "凤凰", 1, 0, 1},     {9, "持续", 0, 1, 1},
        {29, "四层阶梯", 1, 0, 1}, {30, "其他", 0, 1, 1},
    };
    for (const Row& r : rows) {
        // Searches by Id because an entry's position says nothing about its number.
        const StructureType* s =
            std::find_if(first, last, [&](const StructureType& t) { return t.Id == r.id; });
        // The end pointer must not be read, so a missing id stops the case here.
        ASSERT_NE(s, last) << r.id;
        EXPECT_EQ(FromLocal8(s->Name).toStdString(), r.name) << r.id;
        EXPECT_EQ(s->Kind, r.kind) << r.id;
        EXPECT_EQ(s->Flag1, r.flag1) << r.id;
        EXPECT_EQ(s->EvaluateByPde, r.pde) << r.id;
    }
}

TEST(ParamNames, ExactTexts)
{
    struct Case { const QString& constant; const char* text; };
    const Case cases[] = {
        {ParamName::KnockInBarrier, "敲入障碍价"}, {ParamName::KnockOutBarrier, "敲出障碍价"},
        {ParamName::KnockOutCoupon, "敲出票息"},   {ParamName::StartDate, "起始日"},
        {ParamName::MaturityDate, "到期日"},       {ParamName::DividendRate, "分红率"},
        {ParamName::Term, "期限"},                 {ParamName::RiskFreeRate, "无风险利率"},
        {ParamName::Structure, "结构"},            {ParamName::TradeExecution, "交易执行"},
        {ParamName::Underlying, "标的物"},         {ParamName::VanillaOptionType, "香草期权类型"},
        {ParamName::Volatility, "波动率"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.constant.toStdString(), c.text);
    // A trailing blank or a single different character makes another text; neither variant may
    // pass for the constant.
    EXPECT_NE(ParamName::KnockOutCoupon, QString::fromUtf8("敲出票息 "));
    EXPECT_NE(ParamName::KnockOutCoupon, QString::fromUtf8("敲出票率"));
}
