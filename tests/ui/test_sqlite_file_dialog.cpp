// The SQLite file encryption dialog over real SQLite and SQLCipher files.
#include "ui/shell/DialogSqliteDBFileManagement.h"

#include "UiDbSupport.h"
#include "UiTestSupport.h"
#include "app/DatabaseManager.h"
#include "support/ScriptedDialogs.h"
#include "support/TestLog.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

using namespace UiTest;

namespace {

// Serves three ways: SetUp hands it to the manager for its conversions, SecuName opens the
// encrypted result with it, and the tests search messages and log lines for it. That search is a
// plain substring match, so the value must not occur in ordinary text.
const char* const kKey = "dialog-test-key-7Q";

// The program's database is a SQLite file of its own; the files converted are
// copies of a desk database holding one security.
class SqliteFileDialog : public ::testing::Test
{
protected:
    // A fatal assertion here keeps the test body from running, so the tests can rely on the cipher
    // driver, the key and the source row being in place.
    void SetUp() override
    {
        ASSERT_TRUE(DatabaseManager::EnsureCipherDriver());
        ASSERT_TRUE(installed.ok()) << installed.error().toStdString();
        installed.manager().SetCipherKey(QLatin1String(kKey));
        ASSERT_TRUE(source.ok()) << source.error().toStdString();
        {
            // The inner block ends the life of the QSqlDatabase handle before removeDatabase runs,
            // since Qt expects no handle on a connection that is being removed. Closing first also
            // leaves the finished file for PlainFile, which copies it at file level.
            QSqlDatabase db = source.Open(QStringLiteral("sqlite_dialog_source"));
            ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral(
                "insert into secu_basic_info (InnerCode, SecuCode, SecuName) values (1, '600000', '浦发银行')")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("sqlite_dialog_source"));
    }

    // QFile::copy never overwrites, so a name must still be free in `dir`. A failed copy is only
    // recorded and the path is returned all the same, so later checks in the test may fail because
    // of it.
    QString PlainFile(const QString& name)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(QFile::copy(source.name(), path));
        return path;
    }

    // An encrypted copy under `name`, made by the manager's own conversion.
    QString EncryptedFile(const QString& name)
    {
        // The intermediate name is fixed, so it must be free in `dir` each time this is called.
        const QString plain = PlainFile(QStringLiteral("source_copy.db"));
        QString message, converted;
        EXPECT_TRUE(installed.manager().ConvertSqliteFile(plain, QStringLiteral("QSQLITE_CREATE_KEY"), message,
                                                          &converted))
            << message.toStdString();
        // The conversion picks its own output name and reports it through `converted`; the rename
        // then gives the file the name the test wants. The rename fails if that name is already
        // taken.
        const QString path = dir.filePath(name);
        EXPECT_TRUE(QFile::rename(converted, path));
        return path;
    }

    // Compares the 16-byte SQLite header: 15 visible characters and a closing zero byte, which is
    // why the length is given explicitly. A file that is missing or too short also yields false,
    // so a false result alone does not prove encryption.
    static bool IsPlain(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
    }

    // The security's name read through a driver; "<unreadable>" when the file
    // does not open or read that way.
    static QString SecuName(const QString& driver, const QString& path, const QString& key = QString())
    {
        const QString connection = QStringLiteral("sqlite_dialog_reader");
        // Stays in place if opening, querying or fetching the first row fails, so callers can
        // compare a single string for every kind of failure.
        QString name = QStringLiteral("<unreadable>");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(driver, connection);
            db.setDatabaseName(path);
            // Without a key no password is set, which is how the plain QSQLITE reads are made.
            if (!key.isEmpty())
                db.setPassword(key);
            // A successful open is not enough: SQLite may not look at the content until the first
            // statement, so a wrong key can show up only when the select runs. The query lives in
            // this block so that it is gone before its connection is removed.
            if (db.open()) {
                QSqlQuery query(db);
                if (query.exec(QStringLiteral("select SecuName from secu_basic_info")) && query.next())
                    name = query.value(0).toString();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(connection);
        return name;
    }

    // click() runs the connected slots before it returns, so the answers for any dialog they raise
    // must be scripted beforehand.
    static void Click(DialogSqliteDBFileManagement& dialog, const char* name)
    {
        dialog.findChild<QPushButton*>(QLatin1String(name))->click();
    }
    static QString Field(DialogSqliteDBFileManagement& dialog)
    {
        return dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_file_path"))->text();
    }

    // Picks `path` through the file dialog.
    static void Load(DialogSqliteDBFileManagement& dialog, const QString& path)
    {
        // This script ends with the function, so a test can set up its own afterwards and count
        // only the boxes raised by its next click.
        ScriptedDialogs dialogs;
        dialogs.Files({path});
        Click(dialog, "pushButton_file_path");
    }

    // Members are built in this order and destroyed in reverse, so the temporary directory with
    // the converted files goes first, then the source and the installed database.
    InstalledDb installed{TestDb::Backend::SQLite, QStringList()};
    TestDb::Scratch source{TestDb::Backend::SQLite};
    QTemporaryDir dir;
};

// Must equal the SecuName inserted in SetUp, as it is compared with what is read back from
// converted files.
const QString kSecu = QStringLiteral("浦发银行");

} // namespace

TEST_F(SqliteFileDialog, EncryptsAndDecryptsARealFileBothWays)
{
    const QString plain = PlainFile(QStringLiteral("data.db"));
    const QString encrypted = dir.filePath(QStringLiteral("data_encrypt.db"));
    // Taken before the dialog exists, so the key search at the end covers loading and both
    // conversions.
    const int mark = TestLog::Mark();
    DialogSqliteDBFileManagement dialog;

    Load(dialog, plain);
    EXPECT_EQ(dialog.FilePath(), plain);
    EXPECT_EQ(Field(dialog), plain);
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        Click(dialog, "pushButton_encrypt");
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Information);
        EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("提示:"));
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("加密成功!"));
    }
    // Success clears the chosen path and the field, so the encrypted file has to be loaded anew
    // before it can be decrypted.
    EXPECT_TRUE(dialog.FilePath().isEmpty());
    EXPECT_TRUE(Field(dialog).isEmpty());
    EXPECT_FALSE(QFile::exists(plain));
    // Checked before IsPlain, which would also return false for a missing file.
    ASSERT_TRUE(QFile::exists(encrypted));
    EXPECT_FALSE(IsPlain(encrypted));
    // Three reads separate the cases: no cipher and a wrong key must both fail, while the right
    // key must return the row, showing that the data survived the conversion.
    EXPECT_EQ(SecuName(QStringLiteral("QSQLITE"), encrypted), "<unreadable>");
    EXPECT_EQ(SecuName(QStringLiteral("SQLITECIPHER"), encrypted, QStringLiteral("not the key")), "<unreadable>");
    EXPECT_EQ(SecuName(QStringLiteral("SQLITECIPHER"), encrypted, QLatin1String(kKey)), kSecu);

    Load(dialog, encrypted);
    {
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        Click(dialog, "pushButton_unencrypt");
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("提示:"));
        EXPECT_EQ(dialogs.Seen()[0].text, QStringLiteral("解密成功!"));
    }
    EXPECT_FALSE(QFile::exists(encrypted));
    // Decrypting data_encrypt.db brings back the name data.db, which the first conversion had
    // freed.
    ASSERT_TRUE(IsPlain(plain));
    EXPECT_EQ(SecuName(QStringLiteral("QSQLITE"), plain), kSecu);

    for (const QString& line : TestLog::LinesSince(mark))
        EXPECT_FALSE(line.contains(QLatin1String(kKey))) << line.toStdString();
}

// Only the trailing "_encrypt" is taken off: the file's own "_" stays.
TEST_F(SqliteFileDialog, DecryptedNameKeepsUnderscoresOfItsOwn)
{
    const QString encrypted = EncryptedFile(QStringLiteral("my_data_encrypt.db"));
    DialogSqliteDBFileManagement dialog;
    Load(dialog, encrypted);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    Click(dialog, "pushButton_unencrypt");
    EXPECT_EQ(dialogs.Seen().at(0).text, QStringLiteral("解密成功!"));
    EXPECT_TRUE(IsPlain(dir.filePath(QStringLiteral("my_data.db"))));
    // Would exist if the name were cut at its first underscore: my_data_encrypt would become my
    // instead of my_data.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("my.db"))));
    EXPECT_EQ(SecuName(QStringLiteral("QSQLITE"), dir.filePath(QStringLiteral("my_data.db"))), kSecu);
}

TEST_F(SqliteFileDialog, FailuresShowTheReasonAndKeepTheFile)
{
    struct Case
    {
        // Also the base of the file name for the copied cases, as in DecryptPlain.db, so the names
        // must differ within the shared directory.
        const char* name;
        bool encrypted;       // the file given is an encrypted copy
        bool connected;       // the file given is the program's own database
        bool noSecurities;    // a SQLite file without secu_basic_info
        const char* button;
        // Left empty for the connected case, whose text contains a path known only at run time.
        QString message;
    };
    const Case cases[] = {
        {"EncryptEncrypted", true, false, false, "pushButton_encrypt",
         QStringLiteral("加密失败，请检查：\n1.已加密\n2.密码错误")},
        {"DecryptPlain", false, false, false, "pushButton_unencrypt",
         QStringLiteral("解密失败，请检查：\n1.未加密\n2.密码错误")},
        {"ConnectedFile", false, true, false, "pushButton_encrypt", QString()},
        {"NoSecuritiesTable", false, false, true, "pushButton_encrypt", QStringLiteral("操作失败，请再试一次！")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString path;
        // At most one flag is set per case; with none set, the file is a plain copy.
        if (c.connected) {
            path = installed.manager().GetDbFile();
        } else if (c.noSecurities) {
            path = dir.filePath(QStringLiteral("other.db"));
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other_setup"));
                db.setDatabaseName(path);
                ASSERT_TRUE(db.open());
                // Creating a table makes SQLite write the file, giving it a real header but no
                // secu_basic_info.
                ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("create table t (a int)")));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("other_setup"));
        } else {
            path = c.encrypted ? EncryptedFile(QString::fromLatin1(c.name) + QStringLiteral(".db"))
                               : PlainFile(QString::fromLatin1(c.name) + QStringLiteral(".db"));
        }
        const QString expected =
            c.connected ? QStringLiteral("不能操作正在连接的数据库%1！").arg(path) : c.message;
        // Recorded before the click, to show afterwards that a refused conversion left the format
        // alone: false for EncryptEncrypted, true for DecryptPlain.
        const bool wasPlain = IsPlain(path);

        DialogSqliteDBFileManagement dialog;
        Load(dialog, path);
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        Click(dialog, c.button);
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Critical);
        EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("错误:"));
        EXPECT_EQ(dialogs.Seen()[0].text, expected);
        EXPECT_FALSE(dialogs.Seen()[0].text.contains(QLatin1String(kKey)));
        // Unlike success, a failure keeps the selection.
        EXPECT_EQ(dialog.FilePath(), path);
        EXPECT_EQ(Field(dialog), path);
        EXPECT_TRUE(QFile::exists(path));
        // The check of a file without securities runs after the driver has
        // converted it; only the refused conversions leave it as it was.
        if (!c.noSecurities) {
            EXPECT_EQ(IsPlain(path), wasPlain);
        }
    }
}

TEST_F(SqliteFileDialog, ConvertedFileWhoseNewNameIsTakenKeepsItsName)
{
    // Decrypting would name the result zeb.db, which the next lines occupy with other content.
    const QString encrypted = EncryptedFile(QStringLiteral("zeb_encrypt.db"));
    const QString taken = dir.filePath(QStringLiteral("zeb.db"));
    ASSERT_TRUE(WriteBytes(taken, "keep me"));
    DialogSqliteDBFileManagement dialog;
    Load(dialog, encrypted);
    ScriptedDialogs dialogs;
    dialogs.Button(QMessageBox::Ok);
    Click(dialog, "pushButton_unencrypt");
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    // The conversion itself worked, so the box is still informational and the failed rename is
    // only a second line in it.
    EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Information);
    EXPECT_EQ(dialogs.Seen()[0].text,
              QStringLiteral("解密成功!\n操作成功，重命名为%1失败！").arg(taken));
    EXPECT_EQ(ReadBytes(taken), QByteArray("keep me"));
    // The content is now plain although the name still ends in _encrypt.
    EXPECT_TRUE(IsPlain(encrypted));
}

TEST_F(SqliteFileDialog, ConvertingBeforeChoosingAFileOnlySaysSo)
{
    struct Case
    {
        const char* button;
        QString text;
    };
    // The two texts differ in their comma: ASCII for encrypting, full-width for decrypting.
    const Case cases[] = {
        {"pushButton_encrypt", QStringLiteral("文件为空,请加载文件!")},
        {"pushButton_unencrypt", QStringLiteral("文件为空，请加载文件!")},
    };
    const QString plain = PlainFile(QStringLiteral("untouched.db"));
    DialogSqliteDBFileManagement dialog;
    // Typed text is not a choice.
    dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_file_path"))->setText(plain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ScriptedDialogs dialogs;
        dialogs.Button(QMessageBox::Ok);
        Click(dialog, c.button);
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].icon, QMessageBox::Critical);
        EXPECT_EQ(dialogs.Seen()[0].title, QStringLiteral("错误:"));
        EXPECT_EQ(dialogs.Seen()[0].text, c.text);
    }
    EXPECT_TRUE(IsPlain(plain));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("untouched_encrypt.db"))));
}

TEST_F(SqliteFileDialog, FileDialogStartsBesideTheConfiguredFile)
{
    DialogSqliteDBFileManagement dialog;
    ScriptedDialogs dialogs;
    // An empty list stands for leaving the file dialog without a choice, which leads to the second
    // box answered below.
    dialogs.Files({});
    dialogs.Button(QMessageBox::Ok);
    Click(dialog, "pushButton_file_path");
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    const Dialogs::Request& open = dialogs.Seen()[0];
    EXPECT_EQ(open.kind, Dialogs::Request::OpenFile);
    EXPECT_EQ(open.title, QStringLiteral("打开数据库文件:"));
    // For a file dialog request, `text` holds the starting directory.
    EXPECT_EQ(open.text, QFileInfo(installed.manager().GetDbFile()).path());
    EXPECT_EQ(open.filter, "db files (*.db)");
    EXPECT_EQ(dialogs.Seen()[1].icon, QMessageBox::Information);
    EXPECT_TRUE(dialogs.Seen()[1].title.isEmpty());
    EXPECT_EQ(dialogs.Seen()[1].text, QStringLiteral("未选择文件!"));
    EXPECT_TRUE(dialog.FilePath().isEmpty());
    EXPECT_TRUE(Field(dialog).isEmpty());
}

// Uses no fixture: building the dialog and checking its layout needs no database.
TEST(SqliteFileDialogLayout, TitleAndGrid)
{
    DialogSqliteDBFileManagement dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("加解密sqlite数据库"));
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // The mask fails the check if even one of the three buttons is present.
    EXPECT_FALSE(flags & (Qt::WindowContextHelpButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    struct Case
    {
        const char* name;
        int row, column, rowSpan, columnSpan;
    };
    // The grid is ten columns wide: the field covers 0 to 8 and its button 9, while the lower
    // buttons cover 3 to 4 and 6 to 7.
    const Case cases[] = {
        {"lineEdit_file_path", 0, 0, 1, 9},
        {"pushButton_file_path", 0, 9, 1, 1},
        {"pushButton_encrypt", 1, 3, 1, 2},
        {"pushButton_unencrypt", 1, 6, 1, 2},
    };
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    ASSERT_NE(grid, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* widget = dialog.findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(widget, nullptr);
        // These starting values match no expected cell, so a widget that is not placed directly in
        // the grid fails the comparisons, since getItemPosition leaves them unchanged for index
        // -1.
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(widget), &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(rowSpan, c.rowSpan);
        EXPECT_EQ(columnSpan, c.columnSpan);
    }
}
