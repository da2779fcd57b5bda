/*
 * Passes the compiled-in test data folder to the shared base class.
 */
#include "UiDbSupport.h"

namespace UiTest {

InstalledDb::InstalledDb(TestDb::Backend backend, const QStringList& fixtures)
    : TestDb::InstalledDb(backend, QStringLiteral(VELK_TEST_DATA_DIR), fixtures)
{
}

} // namespace UiTest
