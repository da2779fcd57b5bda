#pragma once

#include <QString>

// The root directory that data files (the Qt translation, tick and basket
// files, test data) are found under, and the index-weight directory. Both are
// set once at start, before any window exists.
void SetRootDir(const QString& dir);
const QString& GetRootDir();
void SetIndexWeightDir(const QString& dir);
const QString& GetIndexWeightDir();

// Paths below the root directory. Each call returns its own value, so two
// paths can be held at once.
QString PathInRootDir(const QString& name);   // <root>/<name>
QString TestDataPath(const QString& name);    // <root>/data/test/<name>
QString TestDataDir();                        // <root>/data/test
