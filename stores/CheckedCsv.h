#pragma once

#include <string>
#include <vector>

class TypedCsvReader;

// A data line of a typed-CSV file that was not taken.
struct CsvRowIssue
{
    int line = 0;  // 1-based line number in the file
    std::string reason;
};

struct CheckedCsvLoad
{
    bool loaded = false;  // what TypedCsvReader::Load answered
    int rowsRead = 0;     // data lines read, the dropped ones included
    std::vector<CsvRowIssue> issues;
    std::vector<int> rowLines;  // file line of each kept record (empty when unknown)
};

// Reads a file like TypedCsvReader::Load (same arguments, same rules) and then
// drops the records of data lines that the columns cannot take whole: a line
// with fewer fields than columns, a number column whose field is not a number
// (or an int32 out of range), or a text longer than its column. The typed-CSV
// format itself reads such fields as 0 or cuts them, which would pass wrong
// values on silently. Each dropped line is logged at warn level with `what`
// and listed in the result; reader.rows keeps the records of the good lines.
CheckedCsvLoad LoadTypedCsvChecked(TypedCsvReader& reader, const char* path, const char* header,
                                   bool noExtraLine, const char* what);
