#pragma once

#include <QString>

namespace UpdaterDefaults {

// Used when the workstation passes no address on the command line.
inline QString DefaultUrl() { return QStringLiteral("http://update.velk.local:80/download/latest.zip"); }

// The archive is saved under this name in the working directory and kept there.
inline QString ZipName() { return QStringLiteral("latest.zip"); }

// Base name of the daily log files, relative to the working directory.
constexpr const char* kLogName = "log/updater/updater";

} // namespace UpdaterDefaults
