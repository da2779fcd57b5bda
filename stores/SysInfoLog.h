#pragma once

#include "app/records/SysInfo.h"

#include <cstdint>
#include <functional>
#include <string>

using INSTRUMENT = int64_t;

// History of every system message posted in this run, ordered by the time of
// day of its stamp (the date plays no part); messages of the same millisecond
// stay in posting order. Any thread may add; walks hold the same lock.
class SysInfoLog
{
public:
    // `desk`: a notice of the desk (SysInfo::PostForDesk), not the user's.
    static void Add(const SysInfo& info, bool desk = false);
    // Visits every message in order under the history's lock; the visitor must
    // not post.
    static void ForEach(const std::function<void(const SysInfo&)>& visit);
    static size_t Count();
    // At a change of user the messages of the user before leave with his
    // windows, and each gap said to him is said again; the desk's notices,
    // each said once, stay for the next user.
    static void ForgetUser();
    // Empties the history, as a new run starts. For tests only: a case that
    // moved the clock ahead leaves messages sorting after every later one.
    static void ClearForTests();
};

// Where SysInfo::Post hands a message after filing it: the system-message
// panel installs itself here when it exists; an empty function removes it.
// The panel is called on the posting thread and must only queue the message.
void InstallSysInfoPanel(std::function<void(const SysInfo&)> panel);

// A piece of market data that a computation found missing.
enum MissingDataKind : int32_t {
    MDK_Instruction = 0,
    MDK_Volatility = 1,
    MDK_DividendRate = 2,
    MDK_RiskFreeRate = 3,
    MDK_PreviousClose = 4,
    MDK_LastPrice = 5,
};

struct MissingDataNotice
{
    int32_t Kind = MDK_Instruction;
    INSTRUMENT Instrument = 0;
    std::string Detail;  // 8-bit (GBK)
};

// GBK name of a kind 0..5; "-" otherwise.
const char* MissingDataKindName(int32_t kind);

// Posts a message for a (kind, instrument) pair once per trading day: true when the
// notice was new and has been posted, false when that pair was reported
// before (the detail plays no part). Serialised by the register's own lock,
// which is held while posting.
bool ReportMissingData(const MissingDataNotice& notice);
// Forgets the pairs of a kind reported, so that each is said again (a
// kind said once a trading day). Any thread.
void ForgetMissingData(int32_t kind);
// A new trading day of a running desk: each gap is said again, once that day.
void StartMissingDataDay();
// Forgets what was reported, as a new run would. For tests only.
void ResetMissingDataForTests();

// Posts the message once a run for its key (a gap the desk works round, met
// again at every fill or refresh), and logs its text at warning level: true
// when it was posted now. Any thread.
bool PostOnce(const std::string& key, const SysInfo& info);
// Forgets the keys said, as a new run would. For tests only.
void ForgetPostedOnceForTests();
