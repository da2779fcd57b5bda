#pragma once

#include <functional>
#include <ios>
#include <memory>
#include <string>
#include <vector>

// Typed CSV: a header of column names, each starting with a type code (a digit
// n = text of 2^n bytes, c char, i int32, l int64, f float, d double); every
// data line becomes one fixed record laid out like a C struct, so callers view
// a record as their own row structure. Text bytes are kept as they are (GBK
// in the system's own files). Fields are never quoted.

struct TypedCsvColumn
{
    enum Type { Int32 = 0, Int64 = 1, Float = 2, Double = 3, Char = 4, Text = 5 };
    int type;
    int offset;  // in the record
    int size;    // bytes
};

// Splits text in place at each delimiter, appending every field start to
// tokens (with skipBlanks, blanks after a delimiter are skipped). A text ending
// with the delimiter gives an empty last token. Null or empty text: nothing
// appended, 0. Else the size of tokens.
int SplitInPlace(char* text, std::vector<char*>& tokens, char delimiter, bool skipBlanks);

// Layout state shared by the reader and the writer.
class TypedCsvLayout
{
public:
    static constexpr int kMaxLine = 1023;    // characters of a line, line end excluded
    static constexpr int kMaxRecord = 1024;  // bytes of a record

    // Parses a header line in place (always split at "," skipping blanks).
    // False on no column or a column without a known type code; the columns
    // before the bad one stay.
    bool ParseHeader(char* line);

    std::vector<TypedCsvColumn> columns;
    int recordSize = 0;
    std::string header;  // the header line as read from a file
    std::string path;    // kept for the caller's messages
    std::vector<char*> tokens;  // field starts of the last split header

protected:
    std::vector<char> headerText;  // the split copy that tokens point into
    bool ParseHeaderCopy(const char* text);
};

// A line of a file that gave no record, and why.
struct TypedCsvRefusal
{
    int line = 0;  // 1-based line number in the file
    std::string reason;
};

class TypedCsvReader : public TypedCsvLayout
{
public:
    TypedCsvReader() = default;
    // Frees the records unless borrowed.
    ~TypedCsvReader();
    TypedCsvReader(const TypedCsvReader&) = delete;
    TypedCsvReader& operator=(const TypedCsvReader&) = delete;

    // Reads the whole file into rows. Without a header the file's first line is
    // the header. Unless noExtraLine, one more line is skipped. Lines starting
    // with "#" are comments. A data line that cannot be taken as it stands is
    // logged with its number, listed in `refused` and skipped, and the reading
    // goes on: a line over kMaxLine characters (a comment too), a line holding
    // a NUL byte, a number outside its column's range (never clamped), or a
    // line that checkLine refuses.
    // False when the header is too long or does not parse, the file cannot be
    // opened, or the record size is outside 1..1024 at the first data line.
    bool Load(const char* path, const char* header, bool noExtraLine);
    // Empties columns and tokens, clears header and path.
    void Clear();
    // Frees the records unless borrowed, empties rows, recordSize 0, Clear.
    void Release();

    // Records in file order, each one std::calloc block of recordSize bytes.
    // A caller that sets borrowed takes them over and frees them with std::free.
    std::vector<char*> rows;
    bool borrowed = false;
    bool skipBlanks = true;
    char delimiter = ',';
    std::string callerHeader;

    // The file line (1-based) of each record in rows.
    std::vector<int> rowLines;
    // The data lines of the last Load that gave no record, in file order.
    std::vector<TypedCsvRefusal> refused;
    // Optional stricter check of a data line (its text and line number) before
    // it becomes a record: a non-empty answer refuses the line with that reason.
    std::function<std::string(const char* line, int number)> checkLine;
    // Names the kind of file in the log lines of refused lines.
    std::string what = "typed CSV";

private:
    void DropRows();
    // Empty when the line became the record, else why not.
    std::string ParseLine(char* text, char* record) const;
    void Refuse(const char* filePath, int line, std::string reason);
};

class TypedCsvWriter : public TypedCsvLayout
{
public:
    // Opens path for output with mode added (callers pass std::ios::trunc);
    // other processes may read and write the file meanwhile.
    TypedCsvWriter(const char* path, std::ios_base::openmode mode);
    ~TypedCsvWriter();
    TypedCsvWriter(const TypedCsvWriter&) = delete;
    TypedCsvWriter& operator=(const TypedCsvWriter&) = delete;

    bool IsOpen() const;
    // Header line (when given) and records, then closes the file. False when
    // the file is not open, the header does not parse, a record cannot be
    // written so that it reads back, or writing fails.
    bool Write(const std::vector<char*>& records, const char* header);
    // The header line alone; false for null or a header that does not parse.
    bool WriteHeader(const char* header);
    // One record as a line by the current columns. A record whose line would
    // not read back (a text holding ",", a line break, a leading "#", or a line
    // over kMaxLine characters) is not written: false.
    bool WriteRecord(const void* record);

private:
    bool FormatRecord(const char* record, std::string& line) const;
    std::unique_ptr<std::ofstream> out;
};
