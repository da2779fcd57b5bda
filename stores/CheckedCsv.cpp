/*
 * Puts strict checks around TypedCsvReader so that fields which would be converted wrongly are
 * refused instead. LoadTypedCsvChecked hooks CheckLine into the reader's checkLine for one Load,
 * which tests the raw text of a line against the columns; rules.checkRecord then judges the
 * converted records. Refusals of both stages end up in result.issues, and reader.rows is left with
 * the records that passed. An empty reason string means accepted throughout.
 */
#include "stores/CheckedCsv.h"

#include "foundation/CLocaleFormat.h"
#include "foundation/Logger.h"
#include "foundation/TypedCsv.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

std::string Trimmed(const char* begin, const char* end, bool skipBlanks)
{
    if (skipBlanks) {
        while (begin < end && *begin == ' ')
            ++begin;
        while (end > begin && end[-1] == ' ')
            --end;
    }
    return std::string(begin, end);
}

bool IsInteger(const std::string& field, bool int32)
{
    // strtoll converts nothing in an empty string and leaves end at its terminator, which would
    // pass the test below as a complete number.
    if (field.empty())
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good field.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(field.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE)
        return false;
    return !int32 || (v >= INT_MIN && v <= INT_MAX);
}

// A finite number in full; "nan" only where the file's rules let it stand for
// a missing value.
bool IsReal(const std::string& field, bool nanAllowed)
{
    if (field.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double v = CStrToDouble(field.c_str(), &end);
    if (*end != '\0')
        return false;
    if (std::isnan(v))
        return nanAllowed;
    return std::isfinite(v);
}

// Empty when the line fits the columns, else why not.
std::string CheckLine(const char* line, const TypedCsvReader& reader, const CheckedCsvRules& rules)
{
    const char* p = line;
    const char* const stop = p + std::strlen(line);
    for (size_t i = 0; i < reader.columns.size(); ++i) {
        // p is null once the last field of the line is used up. "1,2" against three columns thus
        // reports field 3 missing, whereas "1,2," has an empty third field, which a text column
        // accepts and a number column refuses. Fields beyond the last column are not looked at.
        if (!p)
            return "missing field " + std::to_string(i + 1) + " of " + std::to_string(reader.columns.size());
        const void* delimiter = reader.delimiter ? std::memchr(p, reader.delimiter, stop - p) : nullptr;
        const char* end = delimiter ? static_cast<const char*>(delimiter) : stop;
        const std::string field = Trimmed(p, end, reader.skipBlanks);
        const TypedCsvColumn& column = reader.columns[i];
        const std::string where = "field " + std::to_string(i + 1) + " '" + field.substr(0, 40) + "'";
        switch (column.type) {
        case TypedCsvColumn::Int32:
            if (!IsInteger(field, true))
                return where + " is not an int32";
            break;
        case TypedCsvColumn::Int64:
            if (!IsInteger(field, false))
                return where + " is not an int64";
            break;
        case TypedCsvColumn::Float:
        case TypedCsvColumn::Double: {
            const bool nanAllowed = std::find(rules.nanColumns.begin(), rules.nanColumns.end(),
                                              static_cast<int>(i)) != rules.nanColumns.end();
            if (!IsReal(field, nanAllowed))
                return where + " is not a number";
            break;
        }
        case TypedCsvColumn::Char:
            if (field.size() > 1)
                return where + " is not one character";
            break;
        case TypedCsvColumn::Text:
            // One byte of the column is kept for the terminator: a size of 16 holds 15 characters.
            if (field.size() > static_cast<size_t>(column.size - 1))
                return where + " is longer than " + std::to_string(column.size - 1);
            break;
        }
        p = end < stop ? end + 1 : nullptr;
    }
    return {};
}

} // namespace

CheckedCsvLoad LoadTypedCsvChecked(TypedCsvReader& reader, const char* path, const char* header,
                                   bool noExtraLine, const char* what, const CheckedCsvRules& rules)
{
    CheckedCsvLoad result;
    const std::string previousWhat = reader.what;
    const auto callerCheck = reader.checkLine;
    reader.what = what ? what : "typed CSV";
    // The lambda holds references to locals of this call and to rules, so it must not stay in the
    // reader after Load. The caller's own check runs only on lines that passed ours, and its
    // reason is then reported.
    reader.checkLine = [&reader, &rules, &callerCheck](const char* line, int number) {
        std::string reason = CheckLine(line, reader, rules);
        if (reason.empty() && callerCheck)
            reason = callerCheck(line, number);
        return reason;
    };
    result.loaded = reader.Load(path, header, noExtraLine);
    reader.checkLine = callerCheck;  // ours refers to this call's rules
    reader.what = previousWhat;

    // Taken before checkRecord thins out the rows. With 97 rows and 3 refusals this is 100; if
    // checkRecord then refuses 2, Refused() is 5 and 95 records stay.
    result.rowsRead = static_cast<int>(reader.rows.size() + reader.refused.size());
    for (const TypedCsvRefusal& refusal : reader.refused)
        result.issues.push_back({refusal.line, refusal.reason});
    if (!rules.checkRecord) {
        result.rowLines = reader.rowLines;
        return result;
    }

    std::vector<char*> kept;
    std::vector<int> keptLines;
    kept.reserve(reader.rows.size());
    for (size_t i = 0; i < reader.rows.size(); ++i) {
        const int line = i < reader.rowLines.size() ? reader.rowLines[i] : 0;
        const std::string reason = rules.checkRecord(reader.rows[i]);
        if (reason.empty()) {
            kept.push_back(reader.rows[i]);
            keptLines.push_back(line);
            continue;
        }
        LOG_WARN("%s %s line %d skipped: %s", what ? what : "typed CSV", path, line, reason.c_str());
        result.issues.push_back({line, reason});
        // The swap below removes this pointer from reader.rows, so nothing reaches the freed
        // record through the reader.
        std::free(reader.rows[i]);  // never handed out
    }
    reader.rows.swap(kept);
    // The copy for the reader must come before the move, which empties keptLines.
    reader.rowLines = keptLines;
    result.rowLines = std::move(keptLines);
    // The reader's refusals were listed first and those of checkRecord after them; sorting by line
    // restores file order.
    std::stable_sort(result.issues.begin(), result.issues.end(),
                     [](const CsvRowIssue& a, const CsvRowIssue& b) { return a.line < b.line; });
    return result;
}
