/*
 * Writes securities to the database and derives the inner code that identifies each one. The
 * editor's writes run inside a transaction, so a changed inner code replaces its row completely or
 * not at all. The file loads instead run one insert per record outside any common transaction, so
 * a refused record does not undo those before it. Both loads decode fixed byte offsets of the
 * reader's records, which therefore have to match the column layout. The newer load computes each
 * inner code, while the older one takes it from the file.
 */
#include "refdata_ui/SecurityOps.h"

#include "app/SqlHelpers.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/SqlText.h"
#include "foundation/TypedCsv.h"
#include "refdata_ui/RefDataDb.h"
#include "stores/CheckedCsv.h"
#include "stores/InstrumentIds.h"

#include <QFile>

#include <cstring>

using namespace RefUi;

// The code is matched by prefix and the other two exactly, so the two conditions are built
// separately and then joined. The short name is turned into the exchange code first, because that
// is what the column is compared with.
QString SecurityFilter(const QString& code, const QString& productClass, const QString& exchangeShortName)
{
    const QString codeWhere = BuildWhereLike({code.trimmed()}, {QStringLiteral("SecuCode")});
    const QString rest = BuildAndConditions({productClass, ExchangeCodeOfShortName(exchangeShortName)},
                                            {QStringLiteral("ProductClass"), QStringLiteral("Exchange")});
    return AppendWhereCondition(codeWhere, rest.trimmed());
}

qint64 GenerateInnerCode(const QString& code, const QString& productClass, const QString& exchangeShortName)
{
    // Only the part before the first dot enters the inner code: "ab2405.X" gives "ab2405", and a
    // code without a dot is used whole. LoadSecurityFile cuts its codes the same way, so typed and
    // loaded securities get matching inner codes.
    const QByteArray plain = code.toUtf8();
    const QByteArray head = plain.left(plain.indexOf('.') < 0 ? plain.size() : plain.indexOf('.'));
    const QByteArray exchange = ExchangeCodeOfShortName(exchangeShortName).toLatin1();
    return MakeInstrumentId(head.constData(), exchange.constData(), SecurityClassOfName(ToLocal8(productClass)));
}

int AddUnderlier(const SecuBasicInfoRow& row, QString* errCode)
{
    // The same errCode serves the insert and the transaction, so it can carry the code of a failed
    // statement or of a failed begin or commit.
    return InTransaction([&] { return RunRefSql(row.InsertSql(), errCode); }, errCode) ? 0 : -1;
}

int ModifyUnderlier(const SecuBasicInfoRow& row, const SecuBasicInfoRow& opened, QString* errCode)
{
    return InTransaction([&] {
               if (row.InnerCode == opened.InnerCode)
                   return RunRefSql(row.UpdateSql(), errCode);
               const bool inserted = RunRefSql(row.InsertSql(), errCode);
               // The delete runs even after a failed insert, but then without errCode, so the code
               // of the insert, the first cause, is not overwritten. Either failure rolls back
               // both statements.
               const bool deleted = RunRefSql(opened.DeleteSql(), inserted ? errCode : nullptr);
               return inserted && deleted;
           }, errCode)
               ? 0
               : -1;
}

bool DeleteSecurity(qint64 innerCode, QString* errCode)
{
    return InTransaction([&] {
        return DeleteFromTableWhere(QStringLiteral("secu_basic_info"),
                                    QStringLiteral("where InnerCode = ") + QString::number(innerCode), errCode);
    }, errCode);
}

QString SecurityFileLoad::FailureText() const
{
    // An unread file has 0 of 0 records loaded and so gives an empty text too; callers have to
    // look at `readable` to tell it from full success. With 10 records, 7 loaded and 2 not
    // converted, the text reports 7 loaded, 3 not loaded and 2 not converted.
    if (loaded == records)
        return QString();
    QString text = QStringLiteral("加载%1条行情至数据库。\n").arg(loaded);
    if (records > loaded)
        text += QStringLiteral("未成功加载%1条").arg(records - loaded);
    if (notConverted > 0)
        text += QStringLiteral("未成功转化%1条文件记录").arg(notConverted);
    text += QStringLiteral("\n提示：‘合约类型’、‘合约编码’和‘交易所’三者都相同的数据会导入失败");
    return text;
}

SecurityFileLoad LoadSecurityFile(const QString& path)
{
    SecurityFileLoad result;
    const QByteArray file = QFile::encodeName(path);
    TypedCsvReader reader;
    // Lines the columns cannot take whole (a header line, a name that would be
    // cut inside a character) are dropped by the checked reader: not converted.
    const CheckedCsvLoad load = LoadTypedCsvChecked(
        reader, file.constData(),
        "3ProductClass,5InstrumentID,4ExchangeID,5InstrumentName,iVolumeMultiple,dPriceTick,4DeliveryDate", true,
        "security file");
    if (!load.loaded || load.rowsRead == 0) {
        LOG_ERROR("NOT read new InstrumentInfo rightly from :%s!", file.constData());
        return result;
    }
    result.readable = true;
    result.records = load.rowsRead;
    result.notConverted = static_cast<int>(load.issues.size());
    for (const char* record : reader.rows) {
        // The offsets follow the column string above: texts at 0, 8, 40, 56 and 104, the int at
        // 88, and the double at 96 because it is aligned to 8 bytes. A change to a column's type
        // or order moves the offsets after it.
        const QByteArray productClass = FieldBytes(record, 0, 8);
        const QByteArray instrument = FieldBytes(record, 8, 32);
        SecuBasicInfoRow row;
        row.ProductClass = FromLocal8(productClass);
        row.SecuCode = QString::fromLatin1(instrument);
        row.SecuName = FromLocal8(FieldBytes(record, 56, 32));
        row.Exchange = ExchangeCodeOfShortName(FromLocal8(FieldBytes(record, 40, 16)));
        std::memcpy(&row.Multiplier, record + 88, sizeof(int32_t));
        std::memcpy(&row.PriceTick, record + 96, sizeof(double));
        // "2024-06-21" becomes 20240621; an empty or non-numeric date becomes 0.
        row.DeliveryDate = QString::fromLatin1(FieldBytes(record, 104, 16)).remove(QLatin1Char('-')).toInt();
        const int dot = instrument.indexOf('.');
        const QByteArray head = dot < 0 ? instrument : instrument.left(dot);
        row.InnerCode = MakeInstrumentId(head.constData(), row.Exchange.toLatin1().constData(),
                                         SecurityClassOfName(productClass));
        // A row without an inner code is not inserted, as it would have no identity; it counts as
        // not converted and the load goes on.
        if (row.InnerCode == 0) {
            LOG_ERROR("Can't generate code:%s", instrument.constData());
            ++result.notConverted;
            continue;
        }
        if (RunRefSql(row.InsertSql()))
            ++result.loaded;
    }
    return result;
}

bool LoadOldSecurityFile(const QString& path, std::vector<SecuBasicInfoRow>& shown)
{
    // The last field read is the double at byte 144.
    constexpr int kMinRecord = 152;
    const QByteArray file = QFile::encodeName(path);
    TypedCsvReader reader;
    // The record size is checked before any field is read: the double at byte 144 takes 8 bytes,
    // so a shorter record would be read past its end.
    if (!reader.Load(file.constData(), nullptr, true) || reader.rows.empty() || reader.recordSize < kMinRecord) {
        LOG_ERROR("NOT read InstrumentInfo rightly from :%s!", file.constData());
        return false;
    }
    for (const char* record : reader.rows) {
        SecuBasicInfoRow row;
        std::memcpy(&row.InnerCode, record, sizeof(qint64));
        // Records with inner code 0 are passed over, neither inserted nor shown.
        if (row.InnerCode == 0)
            continue;
        row.ProductClass = QString::fromLatin1(FieldBytes(record, 8, 1));
        row.SecuCode = QString::fromLatin1(FieldBytes(record, 9, 32));
        row.Exchange = QString::fromLatin1(FieldBytes(record, 41, 16));
        row.SecuName = FromLocal8(FieldBytes(record, 57, 136 - 57));
        std::memcpy(&row.Multiplier, record + 136, sizeof(int32_t));
        std::memcpy(&row.PriceTick, record + 144, sizeof(double));
        RunRefSql(row.InsertSql());
        shown.push_back(row);
    }
    return true;
}
