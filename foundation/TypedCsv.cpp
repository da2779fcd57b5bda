/*
 * Turns delimited text into fixed-size binary records and back, driven by a header whose column
 * names start with a type code. Parsing the header sets type, offset and size of each column, and
 * reading and writing both walk that shared column list, so it has to be filled before records can
 * be handled. Loading takes a line, screens it, converts it into a zeroed record and keeps the
 * record, or lists the line as refused and goes on. Writing formats the whole line first and puts
 * it out only when the reader would accept it.
 */
#include "foundation/TypedCsv.h"

#include "foundation/CLocaleFormat.h"
#include "foundation/Logger.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

// The tokens point into text, which must outlive them. With skipBlanks "a, b," gives "a", "b" and
// "". Blanks before the very first token stay, and tokens already in the vector count in the
// result.
int SplitInPlace(char* text, std::vector<char*>& tokens, char delimiter, bool skipBlanks)
{
    if (!text || !*text)
        return 0;
    char* p = text;
    for (;;) {
        tokens.push_back(p);
        // A zero delimiter must not reach strchr: it would find the terminator, and p would then
        // step past the end of the text.
        char* end = delimiter ? std::strchr(p, delimiter) : nullptr;
        if (!end)
            break;
        *end = '\0';
        p = end + 1;
        if (skipBlanks)
            while (*p == ' ')
                ++p;
    }
    return static_cast<int>(tokens.size());
}

// ---- layout ----

bool TypedCsvLayout::ParseHeader(char* line)
{
    // SplitInPlace appends, so the fields of an earlier header have to go first. The columns are
    // cleared only after the split, so an empty line leaves the earlier ones in place.
    tokens.clear();
    if (SplitInPlace(line, tokens, ',', true) == 0)
        return false;
    columns.clear();
    int offset = 0;
    bool wide = false;
    for (const char* token : tokens) {
        TypedCsvColumn column{};
        const char code = token[0];
        if (code >= '0' && code <= '9') {
            // The digit is a power of two: "4name" takes 16 bytes, 15 for text and one for the
            // terminator.
            column = {TypedCsvColumn::Text, offset, 1 << (code - '0')};
        } else if (code == 'c') {
            column = {TypedCsvColumn::Char, offset, 1};
        } else if (code == 'i' || code == 'f') {
            // Rounds up to the next multiple of 4, as a C struct pads before such a member: offset
            // 5 becomes 8, and 8 stays 8.
            offset = (offset + 3) & ~3;
            column = {code == 'i' ? TypedCsvColumn::Int32 : TypedCsvColumn::Float, offset, 4};
        } else if (code == 'l' || code == 'd') {
            offset = (offset + 7) & ~7;
            column = {code == 'l' ? TypedCsvColumn::Int64 : TypedCsvColumn::Double, offset, 8};
            wide = true;
        } else {
            return false;
        }
        columns.push_back(column);
        offset += column.size;
    }
    // Tail padding like that of a struct: "ia,db,cc" puts its fields at 0, 8 and 16, ends at 17
    // and gives 24. Text-only layouts are rounded to 4 as well, so a matching struct of char
    // members needs a size that is a multiple of 4.
    const int align = wide ? 8 : 4;
    recordSize = (offset + align - 1) / align * align;
    return true;
}

bool TypedCsvLayout::ParseHeaderCopy(const char* text)
{
    const size_t n = std::strlen(text);
    // The parser writes terminators into its input, so it works on a copy, taken with its closing
    // NUL. The tokens stay valid until the next header replaces this buffer.
    headerText.assign(text, text + n + 1);
    return ParseHeader(headerText.data());
}

// ---- reading ----

namespace {
enum class LineRead { Line, End, TooLong };

// One line without its LF (and without a CR right before the LF). Longer than
// kMaxLine characters: TooLong, and the reading stops there.
LineRead ReadLine(std::FILE* file, char* buffer, int& length)
{
    // The caller's buffer must hold kMaxLine + 2 bytes: 1023 characters, a CR and the terminator.
    constexpr int kKeep = TypedCsvLayout::kMaxLine + 1;  // room for a CR before the LF
    length = 0;
    bool any = false;
    bool overflow = false;
    int c;
    while ((c = getc_unlocked(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        // Characters beyond the room are dropped but still consumed, so the next call starts at
        // the next line and the line numbers stay right.
        if (length < kKeep)
            buffer[length++] = static_cast<char>(c);
        else
            overflow = true;
    }
    // Only a read that meets the end at once is End; a last line without an LF is still a line.
    if (!any)
        return LineRead::End;
    // After an overflow the last stored character is not the one before the LF, so it is left
    // alone.
    if (c == '\n' && !overflow && length > 0 && buffer[length - 1] == '\r')
        --length;
    buffer[length] = '\0';
    // 1023 characters and a CR are stored as 1024 and come down to 1023, which passes; 1024
    // characters without a CR are too long.
    return overflow || length > TypedCsvLayout::kMaxLine ? LineRead::TooLong : LineRead::Line;
}

// The field as the message shows it: short, whatever its length.
std::string Quoted(const char* text)
{
    std::string shown(text, strnlen(text, 40));
    if (text[shown.size()] != '\0')
        shown += "...";
    return "'" + shown + "'";
}

std::string OutOfRange(size_t column, const char* text, const char* kind)
{
    return "field " + std::to_string(column + 1) + " " + Quoted(text) + " is out of the " + kind + " range";
}

// C conversions (leading digits, 0 when there are none), except that a value
// beyond the column's type is no value at all: false, never a clamped one.
bool ToInt64(const char* text, long long& value)
{
    // strtoll sets errno only on failure and never resets it, so an old ERANGE would refuse a good
    // number. Testing for ERANGE alone lets a text without digits through as 0.
    errno = 0;
    value = std::strtoll(text, nullptr, 10);
    return errno != ERANGE;
}

bool ToDouble(const char* text, double& value)
{
    errno = 0;
    value = CStrToDouble(text, nullptr);
    // Underflow gives a value next to 0, which is what the text says.
    return !(errno == ERANGE && std::isinf(value));
}

// Bytes of text that fit in max without cutting a GBK character in two.
int WholeCharacters(const unsigned char* text, int length, int max)
{
    int fit = 0;
    int i = 0;
    while (i < length) {
        int width = 1;
        // A lead byte followed by a digit byte opens a four-byte character, otherwise it opens a
        // two-byte one. A lead byte at the very end counts as one byte.
        if (text[i] >= 0x81 && text[i] <= 0xFE && i + 1 < length)
            width = (text[i + 1] >= 0x30 && text[i + 1] <= 0x39) ? 4 : 2;
        // With max 3 and two two-byte characters, the first fits and the second would end at 4, so
        // the result is 2.
        if (i + width > max)
            break;
        i += width;
        fit = i;
    }
    return fit;
}
} // namespace

TypedCsvReader::~TypedCsvReader()
{
    DropRows();
}

void TypedCsvReader::DropRows()
{
    // Borrowed records belong to the caller; here only the pointers to them are forgotten.
    if (!borrowed)
        for (char* row : rows)
            std::free(row);
    rows.clear();
    rowLines.clear();
    refused.clear();
}

// Leaves rows and recordSize alone. The tokens go together with headerText because they point into
// it.
void TypedCsvReader::Clear()
{
    columns.clear();
    tokens.clear();
    headerText.clear();
    header.clear();
    path.clear();
}

void TypedCsvReader::Release()
{
    DropRows();
    recordSize = 0;
    Clear();
}

// Overwrites the delimiters in text. Fields beyond the last column are ignored, and columns beyond
// the last field keep the zeros the record came with: "5,7" under three columns fills two. After a
// non-empty answer the record may be half filled and is still the caller's to free.
std::string TypedCsvReader::ParseLine(char* text, char* record) const
{
    char* p = text;
    bool fieldLeft = true;
    for (size_t i = 0; i < columns.size() && fieldLeft; ++i) {
        const TypedCsvColumn& column = columns[i];
        if (skipBlanks)
            while (*p == ' ')
                ++p;
        char* end = delimiter ? std::strchr(p, delimiter) : nullptr;
        char* next = nullptr;
        if (end) {
            *end = '\0';
            next = end + 1;
        } else {
            end = p + std::strlen(p);
            // Ends the loop before the null next could be used as a field start.
            fieldLeft = false;
        }
        char* field = record + column.offset;
        switch (column.type) {
        case TypedCsvColumn::Int32: {
            long long v = 0;
            // The range is tested on the wide value, before narrowing: 3000000000 fits a long long
            // but exceeds INT32_MAX, so the line is refused instead of wrapping to a negative
            // number.
            if (!ToInt64(p, v) || v < INT32_MIN || v > INT32_MAX)
                return OutOfRange(i, p, "int32");
            const std::int32_t w = static_cast<std::int32_t>(v);
            std::memcpy(field, &w, sizeof w);
            break;
        }
        case TypedCsvColumn::Int64: {
            long long v = 0;
            if (!ToInt64(p, v))
                return OutOfRange(i, p, "int64");
            const std::int64_t w = v;
            std::memcpy(field, &w, sizeof w);
            break;
        }
        case TypedCsvColumn::Float: {
            double v = 0;
            // A finite double such as 1e39 is beyond float, and converting it would be undefined;
            // an infinity can be converted and passes.
            if (!ToDouble(p, v) || (std::isfinite(v) && std::fabs(v) > FLT_MAX))
                return OutOfRange(i, p, "float");
            const float w = static_cast<float>(v);
            std::memcpy(field, &w, sizeof w);
            break;
        }
        case TypedCsvColumn::Double: {
            double v = 0;
            if (!ToDouble(p, v))
                return OutOfRange(i, p, "double");
            std::memcpy(field, &v, sizeof v);
            break;
        }
        case TypedCsvColumn::Char:
            *field = *p;
            break;
        case TypedCsvColumn::Text: {
            int length = static_cast<int>(end - p);
            if (skipBlanks)
                while (length > 0 && p[length - 1] == ' ')
                    --length;
            // The last byte of the column is kept for the terminator, so a 16-byte column takes 15
            // bytes of text. A longer text is shortened, not refused.
            if (length > column.size - 1) {
                length = WholeCharacters(reinterpret_cast<const unsigned char*>(p), length,
                                         column.size - 1);
                // The cut may end on a blank, which a written copy would lose on reading.
                if (skipBlanks)
                    while (length > 0 && p[length - 1] == ' ')
                        --length;
            }
            std::memcpy(field, p, static_cast<size_t>(length));
            field[column.size - 1] = '\0';
            break;
        }
        }
        p = next;
    }
    return {};
}

void TypedCsvReader::Refuse(const char* filePath, int line, std::string reason)
{
    // Logged before the reason is moved into the list, which leaves the string unspecified.
    LOG_WARN("%s %s line %d skipped: %s", what.c_str(), filePath, line, reason.c_str());
    refused.push_back({line, std::move(reason)});
}

// Earlier rows are dropped first, so a failed Load does not leave old data behind. When it fails
// in the middle of the file, the rows read so far stay in place and are still owned by the reader.
bool TypedCsvReader::Load(const char* filePath, const char* givenHeader, bool noExtraLine)
{
    DropRows();
    if (givenHeader) {
        if (std::strlen(givenHeader) > static_cast<size_t>(kMaxLine))
            return false;
        callerHeader = givenHeader;
    }
    if (!filePath)
        return false;
    std::FILE* file = std::fopen(filePath, "rb");
    if (!file)
        return false;
    // Closes the file on each of the returns below.
    struct Closer { std::FILE* f; ~Closer() { std::fclose(f); } } closer{file};

    char buffer[kMaxLine + 2];
    int length = 0;
    int number = 0;  // of the line last read
    if (givenHeader) {
        header.clear();
    } else {
        // A header cut short would describe other columns than the file has.
        const LineRead r = ReadLine(file, buffer, length);
        if (r == LineRead::TooLong)
            return false;
        // An empty file gives an empty header, which does not parse, so Load fails just below.
        header = r == LineRead::Line ? std::string(buffer, static_cast<size_t>(length))
                                     : std::string();
        ++number;
    }
    if (!ParseHeaderCopy(givenHeader ? callerHeader.c_str() : header.c_str()))
        return false;
    if (!noExtraLine) {
        // The file's own header line, whatever it holds.
        if (ReadLine(file, buffer, length) == LineRead::End)
            return true;
        ++number;
    }

    for (;;) {
        const LineRead r = ReadLine(file, buffer, length);
        if (r == LineRead::End)
            break;
        ++number;
        if (r == LineRead::TooLong) {
            // Rows after it are still rows of the file.
            Refuse(filePath, number, "longer than " + std::to_string(kMaxLine) + " characters");
            continue;
        }
        if (buffer[0] == '#')
            continue;
        // Tested at data lines only, so a file without any loads whatever the record size is.
        if (recordSize < 1 || recordSize > kMaxRecord)
            return false;
        if (std::memchr(buffer, '\0', static_cast<size_t>(length))) {
            // The C conversions would stop at it and pass the cut field as whole.
            Refuse(filePath, number, "holds a NUL byte");
            continue;
        }
        // Has to run before ParseLine, which cuts the line apart at its delimiters.
        if (checkLine) {
            std::string reason = checkLine(buffer, number);
            if (!reason.empty()) {
                Refuse(filePath, number, std::move(reason));
                continue;
            }
        }
        // Zeroed memory gives missing fields and padding a defined value. It has to come from the
        // C allocator because the owner of the rows frees them with std::free.
        char* record = static_cast<char*>(std::calloc(1, static_cast<size_t>(recordSize)));
        if (!record)
            return false;
        std::string reason = ParseLine(buffer, record);
        if (!reason.empty()) {
            // The record is not in rows yet, so nothing else would free it.
            std::free(record);
            Refuse(filePath, number, std::move(reason));
            continue;
        }
        rows.push_back(record);
        // Pushed together with the record, so that rowLines[i] belongs to rows[i].
        rowLines.push_back(number);
    }
    return true;
}

// ---- writing ----

TypedCsvWriter::TypedCsvWriter(const char* filePath, std::ios_base::openmode mode)
{
    if (filePath)
        path = filePath;
    // Created even without a path, so the other methods can use out without a null test.
    out = std::make_unique<std::ofstream>();
    if (filePath)
        out->open(filePath, std::ios::out | std::ios::binary | mode);
    if (!out->is_open())
        LOG_ERROR("Can't Open %s to write csv.", path.c_str());
}

// Defined here because the header sees only an incomplete std::ofstream, which unique_ptr could
// not delete.
TypedCsvWriter::~TypedCsvWriter() = default;

bool TypedCsvWriter::IsOpen() const
{
    // A stream stays open after a failed write, so its state counts too.
    return out->is_open() && out->good();
}

bool TypedCsvWriter::WriteHeader(const char* text)
{
    if (!text || !ParseHeaderCopy(text))
        return false;
    if (!IsOpen())
        return false;
    *out << text << '\n';
    // Pushes the buffered bytes out now, so that good() reflects this write and not just the
    // buffering.
    out->flush();
    return out->good();
}

namespace {
bool BreaksLine(char c)
{
    return c == ',' || c == '\n' || c == '\r';
}
} // namespace

// Builds the full line even when the answer is false, because the caller logs it.
bool TypedCsvWriter::FormatRecord(const char* record, std::string& line) const
{
    line.clear();
    bool readsBack = true;
    for (size_t i = 0; i < columns.size(); ++i) {
        const TypedCsvColumn& column = columns[i];
        const char* field = record + column.offset;
        switch (column.type) {
        case TypedCsvColumn::Int32: {
            std::int32_t v;
            std::memcpy(&v, field, sizeof v);
            line += CFormat("%d", v).constData();
            break;
        }
        case TypedCsvColumn::Int64: {
            std::int64_t v;
            std::memcpy(&v, field, sizeof v);
            line += CFormat("%lld", static_cast<long long>(v)).constData();
            break;
        }
        case TypedCsvColumn::Float: {
            float v;
            std::memcpy(&v, field, sizeof v);
            line += CFormat("%f", static_cast<double>(v)).constData();
            break;
        }
        case TypedCsvColumn::Double: {
            double v;
            std::memcpy(&v, field, sizeof v);
            line += CFormat("%f", v).constData();
            break;
        }
        case TypedCsvColumn::Char:
            // A NUL is written as an empty field, which ParseLine turns back into a NUL.
            if (*field) {
                readsBack = readsBack && !BreaksLine(*field);
                line += *field;
            }
            break;
        case TypedCsvColumn::Text: {
            // Bounded by the column, so a text without a terminator does not run into the next
            // field.
            const size_t n = strnlen(field, static_cast<size_t>(column.size - 1));
            for (size_t k = 0; k < n; ++k)
                readsBack = readsBack && !BreaksLine(field[k]);
            line.append(field, n);
            break;
        }
        }
        if (i + 1 < columns.size())
            line += ',';
    }
    if (!line.empty() && line[0] == '#')
        readsBack = false;  // would read back as a comment
    // Load refuses a line this long and reads on, so the record would be missing from the rows.
    if (line.size() > static_cast<size_t>(kMaxLine))
        readsBack = false;  // would end the reading there
    return readsBack;
}

bool TypedCsvWriter::WriteRecord(const void* record)
{
    if (!IsOpen() || !record)
        return false;
    // Without a parsed header there is nothing to write, which counts as success.
    if (columns.empty())
        return true;
    std::string line;
    if (!FormatRecord(static_cast<const char*>(record), line)) {
        LOG_WARN("Record not written to %s: it would not read back: %.200s", path.c_str(),
                 line.c_str());
        return false;
    }
    line += '\n';
    out->write(line.data(), static_cast<std::streamsize>(line.size()));
    out->flush();
    return out->good();
}

// A null text writes no header line and uses the columns parsed earlier. A refused record does not
// stop the others; it only turns the result false. The file is closed at the end, so later writes
// on this object fail.
bool TypedCsvWriter::Write(const std::vector<char*>& records, const char* text)
{
    bool ok = IsOpen();
    if (text) {
        if (ParseHeaderCopy(text)) {
            if (IsOpen()) {
                *out << text << '\n';
                out->flush();
            }
        } else {
            ok = false;
        }
    }
    for (const char* record : records)
        if (!WriteRecord(record))
            ok = false;
    if (out->is_open()) {
        out->flush();
        ok = ok && out->good();
        out->close();
    }
    return ok;
}
