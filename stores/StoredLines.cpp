/*
 * Remembers the form in which each line was last stored and tells a save how much of it has
 * changed. Compare only reads; the memory moves on through Note. Noting a line whose write failed
 * would make the next Compare answer None and the change would stay unwritten.
 */
#include "stores/StoredLines.h"

#include <iterator>

LineChange StoredLines::Compare(const StoredLineKey& key, const StoredLineForm& form) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = forms.find(key);
    if (found == forms.end() || found->second.holds != form.holds)
        return LineChange::Whole;
    return found->second.marks == form.marks ? LineChange::None : LineChange::Marks;
}

void StoredLines::Note(const StoredLineKey& key, const StoredLineForm& form)
{
    std::lock_guard<std::mutex> lock(mutex);
    forms[key] = form;
}

void StoredLines::Forget(int32_t account)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (account == 0) {
        forms.clear();
        return;
    }
    for (auto it = forms.begin(); it != forms.end();)
        it = it->first.account == account ? forms.erase(it) : std::next(it);
}

std::shared_ptr<StoredLines> StoredLinesOf(uint64_t store)
{
    static std::mutex* const mutex = new std::mutex;
    static uint64_t serial = 0;
    static auto* const lines = new std::shared_ptr<StoredLines>;
    std::lock_guard<std::mutex> lock(*mutex);
    // A new serial replaces the whole set; whoever still holds the old pointer keeps the old set
    // alive. The null test covers the first call, even with serial 0.
    if (!*lines || serial != store) {
        *lines = std::make_shared<StoredLines>();
        serial = store;
    }
    return *lines;
}
