// SQLite files of the manager: building one from a MySQL dump, encrypting and
// decrypting one.
#include "app/DatabaseManager.h"

#include "foundation/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QVector>

namespace {

// ConvertInPlace passes one of these as the connect option, and ParseOptions in the cipher driver
// compares with the same spellings: change both places together.
const QString kCreateKey = QStringLiteral("QSQLITE_CREATE_KEY");
const QString kRemoveKey = QStringLiteral("QSQLITE_REMOVE_KEY");

// For each character of MySQL text: true when it is plain code, false inside
// a quoted text ('...', "...", `...`, with MySQL's backslash escapes and
// doubled quotes) or a comment (-- , #, /* */).
QVector<bool> CodeMask(const QString& text)
{
    // One pass, one state: a character is marked only in state Code, so quote marks and comment
    // marks stay false as well.
    enum State { Code, Quoted, LineComment, BlockComment };
    const int n = text.size();
    QVector<bool> code(n, false);
    State state = Code;
    QChar quote;
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        switch (state) {
        case Code:
            if (c == '\'' || c == '"' || c == '`') {
                state = Quoted;
                quote = c;
            } else if (c == '#' || (c == '-' && next == '-' && (i + 2 >= n || text[i + 2].isSpace()))) {
                state = LineComment;
            } else if (c == '/' && next == '*') {
                state = BlockComment;
                ++i;
            } else {
                code[i] = true;
            }
            break;
        case Quoted:
            // The escaped character is stepped over and cannot end the text: in 'it\'s' the middle
            // quote is skipped. Between backticks a backslash is an ordinary character.
            if (c == '\\' && quote != '`' && i + 1 < n) {
                ++i;
            } else if (c == quote) {
                // A doubled quote stands for one quote inside the text: in 'a''b' the state stays
                // Quoted until the mark after b.
                if (next == quote)
                    ++i;
                else
                    state = Code;
            }
            break;
        case LineComment:
            if (c == '\n') {
                state = Code;
                code[i] = true;
            }
            break;
        case BlockComment:
            if (c == '*' && next == '/') {
                state = Code;
                ++i;
            }
            break;
        }
    }
    return code;
}

// Returns the first match at or after from whose characters are all plain code, or -1. The compare
// is case-sensitive.
int FindInCode(const QString& text, const QVector<bool>& code, const QString& needle, int from)
{
    for (int at = text.indexOf(needle, from); at >= 0; at = text.indexOf(needle, at + 1)) {
        bool plain = true;
        for (int k = 0; k < needle.size() && plain; ++k)
            plain = code[at + k];
        if (plain)
            return at;
    }
    return -1;
}

} // namespace

// Cuts at the semicolons that the mask calls code, so a text such as 'a;b' stays whole. What
// follows the final semicolon is added even when empty: "x;y;" gives x, y and an empty piece.
// BuildSqliteFromScript counts on that and leaves the last piece out.
QStringList SplitDumpStatements(const QString& text)
{
    const QVector<bool> code = CodeMask(text);
    QStringList pieces;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (code[i] && text[i] == ';') {
            pieces << text.mid(start, i - start);
            start = i + 1;
        }
    }
    pieces << text.mid(start);
    return pieces;
}

// Cuts the statement at the first ENGINE in code, then takes out COMMENT clauses up to the next
// comma in code. In "a int COMMENT 'x, y', b int" the comma inside the text is masked, so the
// result is "a int , b int".
QString StripMysqlOnlyClauses(const QString& piece)
{
    QString text = piece;
    QVector<bool> code = CodeMask(text);
    const int engine = FindInCode(text, code, QStringLiteral("ENGINE"), 0);
    // The mask is cut together with the text, since FindInCode reads both at the same positions.
    if (engine > 0) {
        text.truncate(engine);
        code.resize(engine);
    }
    const QString comment = QStringLiteral("COMMENT");
    for (;;) {
        const int at = FindInCode(text, code, comment, 1);
        if (at < 0)
            break;
        const int comma = FindInCode(text, code, QStringLiteral(","), at + comment.size());
        if (comma < 0)
            break;
        // Both ends are plain code, so the mask of the rest stays valid.
        text.remove(at, comma - at);
        code.remove(at, comma - at);
    }
    return text;
}

// Copies the statement and changes only single-quoted texts, because SQLite knows no backslash
// escapes: 'it\'s' becomes 'it''s'. It must run after StripMysqlOnlyClauses, whose mask still
// reads backslash escapes: once 'a\\' has become 'a\', that mask would take the closing quote for
// an escaped one.
QString MysqlLiteralsToSqlite(const QString& statement)
{
    QString out;
    out.reserve(statement.size());
    const int n = statement.size();
    int i = 0;
    // Copies through the end mark, or to the end of the statement without one. Comments pass
    // unchanged, so a quote inside one opens no text.
    auto copyUntil = [&](const QString& end) {
        const int at = statement.indexOf(end, i);
        const int stop = at < 0 ? n : at + end.size();
        out += statement.midRef(i, stop - i);
        i = stop;
    };
    while (i < n) {
        const QChar c = statement[i];
        const QChar next = i + 1 < n ? statement[i + 1] : QChar();
        if (c == '#' || (c == '-' && next == '-' && (i + 2 >= n || statement[i + 2].isSpace()))) {
            copyUntil(QStringLiteral("\n"));
        } else if (c == '/' && next == '*') {
            copyUntil(QStringLiteral("*/"));
        } else if (c == '`' || c == '"') {
            // Identifiers (and MySQL's double-quoted texts) are left as written.
            out += c;
            ++i;
            while (i < n) {
                const QChar q = statement[i];
                out += q;
                ++i;
                if (q == '\\' && c == '"' && i < n) {
                    out += statement[i++];
                } else if (q == c) {
                    if (i < n && statement[i] == c)
                        out += statement[i++];
                    else
                        break;
                }
            }
        } else if (c == '\'') {
            // A text literal: MySQL's backslash escapes resolved, quotes doubled.
            out += c;
            ++i;
            while (i < n) {
                const QChar q = statement[i++];
                if (q == '\\' && i < n) {
                    const QChar e = statement[i++];
                    switch (e.unicode()) {
                    // The backslash is dropped and the quote doubled, which is how SQLite writes a
                    // quote inside a text.
                    case '\'': out += QLatin1String("''"); break;
                    case 'n': out += '\n'; break;
                    case 'r': out += '\r'; break;
                    case 't': out += '\t'; break;
                    case 'Z': out += QChar(0x1A); break;
                    case '0':
                    case '%':
                    case '_': out += q; out += e; break; // kept as written
                    default: out += e; break;
                    }
                } else if (q == '\'') {
                    out += q;
                    if (i < n && statement[i] == '\'')
                        out += statement[i++];
                    else
                        break;
                } else {
                    out += q;
                }
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Returns how many statements ran, or -1 when the script cannot be opened. A failing statement is
// logged and the loop goes on, so a positive count can still go with failures.
int BuildSqliteFromScript(QSqlDatabase db, const QString& scriptPath)
{
    QFile file(scriptPath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    const QStringList pieces = SplitDumpStatements(in.readAll());

    int count = 0;
    // The text after the last ";" is no finished statement.
    for (int i = 0; i + 1 < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        // Other statements of the dump are skipped. The test looks anywhere in the piece, as dump
        // comments may stand before the statement.
        if (!piece.contains(QLatin1String("CREATE TABLE")) && !piece.contains(QLatin1String("INSERT INTO")))
            continue;
        const QString statement = MysqlLiteralsToSqlite(StripMysqlOnlyClauses(piece));
        QSqlQuery query(db);
        if (query.exec(statement))
            ++count;
        else
            LogSqlError(statement, query.lastError());
    }
    return count;
}

// Works on a connection under Qt's default name, which is removed again at the end. The result is
// -1 also when the SQLite file cannot be opened.
int CreateSqliteFromScript(const QString& scriptPath, const QString& sqliteFile)
{
    const QString connection = QLatin1String(QSqlDatabase::defaultConnection);
    int count = -1;
    {
        // The handle lives in this inner block because removeDatabase wants no QSqlDatabase of
        // that connection left in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(sqliteFile);
        if (db.open()) {
            LOG_INFO("Succeed to connect SQLite.");
            count = BuildSqliteFromScript(db, scriptPath);
            LOG_INFO("Execute sql file in SQLite.");
            db.close();
        } else {
            LOG_ERROR("Error: Failed to connect SQLite. %s", db.lastError().text().toUtf8().constData());
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return count;
}

namespace {

bool SameFile(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    // The canonical path resolves links and relative parts, and is empty for a missing file. The
    // test for empty keeps two different missing files from counting as the same.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// Opens the file through the encrypting driver with the conversion option,
// which converts it in place, and checks that the result reads.
bool ConvertInPlace(const QString& path, const QString& option, const QString& key, QString& message)
{
    const QString connection = QStringLiteral("ENCRYPTSQLITE");
    bool ok = false;
    {
        // Here too the handle is gone before removeDatabase, and so before the caller renames the
        // file.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("SQLITECIPHER"), connection);
        db.setDatabaseName(path);
        db.setPassword(key);
        db.setConnectOptions(option);
        if (!db.open()) {
            if (option == kCreateKey)
                message = QStringLiteral("加密失败，请检查：\n1.已加密\n2.密码错误");
            else if (option == kRemoveKey)
                message = QStringLiteral("解密失败，请检查：\n1.未加密\n2.密码错误");
        } else {
            ok = DatabaseManager::CheckSqliteContent(db);
            if (!ok)
                message = QStringLiteral("操作失败，请再试一次！");
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

} // namespace

// Returns true once the conversion is done, even if the rename failed: message then says so, and
// finalPath holds the name the file still has. Options other than the two key options end after
// the content check, without a rename.
bool DatabaseManager::ConvertSqliteFile(const QString& path, const QString& option, QString& message,
                                        QString* finalPath)
{
    if (SameFile(path, sqliteFile)) {
        message = QStringLiteral("不能操作正在连接的数据库%1！").arg(path);
        return false;
    }
    if (!QFileInfo::exists(path)) {
        // Opening a missing file would create an empty database in its place.
        message = QStringLiteral("文件不存在：%1").arg(path);
        return false;
    }
    EnsureCipherDriver();
    if (!ConvertInPlace(path, option, cipherKey, message))
        return false;
    if (finalPath)
        *finalPath = path;
    if (option != kCreateKey && option != kRemoveKey)
        return true;

    const QFileInfo info(path);
    QString base = info.completeBaseName();
    const QString suffix = QStringLiteral("_encrypt");
    if (option == kCreateKey)
        base += suffix;
    else if (base.endsWith(suffix))
        base.chop(suffix.size());
    // Encrypting /d/a.db gives /d/a_encrypt.db, and decrypting that gives /d/a.db. The ending
    // becomes .db whatever it was: a.sqlite becomes a_encrypt.db.
    const QString target = info.path() + QLatin1Char('/') + base + QStringLiteral(".db");
    // Decrypting a file without the suffix, such as a.db, leads back to its own name; without this
    // return the exists test below would report a failed rename.
    if (SameFile(target, path))
        return true;
    // The file is converted either way: never overwrite an existing file, and
    // report the conversion as done under the name the file still has.
    if (QFileInfo::exists(target) || !QFile::rename(path, target)) {
        message = QStringLiteral("操作成功，重命名为%1失败！").arg(target);
        return true;
    }
    if (finalPath)
        *finalPath = target;
    return true;
}
