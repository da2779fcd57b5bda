#pragma once

#include "support/InstalledDatabase.h"

#include <QString>
#include <QStringList>

namespace UiTest {

// The shared installed database, with fixture names under the test data folder.
class InstalledDb : public TestDb::InstalledDb
{
public:
    InstalledDb(TestDb::Backend backend, const QStringList& fixtures);
};

} // namespace UiTest
