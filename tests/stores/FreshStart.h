#pragma once

#include <QString>
#include <QTemporaryDir>

// A new start of the program in a working directory of its own: the order
// numbering forgets its start count and counters, nothing of an earlier
// test's day waits to be written, the simulated exchange's book is empty,
// the desk's day is not started, and the start counter file is read and
// written in that directory. Everything is put back afterwards.
class FreshStart
{
public:
    FreshStart();
    // Another start in the same directory (the process keeps running).
    void Restart();
    ~FreshStart();
    FreshStart(const FreshStart&) = delete;
    FreshStart& operator=(const FreshStart&) = delete;

    QString Dir() const { return dir.path(); }
    // Path of the start counter file in the directory.
    QString CounterFile() const;

private:
    QTemporaryDir dir;
    QString previous;
};
