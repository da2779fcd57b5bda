/*
 * Turns the command-line fault text into ChaosRule values, writes a rule back as text, and sets up
 * the board that records which rules have acted. ParseChaosRules splits the text at commas and
 * hands each trimmed part to ParseOne, which picks the kind by name and fills just the fields that
 * kind uses. The first failure ends the parse with a message through Fail. A ChaosBoard then takes
 * a list of rules and starts with none of them claimed.
 */
#include "DeskChaos.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

constexpr int kMaxDelayMs = 600000;

// A whole decimal number within [low, high]; false otherwise.
bool ReadNumber(const QString& text, qint64 low, qint64 high, qint64* out)
{
    // Digits only, because toLongLong alone would also take a sign or surrounding blanks. Ten
    // digits cannot overflow a qint64, so the range check sees the true value.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
    if (!digits.match(text).hasMatch())
        return false;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < low || value > high)
        return false;
    *out = value;
    return true;
}

// Returns false so that a caller can report and leave in one statement; a null error drops the
// message.
bool Fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

bool ParseOne(const QString& text, ChaosRule* rule, QString* error)
{
    // Only the first colon splits: "delay:15/7:500" gives the name "delay" and the argument
    // "15/7:500".
    const int colon = text.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? text : text.left(colon);
    const QString argument = colon < 0 ? QString() : text.mid(colon + 1);
    // Tells "dup-fragments:" from "dup-fragments", since the argument is empty in both.
    const bool hasArgument = colon >= 0;
    qint64 number = 0;

    if (name == QLatin1String("drop") || name == QLatin1String("truncate") || name == QLatin1String("oversize")) {
        rule->kind = name == QLatin1String("drop")       ? ChaosRule::Drop
                     : name == QLatin1String("truncate") ? ChaosRule::Truncate
                                                         : ChaosRule::Oversize;
        // A missing argument is empty and fails here too. The upper bound keeps the cast to int
        // below lossless.
        if (!ReadNumber(argument, 1, 1000000000, &number))
            return Fail(error, QStringLiteral("chaos rule '%1': %2 needs a frame number from 1, as in %2:3")
                                   .arg(text, name));
        rule->frame = static_cast<int>(number);
        return true;
    }
    if (name == QLatin1String("delay")) {
        rule->kind = ChaosRule::Delay;
        // The shape limits only the digit count: 300/7:500 matches it and is then refused by the
        // 0-255 check.
        static const QRegularExpression shape(QStringLiteral("^([0-9]{1,3})/([0-9]{1,3}):([0-9]{1,10})$"));
        const auto m = shape.match(argument);
        qint64 type = 0, subtype = 0, ms = 0;
        if (!m.hasMatch() || !ReadNumber(m.captured(1), 0, 255, &type) ||
            !ReadNumber(m.captured(2), 0, 255, &subtype) || !ReadNumber(m.captured(3), 1, kMaxDelayMs, &ms))
            return Fail(error, QStringLiteral("chaos rule '%1': delay needs TYPE/SUBTYPE:MS (0-255, 0-255, "
                                              "1-%2 ms), as in delay:15/7:500")
                                   .arg(text, QString::number(kMaxDelayMs)));
        rule->type = static_cast<uint8_t>(type);
        rule->subtype = static_cast<uint8_t>(subtype);
        rule->delayMs = static_cast<int>(ms);
        return true;
    }
    if (name == QLatin1String("sync-drop")) {
        rule->kind = ChaosRule::SyncDrop;
        static const QRegularExpression tableName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,63}$"));
        if (!tableName.match(argument).hasMatch())
            return Fail(error, QStringLiteral("chaos rule '%1': sync-drop needs a table name, as in "
                                              "sync-drop:daily_quote")
                                   .arg(text));
        rule->table = argument;
        return true;
    }
    if (name == QLatin1String("dup-fragments")) {
        rule->kind = ChaosRule::DupFragments;
        if (hasArgument)
            return Fail(error, QStringLiteral("chaos rule '%1': dup-fragments takes no value").arg(text));
        return true;
    }
    if (name == QLatin1String("shuffle-fragments")) {
        rule->kind = ChaosRule::ShuffleFragments;
        // The upper bound is the largest uint32_t, so the cast keeps the whole seed; 0 is a valid
        // seed.
        if (!ReadNumber(argument, 0, 0xFFFFFFFFLL, &number))
            return Fail(error, QStringLiteral("chaos rule '%1': shuffle-fragments needs a seed from 0 to "
                                              "4294967295, as in shuffle-fragments:7")
                                   .arg(text));
        rule->seed = static_cast<uint32_t>(number);
        return true;
    }
    return Fail(error, QStringLiteral("unknown chaos rule '%1' (known: drop:N, truncate:N, oversize:N, "
                                      "delay:T/S:MS, sync-drop:TABLE, dup-fragments, shuffle-fragments:SEED)")
                           .arg(text));
}

} // namespace

// Gives a form ParseOne reads back to the same rule; numbers lose leading zeros, so "drop:03"
// comes back as "drop:3".
QString ChaosRule::Text() const
{
    switch (kind) {
    case Drop:
        return QStringLiteral("drop:%1").arg(frame);
    case Truncate:
        return QStringLiteral("truncate:%1").arg(frame);
    case Oversize:
        return QStringLiteral("oversize:%1").arg(frame);
    case Delay:
        return QStringLiteral("delay:%1/%2:%3").arg(int(type)).arg(int(subtype)).arg(delayMs);
    case SyncDrop:
        return QStringLiteral("sync-drop:%1").arg(table);
    case DupFragments:
        return QStringLiteral("dup-fragments");
    case ShuffleFragments:
        return QStringLiteral("shuffle-fragments:%1").arg(seed);
    }
    return QString();
}

bool ParseChaosRules(const QString& text, std::vector<ChaosRule>* rules, QString* error)
{
    // Collected apart, so a failure at a later rule leaves the caller's list untouched.
    std::vector<ChaosRule> parsed;
    const QString trimmed = text.trimmed();
    // Splitting an empty text would yield one empty part and so an error, yet blank text means no
    // rules.
    if (!trimmed.isEmpty()) {
        for (const QString& part : trimmed.split(QLatin1Char(','))) {
            const QString one = part.trimmed();
            // Catches doubled and trailing commas, as in "drop:3,,oversize:5".
            if (one.isEmpty())
                return Fail(error, QStringLiteral("empty chaos rule in '%1'").arg(text));
            ChaosRule rule;
            if (!ParseOne(one, &rule, error))
                return false;
            parsed.push_back(rule);
        }
    }
    // With null rules the text is only checked. Otherwise the old contents are replaced, and a
    // rule given twice stays as two entries.
    if (rules)
        *rules = std::move(parsed);
    return true;
}

// The header declares rules before claimed, so rules is already filled when its size is read here;
// swapping the members would break that.
ChaosBoard::ChaosBoard(std::vector<ChaosRule> list)
    : rules(std::move(list)), claimed(new std::atomic<bool>[rules.size() > 0 ? rules.size() : 1])
{
    // Before C++20 a new array of atomics starts with indeterminate values, so each flag is set
    // explicitly. Flag i belongs to rule i.
    for (size_t i = 0; i < rules.size(); ++i)
        claimed[i] = false;
}
