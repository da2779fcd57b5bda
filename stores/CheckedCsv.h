#pragma once

#include <functional>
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
    int rowsRead = 0;     // data lines read: the kept ones and the refused ones
    // Every refused data line with its line number and reason, in file order.
    std::vector<CsvRowIssue> issues;
    std::vector<int> rowLines;  // file line of each kept record, parallel to reader.rows

    // The number of refused data lines.
    int Refused() const { return static_cast<int>(issues.size()); }
};

// What a kind of file adds to the checks.
struct CheckedCsvRules
{
    // Columns (0-based) of the header where the text "nan" stands for a
    // missing value and is taken as NaN; elsewhere "nan" and "inf" are refused.
    std::vector<int> nanColumns;
    // Checks a record whose fields all fit their columns: empty when it is
    // taken, else why not (a value outside what the row may hold, ...).
    std::function<std::string(const char* record)> checkRecord;
};

// Reads a file like TypedCsvReader::Load (same arguments, same rules) but
// takes only data lines that the columns hold whole. Refused are: a line over
// the format's line limit (the reading goes on after it), a line holding a NUL
// byte, a line with fewer fields than columns, a number column whose field is
// not a number in full, not finite ("nan", "inf") or outside its type's range,
// a text longer than its column, and a record that rules.checkRecord refuses.
// The typed-CSV format itself would read such fields as 0, cut or clamped,
// passing wrong values on silently. Each refused line is logged at warn level
// with `what`, the path and its line number, and listed in `issues`;
// reader.rows keeps the records of the good lines, in file order. A
// reader.checkLine the caller set runs after these checks.
//
// The refused lines: result.issues (line number and reason each, in file
// order), their count result.Refused(); result.rowsRead counts them too.
CheckedCsvLoad LoadTypedCsvChecked(TypedCsvReader& reader, const char* path, const char* header,
                                   bool noExtraLine, const char* what,
                                   const CheckedCsvRules& rules = CheckedCsvRules());
