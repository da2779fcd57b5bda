/*
 * Gives the window tests a freshly installed fixture database per backend, and helpers that drive
 * widgets without a user. SetUp installs the database before a test opens a window on it. TearDown
 * closes the windows that delete themselves before it withdraws the securities they could still
 * use.
 */
#include "RefDataTestSupport.h"

#include "stores/SecuInfoManager.h"

#include <QFile>
#include <QTest>

namespace RefTest {

void DbCase::SetUp()
{
    VELK_NEED_BACKEND(GetParam());
    db = std::make_unique<TestDb::InstalledDb>(GetParam(), QStringLiteral(VELK_TEST_DATA_DIR),
                                               QStringList{QStringLiteral("refdata_fixture.sql")});
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
}

void DbCase::TearDown()
{
    CloseEditors();
    // The manager is withdrawn while it still lives; the unique_ptr frees it only together with
    // the fixture.
    if (securities)
        InstallSecuInfoManager(nullptr);
}

void DbCase::LoadSecurities()
{
    securities = std::make_unique<SecuInfoManager>();
    securities->Load();
    InstallSecuInfoManager(securities.get());
}

std::string BackendName(const ::testing::TestParamInfo<TestDb::Backend>& info)
{
    return TestDb::BackendName(info.param);
}

void ShowAndSettle(QWidget* w)
{
    w->show();
    QApplication::processEvents();
    QTest::qWait(1);
    QApplication::processEvents();
}

void ClickCellButton(QTableWidget* table, int row, int column, const QString& text)
{
    QWidget* cell = table->cellWidget(row, column);
    ASSERT_NE(cell, nullptr) << "row " << row;
    // Returns right after the click, since the handler may rebuild the table and with it the
    // buttons in this list.
    for (QPushButton* b : cell->findChildren<QPushButton*>()) {
        if (b->text() == text) {
            b->click();
            return;
        }
    }
    FAIL() << "no button " << text.toStdString();
}

void CloseEditors()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->testAttribute(Qt::WA_DeleteOnClose))
            w->close();
    QApplication::processEvents();
    // Delete-on-close only posts a deferred deletion, which the processEvents call above does not
    // deliver, so it is sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList ColumnTexts(QTableWidget* table, int column)
{
    QStringList out;
    // A cell without an item gives an empty text, so the result keeps one entry per row.
    for (int r = 0; r < table->rowCount(); ++r)
        out << (table->item(r, column) ? table->item(r, column)->text() : QString());
    return out;
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return path;
}

} // namespace RefTest
