/*
 * Turns two kinds of trade file into OptionStructure legs and books them. ImportCsvTrades reads
 * one trade per row by fixed columns, and ImportColumnarTrades gathers one parameter per line
 * under its trade number. Both then fill market values and defaults, skip what is already booked,
 * refuse a term or book that may not be used, and call BookTrade. Trades are booked one by one,
 * with no transaction around the file, so those booked earlier stay when a later one is refused.
 * ImportOutcome collects the counts and the reasons.
 */
#include "products/TradeImports.h"

#include "app/Facade.h"
#include "app/OtcTradeSql.h"
#include "app/RowTables.h"
#include "app/UserConfig.h"
#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/NumberFormat.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "foundation/TypedCsv.h"
#include "net/ClientFacade.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/OptionStructure.h"
#include "stores/Calendar.h"
#include "stores/CheckedCsv.h"
#include "stores/MarketCurves.h"
#include "stores/UserBooks.h"

#include <QFile>
#include <QTextStream>

#include <cmath>
#include <cstring>
#include <map>

namespace {

// StructuredLeg and ImportCsvTrades address these columns by position, counted from 0: dNotional
// is 6, iDateBegin 15, iDateEnd 16. Columns marked d are read with Double and those marked i with
// Int, so moving or retyping one means changing the numbers there as well.
const char* kStructuredHeader = "5ClientNO,5BookNO,5TradeID,4Direction,5Structure,4Underlier,dNotional,dOpenPrice,"
                                "dKnockOut,dKnockIn,dCouponOut,dCouponDiv,dBottom,dCallStrike,dPartRate,"
                                "iDateBegin,iDateEnd,dVolatility,9Observe";
// Positions differ from the structured header: here the underlier is 6, the notional 7 and the
// dates 11 and 12.
const char* kVanillaHeader = "5ClientNO,5BookNO,5TradeID,4Direction,3Category,3Type,4Underlier,dNotional,"
                             "dOpenPrice,dCallStrike,dPartRate,iDateBegin,iDateEnd,dVolatility";

// Fields of one record by column number, as the reader laid them out.
class Record
{
public:
    // Keeps a reference and a pointer into the reader's row, no copy, so a Record must not be used
    // after reader.Release().
    Record(const TypedCsvReader& reader, const char* bytes) : reader(reader), bytes(bytes) {}

    QByteArray Raw(int column) const
    {
        const TypedCsvColumn& c = reader.columns[column];
        // A text that fills its column may have no closing zero, so the length is bounded by the
        // column's size.
        return QByteArray(bytes + c.offset, static_cast<int>(strnlen(bytes + c.offset, c.size)));
    }
    QString Utf8(int column) const { return QString::fromUtf8(Raw(column)); }
    // For the columns that may hold Chinese in the local encoding, such as direction, structure
    // and client.
    QString Gbk(int column) const { return FromLocal8(Raw(column)); }
    double Double(int column) const
    {
        double value = 0;
        // Copied bytewise, since the offset in the packed row need not be aligned for a double.
        std::memcpy(&value, bytes + reader.columns[column].offset, sizeof value);
        return value;
    }
    int32_t Int(int column) const
    {
        int32_t value = 0;
        std::memcpy(&value, bytes + reader.columns[column].offset, sizeof value);
        return value;
    }
    // A level as the file holds it, every digit kept.
    QString Level(int column) const { return StoredNumberText(Double(column)); }

private:
    const TypedCsvReader& reader;
    const char* bytes;
};

// The curves' term of a trade's whole life, as 组合定价 reads it: its time on its own
// year at the curves' 252 days a year (a one-year trade reads the 1Y point).
double CurveTermOf(int32_t begin, int32_t end)
{
    return CurveTermDays(TradingYearsBetween(begin, end, TradeYearDays(begin, end)));
}

// A trade already booked is noted as repeated; one whose rows cannot be read
// may be booked too, and is noted as not booked rather than booked twice.
bool SkippedAsBooked(const QString& tradeId, ImportOutcome& outcome)
{
    // The tier rows stand for the booking: a trade counts as booked when at least one exists under
    // its number.
    OptionStructureTierTable tiers;
    const int rows = QueryOptionStructureTier(tiers, tradeId);
    if (rows < 0)
        outcome.notBooked << tradeId + QStringLiteral("：读取失败，未导入");
    else if (rows > 0)
        outcome.repeated << tradeId;
    // True for a failed read (negative) as well as for rows found; only a count of 0 lets the
    // caller go on.
    return rows != 0;
}

// The book a record names, else the window's import book; 0 for none.
// A file may name any book: another user's is refused and the trade noted.
// A trade without a book is left as it always was.
// A term whose open days the calendar cannot count would be valued on no year.
bool RefusedTerm(int32_t end, const QString& tradeNo, ImportOutcome& outcome)
{
    const QString refusal = TermPastCalendarText(end);
    if (!refusal.isEmpty())
        outcome.notBooked << tradeNo + QStringLiteral("：") + refusal;
    return !refusal.isEmpty();
}

bool RefusedBook(unsigned book, const QString& tradeNo, ImportOutcome& outcome)
{
    // Book 0 means no book and is not asked about, so BookingRefusal sees only real numbers.
    const QString refusal = book != 0 ? BookingRefusal(QString::number(book)) : QString();
    if (!refusal.isEmpty())
        outcome.notBooked << tradeNo + QStringLiteral("：") + refusal;
    return !refusal.isEmpty();
}

unsigned BookNumber(const QString& own, const QString& importBook)
{
    // A record's own book wins unless it is empty or starts with a minus. Own "7" gives 7; own "-"
    // with import book " 12 " gives 12; with both empty, or a text that is no number, toUInt gives
    // 0.
    QString book;
    if (!own.isEmpty() && !own.startsWith(QLatin1Char('-')))
        book = own;
    else if (!importBook.trimmed().isEmpty())
        book = importBook.trimmed();
    return book.toUInt();
}

// Maps one row to the parameter names that the pricing code looks up, so the Chinese keys must
// stay exactly as they are. The underlier is also handed back, as FillMarketParams needs it
// separately.
OptionStructure StructuredLeg(const Record& r, QString& underlier)
{
    OptionStructure leg;
    leg.SetPricingNo(r.Utf8(2));
    underlier = r.Utf8(5);
    leg.AddParam(QStringLiteral("定价编号"), r.Utf8(2));
    leg.AddParam(QStringLiteral("交易"), r.Gbk(3));
    leg.AddParam(QStringLiteral("结构"), r.Gbk(4));
    leg.AddParam(QStringLiteral("起始日"), QString::number(r.Int(15)));
    leg.AddParam(QStringLiteral("到期日"), QString::number(r.Int(16)));
    leg.AddParam(QStringLiteral("标的物"), underlier);
    leg.AddParam(QStringLiteral("期初价格"), r.Level(7));
    leg.AddParam(QStringLiteral("看涨行权价"), r.Level(13));
    leg.AddParam(QStringLiteral("看涨参与率"), r.Level(14));
    // Fixed notation with two decimals: the default format would turn 1000000 into "1e+06", while
    // this gives "1000000.00".
    leg.AddParam(QStringLiteral("名义本金"), QString::number(r.Double(6), 'f', 2));
    leg.AddParam(QStringLiteral("敲出障碍价"), r.Level(8));
    leg.AddParam(QStringLiteral("敲出票息"), r.Level(10));
    leg.AddParam(QStringLiteral("红利票息"), r.Level(11));
    leg.AddParam(QStringLiteral("敲入障碍价"), r.Level(9));
    leg.AddParam(QStringLiteral("保底价"), r.Level(12));
    leg.AddParam(QStringLiteral("敲出观察日"), r.Utf8(18));
    return leg;
}

OptionStructure VanillaLeg(const Record& r, QString& underlier)
{
    OptionStructure leg;
    leg.SetPricingNo(r.Utf8(2));
    underlier = r.Utf8(6);
    leg.AddParam(QStringLiteral("定价编号"), r.Utf8(2));
    leg.AddParam(QStringLiteral("交易"), r.Gbk(3));
    // The vanilla file has no structure column, so the name is fixed; ImportCsvTrades passes the
    // same word to FillStructureDefaults.
    leg.AddParam(QStringLiteral("结构"), QStringLiteral("香草"));
    leg.AddParam(QStringLiteral("起始日"), QString::number(r.Int(11)));
    leg.AddParam(QStringLiteral("到期日"), QString::number(r.Int(12)));
    leg.AddParam(QStringLiteral("标的物"), underlier);
    leg.AddParam(QStringLiteral("行权方式"), r.Gbk(4));
    leg.AddParam(QStringLiteral("方向"), r.Gbk(5));
    leg.AddParam(QStringLiteral("期初价格"), r.Level(8));
    leg.AddParam(QStringLiteral("行权价"), r.Level(9));
    leg.AddParam(QStringLiteral("参与率"), r.Level(10));
    leg.AddParam(QStringLiteral("名义本金"), QString::number(r.Double(7), 'f', 2));
    leg.AddParam(QStringLiteral("波动率"), r.Level(13));
    return leg;
}

} // namespace

const char* CsvTradeHeader(CsvTradeKind kind)
{
    return kind == CsvTradeKind::Structured ? kStructuredHeader : kVanillaHeader;
}

ImportOutcome ImportCsvTrades(CsvTradeKind kind, const QString& path, const QString& importBook)
{
    ImportOutcome outcome;
    const bool structured = kind == CsvTradeKind::Structured;
    TypedCsvReader reader;
    const QByteArray file = QFile::encodeName(path);
    const CheckedCsvLoad load = LoadTypedCsvChecked(reader, file.constData(), CsvTradeHeader(kind), true,
                                                    structured ? "snowball import" : "vanilla import");
    // Noted before the load is tested, so a file that is not taken still reports its bad lines.
    for (const CsvRowIssue& issue : load.issues)
        outcome.badLines << issue.line;
    // A file with a good header but no rows also ends here, with `loaded` left false.
    if (!load.loaded || load.rowsRead == 0) {
        if (!structured)
            LOG_ERROR("NOT read vanilla rightly from :%s!", file.constData());
        reader.Release();
        return outcome;
    }
    outcome.loaded = true;
    // Read once, so that all rows of the file are valued on the same day even if the import runs
    // past midnight.
    const int32_t today = GetToday();
    for (const char* bytes : reader.rows) {
        const Record record(reader, bytes);
        QString underlier;
        OptionStructure leg = structured ? StructuredLeg(record, underlier) : VanillaLeg(record, underlier);
        const int32_t begin = record.Int(structured ? 15 : 11);
        const int32_t end = record.Int(structured ? 16 : 12);
        FillMarketParams(leg, QStringLiteral("Brennic估值"), underlier, today, CurveTermOf(begin, end));
        FillStructureDefaults(structured ? record.Gbk(4) : QStringLiteral("香草"), leg);
        if (SkippedAsBooked(leg.PricingNo(), outcome))
            continue;
        const unsigned book = BookNumber(record.Utf8(1), importBook);
        // The term is tested first and || stops there, so a trade with both faults gets one note,
        // the term's.
        if (RefusedTerm(end, leg.PricingNo(), outcome) || RefusedBook(book, leg.PricingNo(), outcome))
            continue;
        // A failed booking says why in its own box; it is no booked trade.
        if (leg.BookTrade(1, book, record.Gbk(0)) >= 0)
            ++outcome.booked;
    }
    // Only after the loop, since each Record points into the reader's rows.
    reader.Release();
    return outcome;
}

// Works in three passes: gather the lines per trade, complete and check the trades, then book.
// Booking starts only when every trade has passed the check or been dropped, so stopping at the
// question leaves nothing booked. A file that cannot be opened gives no trades and `loaded` stays
// false.
ImportOutcome ImportColumnarTrades(const QString& path, const QString& importBook, QWidget* parent)
{
    ImportOutcome outcome;
    // Keyed by trade number, so the lines of one trade need not be adjacent, and booking goes in
    // the order of the numbers, not of the file.
    std::map<QString, OptionStructure> trades;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        outcome.loaded = true;
        QTextStream in(&file);
        in.setCodec(LocalTextCodec ? LocalTextCodec : GbkCodec());
        while (!in.atEnd()) {
            const QStringList fields = in.readLine().split(QLatin1Char(','));
            // A line is trade number, parameter name, value. Shorter lines are passed over without
            // a note, and fields after the third are ignored, so a value cannot itself contain a
            // comma.
            if (fields.size() < 3)
                continue;
            auto found = trades.find(fields[0]);
            if (found == trades.end()) {
                found = trades.emplace(fields[0], OptionStructure()).first;
                found->second.SetPricingNo(fields[0]);
            }
            found->second.AddParam(fields[1], fields[2]);
        }
    }

    // No step in the loop head, because erase already returns the next trade; the other branch
    // advances by itself.
    for (auto it = trades.begin(); it != trades.end();) {
        OptionStructure& leg = it->second;
        const QString structure = leg.GetParam(QStringLiteral("结构"));
        // Dates and defaults are filled before the check, so what they supply is not asked about
        // as missing.
        leg.CompleteDates();
        FillStructureDefaults(structure, leg);
        std::vector<QString> missing;
        // A structure that requires nothing is complete.
        if (leg.CollectFlaggedParams(&missing) || missing.empty()) {
            leg.SetParam(QStringLiteral("定价编号"), it->first);
            ++it;
            continue;
        }
        const QString title = QStringLiteral("场外成交") + it->first + QStringLiteral("缺少参数：") + missing.front();
        // Yes drops this trade and goes on. No, the default, or closing the box ends the whole
        // import. The title names only the first missing parameter.
        if (Dialogs::Question(parent, title, QStringLiteral("请确认是否跳过该成交，继续录入？"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
            outcome.stopped = true;
            return outcome;
        }
        it = trades.erase(it);
    }

    // The market data source is the user's own setting here, whereas the CSV import names a fixed
    // one.
    const QString source = GetUserConfig(CurrentUserName(), QStringLiteral("env.default"));
    const int32_t today = GetToday();
    const QString book = importBook.trimmed();
    for (auto& [tradeId, leg] : trades) {
        const QString underlier = leg.GetParam(QStringLiteral("标的物"));
        // NaN means the trade has no usable premium; only then are market values filled in. A
        // trade that brings its premium keeps its parameters as the file gave them.
        if (std::isnan(leg.GetParamDouble(QStringLiteral("权利金")))) {
            const int32_t begin = leg.GetParam(QStringLiteral("起始日")).toInt();
            const int32_t end = leg.GetParam(QStringLiteral("到期日")).toInt();
            FillMarketParams(leg, source, underlier, today, CurveTermOf(begin, end));
        }
        QString client = leg.GetParam(QStringLiteral("交易执行"));
        // A dash stands for no client named, and the import book's number is used in its place.
        if (client == QLatin1String("-"))
            client = book;
        if (SkippedAsBooked(tradeId, outcome))
            continue;
        // There is no book per trade in this format: all go to the import book, and an empty one
        // gives 0, which RefusedBook lets through.
        if (RefusedTerm(leg.GetParam(QStringLiteral("到期日")).toInt(), tradeId, outcome) ||
            RefusedBook(book.toUInt(), tradeId, outcome))
            continue;
        if (leg.BookTrade(1, book.toUInt(), client) >= 0)
            ++outcome.booked;
    }
    return outcome;
}
