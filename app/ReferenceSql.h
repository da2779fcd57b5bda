#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

struct BookRow;
struct ClientBasicInfoRow;

// SQL over the reference tables that several windows share: the enumeration
// lists, books and clients, the product of a book, the value lists behind
// choice boxes. Values go in as string literals once. All run on the calling
// thread's shared connection; uses must not overlap.

// Appends the item texts (fifth column) of enumeration list `listNo` in the
// order of `value`; the number of items appended.
int LoadEnumerationDict(int listNo, QStringList& items);

// Book kinds of LoadBookAccounts.
enum BookKind { BookKindAll = 0, BookKindReplica = 1, BookKindTrading = 2 };
// Appends the book accounts of every book (kind 0), of the "复制" books
// (kind 1) or of the "交易" books (any other kind); the list's size afterwards.
int LoadBookAccounts(QStringList& accounts, int kind);
// The first book of the account; false when there is none or the load fails.
bool QueryBookByAccount(int32_t bookAccount, BookRow& out);
// Fields of that book; "-" when there is no such book.
QString GetBookType(int32_t bookAccount);
QString GetBookStatus(int32_t bookAccount);
QString GetBookExposureMode(int32_t bookAccount);
// ProductName of the first product carried by the book; "-" when none.
QString GetProductNameByBook(int32_t bookAccount);

// The first client of that name; an empty name or "-" gives false without a statement.
bool QueryClientByName(const QString& clientName, ClientBasicInfoRow& out);
int32_t GetClientAccountByName(const QString& clientName);   // -1 when none
QString GetClientTextByName(const QString& clientName);      // CounterpartyID; "-" when none
QString GetClientTextByAccount(int32_t clientAccount);       // ClientName; "-" when none
// "ClientAccount" maximum as text, "0" when no client is stored.
QString GetMaxClientAccount();

// Value lists (column 0 of each row appended as text, in row order).
int LoadInquiryInitiators(QStringList& initiators);  // the list's size afterwards
void LoadRiskFreeRateClasses(QStringList& classes);
void LoadDataSources(QStringList& sources);
