#include "stores/CheckedCsv.h"

#include "foundation/Logger.h"
#include "foundation/TypedCsv.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct DataLine
{
    int number;
    std::string text;
};

enum class Read { Line, End, TooLong };

// One line the way the typed-CSV reader takes it: LF ends it, a CR right
// before the LF is dropped, more than kMaxLine characters ends the reading.
Read NextLine(std::FILE* file, std::string& line)
{
    line.clear();
    bool any = false;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(static_cast<char>(c));
    }
    if (!any)
        return Read::End;
    if (c == '\n' && !line.empty() && line.back() == '\r'
        && line.size() <= static_cast<size_t>(TypedCsvLayout::kMaxLine) + 1)
        line.pop_back();
    return line.size() > static_cast<size_t>(TypedCsvLayout::kMaxLine) ? Read::TooLong : Read::Line;
}

// The data lines of the file, in the order the reader makes records of them.
bool ScanDataLines(const char* path, bool headerGiven, bool noExtraLine, std::vector<DataLine>& out)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    std::string line;
    int number = 0;
    bool ok = true;
    if (!headerGiven) {
        ++number;
        if (NextLine(file, line) == Read::TooLong)
            ok = false;
    }
    if (ok && !noExtraLine) {
        ++number;
        if (NextLine(file, line) != Read::Line)
            ok = false;
    }
    while (ok && NextLine(file, line) == Read::Line) {
        ++number;
        if (!line.empty() && line[0] == '#')
            continue;
        out.push_back({number, line});
    }
    std::fclose(file);
    return true;
}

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
    if (field.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(field.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE)
        return false;
    return !int32 || (v >= INT_MIN && v <= INT_MAX);
}

bool IsReal(const std::string& field)
{
    if (field.empty())
        return false;
    char* end = nullptr;
    std::strtod(field.c_str(), &end);
    return *end == '\0';
}

// Empty when the line fits the columns, else why not.
std::string CheckLine(const std::string& line, const TypedCsvReader& reader)
{
    const char* p = line.c_str();
    const char* const stop = p + line.size();
    for (size_t i = 0; i < reader.columns.size(); ++i) {
        if (!p)
            return "missing field " + std::to_string(i + 1) + " of " + std::to_string(reader.columns.size());
        const void* delimiter = reader.delimiter ? std::memchr(p, reader.delimiter, stop - p) : nullptr;
        const char* end = delimiter ? static_cast<const char*>(delimiter) : stop;
        const std::string field = Trimmed(p, end, reader.skipBlanks);
        const TypedCsvColumn& column = reader.columns[i];
        const std::string where = "field " + std::to_string(i + 1) + " '" + field + "'";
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
        case TypedCsvColumn::Double:
            if (!IsReal(field))
                return where + " is not a number";
            break;
        case TypedCsvColumn::Char:
            if (field.size() > 1)
                return where + " is not one character";
            break;
        case TypedCsvColumn::Text:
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
                                   bool noExtraLine, const char* what)
{
    CheckedCsvLoad result;
    result.loaded = reader.Load(path, header, noExtraLine);
    result.rowsRead = static_cast<int>(reader.rows.size());
    if (!result.loaded || reader.rows.empty())
        return result;

    std::vector<DataLine> lines;
    if (!ScanDataLines(path, header != nullptr, noExtraLine, lines) || lines.size() != reader.rows.size()) {
        LOG_ERROR("%s %s: lines could not be matched to records; rows taken unchecked.", what, path);
        return result;
    }
    std::vector<char*> kept;
    kept.reserve(reader.rows.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string reason = CheckLine(lines[i].text, reader);
        if (reason.empty()) {
            kept.push_back(reader.rows[i]);
            result.rowLines.push_back(lines[i].number);
            continue;
        }
        LOG_WARN("%s %s line %d skipped: %s", what, path, lines[i].number, reason.c_str());
        result.issues.push_back({lines[i].number, reason});
        std::free(reader.rows[i]);  // never handed out
    }
    reader.rows.swap(kept);
    return result;
}
