#pragma once

#include <QString>
#include <QStringList>

// One point of each market-curve table, every column as text in table order.
// SelectSql finds the point's key at the target; InsertSql writes the point.
// Every text goes in as a string literal, quoted once.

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
    bool InsertIfAbsent() const;
};
