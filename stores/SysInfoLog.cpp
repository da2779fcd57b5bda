/*
 * Keeps system messages by time of day, passes them to the installed panel and holds back repeats.
 * Posts run through PostAs, which files the message first and then calls the panel, so a panel
 * that reads the history already finds it there. ReportMissingData and PostOnce stand in front,
 * each with its own set of what was already said. History, panel, register and said-once keys each
 * have their own mutex.
 */
#include "stores/SysInfoLog.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"

#include "stores/SecuInfoManager.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace {

struct Filed
{
    SysInfo info;
    bool desk = false;  // the desk's, not the user's: stays across a change of user
};

struct History
{
    std::mutex mutex;
    std::multimap<int32_t, Filed> messages;  // by millisecond of the day
};

History& TheHistory()
{
    static History history;
    return history;
}

struct PanelSlot
{
    std::mutex mutex;
    std::function<void(const SysInfo&)> panel;
};

PanelSlot& ThePanel()
{
    static PanelSlot slot;
    return slot;
}

struct MissingRegister
{
    std::mutex mutex;
    std::set<std::pair<int32_t, INSTRUMENT>> reported;
};

MissingRegister& TheRegister()
{
    static MissingRegister reg;
    return reg;
}

const char* const kMissingKindNames[] = {
    "\xd6\xb8\xc1\xee",                      // 指令
    "\xb2\xa8\xb6\xaf\xc2\xca",              // 波动率
    "\xb7\xd6\xba\xec\xc2\xca",              // 分红率
    "\xce\xde\xb7\xe7\xcf\xd5\xc0\xfb\xc2\xca",  // 无风险利率
    "\xd7\xf2\xca\xd5\xbc\xdb",              // 昨收价
    "\xd7\xee\xd0\xc2\xbc\xdb",              // 最新价
};

} // namespace

void SysInfoLog::Add(const SysInfo& info, bool desk)
{
    History& history = TheHistory();
    std::lock_guard<std::mutex> lock(history.mutex);
    // Equal keys go after the ones already there, so posting order is kept.
    history.messages.emplace(info.Time.GetMsOfDay(), Filed{info, desk});
}

// The visitor runs with the history locked. It must not post, count or visit again from inside:
// the mutex is not recursive.
void SysInfoLog::ForEach(const std::function<void(const SysInfo&)>& visit)
{
    History& history = TheHistory();
    std::lock_guard<std::mutex> lock(history.mutex);
    for (const auto& entry : history.messages)
        visit(entry.second.info);
}

size_t SysInfoLog::Count()
{
    History& history = TheHistory();
    std::lock_guard<std::mutex> lock(history.mutex);
    return history.messages.size();
}

// Drops the user's messages, keeps the desk's, and empties the missing-data register so that the
// same gaps are reported again to the next user. The keys of PostOnce are left alone. The inner
// block releases the history before the register is locked.
void SysInfoLog::ForgetUser()
{
    {
        History& history = TheHistory();
        std::lock_guard<std::mutex> lock(history.mutex);
        for (auto it = history.messages.begin(); it != history.messages.end();)
            it = it->second.desk ? std::next(it) : history.messages.erase(it);
    }
    StartMissingDataDay();
}

void SysInfoLog::ClearForTests()
{
    History& history = TheHistory();
    std::lock_guard<std::mutex> lock(history.mutex);
    history.messages.clear();
}

void InstallSysInfoPanel(std::function<void(const SysInfo&)> panel)
{
    PanelSlot& slot = ThePanel();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.panel = std::move(panel);
}

void SysInfo::Post(const SysInfo& info)
{
    PostAs(info, false);
}

void SysInfo::PostForDesk(const SysInfo& info)
{
    PostAs(info, true);
}

void SysInfo::PostAs(const SysInfo& info, bool desk)
{
    SysInfoLog::Add(info, desk);
    // Copied under the lock and called outside it, so a panel may itself post or install another
    // panel without deadlock. A post that has already taken its copy can still call the old panel
    // after a replacement.
    std::function<void(const SysInfo&)> panel;
    {
        PanelSlot& slot = ThePanel();
        std::lock_guard<std::mutex> lock(slot.mutex);
        panel = slot.panel;
    }
    if (panel)
        panel(info);
}

const char* MissingDataKindName(int32_t kind)
{
    // The bound 5 is the last index of kMissingKindNames; a new kind needs both changed.
    return kind >= 0 && kind <= 5 ? kMissingKindNames[kind] : "-";
}

// Reports a gap once per kind and instrument. The register stays locked until the return, through
// Post and the panel's callback, so a panel must not call this or the functions that clear the
// register on the same thread.
bool ReportMissingData(const MissingDataNotice& notice)
{
    MissingRegister& reg = TheRegister();
    std::lock_guard<std::mutex> lock(reg.mutex);
    // The insertion is the test: a pair already present is not added and the notice ends here.
    // Detail is not part of the key, so a different detail for the same pair stays silent.
    if (!reg.reported.emplace(notice.Kind, notice.Instrument).second)
        return false;

    char text[1024];
    // snprintf cuts a long detail so that the text and its end mark fit the 1024 bytes.
    std::snprintf(text, sizeof text, "\xce\xb4\xd5\xd2\xb5\xbd%s:%s %s",  // 未找到
                  MissingDataKindName(notice.Kind), GetSecuCode(notice.Instrument),
                  notice.Detail.c_str());
    SysInfo info(SIS_Risk, 5 /* 系统 */, text);
    // Missing data is a gap the caller works round and says how: a warning.
    info.Level = SIL_Warning;
    SysInfo::Post(info);
    return true;
}

// Clears one kind for all instruments; the next report of that kind is posted again.
void ForgetMissingData(int32_t kind)
{
    MissingRegister& reg = TheRegister();
    std::lock_guard<std::mutex> lock(reg.mutex);
    for (auto it = reg.reported.begin(); it != reg.reported.end();)
        it = it->first == kind ? reg.reported.erase(it) : std::next(it);
}

void StartMissingDataDay()
{
    MissingRegister& reg = TheRegister();
    std::lock_guard<std::mutex> lock(reg.mutex);
    reg.reported.clear();
}

void ResetMissingDataForTests()
{
    MissingRegister& reg = TheRegister();
    std::lock_guard<std::mutex> lock(reg.mutex);
    reg.reported.clear();
}

namespace {

struct SaidOnce
{
    std::mutex mutex;
    std::set<std::string> keys;
};

SaidOnce& TheSaidOnce()
{
    // Never destroyed, so threads or static destructors still running at exit can use it.
    static SaidOnce* const said = new SaidOnce;
    return *said;
}

} // namespace

// The key alone decides: a second call with the same key is dropped even if its text differs. The
// key is recorded before the post, so of two threads arriving together one posts. The lock is
// released before logging and posting, so a panel may call PostOnce in turn.
bool PostOnce(const std::string& key, const SysInfo& info)
{
    {
        SaidOnce& said = TheSaidOnce();
        std::lock_guard<std::mutex> lock(said.mutex);
        if (!said.keys.insert(key).second)
            return false;
    }
    LOG_WARN("%s", FromLocal8(info.Text).toUtf8().constData());
    SysInfo::Post(info);
    return true;
}

void ForgetPostedOnceForTests()
{
    SaidOnce& said = TheSaidOnce();
    std::lock_guard<std::mutex> lock(said.mutex);
    said.keys.clear();
}
