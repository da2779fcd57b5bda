#pragma once

#include "app/Application.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A concrete application object for tests: the base without market data.
class TestApplication final : public Application
{
public:
    void InitMarketData() override {}
    void InitStructures() override {}
};

// A temporary tree "<root>/work" that is the working directory while the
// object lives; config.ini files are written as raw bytes.
class TempWorkDir
{
public:
    TempWorkDir()
    {
        saved = QDir::currentPath();
        QDir(root.path()).mkpath(QStringLiteral("work"));
        QDir::setCurrent(root.filePath(QStringLiteral("work")));
        work = QDir::currentPath();
        parent = QDir::cleanPath(work + QStringLiteral("/.."));
    }
    ~TempWorkDir() { QDir::setCurrent(saved); }
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;

    static bool WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return f.write(bytes) == bytes.size();
    }
    bool WriteConfigHere(const QByteArray& bytes) const { return WriteFile(work + "/config.ini", bytes); }
    bool WriteConfigInParent(const QByteArray& bytes) const { return WriteFile(parent + "/config.ini", bytes); }

    QTemporaryDir root;
    QString saved;
    QString work;    // the working directory
    QString parent;  // its parent
};
