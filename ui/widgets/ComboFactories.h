#pragma once

#include <QString>

class QComboBox;
class QSqlQuery;
struct ExchangeRow;

// The shared choice lists of forms and table cells. Each factory returns a new
// combo box without parent (the layout or table that receives it owns it) or
// fills the one it is given. Items are texts only, no item data; the first item
// is current. "with blank" puts an empty item first, standing for no choice.

// Fixed lists.
QComboBox* CreateEmptyComboBox();
QComboBox* CreateAccountStateCombo();
QComboBox* CreateBusinessDayCombo();
QComboBox* CreateTraderCombo();
QComboBox* CreateDirectionCombo(bool withBlank);
QComboBox* CreateExerciseStyleCombo();
QComboBox* CreateTradeStateCombo();
QComboBox* CreateSalesCombo();
QComboBox* CreateOpenCloseCombo();
QComboBox* CreateCloseTypeCombo();
QComboBox* CreateUpDownCombo();
QComboBox* CreateContactTypeCombo();
QComboBox* CreateYesNoCombo();

// Editable lists of the names of the built-in code tables, in table order.
QComboBox* CreateTradingVenueCombo();
QComboBox* CreateOtcVenueCombo();
QComboBox* CreateVenueCombo();
QComboBox* CreateExchangeCombo();

// Lists from the database, read on the calling thread's connection. Without a
// database, or when a statement fails, a box keeps what was added before the
// statement; the loaders log the error.
QComboBox* CreateBookAccountCombo(bool withBlank, int bookType);
void FillBookAccountCombo(QComboBox* box, int bookType);
QComboBox* CreateSourceCombo(bool withDash);
// Appends the sources after the items the box has (never clears).
QComboBox* FillSourceCombo(QComboBox* box);
QComboBox* CreateInitiatorCombo();
QComboBox* CreateRateClassCombo();
// Editable, with a completer matching anywhere in a structure name.
QComboBox* CreateStructureTypeCombo();
QComboBox* CreateClientCombo(bool withBlank);
void FillCounterpartyCombo(QComboBox* box, bool withBlank);
// Clears the box, then column 0 of every row of `sql`. The statement text is
// the caller's and must come from the code, never from input.
void FillComboFromQuery(QComboBox* box, const QString& sql, bool withBlank);
// A QMatchComboBox of the client names.
QComboBox* CreateMatchComboBox(bool withBlank);
// Replaces the items (and, on a QMatchComboBox, the completer) with the client
// names; a failed statement leaves the box as it was.
void FillMatchComboBox(QComboBox* box, bool withBlank);
QComboBox* CreateTradeAccountCombo();
void FillTradeAccountCombo(QComboBox* box);
QComboBox* CreateChildAccountCombo();
void FillChildAccountCombo(QComboBox* box);
// The child accounts bound to the logged-in user (IsOwnAccount), for the
// windows a user trades from; account administration lists every one.
QComboBox* CreateOwnChildAccountCombo();
QComboBox* CreateUserCombo();
QComboBox* CreateUserComboWith(bool withTradingPermission);
void FillUserCombo(QComboBox* box, bool withTradingPermission);
// Fills up to two boxes from the calendar list: names and financial centres.
// A pointer to null gets a new box; a box already there is cleared first.
void CreateCalendarCombo(QComboBox** names, QComboBox** centres);
// Clears the given box (or makes one when null) and lists the calendar years,
// newest first.
QComboBox* CreateCalendarYearCombo(QComboBox* box);

// Reads the current row of a select over table exchange: column 0 as the
// inner code, columns 1 to 9 as texts in the record's order.
void ReadExchangeRow(ExchangeRow& row, QSqlQuery& query);
