#pragma once

#include <QString>

// The highest client account of client_basic_info as text; "0" when no client
// is stored or the statement fails.
QString GetMaxClientAccount();
// The first value of a one-value select as text; "0" when there is no row,
// the value is empty or NULL, the statement fails or there is no database.
QString QueryMaximumText(const QString& sql);
