#pragma once

#include <QString>

#include <functional>

namespace RefUi {

// The statement runners of the reference-data windows, over the shared
// connection. Without a database they print "NO database loaded." and fail.

// One statement through the manager (it logs a failure); its native error code in errCode.
bool RunRefSql(const QString& sql, QString* errCode = nullptr);

// Runs `work` inside one transaction: committed when it answers true, else
// rolled back. False without a database (nothing runs) and unless committed.
// A begin or commit that fails puts its native code in `errCode` (when given;
// IsOutcomeUnknownCode tells a commit whose reply was lost).
bool InTransaction(const std::function<bool()>& work, QString* errCode = nullptr);

// Reads a fixed text field of an imported record: up to `size` bytes, stopping
// at the first NUL.
QByteArray FieldBytes(const char* record, int offset, int size);

} // namespace RefUi
