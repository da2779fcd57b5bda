#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

// One point of each market-curve table, every column as text in table order.
// SelectSql finds the point's key; InsertSql writes the point; UpdateSql
// rewrites the value of a stored point. Every text goes in as a string
// literal, quoted once; the value of an update goes in bare when it is a
// plain number and quoted otherwise.

struct DividendRatePoint
{
    QString UndrlygSecuCode;
    QString Source;
    QString Date;
    QString Duration;
    QString InterestRate;

    // Fields from a row's texts in column order (missing ones stay empty).
    void FromTexts(const QStringList& columns);
    QString SelectSql() const;
    QString InsertSql() const;
    QString UpdateSql() const;
    // Inserts the point unless its key exists; true when inserted.
    bool InsertIfAbsent() const;
};

struct RiskFreeRatePoint
{
    QString ClassAbbr;
    QString Source;
    QString Date;
    QString Duration;
    QString InterestRate;

    void FromTexts(const QStringList& columns);
    QString SelectSql() const;
    QString InsertSql() const;
    QString UpdateSql() const;
    bool InsertIfAbsent() const;
};

struct VolSurfacePoint
{
    QString UndrlygSecuCode;
    QString Date;
    QString Source;
    QString Scenario;  // carried over unchanged; not part of the key
    QString Duration;
    QString UndrlygPrice;
    QString Volatility;

    void FromTexts(const QStringList& columns);
    QString SelectSql() const;
    QString InsertSql() const;
    QString UpdateSql() const;
    bool InsertIfAbsent() const;
    // Looks the point up by its key, then updates its volatility or inserts
    // it; true when that write succeeded. False without an open database.
    bool Save() const;
    // Checks code, volatility, level and tenor (a critical box over parent
    // for the first failure, then false). Mode 0 only checks; mode 1 also
    // saves silently; mode 2 saves and tells the outcome (false when the
    // write failed). Defined with the market-data windows.
    bool CheckAndSave(QWidget* parent, int mode) const;
};

// Look up the point, then update its rate or insert it; true when that write
// succeeded, false without a database.
bool UpsertDividendRatePoint(const DividendRatePoint& point);
bool UpsertRiskFreeRatePoint(const RiskFreeRatePoint& point);

// "select * from <table> <tail>;" appending the first five (seven) columns of
// each row as texts; the size of the list afterwards (0 without a database,
// the list untouched when the statement fails). The table must be one of the
// curve tables; the tail is the caller's filter and order, built from code.
int SelectRateRows(std::vector<QStringList>& rows, const QString& table, const QString& tail);
int SelectSurfaceRows(std::vector<QStringList>& rows, const QString& table, const QString& tail);
