/*
 * Builds the SQL for info_fee rows and turns a fee file into such rows. An import runs in two
 * steps: ReadFeeFile decodes the file into FeeFileLine values, then ImportFeeLines checks each
 * code, builds a row and inserts it with FeeInsertSql. The insert and the update format the fees
 * with the same decimals, and FeeRowCondition supplies the key that the update ends with.
 */
#include "admin/AccountFees.h"

#include "admin/TradeAccounts.h"
#include "foundation/LocalCodec.h"
#include "foundation/SqlText.h"
#include "foundation/TypedCsv.h"
#include "stores/SecuInfoManager.h"

#include <QFile>

#include <cstring>

namespace {

const char* const kFeeHeader = "iAccount,4Date,5InstrumentID,dFee1,dFee2";

QString Quoted(const QString& text)
{
    return SqlLiteral(text);
}

QString Number(double x, int decimals)
{
    return SqlNumber(x, decimals);
}

} // namespace

bool QueryFees(InfoFeeTable& out, const QString& securityPrefix)
{
    // The two lists are paired by position: the prefix is the filter for the Security column.
    const QString where = BuildWhereLike({securityPrefix}, {QStringLiteral("Security")});
    return out.Query(SelectAllStatement(QStringLiteral("info_fee"), where));
}

QString FeeInsertSql(const InfoFeeRow& row)
{
    // The statement names no columns, so these values must stay in the column order of info_fee.
    const QStringList values = {Quoted(QString::number(row.Account)), Quoted(QString::number(row.Date)),
                                Quoted(QString::number(row.Type)),    Quoted(row.Security),
                                Quoted(QString::number(row.Method)),  Quoted(Number(row.Fee1, 8)),
                                Quoted(Number(row.Fee2, 2)),          Quoted(Number(row.Fee3, 8))};
    return QStringLiteral("insert into info_fee values(") + values.join(QLatin1Char(',')) + QStringLiteral(");");
}

QString FeeUpdateSql(const InfoFeeRow& row)
{
    // Account, Date and Security appear only in the condition. A row whose key was edited would
    // therefore address another row instead of renaming the old one.
    return QStringLiteral("update info_fee set Type=") + Quoted(QString::number(row.Type)) +
           QStringLiteral(",Method=") + Quoted(QString::number(row.Method)) + QStringLiteral(",Fee1=") +
           Quoted(Number(row.Fee1, 8)) + QStringLiteral(",Fee2=") + Quoted(Number(row.Fee2, 2)) +
           QStringLiteral(",Fee3=") + Quoted(Number(row.Fee3, 8)) +
           FeeRowCondition(QString::number(row.Account), QString::number(row.Date), row.Security);
}

QString FeeRowCondition(const QString& account, const QString& date, const QString& security)
{
    // The leading space matters, because the text is appended directly to a statement.
    return QStringLiteral(" where Account=") + Quoted(account) + QStringLiteral(" and Date=") + Quoted(date) +
           QStringLiteral(" and Security=") + Quoted(security);
}

bool ReadFeeFile(const QString& path, std::vector<FeeFileLine>& lines)
{
    TypedCsvReader reader;
    reader.delimiter = ',';
    reader.skipBlanks = true;
    const QByteArray name = QFile::encodeName(path);
    // The check for five columns protects the accesses c[0] to c[4] below. Lines are appended to
    // the caller's vector, which is not cleared here.
    if (!reader.Load(name.constData(), kFeeHeader, true) || reader.rows.empty() || reader.columns.size() != 5)
        return false;
    const auto& c = reader.columns;
    for (const char* record : reader.rows) {
        FeeFileLine line;
        // A record is a raw byte buffer, so numbers are copied out with memcpy, which needs no
        // alignment. The field types must match the widths the reader stored.
        std::memcpy(&line.Account, record + c[0].offset, sizeof line.Account);
        // Text that fills its column may have no terminating zero, so qstrnlen stops at the column
        // size.
        line.Date = FromLocal8(QByteArray(record + c[1].offset, static_cast<int>(qstrnlen(record + c[1].offset, c[1].size))));
        line.InstrumentID =
            FromLocal8(QByteArray(record + c[2].offset, static_cast<int>(qstrnlen(record + c[2].offset, c[2].size))));
        std::memcpy(&line.Fee1, record + c[3].offset, sizeof line.Fee1);
        std::memcpy(&line.Fee2, record + c[4].offset, sizeof line.Fee2);
        lines.push_back(line);
    }
    return true;
}

FeeImport ImportFeeLines(const std::vector<FeeFileLine>& lines)
{
    FeeImport result;
    int number = 0;
    for (const FeeFileLine& line : lines) {
        // Counts every line handed in, refused ones included: if the second of three lines has an
        // unknown code, its text starts with "行2" and the third is still number 3.
        ++number;
        const QByteArray code = ToLocal8(line.InstrumentID);
        if (GetInstrumentIdByCode(code.constData()) == 0) {
            result.refused << QStringLiteral("行%1: 未知证券代码 %2").arg(number).arg(line.InstrumentID);
            continue;
        }
        InfoFeeRow row;
        // Type, Method and Fee3 are not in the file and keep the defaults of InfoFeeRow.
        row.Account = line.Account;
        // "2024-01-02" becomes 20240102; a date already without dashes passes unchanged.
        row.Date = QString(line.Date).remove(QLatin1Char('-')).toInt();
        row.Security = line.InstrumentID;
        row.Fee1 = line.Fee1;
        row.Fee2 = line.Fee2;
        QString nativeCode;
        // Each line is its own statement, so a failed insert does not stop the lines after it.
        // Both texts go into one arg call, so a "%3" inside the code is not taken for a
        // placeholder.
        if (ExecAdminStatement(FeeInsertSql(row), &nativeCode))
            result.stored.push_back(row);
        else
            result.refused << QStringLiteral("行%1: 未能写入 %2 (%3)").arg(number).arg(line.InstrumentID, nativeCode);
    }
    return result;
}
