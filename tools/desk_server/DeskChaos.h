#pragma once

// Faults the desk server puts on purpose into what it sends, so that tests and
// developers can see how a client copes with a link that breaks at a chosen
// point. Rules act on frames the server sends on client links of the main port
// (heartbeats are not counted); each rule acts once, on the first link that
// reaches it, so the next link is clean.
//
//   drop:N               half of frame N goes out, then the link closes
//   truncate:N           frame N announces more bytes than it carries, then the link closes
//   oversize:N           frame N announces 65535 bytes
//   delay:T/S:MS         the first reply of type T, subtype S is held MS ms (what follows waits behind it)
//   sync-drop:TABLE      the link closes halfway through the fragments of TABLE's 15/7 reply
//   dup-fragments        every fragment of the first fragmented reply goes out twice
//   shuffle-fragments:SEED  the fragments of the first reply of two or more go out in an order drawn from SEED
//
// Frames are counted from 1 on each link; a fragment is a frame of its own.

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct ChaosRule
{
    enum Kind { Drop, Truncate, Oversize, Delay, SyncDrop, DupFragments, ShuffleFragments };

    Kind kind = Drop;
    int frame = 0;            // Drop, Truncate, Oversize
    uint8_t type = 0;         // Delay
    uint8_t subtype = 0;      // Delay
    int delayMs = 0;          // Delay
    QString table;            // SyncDrop
    uint32_t seed = 0;        // ShuffleFragments

    // The rule as it is written on the command line.
    QString Text() const;
};

// Parses "RULE[,RULE]" (blanks around a rule ignored; an empty text is no
// rule). False with a message naming the first rule not understood.
bool ParseChaosRules(const QString& text, std::vector<ChaosRule>* rules, QString* error);

// One set of rules and which of them have acted, shared by the server's links.
class ChaosBoard
{
public:
    explicit ChaosBoard(std::vector<ChaosRule> rules);

    const std::vector<ChaosRule>& Rules() const { return rules; }
    // True for the one caller that takes the rule first.
    bool Claim(size_t index) { return !claimed[index].exchange(true); }
    bool Claimed(size_t index) const { return claimed[index].load(); }

private:
    const std::vector<ChaosRule> rules;
    std::unique_ptr<std::atomic<bool>[]> claimed;
};
