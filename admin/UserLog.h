#pragma once

#include "app/RowTable.h"

#include <QString>

#include <vector>

// One entry of log_user (columns 2 to 8): user, MAC, IP, operation, disk
// serial, processor id, time. A time read in ISO form ("T" and milliseconds)
// becomes "yyyy-MM-dd hh:mm:ss".
struct UserLogRow
{
    QString User;
    QString Mac;
    QString Ip;
    QString Operation;
    QString Disk;
    QString Cpu;
    QString Time;

    void ReadFrom(const SqlRow& row);
};

// The time text as shown: the eleventh character a blank and the four
// characters from the twentieth on removed; a shorter text as it is.
QString NormaliseLogTime(const QString& text);

class UserLogTable : public std::vector<UserLogRow>
{
public:
    // "select * from " + table + " " + where + ";" on the shared connection;
    // no retry; the rows are appended. False (none appended) without a
    // database or when the statement failed.
    bool Load(const QString& table, const QString& where);
};

// The entries of one user (all users for an empty id); false when they could
// not be read.
bool LoadUserLog(const QString& user, UserLogTable& out);
