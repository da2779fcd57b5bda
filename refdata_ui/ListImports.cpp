/*
 * Builds the queries and writes for margins, instrument types and stock options, and imports each
 * of them from a typed-CSV file. The three imports share ImportLines, which reads the file into
 * packed binary records and passes them one by one to a callback. The callback copies fields out
 * at fixed byte offsets, inserts the row and appends it to the caller's list only once the insert
 * has succeeded. The header text and the offsets describe the same record, so they must change
 * together.
 */
#include "refdata_ui/ListImports.h"

#include "app/SqlHelpers.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"
#include "foundation/TypedCsv.h"
#include "refdata_ui/RefDataDb.h"
#include "stores/CheckedCsv.h"
#include "stores/InstrumentIds.h"
#include "stores/SecuInfoManager.h"

#include <QFile>

#include <cstring>
#include <functional>

using namespace RefUi;

// Reads by position, so the select must give the columns in table order, as "select *" does.
void InfoStockOptionRow::ReadFrom(const SqlRow& row)
{
    Date = row.Int(0);
    SecuCode = row.Text(1);
    Abbr = row.Text(2);
    Multiplier = row.Int(3);
}

// Names no columns, so the four values must stay in table order; both numbers are sent as quoted
// text too.
QString InfoStockOptionRow::InsertSql() const
{
    return QStringLiteral("insert into info_stock_option values (") + SqlLiteral(QString::number(Date)) +
           QLatin1Char(',') + SqlLiteral(SecuCode) + QLatin1Char(',') + SqlLiteral(Abbr) + QLatin1Char(',') +
           SqlLiteral(QString::number(Multiplier)) + QLatin1Char(')');
}

QString ListImport::Summary() const
{
    return QStringLiteral("成功插入数据行数：%1\n未成功插入数据行数：%2").arg(inserted).arg(failed);
}

QString MarginQuerySql(const QString& codePrefix)
{
    // The prefix is matched with a like clause on Instrument, unlike the exact matches of the
    // other two queries.
    return SelectAllStatement(QStringLiteral("info_margin"),
                              BuildWhereLike({codePrefix}, {QStringLiteral("Instrument")}));
}

QString InfoTypeQuerySql(const QString& exchangeShortName, const QString& productCode)
{
    // The table stores exchange codes, so the short name shown to the user is turned into its code
    // before it is compared.
    return SelectAllStatement(QStringLiteral("info_type"),
                              BuildWhereClause({ExchangeCodeOfShortName(exchangeShortName), productCode},
                                               {QStringLiteral("Exchange"), QStringLiteral("ClassAbbr")}));
}

QString StockOptionQuerySql(const QString& code)
{
    return SelectAllStatement(QStringLiteral("info_stock_option"),
                              BuildWhereClause({code}, {QStringLiteral("SecuCode")}));
}

bool DeleteMargin(const InfoMarginRow& row, QString* errCode)
{
    // Account, date and instrument together pick out the margin row.
    return DeleteFromTableWhere(QStringLiteral("info_margin"),
                                BuildWhereClause({QString::number(row.Account), QString::number(row.Date),
                                                  row.Instrument},
                                                 {QStringLiteral("Account"), QStringLiteral("Date"),
                                                  QStringLiteral("Instrument")}),
                                errCode);
}

bool SaveMargin(const InfoMarginRow& row, bool add)
{
    return RunRefSql(add ? row.InsertSql() : row.UpdateSql());
}

bool DeleteInfoType(const QString& classCode, QString* errCode)
{
    // Stops here, before any where clause is built from an empty code.
    if (classCode.isEmpty())
        return false;
    return DeleteFromTableWhere(QStringLiteral("info_type"),
                                BuildWhereClause({classCode}, {QStringLiteral("ClassCode")}), errCode);
}

namespace {
// Reads the file with the checked reader, then hands each kept record to
// `store`, which answers whether a row was stored.
ListImport ImportLines(const QString& path, const char* header, const char* what,
                       const std::function<bool(const char*)>& store)
{
    ListImport result;
    const QByteArray file = QFile::encodeName(path);
    TypedCsvReader reader;
    const CheckedCsvLoad load = LoadTypedCsvChecked(reader, file.constData(), header, true, what);
    // Leaves `readable` false and both counts at 0, which tells the caller that nothing was
    // imported.
    if (!load.loaded || load.rowsRead == 0) {
        LOG_ERROR("NOT read new InstrumentInfo rightly from :%s!", file.constData());
        return result;
    }
    result.readable = true;
    // Lines the checked reader objected to count as failed from the start, and records `store`
    // turns down are added below. With 2 issues and 10 records of which 9 are stored, the result
    // is 9 inserted and 3 failed.
    result.failed = static_cast<int>(load.issues.size());
    for (const char* record : reader.rows) {
        // A record that is not stored is only counted, and the loop goes on with the next one.
        if (store(record))
            ++result.inserted;
        else
            ++result.failed;
    }
    return result;
}

// An id of 0 means the security table does not know the code.
bool KnownCode(const QByteArray& code)
{
    return GetInstrumentIdByCode(code.constData()) != 0;
}

// Takes dates with or without hyphens: "2024-01-05" and "20240105" both give 20240105. Text that
// is no number gives 0.
int32_t DateOfText(const QByteArray& text)
{
    return QString::fromLatin1(text).remove(QLatin1Char('-')).toInt();
}
} // namespace

// The digit before a header name sets the field's width as a power of two: 4 is 16 bytes, 5 is 32.
// So the account is at 0, the date at 4 and the code at 20 to 51. The doubles start at 56, not 52,
// because they are aligned to 8 bytes.
ListImport ImportMarginFile(const QString& path, std::vector<InfoMarginRow>& stored)
{
    return ImportLines(path, "iAccount,4Date,5InstrumentID,dMargin1,dMargin2", "margin file",
                       [&](const char* record) {
                           // Checked first, so a line with an unknown code never reaches the
                           // database.
                           const QByteArray code = FieldBytes(record, 20, 32);
                           if (!KnownCode(code))
                               return false;
                           InfoMarginRow row;
                           // Numbers are copied with memcpy, since the record is a plain char
                           // buffer and reading it through a cast pointer would break the
                           // language's aliasing rules.
                           std::memcpy(&row.Account, record, sizeof(int32_t));
                           row.Date = DateOfText(FieldBytes(record, 4, 16));
                           row.Instrument = QString::fromUtf8(code);
                           std::memcpy(&row.Margin1, record + 56, sizeof(double));
                           std::memcpy(&row.Margin2, record + 64, sizeof(double));
                           if (!RunRefSql(row.InsertSql()))
                               return false;
                           stored.push_back(row);
                           return true;
                       });
}

// Does not ask the security table, so each kept record goes to the insert.
ListImport ImportInfoTypeFile(const QString& path, std::vector<InfoTypeRow>& stored)
{
    return ImportLines(
        path,
        "4Code,4Abbr,4Name,4Type,4Exchange,4Contract,iMultiplier,4TU,6PU,5PriceTick,5Month,5Time,3Type,3Place,"
        "3Class,2Unit,2Night,2Inhouse",
        "instrument type file", [&](const char* record) {
            // Offsets follow from the widths in the header: six 16-byte texts fill 0 to 95, the
            // int32 multiplier takes 96 to 99, and the next text starts at 100. The 64-byte 6PU at
            // 116 puts 5PriceTick at 180. A field added in the middle moves every offset after it.
            auto text = [record](int offset, int size) { return FromLocal8(FieldBytes(record, offset, size)); };
            InfoTypeRow row;
            row.ClassCode = text(0, 16);
            row.ClassAbbr = text(16, 16);
            row.Name = text(32, 16);
            row.Type = text(48, 16);
            row.Exchange = text(64, 16);
            row.Contract = text(80, 16);
            std::memcpy(&row.Multiplier, record + 96, sizeof(int32_t));
            row.TradingUnit = text(100, 16);
            row.QuoteUnit = text(116, 64);
            row.PriceTick = text(180, 32);
            row.Month = text(212, 32);
            row.Time = text(244, 32);
            row.DeliveryType = text(276, 8);
            row.DeliveryPlace = text(284, 8);
            row.DeliveryGrade = text(292, 8);
            row.DeliveryUnit = text(300, 4);
            row.Night = text(304, 4);
            row.Inhouse = text(308, 4);
            if (!RunRefSql(row.InsertSql()))
                return false;
            stored.push_back(row);
            return true;
        });
}

ListImport ImportStockOptionFile(const QString& path, std::vector<InfoStockOptionRow>& stored)
{
    return ImportLines(path, "4Date,5InstrumentID,5Abbr,iVolumeMultiple", "stock option file",
                       [&](const char* record) {
                           // The 16-byte date comes first, so the code is at 16, the abbreviation
                           // at 48 and the int32 multiplier at 80.
                           const QByteArray code = FieldBytes(record, 16, 32);
                           if (!KnownCode(code))
                               return false;
                           InfoStockOptionRow row;
                           row.Date = DateOfText(FieldBytes(record, 0, 16));
                           // The stock-option file carries its texts in UTF-8, unlike the GBK fields of others.
                           row.SecuCode = QString::fromUtf8(code);
                           row.Abbr = QString::fromUtf8(FieldBytes(record, 48, 32));
                           std::memcpy(&row.Multiplier, record + 80, sizeof(int32_t));
                           if (!RunRefSql(row.InsertSql()))
                               return false;
                           // Reached only after a successful insert, so `stored` and the inserted
                           // count grow together.
                           stored.push_back(row);
                           return true;
                       });
}
