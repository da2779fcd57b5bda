/*
 * Builds the SQL and JSON requests of the data market, splits the replies into rows and fields,
 * and words the outcome of a download. A query text goes into DataQueryRequest or DownloadRequest;
 * the reply's data text is cut by ReplyRows and each row by RowFields. The table name steers most
 * of it, choosing the key column, the filter and the shape of the statement. The functions keep no
 * state between calls, and the column order of each select is what readers of the rows depend on.
 */
#include "marketdata_ui/data_market/DataMarketQueries.h"

#include "app/Facade.h"
#include "foundation/LocalCodec.h"
#include "foundation/DateNumbers.h"
#include "foundation/SqlText.h"
#include "stores/Calendar.h"
#include "stores/SecuInfoManager.h"

#include <QJsonValue>

#include <algorithm>

QString TableDisplayName(const QString& table)
{
    if (table == QLatin1String("volatility_surface"))
        return QStringLiteral("波动率");
    if (table == QLatin1String("dividend_rate"))
        return QStringLiteral("分红率");
    if (table == QLatin1String("risk_free_rate"))
        return QStringLiteral("无风险利率");
    if (table == QLatin1String("daily_quote"))
        return QStringLiteral("日行情");
    // An unknown table is shown under its own name.
    return table;
}

QString TableKeyColumn(const QString& table)
{
    if (table == QLatin1String("risk_free_rate"))
        return QStringLiteral("ClassAbbr");
    if (table == QLatin1String("daily_quote"))
        return QStringLiteral("SecuCode");
    // The fallback serves volatility_surface and dividend_rate, and also any table not named
    // above.
    return QStringLiteral("UndrlygSecuCode");
}

QString CodeListSql(const QString& table)
{
    const QString key = TableKeyColumn(table);
    return QStringLiteral("select %1,count(*) from %2 %3 group by %1").arg(key, table, QString());
}

QString ProducerListSql()
{
    // The letters 'V', 'D' and 'R' keep the three parts apart: UNION drops equal rows, so a source
    // with the same first date and count in two tables would otherwise be counted once. With 10, 5
    // and 3 rows the sum is 18.
    return QStringLiteral(
        "select source, min(min_date), sum(num) from (select 'V',source, min(Date) min_date, count(Date) num from "
        "volatility_surface group by source UNION select 'D',source, min(Date) min_date, count(Date) num from "
        "dividend_rate group by source UNION select 'R',source, min(Date) min_date, count(Date) num from "
        "risk_free_rate group by source ) A group by source;");
}

QString DescriptionSql(const QString& table, const QString& source)
{
    // Risk-free rates are keyed by ClassAbbr, not by a security code, so a literal '-' fills the
    // column and the later ones keep their positions.
    const QString count = table == QLatin1String("risk_free_rate") ? QStringLiteral("'-'")
                                                                    : QStringLiteral("count(distinct UndrlygSecuCode)");
    const QString quoted = SqlLiteral(source);
    // A is a single row of totals for the source; joining it to B on max_date counts the rows of
    // the latest day. The result reads: latest date, rows on it, first date, distinct days, codes,
    // total rows.
    return QLatin1String("select A.max_date, count(B.Date), A.min_date, A.days, A.secu_code_count, A.total from ( "
                         "select max(Date) max_date, ") +
           count +
           QLatin1String(" secu_code_count, min(Date) min_date, count(distinct Date) days, count(Date) total from ") +
           table + QLatin1String(" where source=") + quoted + QLatin1String(") A, ") + table +
           QLatin1String(" B where B.Date=A.max_date and B.source=") + quoted + QLatin1Char(';');
}

QString TickedStatisticsSql(const QString& table, const QStringList& codes, bool allTicked)
{
    const QString key = TableKeyColumn(table);
    QString filter;
    // With allTicked the codes are ignored and the whole table is grouped. Otherwise at least one
    // code is needed, as an empty list would give "in ()".
    if (!allTicked) {
        QStringList quoted;
        for (const QString& code : codes)
            quoted << SqlLiteral(code);
        filter = QLatin1String("where ") + key + QLatin1String(" in (") + quoted.join(QLatin1Char(',')) +
                 QLatin1Char(')');
    }
    // The two counts appear twice on purpose of layout: the columns then line up with the
    // source-bearing results of GroupSearchSql, where the last pair counts the date span. No span
    // applies here, so both pairs are equal.
    return QLatin1String("select ") + key +
           QLatin1String(", source, max(Date), min(Date), count(Date), count(distinct Date), count(Date), "
                         "count(distinct Date) from ") +
           table + QLatin1Char(' ') + filter + QLatin1String(" group by ") + key + QLatin1String(", source");
}

namespace {

QString KeyFilter(const QString& table, const QString& key, const QString& source)
{
    // Daily quotes are filtered by code alone; the source argument has no effect for them. Values
    // and column names are paired by position.
    if (table == QLatin1String("daily_quote"))
        return BuildWhereClause({key}, {TableKeyColumn(table)});
    return BuildWhereClause({key, source}, {TableKeyColumn(table), QStringLiteral("Source")});
}

} // namespace

QString GroupSearchSql(const QString& table, const QString& key, const QString& source, const QString& begin,
                       const QString& end)
{
    // A counts everything that matches the key and source, B only what also lies in the date span.
    // The left join keeps keys without rows in the span, with NULL as their last two counts, which
    // ZeroEmptySpanCounts can turn into 0.
    const QString filter = KeyFilter(table, key, source);
    const QString spanFilter =
        AppendWhereCondition(filter, SqlDateRangeCondition(begin, end, QStringLiteral("Date")));
    QString a, b, outer;
    if (table == QLatin1String("risk_free_rate")) {
        a = QStringLiteral("select ClassAbbr, source, max(Date), min(Date), count(Date), count(distinct Date) from "
                           "%1 %2 group by source");
        b = QStringLiteral("select ClassAbbr, source, count(Date) total, count(distinct Date) days from %1 %2 group "
                           "by source");
        outer = QStringLiteral("select A.*, B.total, B.days from (%1) A left join (%2) B on A.source = B.source;");
    } else if (table == QLatin1String("daily_quote")) {
        a = QStringLiteral("select SecuCode, max(Date), min(Date), count(Date), count(distinct Date) from %1 %2 "
                           "group by SecuCode");
        b = QStringLiteral("select SecuCode, count(Date) total, count(distinct Date) days from %1 %2 group by "
                           "SecuCode");
        outer = QStringLiteral("select A.*, B.total, B.days from (%1) A left join (%2) B on A.SecuCode = B.SecuCode;");
    } else {
        a = QStringLiteral("select UndrlygSecuCode, source, max(Date), min(Date), count(Date), count(distinct Date) "
                           "from %1 %2 group by UndrlygSecuCode");
        b = QStringLiteral("select UndrlygSecuCode, count(Date) total, count(distinct Date) days from %1 %2 group by "
                           "UndrlygSecuCode");
        outer = QStringLiteral("select A.*, B.total, B.days from (%1) A left join (%2) B on A.UndrlygSecuCode = "
                               "B.UndrlygSecuCode;");
    }
    // Filled by plain concatenation: a "%1" inside a quoted value stays data.
    auto fill = [&](QString shape, const QString& filterText) {
        shape.replace(QStringLiteral("%1 %2"), table + QLatin1Char(' ') + filterText);
        return shape;
    };
    const QString partA = fill(a, filter);
    const QString partB = fill(b, spanFilter);
    const int at = outer.indexOf(QStringLiteral("(%1)"));
    QString text = outer.left(at) + QLatin1Char('(') + partA + QLatin1Char(')');
    // "(%1)" is four characters long, hence the 4. "(%2)" is searched only in the remainder, so
    // the same text inside a value in partA cannot be mistaken for the placeholder.
    const QString rest = outer.mid(at + 4);
    const int bt = rest.indexOf(QStringLiteral("(%2)"));
    return text + rest.left(bt) + QLatin1Char('(') + partB + QLatin1Char(')') + rest.mid(bt + 4);
}

QString DownloadSql(const QString& table, const QString& key, const QString& source, const QString& begin,
                    const QString& end)
{
    // Key and source are trimmed here, while GroupSearchSql takes them as given.
    const QString filter = AppendWhereCondition(KeyFilter(table, key.trimmed(), source.trimmed()),
                                                SqlDateRangeCondition(begin, end, QStringLiteral("Date")));
    return QLatin1String("select * from ") + table + QLatin1Char(' ') + filter;
}

QJsonObject DataQueryRequest(const QString& table, const QString& sql, bool isDescription, bool isSecuList)
{
    QJsonObject saveParams;
    saveParams.insert(QStringLiteral("target"), QStringLiteral("GUI"));
    // The flags are inserted only when true; otherwise the key is absent rather than false.
    if (isDescription)
        saveParams.insert(QStringLiteral("isDescription"), true);
    if (isSecuList)
        saveParams.insert(QStringLiteral("isSecuList"), true);
    // The result is a download request plus saveParams:
    // {"sql":{"table":…,"sql":…},"saveParams":{"target":"GUI"}}.
    QJsonObject request = DownloadRequest(table, sql);
    request.insert(QStringLiteral("saveParams"), saveParams);
    return request;
}

QJsonObject DownloadRequest(const QString& table, const QString& sql)
{
    QJsonObject inner;
    inner.insert(QStringLiteral("table"), table);
    inner.insert(QStringLiteral("sql"), sql);
    QJsonObject request;
    request.insert(QStringLiteral("sql"), inner);
    return request;
}

QStringList ReplyRows(const QJsonObject& reply)
{
    // A missing or non-text "data" reads as an empty string and gives an empty list.
    // "a,1;$$;b,2;$$;" gives two rows, as the empty piece after the last separator is skipped.
    return reply.value(QStringLiteral("data")).toString().split(QStringLiteral(";$$;"), Qt::SkipEmptyParts);
}

QStringList RowFields(const QString& row, bool keepEmpty)
{
    QString text = row;
    text.remove(QLatin1Char('\''));
    // Readers that index by column need keepEmpty: "'A',,3" gives three fields with it, but
    // without it two, and 3 moves to index 1.
    return text.split(QLatin1Char(','), keepEmpty ? Qt::KeepEmptyParts : Qt::SkipEmptyParts);
}

QStringList ZeroEmptySpanCounts(const QStringList& rows)
{
    QStringList out;
    for (const QString& row : rows) {
        // Empty fields are kept so that the joined row has the same columns as before.
        QStringList fields = row.split(QLatin1Char(','), Qt::KeepEmptyParts);
        // Only the last two fields are touched: "…,40,40,NULL,NULL" becomes "…,40,40,0,0". The max
        // keeps the index at 0 or above for a row of one field.
        for (int i = std::max(0, static_cast<int>(fields.size()) - 2); i < fields.size(); ++i)
            if (fields[i].trimmed().compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
                fields[i] = QStringLiteral("0");
        out << fields.join(QLatin1Char(','));
    }
    return out;
}

QString ClosedSpanText(const QString& displayName, const QDate& begin, const QDate& end)
{
    const Calendar* calendar = GetCalendar();
    // An empty text means "not known to be closed", which covers a missing calendar and a bad span
    // too. The Count check also guards the front and back calls below.
    if (!calendar || calendar->Count() == 0 || !begin.isValid() || !end.isValid() || end < begin)
        return QString();
    const int first = DateToInt(begin);
    const int last = DateToInt(end);
    // Only a span inside the calendar's days is known to be closed.
    const std::vector<int32_t> days = calendar->Days();
    if (first < days.front() || last > days.back())
        return QString();
    // For a Saturday to Sunday span the next trading day is Monday, past the last day, so the
    // message is returned. A trading day within the span gives an empty text.
    const int32_t open = calendar->NextOrSameTradingDay(first);
    if (open != 0 && open <= last)
        return QString();
    return QStringLiteral("%1至%2没有交易日，没有%3数据可下载")
        .arg(begin.toString(QStringLiteral("yyyy-MM-dd")), end.toString(QStringLiteral("yyyy-MM-dd")), displayName);
}

DownloadOutcome DescribeDownload(bool saved, int status, int rows, const QString& displayName,
                                 const QString& errMsg)
{
    DownloadOutcome outcome;
    // The server's status is judged before saved, so a failed request is reported as such whatever
    // saved says. Only this branch uses errMsg, with a general text when it is empty.
    if (status != 1) {
        outcome.kind = DownloadOutcome::ServerFailed;
        outcome.title = QStringLiteral("错误");
        outcome.text = !errMsg.isEmpty() ? errMsg : QStringLiteral("下载%1数据失败，请联系运维人员！").arg(displayName);
        return outcome;
    }
    if (!saved) {
        outcome.kind = DownloadOutcome::SaveFailed;
        outcome.title = QStringLiteral("错误");
        outcome.text = QStringLiteral("下载%1数据成功:%2. 保存失败，请检查日志!").arg(displayName).arg(rows);
        return outcome;
    }
    outcome.kind = DownloadOutcome::Success;
    outcome.title = QStringLiteral("通知");
    outcome.text = QStringLiteral("成功下载%1数据：%2").arg(displayName).arg(rows);
    // Saving a copy is offered only for a non-empty result of the three curve tables. They are
    // recognised by the labels TableDisplayName returns, so a changed label has to be changed in
    // both places.
    outcome.offerSaveAs = rows > 0 && (displayName == QStringLiteral("波动率") ||
                                       displayName == QStringLiteral("分红率") ||
                                       displayName == QStringLiteral("无风险利率"));
    return outcome;
}

QString SecurityNameOf(const QString& code)
{
    // The pointer from constData belongs to a temporary that lives until the end of this
    // statement, so the lookup must stay inside the one expression.
    return FromLocal8(GetSecuNameOrInvalid(GetInstrumentIdByCode(code.trimmed().toLatin1().constData())));
}
