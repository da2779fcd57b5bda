#include "app/plugins/sqlcipher/SqlCipherDriver.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QVariant>
#include <QVector>

#include <dlfcn.h>
#include <limits>

namespace {

const QString kKey = QStringLiteral("qv#581Vaultkey");
const QString kCipher = QStringLiteral("SQLITECIPHER");

using Rows = QVector<QVariantList>;

// Rows of the sample table, ordered by id: quotes, Chinese, blobs with zero
// bytes, an empty blob and an empty text (neither is NULL), NULLs, doubles.
Rows SampleRows()
{
    return {
        {1LL, QString("O'Neil \"quoted\"; x"), 1.0 / 3.0, QByteArray("\x00\x01\xff", 3), QVariant(QVariant::String)},
        {2LL, QString::fromUtf8("沪深300 看涨期权"), -1.25e-300, QByteArray("", 0), QString("")},
        {3LL, QVariant(QVariant::String), 1e300, QVariant(QVariant::String), QString::fromUtf8("备注'甲'")},
        {4LL, QString(""), 0.0, QByteArray(4096, 'z'), QString("last")},
    };
}

QString Describe(const Rows& rows)
{
    QString out;
    for (const QVariantList& row : rows) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << (v.isNull() ? QString("NULL") : QString("%1:%2").arg(v.typeName(), v.toString().left(40)));
        out += cells.join(", ") + "\n";
    }
    return out;
}

// Compares by value and by null-ness (an empty text or blob must stay non-NULL).
bool SameRows(const Rows& a, const Rows& b)
{
    if (a.size() != b.size())
        return false;
    for (int r = 0; r < a.size(); ++r) {
        if (a[r].size() != b[r].size())
            return false;
        for (int c = 0; c < a[r].size(); ++c) {
            const QVariant& x = a[r][c];
            const QVariant& y = b[r][c];
            if (x.isNull() != y.isNull())
                return false;
            if (x.isNull())
                continue;
            if (x.userType() == QMetaType::QByteArray || y.userType() == QMetaType::QByteArray) {
                if (x.toByteArray() != y.toByteArray() || x.userType() != y.userType())
                    return false;
            } else if (x.userType() == QMetaType::Double || y.userType() == QMetaType::Double) {
                if (x.toDouble() != y.toDouble())
                    return false;
            } else if (x.toString() != y.toString()) {
                return false;
            }
        }
    }
    return true;
}

// One connection for the life of the object, removed afterwards.
class Connection
{
public:
    Connection(const QString& driver, const QString& file, const QString& password = QString(),
               const QString& options = QString())
        : name(QStringLiteral("cipher_test_%1").arg(++serial))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
        db.setDatabaseName(file);
        db.setPassword(password);
        db.setConnectOptions(options);
        opened = db.open();
        error = db.lastError();
    }
    ~Connection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }

    bool opened = false;
    QSqlError error;

private:
    static inline int serial = 0;
    QString name;
};

bool Exec(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    const bool ok = q.exec(sql);
    EXPECT_TRUE(ok) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    return ok;
}

Rows ReadSample(QSqlDatabase db, QString* error = nullptr)
{
    Rows rows;
    QSqlQuery q(db);
    if (!q.exec("select id, name, price, payload, note from sample order by id")) {
        if (error)
            *error = q.lastError().text();
        return rows;
    }
    while (q.next())
        rows.push_back({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4)});
    return rows;
}

void InsertSample(QSqlDatabase db, const Rows& rows)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.prepare("insert into sample (id, name, price, payload, note) values (?, ?, ?, ?, ?)"));
    for (const QVariantList& row : rows) {
        for (int i = 0; i < row.size(); ++i)
            q.bindValue(i, row[i]);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
}

// A plain SQLite file written by Qt's own QSQLITE driver.
void MakePlainFile(const QString& path)
{
    Connection plain("QSQLITE", path);
    ASSERT_TRUE(plain.opened) << plain.error.text().toStdString();
    QSqlDatabase db = plain.db();
    Exec(db, "create table sample (id integer primary key, name varchar(40), price double, payload blob, note text)");
    Exec(db, "create index sample_name on sample(name)");
    Exec(db, "create table secu_basic_info (code varchar(16), name varchar(40))");
    Exec(db, "insert into secu_basic_info values ('600000', '浦发银行')");
    Exec(db, "create view sample_names as select name from sample");
    Exec(db, "pragma user_version = 7");
    InsertSample(db, SampleRows());
}

void MakeEncryptedFile(const QString& path)
{
    MakePlainFile(path);
    Connection encrypt(kCipher, path, kKey, "QSQLITE_CREATE_KEY");
    ASSERT_TRUE(encrypt.opened) << encrypt.error.text().toStdString();
}

QByteArray FileDigest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

bool HasPlainHeader(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
}

QStringList DirEntries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// SQLite's storage class of every cell, so that an empty blob or text that came
// back as NULL (or a blob turned into text) shows even where Qt reads it alike.
QString StorageClasses(QSqlDatabase db)
{
    QSqlQuery q(db);
    if (!q.exec("select typeof(id), typeof(name), typeof(price), typeof(payload), typeof(note) from sample order by id"))
        return q.lastError().text();
    QStringList rows;
    while (q.next())
        rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString(), q.value(4).toString()}.join(',');
    return rows.join(" | ");
}

// Qt's QSQLITE reads an empty blob as a null QByteArray.
Rows AsQsqliteReads(Rows rows)
{
    for (QVariantList& row : rows)
        for (QVariant& v : row)
            if (v.userType() == QMetaType::QByteArray && v.toByteArray().isEmpty())
                v = QVariant(QByteArray());
    return rows;
}

qint64 UserVersion(QSqlDatabase db)
{
    QSqlQuery q(db);
    return q.exec("pragma user_version") && q.next() ? q.value(0).toLongLong() : -1;
}

class SqlCipherDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RegisterSqlCipherDriver());
        ASSERT_TRUE(dir.isValid());
    }
    QString File(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(SqlCipherDriverTest, RegistrationIsIdempotent)
{
    EXPECT_TRUE(RegisterSqlCipherDriver());
    EXPECT_TRUE(RegisterSqlCipherDriver());
    EXPECT_EQ(QSqlDatabase::drivers().count(kCipher), 1);
    EXPECT_TRUE(QSqlDatabase::isDriverAvailable("QSQLITE"));
}

// The whole round trip runs while a plain QSQLITE connection on another file is
// open and in use, so the two SQLite engines share the process throughout.
TEST_F(SqlCipherDriverTest, EncryptsAndDecryptsInPlaceBesidePlainSqlite)
{
    Connection side("QSQLITE", File("side.db"));
    ASSERT_TRUE(side.opened);
    Exec(side.db(), "create table ticks (n integer, label text)");
    Exec(side.db(), "insert into ticks values (1, '开盘')");

    const QString path = File(QString::fromUtf8("行情 zeb.db"));
    MakePlainFile(path);
    const QStringList filesBefore = DirEntries(dir.path());
    const Rows expected = SampleRows();
    QString classes;
    {
        Connection plain("QSQLITE", path);
        classes = StorageClasses(plain.db());
    }
    EXPECT_EQ(classes, "integer,text,real,blob,null | integer,text,real,blob,text | "
                       "integer,null,real,null,text | integer,text,real,blob,text");

    {
        Connection encrypt(kCipher, path, kKey, "QSQLITE_CREATE_KEY");
        ASSERT_TRUE(encrypt.opened) << encrypt.error.text().toStdString();
        QSqlQuery check(encrypt.db());
        EXPECT_TRUE(check.exec("select * from secu_basic_info;"));
        const Rows found = ReadSample(encrypt.db());
        EXPECT_TRUE(SameRows(found, expected)) << "expected:\n"
                                               << Describe(expected).toStdString() << "found:\n"
                                               << Describe(found).toStdString();
        EXPECT_EQ(StorageClasses(encrypt.db()), classes);
        Exec(side.db(), "insert into ticks values (2, 'encrypted')");
    }
    EXPECT_FALSE(HasPlainHeader(path));
    EXPECT_EQ(DirEntries(dir.path()), filesBefore) << "no copy or journal may be left behind";

    {
        // Qt's plain driver sees no database in the encrypted file.
        Connection plain("QSQLITE", path);
        QString error;
        const Rows rows = ReadSample(plain.db(), &error);
        EXPECT_TRUE(rows.isEmpty());
        EXPECT_FALSE(error.isEmpty());
    }
    {
        Connection reopen(kCipher, path, kKey);
        ASSERT_TRUE(reopen.opened) << reopen.error.text().toStdString();
        EXPECT_TRUE(SameRows(ReadSample(reopen.db()), expected));
        EXPECT_EQ(UserVersion(reopen.db()), 7);
        EXPECT_EQ(reopen.db().tables(QSql::Views), QStringList{"sample_names"});
    }
    {
        Connection decrypt(kCipher, path, kKey, "QSQLITE_REMOVE_KEY");
        ASSERT_TRUE(decrypt.opened) << decrypt.error.text().toStdString();
        EXPECT_TRUE(SameRows(ReadSample(decrypt.db()), expected));
    }
    EXPECT_TRUE(HasPlainHeader(path));
    {
        Connection plain("QSQLITE", path);
        ASSERT_TRUE(plain.opened);
        const Rows found = ReadSample(plain.db());
        EXPECT_TRUE(SameRows(found, AsQsqliteReads(expected))) << Describe(found).toStdString();
        EXPECT_EQ(StorageClasses(plain.db()), classes);
        EXPECT_EQ(UserVersion(plain.db()), 7);
        QSqlQuery q(plain.db());
        ASSERT_TRUE(q.exec("select name from sqlite_master where type = 'index' and name = 'sample_name'"));
        EXPECT_TRUE(q.next()) << "indexes survive the round trip";
    }

    QSqlQuery ticks(side.db());
    ASSERT_TRUE(ticks.exec("select count(*), max(label) from ticks"));
    ASSERT_TRUE(ticks.next());
    EXPECT_EQ(ticks.value(0).toInt(), 2);
}

TEST_F(SqlCipherDriverTest, EnginesStayApartInOneProcess)
{
    MakeEncryptedFile(File("enc.db"));
    Connection cipher(kCipher, File("enc.db"), kKey);
    Connection plain("QSQLITE", File("plain.db"));
    ASSERT_TRUE(cipher.opened);
    ASSERT_TRUE(plain.opened);

    QSqlQuery c(cipher.db());
    QSqlQuery p(plain.db());
    ASSERT_TRUE(c.exec("select sqlite_version()") && c.next());
    ASSERT_TRUE(p.exec("select sqlite_version()") && p.next());
    EXPECT_NE(c.value(0).toString(), p.value(0).toString()) << "each driver runs its own SQLite";

    ASSERT_TRUE(c.exec("pragma cipher_version"));
    ASSERT_TRUE(c.next());
    EXPECT_FALSE(c.value(0).toString().isEmpty());
    ASSERT_TRUE(p.exec("pragma cipher_version"));
    EXPECT_FALSE(p.next()) << "the system SQLite must not have been bound to SQLCipher";

    // Nothing of SQLCipher is visible to the rest of the process.
    for (const char* symbol : {"sqlite3_key", "sqlite3_rekey", "sqlcipher_exportFunc", "sqlite3_open_v2"}) {
        void* found = dlsym(RTLD_DEFAULT, symbol);
        if (found) {
            Dl_info info{};
            ASSERT_NE(dladdr(found, &info), 0);
            EXPECT_EQ(QString(info.dli_fname).indexOf("velk_sqlcipher"), -1)
                << symbol << " exported from " << info.dli_fname;
        }
    }
}

// Every refusal leaves the file exactly as it was and no copy behind.
struct RefusalCase
{
    const char* name;
    enum Kind { Plain, Encrypted, Missing, NotDatabase } kind;
    const char* password;
    const char* options;
};

class CipherRefusal : public SqlCipherDriverTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(CipherRefusal, FailsCleanlyAndKeepsFile)
{
    const RefusalCase& c = GetParam();
    const QString path = File("target.db");
    switch (c.kind) {
    case RefusalCase::Plain:
        MakePlainFile(path);
        break;
    case RefusalCase::Encrypted:
        MakeEncryptedFile(path);
        break;
    case RefusalCase::NotDatabase: {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("code,name\n600000,test\n").repeated(200));
        break;
    }
    case RefusalCase::Missing:
        break;
    }
    const QByteArray before = FileDigest(path);
    const QStringList filesBefore = DirEntries(dir.path());

    {
        Connection conn(kCipher, path, QString::fromUtf8(c.password), c.options);
        EXPECT_FALSE(conn.opened);
        EXPECT_FALSE(conn.db().isOpen());
        EXPECT_FALSE(conn.error.nativeErrorCode().isEmpty());
        EXPECT_NE(conn.error.text(), QString());
        if (*c.password) {
            EXPECT_FALSE(conn.error.text().contains(QString::fromUtf8(c.password))) << "the key never shows";
        }
    }
    EXPECT_EQ(FileDigest(path), before);
    EXPECT_EQ(DirEntries(dir.path()), filesBefore);

    // The right key still opens an encrypted file afterwards.
    if (c.kind == RefusalCase::Encrypted) {
        Connection reopen(kCipher, path, kKey);
        ASSERT_TRUE(reopen.opened) << reopen.error.text().toStdString();
        EXPECT_TRUE(SameRows(ReadSample(reopen.db()), SampleRows()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CipherRefusal,
    ::testing::Values(
        RefusalCase{"WrongKey", RefusalCase::Encrypted, "wrong-key", ""},
        RefusalCase{"WrongKeyDecrypt", RefusalCase::Encrypted, "wrong-key", "QSQLITE_REMOVE_KEY"},
        RefusalCase{"EncryptAlreadyEncrypted", RefusalCase::Encrypted, "qv#581Vaultkey", "QSQLITE_CREATE_KEY"},
        RefusalCase{"EncryptAlreadyEncryptedOtherKey", RefusalCase::Encrypted, "other", "QSQLITE_CREATE_KEY"},
        RefusalCase{"DecryptPlain", RefusalCase::Plain, "qv#581Vaultkey", "QSQLITE_REMOVE_KEY"},
        RefusalCase{"KeyOnPlainFile", RefusalCase::Plain, "qv#581Vaultkey", ""},
        RefusalCase{"EncryptWithoutKey", RefusalCase::Plain, "", "QSQLITE_CREATE_KEY"},
        RefusalCase{"BothOptions", RefusalCase::Plain, "qv#581Vaultkey", "QSQLITE_CREATE_KEY;QSQLITE_REMOVE_KEY"},
        RefusalCase{"EncryptMissingFile", RefusalCase::Missing, "qv#581Vaultkey", "QSQLITE_CREATE_KEY"},
        RefusalCase{"DecryptMissingFile", RefusalCase::Missing, "qv#581Vaultkey", "QSQLITE_REMOVE_KEY"},
        RefusalCase{"EncryptNotDatabase", RefusalCase::NotDatabase, "qv#581Vaultkey", "QSQLITE_CREATE_KEY"}),
    [](const auto& info) { return std::string(info.param.name); });

// Bound values go in and come back with their value, type and null-ness.
struct BindCase
{
    const char* name;
    QVariant value;
    QVariant expected; // as read back
};

TEST_F(SqlCipherDriverTest, BoundValuesRoundTrip)
{
    const QDateTime stamp(QDate(2024, 3, 15), QTime(9, 30, 5, 250));
    const BindCase cases[] = {
        {"int", QVariant(42), QVariant(42LL)},
        {"bool", QVariant(true), QVariant(1LL)},
        {"int64", QVariant(qint64(1) << 53), QVariant(qint64(1) << 53)},
        {"uint64", QVariant(quint64(std::numeric_limits<qint64>::max())), QVariant(std::numeric_limits<qint64>::max())},
        {"double", QVariant(-2.5e-7), QVariant(-2.5e-7)},
        {"quotes", QVariant(QString("it's \"x\"; drop table t;--")), QVariant(QString("it's \"x\"; drop table t;--"))},
        {"chinese", QVariant(QString::fromUtf8("上证50ETF期权")), QVariant(QString::fromUtf8("上证50ETF期权"))},
        {"emptyText", QVariant(QString("")), QVariant(QString(""))},
        {"blob", QVariant(QByteArray("\x00\x7f\x80\xff", 4)), QVariant(QByteArray("\x00\x7f\x80\xff", 4))},
        {"emptyBlob", QVariant(QByteArray("", 0)), QVariant(QByteArray("", 0))},
        {"null", QVariant(QVariant::Int), QVariant(QVariant::String)},
        {"dateTime", QVariant(stamp), QVariant(QString("2024-03-15T09:30:05.250"))},
    };

    MakeEncryptedFile(File("bind.db"));
    Connection conn(kCipher, File("bind.db"), kKey);
    ASSERT_TRUE(conn.opened);
    Exec(conn.db(), "create table vals (id integer primary key autoincrement, tag text, v)");

    for (const BindCase& c : cases) {
        SCOPED_TRACE(c.name);
        QSqlQuery named(conn.db());
        ASSERT_TRUE(named.prepare("insert into vals (tag, v) values (:tag, :v)"));
        named.bindValue(":v", c.value);
        named.bindValue(":tag", QString(c.name));
        ASSERT_TRUE(named.exec()) << named.lastError().text().toStdString();
        EXPECT_EQ(named.numRowsAffected(), 1);
        const QVariant id = named.lastInsertId();
        ASSERT_TRUE(id.isValid());

        QSqlQuery positional(conn.db());
        ASSERT_TRUE(positional.prepare("select v, tag from vals where id = ? and tag = ?"));
        positional.addBindValue(id);
        positional.addBindValue(QString(c.name));
        ASSERT_TRUE(positional.exec()) << positional.lastError().text().toStdString();
        ASSERT_TRUE(positional.next());
        const QVariant found = positional.value(0);
        EXPECT_EQ(found.isNull(), c.expected.isNull());
        EXPECT_EQ(found.userType(), c.expected.userType()) << found.typeName();
        EXPECT_EQ(found, c.expected) << "found " << found.toString().toStdString();
    }

    // A name used twice gets one value; a prepared statement runs again with new values.
    QSqlQuery twice(conn.db());
    ASSERT_TRUE(twice.prepare("select :a + :a, :b || ':a'"));
    for (int a : {2, 5}) {
        twice.bindValue(":a", a);
        twice.bindValue(":b", QString("b"));
        ASSERT_TRUE(twice.exec()) << twice.lastError().text().toStdString();
        ASSERT_TRUE(twice.next());
        EXPECT_EQ(twice.value(0).toInt(), 2 * a);
        EXPECT_EQ(twice.value(1).toString(), "b:a") << "a placeholder inside quotes is text";
    }

    QSqlQuery missing(conn.db());
    ASSERT_TRUE(missing.prepare("select ?, ?"));
    missing.addBindValue(1);
    EXPECT_FALSE(missing.exec());
    EXPECT_EQ(missing.lastError().type(), QSqlError::StatementError);
}

TEST_F(SqlCipherDriverTest, QueriesBehaveLikeQsqlite)
{
    MakeEncryptedFile(File("q.db"));
    Connection conn(kCipher, File("q.db"), kKey);
    ASSERT_TRUE(conn.opened);
    QSqlDatabase db = conn.db();

    // Random access over the held rows, and forward-only reading.
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("select id, name, price * 2 as twice from sample order by id"));
    EXPECT_TRUE(q.isSelect());
    EXPECT_EQ(q.size(), 4);
    ASSERT_TRUE(q.last());
    EXPECT_EQ(q.value(0).toInt(), 4);
    ASSERT_TRUE(q.previous());
    EXPECT_EQ(q.value(0).toInt(), 3);
    ASSERT_TRUE(q.seek(0));
    EXPECT_EQ(q.value("name").toString(), "O'Neil \"quoted\"; x");
    EXPECT_FALSE(q.seek(4));
    const QSqlRecord rec = q.record();
    ASSERT_EQ(rec.count(), 3);
    EXPECT_EQ(rec.fieldName(2), "twice");
    EXPECT_EQ(rec.field(0).type(), QVariant::Int);
    EXPECT_EQ(rec.field(1).type(), QVariant::String);
    EXPECT_EQ(rec.field(2).type(), QVariant::Double);

    QSqlQuery forward(db);
    forward.setForwardOnly(true);
    ASSERT_TRUE(forward.exec("select id from sample order by id"));
    int seen = 0;
    while (forward.next())
        EXPECT_EQ(forward.value(0).toInt(), ++seen);
    EXPECT_EQ(seen, 4);

    QSqlQuery empty(db);
    ASSERT_TRUE(empty.exec("select id from sample where id < 0"));
    EXPECT_FALSE(empty.next());
    EXPECT_EQ(empty.record().count(), 1);

    // Errors carry SQLite's own code as text.
    QSqlQuery bad(db);
    EXPECT_FALSE(bad.exec("select * from no_such_table"));
    EXPECT_EQ(bad.lastError().nativeErrorCode(), "1");
    EXPECT_TRUE(bad.lastError().databaseText().contains("no_such_table"));
    EXPECT_FALSE(bad.exec("insert into sample (id) values (1)"));
    EXPECT_EQ(bad.lastError().nativeErrorCode(), "19");
    EXPECT_FALSE(bad.exec("insert into sample (id) values (10); delete from sample"));
    EXPECT_EQ(bad.lastError().text().contains("multiple statements"), true);
    QSqlQuery count(db);
    ASSERT_TRUE(count.exec("select count(*) from sample;  -- trailing comment\n"));
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.value(0).toInt(), 4) << "a refused double statement ran nothing";

    // Transactions.
    ASSERT_TRUE(db.transaction());
    Exec(db, "delete from sample");
    ASSERT_TRUE(db.rollback());
    ASSERT_TRUE(db.transaction());
    Exec(db, "insert into sample (id, name) values (5, 'five')");
    ASSERT_TRUE(db.commit());
    EXPECT_FALSE(db.commit()) << "no transaction is open";
    EXPECT_EQ(db.lastError().type(), QSqlError::TransactionError);
    ASSERT_TRUE(count.exec("select count(*) from sample"));
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.value(0).toInt(), 5);

    // Schema lookups.
    QStringList tables = db.tables();
    tables.sort();
    EXPECT_EQ(tables, (QStringList{"sample", "secu_basic_info"}));
    const QSqlRecord table = db.record("sample");
    ASSERT_EQ(table.count(), 5);
    EXPECT_EQ(table.fieldName(1), "name");
    EXPECT_EQ(table.field(2).type(), QVariant::Double);
    EXPECT_EQ(table.field(3).type(), QVariant::ByteArray);
    const QSqlIndex primary = db.primaryIndex("sample");
    ASSERT_EQ(primary.count(), 1);
    EXPECT_EQ(primary.fieldName(0), "id");
    EXPECT_TRUE(primary.field(0).isAutoValue());
    EXPECT_EQ(db.record("no_such_table").count(), 0);
}

// Another process still writing the file in WAL mode: replacing the file would
// cut that writer off from it, so the conversion is refused and its rows stay.
TEST_F(SqlCipherDriverTest, RefusesFileAnotherProcessIsWriting)
{
    const QString cli = QStandardPaths::findExecutable("sqlite3");
    if (cli.isEmpty())
        GTEST_SKIP() << "sqlite3 command not installed";
    const QString path = File("busy.db");
    MakePlainFile(path);

    QProcess writer;
    writer.start(cli, {path});
    ASSERT_TRUE(writer.waitForStarted());
    writer.write("pragma journal_mode=wal;\n"
                 "insert into secu_basic_info values ('000001', 'writer');\n"
                 ".print ready\n");
    QByteArray out;
    while (!out.contains("ready") && writer.waitForReadyRead(10000))
        out += writer.readAllStandardOutput();
    ASSERT_TRUE(out.contains("ready")) << out.toStdString();

    {
        Connection encrypt(kCipher, path, kKey, "QSQLITE_CREATE_KEY");
        EXPECT_FALSE(encrypt.opened);
    }
    EXPECT_TRUE(HasPlainHeader(path));

    writer.closeWriteChannel();
    ASSERT_TRUE(writer.waitForFinished(10000));
    Connection plain("QSQLITE", path);
    ASSERT_TRUE(plain.opened);
    QSqlQuery q(plain.db());
    ASSERT_TRUE(q.exec("select name from secu_basic_info where code = '000001'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "writer");
    EXPECT_TRUE(SameRows(ReadSample(plain.db()), AsQsqliteReads(SampleRows())));
}

TEST_F(SqlCipherDriverTest, NewFileWithKeyIsEncrypted)
{
    const QString path = File("fresh.db");
    {
        Connection conn(kCipher, path, kKey);
        ASSERT_TRUE(conn.opened) << conn.error.text().toStdString();
        Exec(conn.db(), "create table t (a text)");
        Exec(conn.db(), "insert into t values ('x')");
    }
    EXPECT_FALSE(HasPlainHeader(path));
    Connection again(kCipher, path, kKey);
    ASSERT_TRUE(again.opened);
    QSqlQuery q(again.db());
    ASSERT_TRUE(q.exec("select a from t") && q.next());
    EXPECT_EQ(q.value(0).toString(), "x");
}
