/*
 * Checks a CSV format whose header gives each column a type code, and which is read into
 * fixed-size binary records and written from them. ParseHeader turns the header into columns with
 * offsets; Load then fills one record per accepted line and lists refused lines with their
 * reasons. The writer takes record pointers with the same kind of header and refuses records that
 * would not read back. The tests compare records as dumped text or byte by byte, and several write
 * a file and load it again. A writer lives in its own block where the file is read afterwards, so
 * that it is closed by then.
 */
#include "foundation/TypedCsv.h"

#include "foundation/LocalCodec.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
const std::string kDataDir = VELK_TEST_DATA_DIR "/typed_csv/";
const char* const kTickHeader =
    "4Date,5InnerCode,4Time,iMillisecond,dPreClosePrice,dPreSettlePrice,dLastPrice,iVolume,"
    "dAskPrice1,iAskVolume1,dBidPrice1,iBidVolume1";

// One record as "v|v|..." by the columns: numbers in C form, texts as UTF-8 of GBK.
std::string Dump(const std::vector<TypedCsvColumn>& columns, const char* record)
{
    // Field by field, the dump follows the column list alone, so it also works on records for
    // which no struct exists. memcpy reads a number without assuming anything about the alignment
    // of the pointer.
    std::string out;
    for (size_t i = 0; i < columns.size(); ++i) {
        const TypedCsvColumn& c = columns[i];
        const char* f = record + c.offset;
        char buf[64];
        switch (c.type) {
        case TypedCsvColumn::Int32: { std::int32_t v; std::memcpy(&v, f, 4); snprintf(buf, sizeof buf, "%d", v); out += buf; break; }
        case TypedCsvColumn::Int64: { std::int64_t v; std::memcpy(&v, f, 8); snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v)); out += buf; break; }
        case TypedCsvColumn::Float: { float v; std::memcpy(&v, f, 4); snprintf(buf, sizeof buf, "%g", v); out += buf; break; }
        case TypedCsvColumn::Double: { double v; std::memcpy(&v, f, 8); snprintf(buf, sizeof buf, "%g", v); out += buf; break; }
        // A zero char prints as nothing, so an empty field and a missing one look alike in the
        // expected rows.
        case TypedCsvColumn::Char: if (*f) out += *f; break;
        case TypedCsvColumn::Text:
            EXPECT_EQ(f[c.size - 1], '\0') << "text column not terminated";
            // strnlen stays inside the column even if the terminator is missing, because the
            // EXPECT above does not stop the function.
            out += FromLocal8(QByteArray(f, static_cast<int>(strnlen(f, c.size)))).toStdString();
            break;
        }
        if (i + 1 < columns.size())
            out += '|';
    }
    return out;
}

std::vector<std::string> DumpRows(const TypedCsvReader& reader)
{
    std::vector<std::string> out;
    for (const char* row : reader.rows)
        out.push_back(Dump(reader.columns, row));
    return out;
}

// Writes the bytes as they are, so CR LF and NUL arrive unchanged, and truncates an older file of
// the same name. The file is closed when f goes out of scope, before the caller loads it. The path
// is returned in the file system's encoding because the reader takes a char pointer.
std::string WriteFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return QFile::encodeName(path).toStdString();
}

// Opened without text translation, so a carriage return written by mistake would show up in the
// comparison.
QByteArray ReadFile(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}
} // namespace

// ---- header and layout ----

TEST(TypedCsvHeader, LayoutOfColumns)
{
    struct Case
    {
        const char* header;
        bool ok;
        std::vector<int> offsets;  // of the columns in place afterwards
        int recordSize;            // -1: not checked
    };
    // Numbers are aligned to their own size and texts are not aligned: in "cA,lB,cC" the int64
    // moves from 1 to 8. The record is rounded up to a multiple of 4, or of 8 when it holds an
    // 8-byte number, so "4A,cB" takes 20 bytes for 17 and the last C column above ends a record of
    // 24. Blanks may follow a comma but not precede the first column. After an error the columns
    // before the bad one stay in place.
    const Case cases[] = {
        {kTickHeader, true, {0, 16, 48, 64, 72, 80, 88, 96, 104, 112, 120, 128}, 136},
        {"iA,cB,dC", true, {0, 4, 8}, 16},
        {"4A,cB", true, {0, 16}, 20},
        {"cA,iB", true, {0, 4}, 8},
        {"cA,lB,cC", true, {0, 8, 16}, 24},
        {"cA,fB", true, {0, 4}, 8},
        {"0A", true, {0}, 4},
        {"9A,9B,9C", true, {0, 512, 1024}, 1536},
        {"iA, dB,  cC", true, {0, 8, 16}, 24},
        {"iA,,iB", false, {0}, -1},
        {"xA", false, {}, -1},
        {"iA,iB,", false, {0, 4}, -1},
        {"iA,dB,xC,iD", false, {0, 8}, -1},
        {"", false, {}, -1},
        {" iA", false, {}, -1},
    };
    for (const Case& c : cases) {
        TypedCsvReader reader;
        // ParseHeader takes writable text, so it gets a copy and not the literal.
        std::string line = c.header;
        EXPECT_EQ(reader.ParseHeader(line.data()), c.ok) << c.header;
        std::vector<int> offsets;
        for (const TypedCsvColumn& col : reader.columns)
            offsets.push_back(col.offset);
        EXPECT_EQ(offsets, c.offsets) << c.header;
        if (c.recordSize >= 0) {
            EXPECT_EQ(reader.recordSize, c.recordSize) << c.header;
        }
    }
}

TEST(TypedCsvHeader, ColumnKindsAndSizes)
{
    TypedCsvReader reader;
    // The first character of a column is its code and the rest its name. A digit n means a text of
    // 2 to the power n bytes: 0 gives 1, 3 gives 8 and 9 gives 512.
    std::string line = "0a,3b,9c,cd,ie,lf,fg,dh";
    ASSERT_TRUE(reader.ParseHeader(line.data()));
    // The plain numbers pin down the values of the type enumeration as well: int32 0, int64 1,
    // float 2, double 3, char 4, text 5.
    const int types[] = {5, 5, 5, 4, 0, 1, 2, 3};
    const int sizes[] = {1, 8, 512, 1, 4, 8, 4, 8};
    ASSERT_EQ(reader.columns.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(reader.columns[i].type, types[i]) << i;
        EXPECT_EQ(reader.columns[i].size, sizes[i]) << i;
    }
}

TEST(TypedCsvSplit, SplitsInPlace)
{
    struct Case { const char* text; char delimiter; bool skip; std::vector<std::string> tokens; };
    // A trailing delimiter opens one more empty token, so "," gives two, but empty text gives
    // none. Blanks after a delimiter go only when skipping is asked for.
    const Case cases[] = {
        {"a,b,c", ',', true, {"a", "b", "c"}},
        {"a,  b, c", ',', true, {"a", "b", "c"}},
        {"a,  b", ',', false, {"a", "  b"}},
        {"a,", ',', true, {"a", ""}},
        {",", ',', true, {"", ""}},
        {"a;b,c", ';', true, {"a", "b,c"}},
        {"", ',', true, {}},
    };
    for (const Case& c : cases) {
        // The tokens point into this string, so it must outlive them and is copied anew for each
        // case.
        std::string text = c.text;
        std::vector<char*> tokens;
        const int n = SplitInPlace(text.data(), tokens, c.delimiter, c.skip);
        std::vector<std::string> found(tokens.begin(), tokens.end());
        EXPECT_EQ(found, c.tokens) << c.text;
        EXPECT_EQ(n, static_cast<int>(c.tokens.size())) << c.text;
    }
    std::vector<char*> tokens;
    // A null text is allowed and adds nothing.
    EXPECT_EQ(SplitInPlace(nullptr, tokens, ',', true), 0);
    std::string more = "x,y";
    tokens.push_back(nullptr);  // appended to what is there; the count is of the whole list
    EXPECT_EQ(SplitInPlace(more.data(), tokens, ',', true), 3);
}

// ---- reading ----

TEST(TypedCsvRead, LinesToRecords)
{
    struct Case
    {
        const char* name;
        QByteArray file;
        const char* header;  // null: the file's first line
        bool noExtraLine;
        bool skipBlanks;
        char delimiter;
        bool ok;
        std::vector<std::string> rows;
    };
    // These two lengths sit on either side of the limit: 1023 characters still fit, 1024 do not. A
    // line end does not count.
    const QByteArray line1023(1023, 'a');
    const QByteArray line1024(1024, 'a');
    // The result of Load and the rows are separate matters: a line with a bad value is dropped and
    // Load still succeeds, while a bad or missing header makes it fail. A record that is too large
    // fails only once a data line needs it, so the file holding just a comment passes. With a null
    // header the first line is used up as the header, and noExtraLine false then skips one line
    // more.
    const Case cases[] = {
        {"blanks around fields", " 12, abc  ,x\n", "iA,4B,cC", true, true, ',', true, {"12|abc|x"}},
        {"blanks kept", " 12, abc  ,x\n", "iA,4B,cC", true, false, ',', true, {"12| abc  |x"}},
        {"missing field stays zero", "5\n", "iA,iB", true, true, ',', true, {"5|0"}},
        {"empty field", "7,,8\n", "iA,iB,iC", true, true, ',', true, {"7|0|8"}},
        {"extra fields ignored", "1,2,3,4\n", "iA,iB", true, true, ',', true, {"1|2"}},
        {"comment between rows", "1\n#x,y\n2\n", "iA", true, true, ',', true, {"1", "2"}},
        {"text of code 0 is empty", "hello,3\n", "0A,iB", true, true, ',', true, {"|3"}},
        {"text cut to size - 1", "abcdefghij\n", "3A", true, true, ',', true, {"abcdefg"}},
        {"own delimiter", "1;a,b;2.5\n", "iA,4B,dC", true, true, ';', true, {"1|a,b|2.5"}},
        {"given header skips line 1", "iA\n4\n", "iA", false, true, ',', true, {"4"}},
        {"given header, no skip", "iA\n4\n", "iA", true, true, ',', true, {"0", "4"}},
        {"header from file", "iA,dB\n1,2.5\n", nullptr, true, true, ',', true, {"1|2.5"}},
        {"header from file then one line skipped", "iA\n1\n2\n", nullptr, false, true, ',', true,
         {"2"}},
        {"leading digits", "12abc,-7x,1e3\n", "iA,lB,dC", true, true, ',', true, {"12|-7|1000"}},
        {"int64 range", "-9223372036854775808,9223372036854775807\n", "lA,lB", true, true, ',',
         true, {"-9223372036854775808|9223372036854775807"}},
        {"int32 out of range is no record", "99999999999,-99999999999\n3,4\n", "iA,iB", true, true,
         ',', true, {"3|4"}},
        {"float out of range is no record", "1e300,-1e300\n", "fA,fB", true, true, ',', true, {}},
        {"CR LF", "1,a\r\n2,b\r\n", "iA,2B", true, true, ',', true, {"1|a", "2|b"}},
        {"last line without line end", "1\n2", "iA", true, true, ',', true, {"1", "2"}},
        {"record too large at first data line", "x\n", "9A,9B,9C", true, true, ',', false, {}},
        {"record too large, no data", "#only a comment\n", "9A,9B,9C", true, true, ',', true, {}},
        {"1023 characters read", line1023 + "\n1\n", "3A", true, true, ',', true,
         {"aaaaaaa", "1"}},
        {"1023 characters with CR LF", line1023 + "\r\n1\r\n", "3A", true, true, ',', true,
         {"aaaaaaa", "1"}},
        {"1024 characters are skipped, the reading goes on", "1\n" + line1024 + "\n2\n", "3A", true,
         true, ',', true, {"1", "2"}},
        {"bad header", "1\n", "iA,qB", true, true, ',', false, {}},
        {"empty file, header from file", "", nullptr, true, true, ',', false, {}},
        {"header too long in file", line1024 + "\n", nullptr, true, true, ',', false, {}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        const std::string path = WriteFile(dir, "case.csv", c.file);
        TypedCsvReader reader;
        // Both settings steer the splitting, so they have to be set before Load.
        reader.skipBlanks = c.skipBlanks;
        reader.delimiter = c.delimiter;
        EXPECT_EQ(reader.Load(path.c_str(), c.header, c.noExtraLine), c.ok) << c.name;
        EXPECT_EQ(DumpRows(reader), c.rows) << c.name;
        reader.Release();
    }
}

TEST(TypedCsvRead, RefusesWhatCannotBeRead)
{
    TypedCsvReader reader;
    EXPECT_FALSE(reader.Load("/nonexistent/dir/file.csv", "iA", true));
    EXPECT_FALSE(reader.Load(nullptr, "iA", true));
    const std::string longHeader = "iA" + std::string(1022, 'x');  // 1024 characters
    EXPECT_FALSE(reader.Load((kDataDir + "tick_lf.csv").c_str(), longHeader.c_str(), true));
    // One character less is accepted. It is still a single int column, since all after the code
    // belongs to the name.
    const std::string header1023 = "iA" + std::string(1021, 'x');
    EXPECT_TRUE(reader.Load((kDataDir + "tick_lf.csv").c_str(), header1023.c_str(), false));
    EXPECT_EQ(reader.callerHeader, header1023);
}

TEST(TypedCsvRead, TickFileCrLfReadsLikeLf)
{
    // The caller supplies the header here, so noExtraLine is false to step over the header line in
    // the file.
    TypedCsvReader lf, crlf;
    ASSERT_TRUE(lf.Load((kDataDir + "tick_lf.csv").c_str(), kTickHeader, false));
    ASSERT_TRUE(crlf.Load((kDataDir + "tick_crlf.csv").c_str(), kTickHeader, false));
    ASSERT_EQ(lf.recordSize, 136);
    const std::vector<std::string> expected = {
        "20240105|600000.SH|09:30:03|500|10.25|0|10.31|1200|10.32|300|10.3|500",
        "20240105|IF2401.CFE|09:30:03|0|3450.2|3448|3451.6|7|3451.8|2|3451.4|1",
        "20240105|000001.SZ|14:59:57|999|9.12|0|9.08|0|9.09|100|9.08|4400"};
    EXPECT_EQ(DumpRows(lf), expected);
    ASSERT_EQ(crlf.rows.size(), lf.rows.size());
    // The comparison covers all 136 bytes, so the gaps between columns have to be equal as well,
    // for example the four bytes between iVolume at 64 and the double at 72.
    for (size_t i = 0; i < lf.rows.size(); ++i)
        EXPECT_EQ(std::memcmp(lf.rows[i], crlf.rows[i], 136), 0) << "row " << i;

    // The header taken from the file itself.
    TypedCsvReader own;
    // Load takes the header line itself this time, so no extra line may be skipped or the first
    // record would be lost.
    ASSERT_TRUE(own.Load((kDataDir + "tick_crlf.csv").c_str(), nullptr, true));
    EXPECT_EQ(own.header, kTickHeader);
    EXPECT_EQ(DumpRows(own), expected);
}

TEST(TypedCsvRead, GbkTextFieldsCutAtWholeCharacters)
{
    TypedCsvReader reader;
    ASSERT_TRUE(reader.Load((kDataDir + "gbk_text.csv").c_str(), nullptr, true));
    const std::vector<std::string> expected = {
        "600000|浦发银行|浦发|1",
        "000001|平安银行|平安银|2",  // 8 bytes into 7: three whole characters, no half
        "IF|沪深300股指期货合约|IF|3",
        "X|雪球|雪a球b|4"};
    EXPECT_EQ(DumpRows(reader), expected);
    const char* shortName = reader.rows[1] + reader.columns[2].offset;
    // The column is 8 bytes wide and keeps one for the terminator. Three characters of two bytes
    // make 6; a fourth would need 8, and the seventh byte is left unused.
    EXPECT_EQ(std::strlen(shortName), 6u);
}

// A text cut at its width keeps no blank at its end: written out and read
// again it would lose it, so the copy would differ from what was read.
TEST(TypedCsvRead, TextCutAtItsWidthEndsWithoutBlank)
{
    QTemporaryDir dir;
    // 3Name holds 7 characters, so "abcdef gh" is cut to "abcdef" and a blank, and the blank then
    // goes. The blank inside "ab d" stays.
    const std::string path = WriteFile(dir, "cut.csv", "3Name,iN\nabcdef gh,1\nab d,2\n");
    TypedCsvReader reader;
    ASSERT_TRUE(reader.Load(path.c_str(), nullptr, true));
    EXPECT_EQ(DumpRows(reader), (std::vector<std::string>{"abcdef|1", "ab d|2"}));

    const std::string copy = QFile::encodeName(dir.filePath("copy.csv")).toStdString();
    {
        TypedCsvWriter writer(copy.c_str(), std::ios::trunc);
        ASSERT_TRUE(writer.Write(reader.rows, reader.header.c_str()));
    }
    TypedCsvReader again;
    ASSERT_TRUE(again.Load(copy.c_str(), nullptr, true));
    ASSERT_EQ(again.rows.size(), reader.rows.size());
    // Comparing whole records also covers the bytes behind the terminator, which the dumped text
    // would not show.
    for (size_t i = 0; i < reader.rows.size(); ++i)
        EXPECT_EQ(std::memcmp(again.rows[i], reader.rows[i], reader.recordSize), 0) << "row " << i;
}

TEST(TypedCsvRead, MalformedLinesDoNotBreakTheReading)
{
    TypedCsvReader reader;
    ASSERT_TRUE(reader.Load((kDataDir + "malformed.csv").c_str(), "iA,4B,dC", true));
    // A line without usable content still makes a record of zeros; it is not skipped. The long
    // text is cut to 15 characters, one less than its column. A carriage return inside a line is
    // data.
    const std::vector<std::string> expected = {
        "1|ok|1.5",
        "0||0",            // empty line
        "0|xyz|0",         // no digits
        "2||0",            // missing fields
        "3||0",            // empty fields
        "4|too-long-text-h|2.25",
        "0||0",            // blanks only
        "7|cr\rinside|3",
        "8|last|8.5"};
    EXPECT_EQ(DumpRows(reader), expected);
    // A NUL byte, a double beyond its range, an int32 beyond its range.
    std::vector<int> refused;
    for (const TypedCsvRefusal& r : reader.refused)
        refused.push_back(r.line);
    EXPECT_EQ(refused, (std::vector<int>{7, 8, 10}));
    EXPECT_EQ(reader.rowLines, (std::vector<int>{1, 2, 3, 4, 5, 6, 9, 11, 13}));
}

TEST(TypedCsvRead, LinesThatCannotBeTakenAreReportedAndTheReadingGoesOn)
{
    struct Case
    {
        const char* file;
        std::vector<std::string> rows;
        std::vector<int> refused;  // line numbers
        const char* reason;        // part of the first refusal's reason
    };
    // The accepted row of the last file holds the largest int32 and the smallest int64, so the
    // limits themselves are valid. Reasons count fields from 1.
    const Case cases[] = {
        // A data line, a comment and a last line without line end, each over 1023 characters.
        {"long_lines.csv", {"1|a", "3|c"}, {3, 4, 6}, "longer than 1023 characters"},
        // The C conversions would stop at the NUL and take the cut field as whole.
        {"nul_bytes.csv", {"3|ok|3.5"}, {2, 3}, "NUL byte"},
        // Never clamped or wrapped; an underflow reads as the 0 it is next to.
        {"out_of_range.csv",
         {"1|1|1|1", "2147483647|-9223372036854775808|3.4e+38|0"},
         {3, 4, 5, 6, 7, 8, 9},
         "field 1 '2147483648' is out of the int32 range"},
    };
    for (const Case& c : cases) {
        // The mark is taken before loading, so messages of earlier cases do not count.
        const int mark = TestLog::Mark();
        TypedCsvReader reader;
        ASSERT_TRUE(reader.Load((kDataDir + c.file).c_str(), nullptr, true)) << c.file;
        EXPECT_EQ(DumpRows(reader), c.rows) << c.file;
        std::vector<int> lines;
        for (const TypedCsvRefusal& r : reader.refused)
            lines.push_back(r.line);
        EXPECT_EQ(lines, c.refused) << c.file;
        // Fatal, because the next line reads the first element.
        ASSERT_FALSE(reader.refused.empty()) << c.file;
        EXPECT_NE(reader.refused[0].reason.find(c.reason), std::string::npos) << reader.refused[0].reason;
        const QStringList logged = TestLog::MessagesSince(mark);
        // Exactly one message per refused line is wanted, carrying both the file name and the line
        // number.
        for (int line : c.refused)
            EXPECT_EQ(logged.filter(QString("%1 line %2 skipped").arg(c.file).arg(line)).size(), 1)
                << c.file << " line " << line;
    }

    // Line numbers count the header line and the skipped line; a caller's check refuses too.
    TypedCsvReader reader;
    // A returned text refuses the line and becomes the recorded reason; empty text accepts it.
    reader.checkLine = [](const char* line, int number) {
        return std::strcmp(line, "3,c") == 0 ? "refused at " + std::to_string(number) : std::string();
    };
    ASSERT_TRUE(reader.Load((kDataDir + "long_lines.csv").c_str(), nullptr, false));
    EXPECT_EQ(DumpRows(reader), std::vector<std::string>{});  // line 2 skipped as the extra line
    ASSERT_EQ(reader.refused.size(), 4u);
    EXPECT_EQ(reader.refused[2].line, 5);
    EXPECT_EQ(reader.refused[2].reason, "refused at 5");
}

TEST(TypedCsvRead, BorrowedRecordsOutliveTheReader)
{
    std::vector<char*> taken;
    {
        TypedCsvReader reader;
        // Borrowed records belong to the caller: neither Release nor the destructor may free them.
        reader.borrowed = true;
        ASSERT_TRUE(reader.Load((kDataDir + "tick_lf.csv").c_str(), kTickHeader, false));
        // The pointers must be copied before Release, which empties the list.
        taken = reader.rows;
        reader.Release();
        EXPECT_TRUE(reader.rows.empty());
        EXPECT_EQ(reader.recordSize, 0);
        EXPECT_TRUE(reader.columns.empty());
    }
    ASSERT_EQ(taken.size(), 3u);
    // The first column is a 16-byte text, so the code starts at byte 16. Reading it after the
    // reader is gone shows that the memory is still valid.
    EXPECT_STREQ(taken[2] + 16, "000001.SZ");
    // The caller has to release each record with free, not delete.
    for (char* row : taken)
        std::free(row);

    // Owned records are replaced by the next load.
    TypedCsvReader reader;
    ASSERT_TRUE(reader.Load((kDataDir + "tick_lf.csv").c_str(), kTickHeader, false));
    ASSERT_TRUE(reader.Load((kDataDir + "tick_lf.csv").c_str(), kTickHeader, true));
    // Three records and the header line make 4; if the second load appended, there would be 7.
    EXPECT_EQ(reader.rows.size(), 4u);  // the header line is now a record of zeros and text
}

// ---- writing ----

namespace {
// Mirrors the layout that the reader computes from kAllKindsHeader. The padding is written out so
// that it can be set to zero and compared: l starts at 8, text at 20, tiny at 36 and d at 40,
// which makes 48. tiny has room for the terminator alone and so is always empty. A changed member
// needs the same change in the header text.
struct AllKinds
{
    std::int32_t i;
    char c;
    char pad1[3];
    std::int64_t l;
    float f;
    char text[16];
    char tiny[1];
    char pad2[3];
    double d;
};
const char* const kAllKindsHeader = "iI,cC,lL,fF,4Text,0Tiny,dD";
static_assert(sizeof(AllKinds) == 48, "layout of the typed header");
} // namespace

TEST(TypedCsvWrite, RoundTripOfEveryColumnType)
{
    std::vector<AllKinds> records(4);
    std::memset(records.data(), 0, records.size() * sizeof(AllKinds));
    // The smallest int32 is written as a subtraction because 2147483648 by itself does not fit an
    // int. The fractions used here survive six decimals, which is what the writer prints; 0.000001
    // is the smallest step that does.
    records[0] = {-2147483647 - 1, 'x', {}, INT64_MIN, 0.5f, "abc", "", {}, -1234.125};
    records[1] = {2147483647, 'Z', {}, INT64_MAX, -3.25f, "", "", {}, 1e15};
    records[2] = {0, '\0', {}, 0, 0.0f, "", "", {}, 0.0};
    records[3] = {42, '9', {}, -5, 1024.0f, "", "", {}, 0.000001};
    CopyToField(records[3].text, sizeof records[3].text, QString::fromUtf8("凤凰-雪球 PUT"));

    QTemporaryDir dir;
    const std::string path = QFile::encodeName(dir.filePath("all.csv")).toStdString();
    std::vector<char*> ptrs;
    for (AllKinds& r : records)
        ptrs.push_back(reinterpret_cast<char*>(&r));
    {
        TypedCsvWriter writer(path.c_str(), std::ios::trunc);
        ASSERT_TRUE(writer.IsOpen());
        // The writer gets bare pointers and no record size, so the header is its sole knowledge of
        // the layout.
        EXPECT_TRUE(writer.Write(ptrs, kAllKindsHeader));
        EXPECT_EQ(writer.recordSize, static_cast<int>(sizeof(AllKinds)));
    }
    const QByteArray bytes = ReadFile(path);
    EXPECT_FALSE(bytes.contains('\r'));
    EXPECT_TRUE(bytes.startsWith(QByteArray(kAllKindsHeader) + "\n"));
    // The two commas after abc enclose the empty tiny column. In the line of zeros the char is an
    // empty field too, while numbers are written as 0.
    EXPECT_TRUE(bytes.contains("\n-2147483648,x,-9223372036854775808,0.500000,abc,,-1234.125000\n"));
    EXPECT_TRUE(bytes.contains("\n0,,0,0.000000,,,0.000000\n"));

    TypedCsvReader reader;
    ASSERT_TRUE(reader.Load(path.c_str(), nullptr, true));
    ASSERT_EQ(reader.recordSize, static_cast<int>(sizeof(AllKinds)));
    ASSERT_EQ(reader.rows.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(std::memcmp(reader.rows[i], &records[i], sizeof(AllKinds)), 0)
            << "row " << i << ": " << Dump(reader.columns, reader.rows[i]);
}

TEST(TypedCsvWrite, NumberFormats)
{
    // The 7 padding bytes bring the struct to 24, the size that the header gives after rounding 17
    // up to a multiple of 8.
    struct Row { double d; std::int64_t l; char c; char pad[7]; };
    Row rows[] = {{1.5, -5, '\0', {}}, {NAN, 0, 'q', {}}, {-INFINITY, 1, 'r', {}}};
    QTemporaryDir dir;
    const std::string path = QFile::encodeName(dir.filePath("n.csv")).toStdString();
    {
        TypedCsvWriter writer(path.c_str(), std::ios::trunc);
        EXPECT_TRUE(writer.Write({reinterpret_cast<char*>(&rows[0]), reinterpret_cast<char*>(&rows[1]),
                                  reinterpret_cast<char*>(&rows[2])},
                                 "dD,lL,cC"));
    }
    // NaN and infinity are written as nan and -inf, and the reader has to take them back as such.
    // Unlike a number beyond the range, they are not refused.
    EXPECT_EQ(ReadFile(path), QByteArray("dD,lL,cC\n1.500000,-5,\nnan,0,q\n-inf,1,r\n"));
    TypedCsvReader reader;
    ASSERT_TRUE(reader.Load(path.c_str(), nullptr, true));
    ASSERT_EQ(reader.rows.size(), 3u);
    // isnan is needed because NaN is not equal to itself.
    EXPECT_TRUE(std::isnan(reinterpret_cast<const Row*>(reader.rows[1])->d));
    EXPECT_EQ(reinterpret_cast<const Row*>(reader.rows[2])->d, -INFINITY);
}

TEST(TypedCsvWrite, RecordsThatWouldNotReadBackAreRefused)
{
    struct Row { char text[32]; char c; };
    struct Case { const char* name; Row row; };
    // Each of these would change its meaning in the file: a comma adds a field, a line feed splits
    // the record, a carriage return at a line end is dropped and a leading # turns the line into a
    // comment.
    const Case bad[] = {
        {"delimiter in text", {"a,b", 'x'}},
        {"line feed in text", {"a\nb", 'x'}},
        {"carriage return in text", {"ab\r", 'x'}},
        {"delimiter as char", {"ab", ','}},
        {"leading comment mark", {"#ab", 'x'}},
    };
    QTemporaryDir dir;
    for (const Case& c : bad) {
        const std::string path = QFile::encodeName(dir.filePath("bad.csv")).toStdString();
        Row good = {"fine", 'y'};
        Row row = c.row;
        {
            TypedCsvWriter writer(path.c_str(), std::ios::trunc);
            // The bad record stands between two good ones to show that it is left out without
            // stopping the rest, while the result still reports the failure.
            EXPECT_FALSE(writer.Write({reinterpret_cast<char*>(&good), reinterpret_cast<char*>(&row),
                                       reinterpret_cast<char*>(&good)},
                                      "5T,cC"))
                << c.name;
        }
        TypedCsvReader reader;
        ASSERT_TRUE(reader.Load(path.c_str(), nullptr, true)) << c.name;
        EXPECT_EQ(DumpRows(reader), (std::vector<std::string>{"fine|y", "fine|y"})) << c.name;
    }

    // A line longer than a reader takes.
    struct Wide { double d[4]; };
    // 1e300 with six decimals takes 308 characters, so four of them and three commas make 1235,
    // more than the 1023 a reader accepts.
    Wide wide = {{1e300, 1e300, 1e300, 1e300}};
    Wide small = {{1, 2, 3, 4}};
    const std::string path = QFile::encodeName(dir.filePath("wide.csv")).toStdString();
    {
        TypedCsvWriter writer(path.c_str(), std::ios::trunc);
        EXPECT_FALSE(writer.Write({reinterpret_cast<char*>(&wide), reinterpret_cast<char*>(&small)},
                                  "dA,dB,dC,dD"));
    }
    TypedCsvReader reader;
    ASSERT_TRUE(reader.Load(path.c_str(), nullptr, true));
    EXPECT_EQ(DumpRows(reader), (std::vector<std::string>{"1|2|3|4"}));
}

TEST(TypedCsvWrite, HeaderStepAndFailures)
{
    QTemporaryDir dir;
    const std::string path = QFile::encodeName(dir.filePath("h.csv")).toStdString();
    std::int32_t day = 20240131;
    {
        TypedCsvWriter writer(path.c_str(), std::ios::trunc);
        EXPECT_FALSE(writer.WriteHeader(nullptr));
        // A refused header writes nothing and leaves the writer usable, so the correct one can
        // follow.
        EXPECT_FALSE(writer.WriteHeader("iTradeDay,"));
        EXPECT_TRUE(writer.WriteHeader("iTradeDay"));
        EXPECT_TRUE(writer.WriteRecord(&day));
        // A null header is accepted here because the header line has been written already. Write
        // closes the file even when it gets no records.
        EXPECT_TRUE(writer.Write({}, nullptr));
        EXPECT_FALSE(writer.WriteRecord(&day));  // closed by Write
    }
    EXPECT_EQ(ReadFile(path), QByteArray("iTradeDay\n20240131\n"));

    // Appending keeps what is there.
    {
        TypedCsvWriter writer(path.c_str(), std::ios::app);
        // Write does not look at the existing content, so appending puts a second header line into
        // the middle of the file.
        EXPECT_TRUE(writer.Write({reinterpret_cast<char*>(&day)}, "iTradeDay"));
    }
    EXPECT_EQ(ReadFile(path), QByteArray("iTradeDay\n20240131\niTradeDay\n20240131\n"));

    // A header that does not parse: no header line, rows by the columns before the bad code.
    struct Pair { std::int32_t a; std::int32_t b; } pair = {7, 8};
    {
        TypedCsvWriter writer(path.c_str(), std::ios::trunc);
        // Column iA was parsed before the unknown code z, so the 7 is written although the call
        // fails; the 8 has no column and is left out.
        EXPECT_FALSE(writer.Write({reinterpret_cast<char*>(&pair)}, "iA,zB"));
    }
    EXPECT_EQ(ReadFile(path), QByteArray("7\n"));

    // A file that cannot be opened is a failure, not a silent success.
    TypedCsvWriter nowhere("/nonexistent/dir/out.csv", std::ios::trunc);
    EXPECT_FALSE(nowhere.IsOpen());
    EXPECT_FALSE(nowhere.WriteHeader("iA"));
    EXPECT_FALSE(nowhere.Write({reinterpret_cast<char*>(&day)}, "iA"));
}

TEST(TypedCsvWrite, NumbersIgnoreTheProcessLocale)
{
    const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const char* chosen = nullptr;
    // setlocale returns null for a locale that is not installed and then changes nothing, so the
    // first one found is in force after the loop.
    for (const char* name : candidates)
        if (std::setlocale(LC_NUMERIC, name)) {
            chosen = name;
            break;
        }
    if (!chosen)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    QTemporaryDir dir;
    const std::string path = QFile::encodeName(dir.filePath("l.csv")).toStdString();
    double d = 2.5;
    {
        TypedCsvWriter writer(path.c_str(), std::ios::trunc);
        // With a decimal comma the number would become 2,500000 and read back as two fields.
        writer.Write({reinterpret_cast<char*>(&d)}, "dD");
    }
    TypedCsvReader reader;
    const bool loaded = reader.Load(path.c_str(), nullptr, true);
    // The locale is restored before the checks, as a fatal one would leave the test and carry the
    // comma into later tests. The load above still ran under the foreign locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(ReadFile(path), QByteArray("dD\n2.500000\n")) << chosen;
    ASSERT_TRUE(loaded);
    EXPECT_EQ(DumpRows(reader), std::vector<std::string>{"2.5"});
}
