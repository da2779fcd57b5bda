/*
 * Turns small status numbers into constant texts or one-letter codes. The table-backed names go
 * through Pick, which checks the range and supplies the fallback; numberings that begin at -1 or 1
 * are shifted first, or have their -1 answered beforehand. An entry's position is its number, so
 * inserting or reordering entries renames the ones behind them. The returned pointers refer to
 * static storage: callers may keep them and must not free them.
 */
#include "stores/StatusNames.h"

#include <cstring>

namespace {

// N is deduced from the table itself, so a table that grows needs no second constant. Both ends
// are checked: with the three entries of kOrderSide, index 2 gives the last one, while 3 and -1
// give the fallback.
template <size_t N>
const char* Pick(const char* const (&table)[N], int index, const char* fallback)
{
    return index >= 0 && index < static_cast<int>(N) ? table[index] : fallback;
}

const char* const kMarketStatus[] = {
    "\xd5\xfd\xb3\xa3",                  // 正常
    "\xbc\xaf\xba\xcf\xbe\xba\xbc\xdb",  // 集合竞价
    "\xc8\xdb\xb6\xcf",                  // 熔断
    "\xd5\xc7\xcd\xa3",                  // 涨停
    "\xb5\xf8\xcd\xa3",                  // 跌停
    "\xcd\xa3\xc5\xc6",                  // 停牌
    "\xc1\xd9\xca\xb1\xcd\xa3\xc5\xc6",  // 临时停牌
};
// Shared by MarketStatusName and both algorithm tables, so the wording stays the same in all
// three.
const char kNotInitialised[] = "\xce\xb4\xb3\xf5\xca\xbc\xbb\xaf";  // 未初始化
const char kUnknown[] = "\xce\xb4\xd6\xaa";                         // 未知

const char* const kDataSource[] = {"CTP", "Apex", "SDSX", "MQ.KR", "FAST.KR",
                                   "MAN", "CSV",  "HDF5", "SYN"};

// Eighteen entries, from 0 (未报) to 17 (部成部撤); 14 is 已成 and 16 is 已撤.
const char* const kOrderStatus[] = {
    "\xce\xb4\xb1\xa8",                          // 未报
    "\xb4\xfd\xb1\xa8",                          // 待报
    "\xd2\xd1\xb1\xa8",                          // 已报
    "\xd2\xd1\xb1\xa8\xc8\xb7\xc8\xcf",          // 已报确认
    "\xd6\xb8\xc1\xee\xd2\xd1\xbd\xd3\xca\xd5",  // 指令已接收
    "\xd6\xb8\xc1\xee\xd2\xd1\xb7\xd6\xb7\xa2",  // 指令已分发
    "\xb2\xbf\xb7\xd6\xce\xaf\xcd\xd0",          // 部分委托
    "\xbd\xbb\xd2\xd7\xcb\xf9\xc8\xb7\xc8\xcf",  // 交易所确认
    "\xd2\xd1\xb1\xa8\xb4\xfd\xb3\xb7",          // 已报待撤
    "\xb2\xbf\xb3\xc9\xb4\xfd\xb3\xb7",          // 部成待撤
    "\xb2\xbf\xb3\xc9",                          // 部成
    "\xc4\xda\xb2\xbf\xbe\xdc\xb5\xa5",          // 内部拒单
    "\xd6\xb8\xc1\xee\xd2\xd1\xbe\xdc\xbe\xf8",  // 指令已拒绝
    "\xb7\xcf\xb5\xa5",                          // 废单
    "\xd2\xd1\xb3\xc9",                          // 已成
    "\xd6\xb8\xc1\xee\xd2\xd1\xb3\xb7\xcf\xfa",  // 指令已撤销
    "\xd2\xd1\xb3\xb7",                          // 已撤
    "\xb2\xbf\xb3\xc9\xb2\xbf\xb3\xb7",          // 部成部撤
};
const char kInvalidOrder[] = "\xce\xde\xd0\xa7";  // 无效

const char* const kOrderSide[] = {
    "\xc2\xf2",              // 买
    "\xc2\xf4",              // 卖
    "\xc4\xe6\xbb\xd8\xb9\xba",  // 逆回购
};

const char kOpen[] = "\xbf\xaa";   // 开
const char kClose[] = "\xc6\xbd";  // 平
const char kSpeculation[] = "\xcd\xb6\xbb\xfa";  // 投机
const char kHedge[] = "\xcc\xd7\xb1\xa3";        // 套保

const char* const kAlgoType[] = {"TWAP", "Iceberg", "Stacker"};

// The finished and stopped texts are named because IsFinishedOrStoppedText compares against the
// very constants the two algorithm tables hand out; a change of wording here keeps both sides in
// step.
const char kInitialised[] = "\xb3\xf5\xca\xbc\xbb\xaf";  // 初始化
const char kFinished[] = "\xd2\xd1\xcd\xea\xb3\xc9";     // 已完成
const char kStopped[] = "\xd2\xd1\xcd\xa3\xd6\xb9";      // 已停止

// Stored one place up, as the numbering starts at -1: status -1 is entry 0, and status 2 is entry
// 3, kFinished.
const char* const kAlgoStatus[] = {
    kNotInitialised,
    kInitialised,
    "\xd5\xfd\xd4\xda\xd4\xcb\xd0\xd0",  // 正在运行
    kFinished,
    kStopped,
};

// Also one place up, but numbered differently from kAlgoStatus: the two sending states push
// finished to 3 and stopped to 4, while 2 means 已发送.
const char* const kAlgoChildStatus[] = {
    kNotInitialised,
    kInitialised,
    "\xb4\xfd\xb7\xa2\xcb\xcd",  // 待发送
    "\xd2\xd1\xb7\xa2\xcb\xcd",  // 已发送
    kFinished,
    kStopped,
};

const char* const kSysInfoType[] = {
    "\xce\xb4\xd6\xb8\xb6\xa8",  // 未指定
    "\xd0\xd0\xc7\xe9",          // 行情
    "\xb6\xa9\xb5\xa5",          // 订单
    "\xb3\xc9\xbd\xbb",          // 成交
    "\xb7\xe7\xbf\xd8",          // 风控
    "\xcf\xb5\xcd\xb3",          // 系统
    "\xb2\xdf\xc2\xd4",          // 策略
    "\xc4\xa3\xd0\xcd",          // 模型
    "\xd6\xb8\xc1\xee",          // 指令
};

// The size is fixed by the header's count. A name too many does not compile, but one too few would
// leave a null entry at the end, which CounterTypeIndex would pass to strcmp; change the count and
// the names together.
const char* const kCounterTypes[kCounterTypeCount] = {
    "SM", "CTP", "CTP_SPOT", "FIX", "UFX", "KingStar", "APEX", "Orvo", "SDSX", "FAST", "RabbitMQ"};

const char* const kBookLevel[] = {
    "\xc2\xf4\xca\xae\xbc\xdb",  // 卖十价
    "\xc2\xf4\xbe\xc5\xbc\xdb",  // 卖九价
    "\xc2\xf4\xb0\xcb\xbc\xdb",  // 卖八价
    "\xc2\xf4\xc6\xdf\xbc\xdb",  // 卖七价
    "\xc2\xf4\xc1\xf9\xbc\xdb",  // 卖六价
    "\xc2\xf4\xce\xe5\xbc\xdb",  // 卖五价
    "\xc2\xf4\xcb\xc4\xbc\xdb",  // 卖四价
    "\xc2\xf4\xc8\xfd\xbc\xdb",  // 卖三价
    "\xc2\xf4\xb6\xfe\xbc\xdb",  // 卖二价
    "\xc2\xf4\xd2\xbb\xbc\xdb",  // 卖一价
    "\xd7\xee\xd0\xc2\xbc\xdb",  // 最新价
    "\xc2\xf2\xd2\xbb\xbc\xdb",  // 买一价
    "\xc2\xf2\xb6\xfe\xbc\xdb",  // 买二价
    "\xc2\xf2\xc8\xfd\xbc\xdb",  // 买三价
    "\xc2\xf2\xcb\xc4\xbc\xdb",  // 买四价
    "\xc2\xf2\xce\xe5\xbc\xdb",  // 买五价
    "\xc2\xf2\xc1\xf9\xbc\xdb",  // 买六价
    "\xc2\xf2\xc6\xdf\xbc\xdb",  // 买七价
    "\xc2\xf2\xb0\xcb\xbc\xdb",  // 买八价
    "\xc2\xf2\xbe\xc5\xbc\xdb",  // 买九价
    "\xc2\xf2\xca\xae\xbc\xdb",  // 买十价
};

} // namespace

const char* MarketStatusName(int8_t status)
{
    // Answered before the lookup, since Pick would turn -1 into kUnknown and "not initialised"
    // would read as "unknown".
    if (status == -1)
        return kNotInitialised;
    return Pick(kMarketStatus, status, kUnknown);
}

const char* DataSourceName(int8_t source)
{
    return Pick(kDataSource, source, "INV");
}

const char* OrderStatusName(int8_t status)
{
    if (status == -1)
        return kInvalidOrder;
    return Pick(kOrderStatus, status, "OS_ERROR!");
}

char OrderSideCode(int8_t direction)
{
    switch (direction) {
    case 0: return 'B';
    case 1: return 'S';
    case 2: return 'R';
    default: return 'N';
    }
}

const char* OrderSideName(int8_t direction)
{
    return Pick(kOrderSide, direction, "-");
}

// Here 0 and an undefined number stay apart, as '-' and 'N'; OffsetFlagName and OffsetFlagLabel
// show "-" for both.
char OffsetFlagCode(int8_t offset)
{
    switch (offset) {
    case 0: return '-';
    case 1: return 'O';
    case 2: return 'C';
    case 3: return 'T';
    case 4: return 'A';
    default: return 'N';
    }
}

// Names only open and close. 3 and 4, which OffsetFlagLabel tells apart, come out as "-" here.
const char* OffsetFlagName(int8_t offset)
{
    return offset == 1 ? kOpen : offset == 2 ? kClose : "-";
}

const char* OffsetFlagLabel(int8_t offset)
{
    switch (offset) {
    case 1: return kOpen;
    case 2: return kClose;
    case 3: return "\xc6\xbd\xbd\xf1";  // 平今
    case 4: return "\xcf\xc8\xc6\xbd";  // 先平
    default: return "-";
    }
}

const char* HedgeFlagName(int8_t hedge)
{
    return hedge == 1 ? kSpeculation : hedge == 2 ? kHedge : "-";
}

const char* AlgoTypeName(int32_t type)
{
    // Types count from 1: type 1 is entry 0 (TWAP), type 3 is entry 2 (Stacker), and type 0
    // becomes -1 and gets the fallback.
    return Pick(kAlgoType, type - 1, "-");
}

const char* AlgoStatusName(int32_t status)
{
    return Pick(kAlgoStatus, status + 1, "-");
}

const char* AlgoChildStatusName(int32_t status)
{
    return Pick(kAlgoChildStatus, status + 1, "-");
}

const char* SysInfoTypeName(int8_t type)
{
    return Pick(kSysInfoType, type, "-");
}

const char* CounterTypeName(int32_t index)
{
    // Only 0 to 10 are defined; anything else gets an empty text rather than a
    // read past the table.
    return Pick(kCounterTypes, index, "");
}

// The reverse of CounterTypeName for 0 to 10. The match is exact and case-sensitive, so "CTP"
// gives 1 and "ctp" gives -1. A null name also gives -1, checked first because strcmp may not be
// given null.
int32_t CounterTypeIndex(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < kCounterTypeCount; ++i)
        if (std::strcmp(kCounterTypes[i], name) == 0)
            return i;
    return -1;
}

// Uses the numbering of AlgoStatusName. A child status does not belong here: its 2 is 已发送, and its
// stopped state, 4, would count as not ended.
bool IsAlgoEnded(int32_t status)
{
    return status == 2 || status == 3;
}

bool IsFinishedOrStoppedText(const char* text)
{
    // Compares the bytes, not the pointers, so a text copied out of a table and back still
    // matches. Null is simply no match.
    return text && (std::strcmp(text, kFinished) == 0 || std::strcmp(text, kStopped) == 0);
}

const char* BookLevelName(int8_t level)
{
    // Taken as an unsigned byte: -1 is 255 and falls outside the table.
    return Pick(kBookLevel, static_cast<uint8_t>(level), "-");
}
