/*
 * Holds fixed name and code tables and answers lookups in both directions, and tells whether an
 * instrument id is one of the listed repos. At start-up Fill turns each table into two hashes, one
 * for Lookup and one for ReverseLookup, and a key that is missing from them gives one shared empty
 * array. The repo ids need no hash: they lie in a sorted array whose order is checked at compile
 * time, and Contains searches it directly.
 */
#include "foundation/CodeTables.h"

#include <algorithm>
#include <iterator>

// Names as GBK bytes, each with its text in a comment.
const CodeEntry TradingVenueCodeTable[9] = {
    {"\xc9\xcf\xba\xa3\xd6\xa4\xc8\xaf\xbd\xbb\xd2\xd7\xcb\xf9", "01"}, // 上海证券交易所
    {"\xc9\xee\xdb\xda\xd6\xa4\xc8\xaf\xbd\xbb\xd2\xd7\xcb\xf9", "02"}, // 深圳证券交易所
    {"\xd0\xc2\xc8\xfd\xb0\xe5", "03"}, // 新三板
    {"\xc9\xcf\xba\xa3\xc6\xda\xbb\xf5\xbd\xbb\xd2\xd7\xcb\xf9", "04"}, // 上海期货交易所
    {"\xb4\xf3\xc1\xac\xc9\xcc\xc6\xb7\xbd\xbb\xd2\xd7\xcb\xf9", "05"}, // 大连商品交易所
    {"\xd6\xa3\xd6\xdd\xc9\xcc\xc6\xb7\xc6\xda\xbb\xf5\xbd\xbb\xd2\xd7\xcb\xf9", "06"}, // 郑州商品期货交易所
    {"\xd6\xd0\xb9\xfa\xbd\xf0\xc8\xda\xc6\xda\xbb\xf5\xbd\xbb\xd2\xd7\xcb\xf9", "07"}, // 中国金融期货交易所
    {"\xcd\xe2\xbb\xe3\xbd\xbb\xd2\xd7\xd6\xd0\xd0\xc4", "08"}, // 外汇交易中心
    {"\xc6\xe4\xcb\xfb\xa3\xa8\xd7\xa2\xc3\xf7\xbe\xdf\xcc\xe5\xb3\xa1\xcb\xf9\xa3\xa9", "99"}, // 其他（注明具体场所）
};

// Codes are text, so "1" here and "01" in the tables around it are different keys.
const CodeEntry OtcVenueCodeTable[4] = {
    {"\xb9\xf1\xcc\xa8\xca\xd0\xb3\xa1", "0"}, // 柜台市场
    {"\xb1\xa8\xbc\xdb\xcf\xb5\xcd\xb3", "1"}, // 报价系统
    {"\xd2\xf8\xd0\xd0\xbc\xe4\xca\xd0\xb3\xa1", "2"}, // 银行间市场
    {"\xc6\xe4\xcb\xfb\xbd\xbb\xd2\xd7\xb3\xa1\xcb\xf9", "99"}, // 其他交易场所
};

// Rows 01 to 08 and 99 are the same as in TradingVenueCodeTable; 09 to 11 are added before 99. The
// header repeats the array bound, so a new row means changing both. A bound larger than the number
// of rows would leave null pointers, which Fill would store as an empty name with an empty code.
const CodeEntry VenueCodeTable[12] = {
    {"\xc9\xcf\xba\xa3\xd6\xa4\xc8\xaf\xbd\xbb\xd2\xd7\xcb\xf9", "01"}, // 上海证券交易所
    {"\xc9\xee\xdb\xda\xd6\xa4\xc8\xaf\xbd\xbb\xd2\xd7\xcb\xf9", "02"}, // 深圳证券交易所
    {"\xd0\xc2\xc8\xfd\xb0\xe5", "03"}, // 新三板
    {"\xc9\xcf\xba\xa3\xc6\xda\xbb\xf5\xbd\xbb\xd2\xd7\xcb\xf9", "04"}, // 上海期货交易所
    {"\xb4\xf3\xc1\xac\xc9\xcc\xc6\xb7\xbd\xbb\xd2\xd7\xcb\xf9", "05"}, // 大连商品交易所
    {"\xd6\xa3\xd6\xdd\xc9\xcc\xc6\xb7\xc6\xda\xbb\xf5\xbd\xbb\xd2\xd7\xcb\xf9", "06"}, // 郑州商品期货交易所
    {"\xd6\xd0\xb9\xfa\xbd\xf0\xc8\xda\xc6\xda\xbb\xf5\xbd\xbb\xd2\xd7\xcb\xf9", "07"}, // 中国金融期货交易所
    {"\xcd\xe2\xbb\xe3\xbd\xbb\xd2\xd7\xd6\xd0\xd0\xc4", "08"}, // 外汇交易中心
    {"\xc9\xcf\xba\xa3\xbb\xc6\xbd\xf0\xbd\xbb\xd2\xd7\xcb\xf9", "09"}, // 上海黄金交易所
    {"\xcf\xe3\xb8\xdb\xc1\xaa\xba\xcf\xbd\xbb\xd2\xd7\xcb\xf9", "10"}, // 香港联合交易所
    {"\xbe\xb3\xcd\xe2\xbd\xbb\xd2\xd7\xcb\xf9", "11"}, // 境外交易所
    {"\xc6\xe4\xcb\xfb\xa3\xa8\xd7\xa2\xc3\xf7\xbe\xdf\xcc\xe5\xb3\xa1\xcb\xf9\xa3\xa9", "99"}, // 其他（注明具体场所）
};

// Names are not interchangeable between tables: the CZCE row lacks two characters that row 06 of
// VenueCodeTable has, so that table's name finds nothing in this one's map.
const CodeEntry ExchangeCodeTable[30] = {
    {"\xc9\xcf\xba\xa3\xc6\xda\xbb\xf5\xbd\xbb\xd2\xd7\xcb\xf9", "SHFE"}, // 上海期货交易所
    {"\xd6\xa3\xd6\xdd\xc9\xcc\xc6\xb7\xbd\xbb\xd2\xd7\xcb\xf9", "CZCE"}, // 郑州商品交易所
    {"\xb4\xf3\xc1\xac\xc9\xcc\xc6\xb7\xbd\xbb\xd2\xd7\xcb\xf9", "DCE"}, // 大连商品交易所
    {"\xd6\xd0\xb9\xfa\xbd\xf0\xc8\xda\xc6\xda\xbb\xf5\xbd\xbb\xd2\xd7\xcb\xf9", "CFFEX"}, // 中国金融期货交易所
    {"\xc9\xcf\xba\xa3\xb9\xfa\xbc\xca\xc4\xdc\xd4\xb4\xbd\xbb\xd2\xd7\xd6\xd0\xd0\xc4", "INE"}, // 上海国际能源交易中心
    {"\xc9\xcf\xba\xa3\xd6\xa4\xc8\xaf\xbd\xbb\xd2\xd7\xcb\xf9", "SSE"}, // 上海证券交易所
    {"\xc9\xee\xdb\xda\xd6\xa4\xc8\xaf\xbd\xbb\xd2\xd7\xcb\xf9", "SZSE"}, // 深圳证券交易所
    {"\xd6\xd0\xb9\xfa\xcd\xe2\xbb\xe3\xbd\xbb\xd2\xd7\xd6\xd0\xd0\xc4\xf4\xdf\xc8\xab\xb9\xfa\xd2\xf8\xd0\xd0\xbc\xe4\xcd\xac\xd2\xb5\xb2\xf0\xbd\xe8\xd6\xd0\xd0\xc4", "CFETS"}, // 中国外汇交易中心暨全国银行间同业拆借中心
    {"\xc9\xcf\xba\xa3\xbb\xc6\xbd\xf0\xbd\xbb\xd2\xd7\xcb\xf9", "SGE"}, // 上海黄金交易所
    {"\xd6\xa5\xbc\xd3\xb8\xe7\xc9\xcc\xc6\xb7\xbd\xbb\xd2\xd7\xcb\xf9", "CME"}, // 芝加哥商品交易所
    {"\xd6\xa5\xbc\xd3\xb8\xe7\xc6\xda\xbb\xf5\xbd\xbb\xd2\xd7\xcb\xf9", "CBOT"}, // 芝加哥期货交易所
    {"\xc5\xa6\xd4\xbc\xc9\xcc\xd2\xb5\xbd\xbb\xd2\xd7\xcb\xf9", "NYMEX"}, // 纽约商业交易所
    {"\xc5\xa6\xd4\xbc\xbd\xf0\xca\xf4\xbd\xbb\xd2\xd7\xcb\xf9", "COMEX"}, // 纽约金属交易所
    {"\xc5\xb7\xd6\xde\xc6\xda\xbb\xf5\xbd\xbb\xd2\xd7\xcb\xf9", "EUREX"}, // 欧洲期货交易所
    {"\xb9\xfa\xbc\xca\xd6\xa4\xc8\xaf\xbd\xbb\xd2\xd7\xcb\xf9", "ISE"}, // 国际证券交易所
    {"\xd3\xa1\xb6\xc8\xb9\xfa\xbc\xd2\xd6\xa4\xc8\xaf\xbd\xbb\xd2\xd7\xcb\xf9", "NSE"}, // 印度国家证券交易所
    {"\xc5\xa6\xd4\xbc\xd6\xa4\xc8\xaf\xbd\xbb\xd2\xd7\xcb\xf9", "NYSE"}, // 纽约证券交易所
    {"\xd6\xde\xbc\xca\xbd\xbb\xd2\xd7\xcb\xf9", "ICE"}, // 洲际交易所
    {"\xb6\xed\xc2\xde\xcb\xb9RTS\xbd\xbb\xd2\xd7\xbc\xaf\xcd\xc5", "MICEX-RTS"}, // 俄罗斯RTS交易集团
    {"\xb0\xcd\xce\xf7\xbd\xbb\xd2\xd7\xcb\xf9", "BM&FBOVESPA"}, // 巴西交易所
    {"\xd6\xa5\xbc\xd3\xb8\xe7\xc6\xda\xc8\xa8\xbd\xbb\xd2\xd7\xcb\xf9", "CBOE"}, // 芝加哥期权交易所
    {"\xba\xab\xb9\xfa\xd6\xa4\xc8\xaf\xc6\xda\xbb\xf5\xbd\xbb\xd2\xd7\xcb\xf9", "KRX"}, // 韩国证券期货交易所
    {"\xc4\xc9\xcb\xb9\xb4\xef\xbf\xcb", "NASDAQ"}, // 纳斯达克
    {"\xc3\xcf\xc2\xf2\xd6\xa4\xc8\xaf\xbd\xbb\xd2\xd7\xcb\xf9", "BSE"}, // 孟买证券交易所
    {"\xd4\xbc\xba\xb2\xc4\xda\xcb\xb9\xb1\xa4\xd6\xa4\xc8\xaf\xbd\xbb\xd2\xd7\xcb\xf9", "JSE"}, // 约翰内斯堡证券交易所
    {"\xc8\xd5\xb1\xbe\xbd\xbb\xd2\xd7\xcb\xf9", "JPX"}, // 日本交易所
    {"\xcf\xe3\xb8\xdb\xc6\xda\xbb\xf5\xbd\xbb\xd2\xd7\xcb\xf9", "HKFE"}, // 香港期货交易所
    {"\xc2\xd7\xb6\xd8\xbd\xf0\xca\xf4\xbd\xbb\xd2\xd7\xcb\xf9", "LME"}, // 伦敦金属交易所
    {"\xd0\xc2\xbc\xd3\xc6\xc2\xbd\xbb\xd2\xd7\xcb\xf9", "SGX"}, // 新加坡交易所
    {"\xc6\xe4\xcb\xfc", "O"}, // 其它
};

// Adds to what the hashes already hold. The two directions are tested separately: rows (A, 1) and
// (A, 2) give A -> 1 forward, but both 1 -> A and 2 -> A in reverse. Without the tests
// QHash::insert would replace the earlier value, and the last row would win.
void TwoWayCodeMap::Fill(const CodeEntry* entries, int count)
{
    for (int i = 0; i < count; ++i) {
        const QByteArray name(entries[i].Name);
        const QByteArray code(entries[i].Code);
        if (!forward.contains(name))
            forward.insert(name, code);
        if (!reverse.contains(code))
            reverse.insert(code, name);
    }
}

namespace {
// Made on first use and kept until the program ends, so the reference can be handed out for a
// missing key.
const QByteArray& EmptyText()
{
    static const QByteArray empty;
    return empty;
}

// Returns a reference to the value inside the map, valid only while the map is not changed or
// destroyed. A key stored with an empty value looks the same to the caller as a missing one.
const QByteArray& Find(const QHash<QByteArray, QByteArray>& map, const QByteArray& key)
{
    const auto it = map.constFind(key);
    return it == map.constEnd() ? EmptyText() : it.value();
}
} // namespace

const QByteArray& TwoWayCodeMap::Lookup(const QByteArray& name) const
{
    return Find(forward, name);
}

const QByteArray& TwoWayCodeMap::ReverseLookup(const QByteArray& code) const
{
    return Find(reverse, code);
}

// Tables above are constant data, so they are ready before these maps are made.
const TwoWayCodeMap TradingVenueCodeMap(TradingVenueCodeTable,
                                        static_cast<int>(std::size(TradingVenueCodeTable)));
// std::size reads the count from the array type, so a changed table bound reaches the map by
// itself.
const TwoWayCodeMap OtcVenueCodeMap(OtcVenueCodeTable,
                                    static_cast<int>(std::size(OtcVenueCodeTable)));
const TwoWayCodeMap VenueCodeMap(VenueCodeTable, static_cast<int>(std::size(VenueCodeTable)));
const TwoWayCodeMap ExchangeCodeMap(ExchangeCodeTable,
                                    static_cast<int>(std::size(ExchangeCodeTable)));

namespace {
// (market id x 10 + security class 8) x 10^16 + code; ascending.
constexpr std::int64_t kShanghaiStock = 18 * 10000000000000000LL;
// With 28 in front of 16 digits, code 131810 becomes 280000000000131810. Every id built on 28 is
// greater than every one built on 18, since the six-digit codes never reach the prefix.
constexpr std::int64_t kShenzhenStock = 28 * 10000000000000000LL;
// A new id goes in its numeric place, not at the end. The 131800 group follows the 204001 group
// because the prefix outweighs the code.
constexpr std::int64_t kRepoIds[] = {
    kShanghaiStock + 204001, kShanghaiStock + 204002, kShanghaiStock + 204003,
    kShanghaiStock + 204004, kShanghaiStock + 204007, kShanghaiStock + 204014,
    kShanghaiStock + 204028, kShanghaiStock + 204091, kShanghaiStock + 204182,
    kShenzhenStock + 131800, kShenzhenStock + 131801, kShenzhenStock + 131802,
    kShenzhenStock + 131803, kShenzhenStock + 131805, kShenzhenStock + 131806,
    kShenzhenStock + 131809, kShenzhenStock + 131810, kShenzhenStock + 131811,
};

// The test is strict, so a duplicate id fails it as well as a misplaced one. Being constexpr, it
// can run inside the static_assert and costs nothing at run time.
constexpr bool Ascending(const std::int64_t* ids, std::size_t n)
{
    for (std::size_t i = 1; i < n; ++i)
        if (!(ids[i - 1] < ids[i]))
            return false;
    return true;
}
// Contains() searches by halves.
static_assert(Ascending(kRepoIds, std::size(kRepoIds)), "repo ids must ascend");
} // namespace

// Takes the full id with its prefix: a bare 204001 is not found. The 18 ids need only a handful of
// comparisons.
bool RepoInstruments::Contains(std::int64_t instrument) const
{
    return std::binary_search(begin(), end(), instrument);
}

const std::int64_t* RepoInstruments::begin() const
{
    return std::begin(kRepoIds);
}

// One past the last id, so begin() and end() serve both a range-based for loop and the binary
// search.
const std::int64_t* RepoInstruments::end() const
{
    return std::end(kRepoIds);
}

int RepoInstruments::size() const
{
    return static_cast<int>(std::size(kRepoIds));
}

// The object has no data of its own; its methods read kRepoIds. The extern declaration in the
// header gives this const object external linkage, which it would otherwise lack.
const RepoInstruments RepoInstrumentSet;
