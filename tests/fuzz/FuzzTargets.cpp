#include "fuzz/FuzzTargets.h"

#include "fuzz/FuzzSupport.h"

#include "app/ServerTableSync.h"
#include "foundation/SqlText.h"
#include "foundation/TypedCsv.h"
#include "net/FragmentAssembler.h"
#include "net/FrameCutter.h"
#include "stores/CheckedCsv.h"
#include "stores/DailyQuoteStore.h"
#include "stores/RecordConversions.h"
#include "stores/TickFile.h"
#include "tools/desk_server/DeskQuery.h"
#include "tools/desk_server/DeskSchema.h"
#include "updater/ZipHelper.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace Fuzz {
namespace {

// UTF-16 code units straight from the bytes: NULs and lone surrogates included.
QString Utf16Of(const uint8_t* data, size_t size)
{
    QString text(static_cast<int>(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, (size / 2) * 2);
    return text;
}

bool IsLoneSurrogateFree(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

// SQLite keeps lone surrogates and the noncharacters U+FFFE and U+FFFF as
// U+FFFD, and a NUL ends its texts: only other texts come back exactly.
bool SqliteKeeps(const QString& text)
{
    return !text.contains(QChar(0)) && IsLoneSurrogateFree(text) && !text.contains(QChar(0xFFFE))
           && !text.contains(QChar(0xFFFF));
}

QString AsciiLower(QString text)
{
    for (QChar& c : text)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return text;
}

std::string SixDecimals(const char* field, int type)
{
    double v = 0;
    if (type == TypedCsvColumn::Float) {
        float f;
        std::memcpy(&f, field, sizeof f);
        v = f;
    } else {
        std::memcpy(&v, field, sizeof v);
    }
    char text[400];
    std::snprintf(text, sizeof text, "%f", v);
    return text;
}

QSqlDatabase& MemoryDb()
{
    static QSqlDatabase db = [] {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fuzz_sql_text"));
        d.setDatabaseName(QStringLiteral(":memory:"));
        if (!d.open())
            Fail("open in-memory SQLite");
        return d;
    }();
    return db;
}

} // namespace

void Init()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

// The first byte picks how the rest is cut into receives; the frames handed
// over must lie inside the received bytes and, joined, repeat the stream.
int Frames(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t step = 1 + data[0] % 97;
    const char* stream = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    std::vector<char> buffer(2 * Wire::kMaxFrame);
    std::string joined;
    int pending = 0;
    size_t fed = 0;
    while (fed < length) {
        const size_t chunk = std::min({step, length - fed, static_cast<size_t>(Wire::kMaxFrame)});
        std::memcpy(buffer.data() + pending, stream + fed, chunk);
        fed += chunk;
        const int total = pending + static_cast<int>(chunk);
        const char* begin = buffer.data();
        const FrameCut cut = CutFrames(begin, total, [&](const MessageHeader& header, const char* payload) {
            FUZZ_CHECK(header.Length <= Wire::kMaxPayload);
            FUZZ_CHECK((payload == nullptr) == (header.Length == 0));
            if (payload) {
                FUZZ_CHECK(payload >= begin + Wire::kHeaderSize && payload + header.Length <= begin + total);
                joined.append(payload - Wire::kHeaderSize, Wire::kHeaderSize + header.Length);
            } else {
                joined.append(reinterpret_cast<const char*>(&header), Wire::kHeaderSize);
            }
            return true;
        });
        FUZZ_CHECK(cut.consumed >= 0 && cut.consumed <= total);
        FUZZ_CHECK(total - cut.consumed <= Wire::kMaxFrame);
        if (cut.oversize) {
            FUZZ_CHECK(cut.header.Length > Wire::kMaxPayload);
            break;
        }
        FUZZ_CHECK(!cut.stopped);
        pending = total - cut.consumed;
        std::memmove(buffer.data(), buffer.data() + cut.consumed, pending);
    }
    FUZZ_CHECK(joined.size() <= length && std::memcmp(joined.data(), stream, joined.size()) == 0);
    return 0;
}

// The input is a run of fragment payloads, each after a two-byte length.
int Fragments(const uint8_t* data, size_t size)
{
    FragmentAssembler assembler;
    size_t at = 0;
    while (at + 2 <= size) {
        const int length = std::min<int>(data[at] | (data[at + 1] << 8), static_cast<int>(size - at - 2));
        at += 2;
        const char* payload = reinterpret_cast<const char*>(data + at);
        at += static_cast<size_t>(length);
        FragmentHeader header;
        const bool framed = length >= static_cast<int>(sizeof header);
        if (framed)
            std::memcpy(&header, payload, sizeof header);
        const auto message = assembler.AddFragment(payload, length);
        if (message) {
            // Only a well-formed fragment completes a message, and then with its declared total.
            FUZZ_CHECK(framed);
            FUZZ_CHECK(message->size() == header.Total);
        }
        FUZZ_CHECK(assembler.PendingMessages() <= FragmentAssembler::kMaxPendingMessages);
        FUZZ_CHECK(assembler.PendingBytes() <= FragmentAssembler::kMaxPendingBytes);
    }
    return 0;
}

// The file's first line is its header; what is kept writes back and reads back the same.
int TypedCsv(const uint8_t* data, size_t size)
{
    MemFile file(data, size);
    TypedCsvReader reader;
    if (!reader.Load(file.Path(), nullptr, true))
        return 0;
    FUZZ_CHECK(reader.rows.size() == reader.rowLines.size());
    FUZZ_CHECK(std::is_sorted(reader.rowLines.begin(), reader.rowLines.end()));
    std::set<int> kept(reader.rowLines.begin(), reader.rowLines.end());
    FUZZ_CHECK(kept.size() == reader.rowLines.size());
    for (const TypedCsvRefusal& refusal : reader.refused)
        FUZZ_CHECK(!kept.count(refusal.line));
    if (reader.rows.empty())
        return 0;  // a header alone is no record: its size is not checked
    FUZZ_CHECK(reader.recordSize >= 1 && reader.recordSize <= TypedCsvLayout::kMaxRecord);

    MemFile copy(nullptr, 0);
    TypedCsvWriter writer(copy.Path(), std::ios::trunc);
    const std::string header = reader.header;
    if (!writer.Write(reader.rows, header.c_str()))
        return 0;
    TypedCsvReader again;
    FUZZ_CHECK(again.Load(copy.Path(), nullptr, true));
    FUZZ_CHECK(again.rows.size() == reader.rows.size() && again.recordSize == reader.recordSize);
    for (size_t i = 0; i < reader.rows.size(); ++i) {
        for (const TypedCsvColumn& column : reader.columns) {
            const char* before = reader.rows[i] + column.offset;
            const char* after = again.rows[i] + column.offset;
            if (column.type == TypedCsvColumn::Double || column.type == TypedCsvColumn::Float) {
                // The files keep six decimals: a number comes back as its six-decimal text says.
                if (SixDecimals(before, column.type) != SixDecimals(after, column.type)) {
                    std::fprintf(stderr, "row %zu: %s reads back as %s\n", i, SixDecimals(before, column.type).c_str(),
                                 SixDecimals(after, column.type).c_str());
                    Fail("writer and reader agree");
                }
                continue;
            }
            if (std::memcmp(after, before, column.size) != 0) {
                std::fprintf(stderr, "row %zu, column at %d (type %d, %d bytes) reads back changed\n", i,
                             column.offset, column.type, column.size);
                Fail("writer and reader agree");
            }
        }
    }
    return 0;
}

int TickFile(const uint8_t* data, size_t size)
{
    MemFile file(data, size);
    TickTimeline ticks;
    std::vector<CsvRowIssue> issues;
    const int rows = LoadTickCsv(file.Path(), ticks, &issues);
    FUZZ_CHECK(rows >= -1);
    if (rows >= 0)
        FUZZ_CHECK(static_cast<size_t>(rows) >= ticks.size() + issues.size());
    for (const CsvRowIssue& issue : issues)
        FUZZ_CHECK(issue.line >= 1);
    return 0;
}

int DailyQuote(const uint8_t* data, size_t size)
{
    MemFile file(data, size);
    std::vector<::DailyQuote> quotes;
    const int dropped = DailyQuote_CSV(QString::fromLocal8Bit(file.Path()), quotes);
    FUZZ_CHECK(dropped >= -1);
    for (const ::DailyQuote& quote : quotes)
        FUZZ_CHECK(std::isfinite(quote.Open) && std::isfinite(quote.High) && std::isfinite(quote.Low)
                   && std::isfinite(quote.Close) && std::isfinite(quote.PreClose));
    return 0;
}

// The first byte picks long or short rows; every kept row becomes a trade whole.
int DealFile(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool shortRows = data[0] & 1;
    MemFile file(data + 1, size - 1);
    TypedCsvReader reader;
    const CheckedCsvLoad load = LoadDealCsv(reader, file.Path(), shortRows);
    FUZZ_CHECK(load.rowLines.size() == reader.rows.size());
    FUZZ_CHECK(load.rowsRead >= static_cast<int>(reader.rows.size()) + load.Refused());
    for (char* row : reader.rows) {
        if (shortRows)
            FUZZ_CHECK(reinterpret_cast<const DealCsvRowShort*>(row)->Problem().empty());
        else
            FUZZ_CHECK(reinterpret_cast<const DealCsvRow*>(row)->Problem().empty());
    }
    return 0;
}

// The input (UTF-16) is a text and a prefix, split where its first code unit says.
int SqlText(const uint8_t* data, size_t size)
{
    const QString all = Utf16Of(data, size);
    if (all.isEmpty())
        return 0;
    const int cut = all[0].unicode() % all.size();
    const QString text = all.mid(1, std::max(0, cut - 1));
    const QString prefix = all.mid(std::max(1, cut));
    const bool clean = SqliteKeeps(text);

    QSqlQuery query(MemoryDb());
    if (query.exec(QStringLiteral("select ") + SqlLiteral(text) + QStringLiteral(", 7")) && query.next()) {
        // Whatever SQLite took, the statement was not cut short.
        FUZZ_CHECK(query.value(1).toInt() == 7);
        FUZZ_CHECK(!clean || query.value(0).toString() == text);
    } else {
        FUZZ_CHECK(!clean);
    }

    // A bound text reaches SQLite as UTF-16, where a leading U+FEFF is taken
    // for a byte order mark and dropped: such a text is not the one compared.
    if (!clean || !SqliteKeeps(prefix) || text.startsWith(QChar(0xFEFF)))
        return 0;
    QSqlQuery like(MemoryDb());
    FUZZ_CHECK(like.prepare(QStringLiteral("select count(*) from (select ? as t) where ")
                            + SqlPrefixCondition(QStringLiteral("t"), prefix)));
    like.addBindValue(text);
    FUZZ_CHECK(like.exec() && like.next());
    // SQLite's like folds ASCII letters only.
    const bool starts = AsciiLower(text).startsWith(AsciiLower(prefix));
    FUZZ_CHECK((like.value(0).toInt() == 1) == starts);
    return 0;
}

// Raw rows parse or are refused; texts written with SqlLiteral come back as they were.
int SqlRows(const uint8_t* data, size_t size)
{
    const QString raw = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QVariantList values;
    ParseSqlValueList(raw, values);

    const QStringList texts = raw.split(QChar(0x1F));
    QStringList literals;
    for (const QString& text : texts)
        literals << SqlLiteral(text);
    values.clear();
    FUZZ_CHECK(ParseSqlValueList(literals.join(QLatin1Char(',')), values));
    FUZZ_CHECK(values.size() == texts.size());
    for (int i = 0; i < texts.size(); ++i)
        FUZZ_CHECK(values[i].toString() == texts[i]);
    return 0;
}

// Read as UTF-16, the input is an entry name, which maps inside the folder or
// nowhere; read as bytes, it is an archive unpacked into a folder.
int Zip(const uint8_t* data, size_t size)
{
    ZipArchive(data, size);
    const QString root = QStringLiteral("/srv/velk/update");
    const QString name = Utf16Of(data, size);
    const QString target = ZipHelper::TargetPath(root, name);
    if (target.isEmpty())
        return 0;
    FUZZ_CHECK(target == root || target.startsWith(root + QLatin1Char('/')));
    for (const QString& part : target.split(QLatin1Char('/')))
        FUZZ_CHECK(part != QLatin1String(".."));
    FUZZ_CHECK(!target.contains(QChar(0)));
    return 0;
}

// Read as text, the input is a table name and a query, split at the first
// line break; read as bytes, it is a run of frames to a server session.
int DeskRequest(const uint8_t* data, size_t size)
{
    DeskSessionFrames(data, size);
    const QString all = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const int cut = all.indexOf(QLatin1Char('\n'));
    const QString table = cut < 0 ? QString() : all.left(cut);
    const QString sql = cut < 0 ? all : all.mid(cut + 1);
    const DeskQuery query = DeskQuery::Parse(table, sql);
    if (query.kind == DeskQuery::Refused)
        return 0;
    FUZZ_CHECK(query.table == table);
    FUZZ_CHECK(query.limit >= 0 && query.limit <= DeskQuery::kMaxRows);
    QStringList allowed;
    if (query.kind == DeskQuery::SyncTable) {
        const DeskSchema::Table* def = DeskSchema::FindSyncTable(query.table);
        FUZZ_CHECK(def != nullptr);
        allowed = DeskSchema::ColumnNames(*def);
    } else {
        FUZZ_CHECK(query.table == QLatin1String(DeskSchema::UserTable().name));
        allowed = DeskSchema::ReadableUserColumns();
    }
    for (const QString& column : query.columns)
        FUZZ_CHECK(allowed.contains(column));
    return 0;
}

const std::vector<NamedTarget>& Targets()
{
    static const std::vector<NamedTarget> targets = {
        {"frames", Frames},       {"fragments", Fragments},   {"typed_csv", TypedCsv}, {"tick_file", TickFile},
        {"daily_quote", DailyQuote}, {"deal_file", DealFile}, {"sql_text", SqlText},   {"sql_rows", SqlRows},
        {"zip", Zip},             {"desk_request", DeskRequest}, {"client", Client}, {"table_reply", TableReply}};
    return targets;
}

} // namespace Fuzz
