/*
 * Compares MD5 hex digests with fixed reference values, and checks a path test that takes local
 * 8-bit bytes. The hash tests need no setup. The path test builds a temporary directory holding
 * one file, makes it the process's current directory so that a bare name can be resolved, runs its
 * table of paths, and then puts the old directory back.
 */
#include "foundation/Md5.h"
#include "foundation/PathCheck.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Test suite of RFC 1321, appendix A.5.
TEST(Md5Hex, Rfc1321TestSuite)
{
    struct Case
    {
        const char* input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        const auto found = Md5Hex(QByteArray(c.input));
        // The digest is dereferenced on the next line, so a missing result has to end the test
        // here.
        ASSERT_TRUE(found);
        EXPECT_EQ(found->toStdString(), c.digest) << "input \"" << c.input << "\"";
    }
}

TEST(Md5Hex, PasswordsHashTheirUtf8Bytes)
{
    // The server compares against the digest of the UTF-8 bytes; the GBK bytes
    // of the same password give another digest.
    const QString password = QString::fromUtf8("密码123");
    EXPECT_EQ(Md5Hex(password.toUtf8())->toStdString(), "d1b8a05f3cff25be2d14c04a8554d932");
    EXPECT_NE(Md5Hex(password.toUtf8())->toStdString(), "02f88a4aa6f292882bedfeabe132b4d6");
    // Binary data with a NUL in the middle is hashed whole.
    EXPECT_NE(*Md5Hex(QByteArray("a\0b", 3)), *Md5Hex(QByteArray("a")));
}

TEST(DirExists, FilesDirectoriesAndRelativeNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QString::fromUtf8("数据库.db")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An empty file is enough, since the test asks about existence and not content.
    file.close();

    const QString oldCurrent = QDir::currentPath();
    // The current directory belongs to the whole process. The checks below are EXPECTs, so a
    // failed one still reaches the line that restores it before the temporary directory is
    // removed.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    struct Case
    {
        const char* name;
        QByteArray path;
        // True for a plain file as well as for a directory, whatever the name DirExists suggests.
        bool exists;
    };
    const Case cases[] = {
        {"directory", dir.path().toLocal8Bit(), true},
        {"file with a Chinese name", file.fileName().toLocal8Bit(), true},
        {"relative to the current directory", QString::fromUtf8("数据库.db").toLocal8Bit(), true},
        {"missing", dir.filePath("missing.db").toLocal8Bit(), false},
        {"empty", QByteArray(""), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DirExists(c.path.constData()), c.exists) << c.name;
    // A null pointer is answered like the empty path, with false.
    EXPECT_FALSE(DirExists(nullptr));
    QDir::setCurrent(oldCurrent);
}
