#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// SQL over the reference tables that several windows share: the enumeration
// lists, books and clients, the product of a book, the value lists behind
// choice boxes. Values go in as string literals once. All run on the calling
// thread's shared connection; uses must not overlap.

// Appends the item texts (fifth column) of enumeration list `listNo` in the
// order of `value`; the number of items appended.
int LoadEnumerationDict(int listNo, QStringList& items);

// "ClientAccount" maximum as text, "0" when no client is stored.
QString GetMaxClientAccount();

// Value lists (column 0 of each row appended as text, in row order).
int LoadInquiryInitiators(QStringList& initiators);  // the list's size afterwards
void LoadRiskFreeRateClasses(QStringList& classes);
void LoadDataSources(QStringList& sources);
