/*
 * Matches a client's statement against a fixed list of shapes and writes the server's own
 * statement from the one that fits. Parse tries the Shapes in order; for each, Build makes a
 * regular expression with ShapePattern, and on a match walks the shape's text again, filling each
 * placeholder from its capture. Filters go through ParseFilter, which takes them apart condition
 * by condition and checks columns against FilterColumns. Values are appended in the order their
 * "?" is written, which is the order the caller must bind them in.
 */
#include "DeskMarketQuery.h"

#include <QRegularExpression>

#include <vector>

namespace {

// A quoted SQL text in which '' stands for one quote. It has exactly one capture, the inside
// without the outer quotes; the patterns built from it and Build's counting of captures rely on
// that.
const QString kLiteral = QStringLiteral("'((?:[^']|'')*)'");

// Undoes the doubling of quotes: 'a''b' is captured as a''b and bound as a'b. A bound value is
// taken as it is, so the doubled form would not match the stored text.
QString Unquote(const QString& inner)
{
    QString text = inner;
    return text.replace(QStringLiteral("''"), QStringLiteral("'"));
}

// The columns a filter may name, per table, in their canonical spelling.
QStringList FilterColumns(const QString& table)
{
    if (table == QLatin1String("volatility_surface") || table == QLatin1String("dividend_rate"))
        return {QStringLiteral("UndrlygSecuCode"), QStringLiteral("Source"), QStringLiteral("Date")};
    if (table == QLatin1String("risk_free_rate"))
        return {QStringLiteral("ClassAbbr"), QStringLiteral("Source"), QStringLiteral("Date")};
    if (table == QLatin1String("daily_quote"))
        return {QStringLiteral("SecuCode"), QStringLiteral("Date")};
    // A table without an entry has no columns to filter by, so every condition on it is refused.
    return {};
}

// Returns the list's own spelling, so "date" becomes "Date" and the client's spelling never enters
// the statement. Empty means the column is not allowed for this table.
QString CanonicalColumn(const QString& table, const QString& name)
{
    for (const QString& column : FilterColumns(table))
        if (column.compare(name, Qt::CaseInsensitive) == 0)
            return column;
    return QString();
}

// A filter of the client: empty, or " where " and conditions joined by "and":
// col='v', col between 'a' and 'b', col>= 'a', col<= 'b', col in ('a','b').
// Rebuilt with "?" for each value.
bool ParseFilter(const QString& table, const QString& text, QString& out, QVariantList& values, QString& error)
{
    static const QRegularExpression where(QStringLiteral("^\\s*where\\s+"), QRegularExpression::CaseInsensitiveOption);
    // The condition patterns are anchored at the start only: each takes one condition off the
    // front of the text, and what follows is left for the next round. In each of them capture 1 is
    // the column.
    static const QRegularExpression equal(QStringLiteral("^(\\w+)\\s*=\\s*") + kLiteral);
    static const QRegularExpression between(QStringLiteral("^(\\w+)\\s+between\\s+") + kLiteral +
                                                QStringLiteral("\\s+and\\s+") + kLiteral,
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression compare(QStringLiteral("^(\\w+)\\s*(>=|<=)\\s*") + kLiteral);
    static const QRegularExpression in(QStringLiteral("^(\\w+)\\s+in\\s*\\(((?:\\s*'(?:[^']|'')*'\\s*,)*\\s*'(?:[^']|'')*'\\s*)\\)"),
                                       QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression listItem(kLiteral);
    static const QRegularExpression conjunction(QStringLiteral("^\\s+and\\s+"), QRegularExpression::CaseInsensitiveOption);

    out.clear();
    // No filter is a valid filter and selects the whole table.
    if (text.trimmed().isEmpty())
        return true;
    QRegularExpressionMatch m = where.match(text);
    if (!m.hasMatch()) {
        error = QStringLiteral("filter without where");
        return false;
    }
    QString rest = text.mid(m.capturedLength());
    QStringList conditions;
    for (;;) {
        QString condition;
        QString column;
        // The "and" inside a between belongs to the condition and is taken with it here, before
        // the conjunction is looked for.
        if ((m = between.match(rest)).hasMatch()) {
            column = CanonicalColumn(table, m.captured(1));
            condition = column + QStringLiteral(" between ? and ?");
            values << Unquote(m.captured(2)) << Unquote(m.captured(3));
        } else if ((m = equal.match(rest)).hasMatch()) {
            column = CanonicalColumn(table, m.captured(1));
            condition = column + QStringLiteral(" = ?");
            values << Unquote(m.captured(2));
        } else if ((m = compare.match(rest)).hasMatch()) {
            column = CanonicalColumn(table, m.captured(1));
            // The operator is the client's text, but the pattern lets only >= or <= through.
            condition = column + QLatin1Char(' ') + m.captured(2) + QStringLiteral(" ?");
            values << Unquote(m.captured(3));
        } else if ((m = in.match(rest)).hasMatch()) {
            column = CanonicalColumn(table, m.captured(1));
            QStringList marks;
            // The list is split by matching its literals and not at commas, since a value may hold
            // a comma. Date in ('20240102','20240103') becomes Date in (?,?) with two values.
            auto items = listItem.globalMatch(m.captured(2));
            while (items.hasNext()) {
                values << Unquote(items.next().captured(1));
                marks << QStringLiteral("?");
            }
            condition = column + QStringLiteral(" in (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        } else {
            error = QStringLiteral("condition not understood");
            return false;
        }
        // Checked once for all four forms. The values of the refused condition are already
        // appended by now; Parse drops them.
        if (column.isEmpty()) {
            error = QStringLiteral("column not allowed: ") + m.captured(1);
            return false;
        }
        conditions << condition;
        rest = rest.mid(m.capturedLength());
        // Trailing spaces end the filter. After an "and" the loop goes round again, so a filter
        // that ends in "and" is refused as a condition not understood.
        if (rest.trimmed().isEmpty())
            break;
        if (!(m = conjunction.match(rest)).hasMatch()) {
            error = QStringLiteral("conditions not joined by and");
            return false;
        }
        rest = rest.mid(m.capturedLength());
    }
    // Joined from the rebuilt conditions, so spacing and case come out the same however the client
    // wrote them.
    out = QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    return true;
}

// One accepted shape: the client's text with {T} (the table, one of
// `tables`), {F} (a filter) and {S} (a quoted value). The server's own
// statement is the same text with the checked table, rebuilt filters and "?".
struct Shape
{
    QString text;
    // The request's table must be one of these, compared with case.
    QStringList tables;
    bool counted = false;  // a download of rows
};

// The list is built on the first call and kept for the life of the program, so the reference stays
// valid. Parse takes the first shape that matches. An entry that leaves out the last field is not
// counted, and only the plain download sets it.
const std::vector<Shape>& Shapes()
{
    const QStringList curves = {"volatility_surface", "dividend_rate"};
    const QStringList rates = {"risk_free_rate"};
    const QStringList all = {"volatility_surface", "dividend_rate", "risk_free_rate", "daily_quote"};
    static const std::vector<Shape> shapes = {
        // Lists of codes and classes.
        {"select UndrlygSecuCode,count(*) from {T} {F} group by UndrlygSecuCode", curves},
        {"select ClassAbbr,count(*) from {T} {F} group by ClassAbbr", rates},
        // Producers.
        {"select source, min(min_date), sum(num) from (select 'V',source, min(Date) min_date, count(Date) num from "
         "volatility_surface group by source UNION select 'D',source, min(Date) min_date, count(Date) num from "
         "dividend_rate group by source UNION select 'R',source, min(Date) min_date, count(Date) num from "
         "risk_free_rate group by source ) A group by source;",
         {"table_producer"}},
        // Description of one source.
        {"select A.max_date, count(B.Date), A.min_date, A.days, A.secu_code_count, A.total from ( select max(Date) "
         "max_date, count(distinct UndrlygSecuCode) secu_code_count, min(Date) min_date, count(distinct Date) days, "
         "count(Date) total from {T} where source={S}) A, {T} B where B.Date=A.max_date and B.source={S};",
         curves},
        {"select A.max_date, count(B.Date), A.min_date, A.days, A.secu_code_count, A.total from ( select max(Date) "
         "max_date, '-' secu_code_count, min(Date) min_date, count(distinct Date) days, count(Date) total from {T} "
         "where source={S}) A, {T} B where B.Date=A.max_date and B.source={S};",
         rates},
        // Statistics of ticked codes or classes.
        {"select UndrlygSecuCode, source, max(Date), min(Date), count(Date), count(distinct Date), count(Date), "
         "count(distinct Date) from {T} {F} group by UndrlygSecuCode, source",
         curves},
        {"select ClassAbbr, source, max(Date), min(Date), count(Date), count(distinct Date), count(Date), "
         "count(distinct Date) from {T} {F} group by ClassAbbr, source",
         rates},
        // Group searches: the whole history joined with the span.
        {"select A.*, B.total, B.days from (select UndrlygSecuCode, source, max(Date), min(Date), count(Date), "
         "count(distinct Date) from {T} {F} group by UndrlygSecuCode) A left join (select UndrlygSecuCode, "
         "count(Date) total, count(distinct Date) days from {T} {F} group by UndrlygSecuCode) B on "
         "A.UndrlygSecuCode = B.UndrlygSecuCode;",
         curves},
        {"select A.*, B.total, B.days from (select ClassAbbr, source, max(Date), min(Date), count(Date), "
         "count(distinct Date) from {T} {F} group by source) A left join (select ClassAbbr, source, count(Date) "
         "total, count(distinct Date) days from {T} {F} group by source) B on A.source = B.source;",
         rates},
        {"select A.*, B.total, B.days from (select SecuCode, max(Date), min(Date), count(Date), count(distinct "
         "Date) from {T} {F} group by SecuCode) A left join (select SecuCode, count(Date) total, count(distinct "
         "Date) days from {T} {F} group by SecuCode) B on A.SecuCode = B.SecuCode;",
         {"daily_quote"}},
        // Downloads.
        {"select * from {T} {F}", all, true},
    };
    return shapes;
}

// Turns a shape into an anchored regular expression. Each placeholder gives exactly one capture,
// which lets Build number them by counting. Everything else is escaped and must match to the
// letter, case and spaces included; only white space at the end is free. So "select * from {T}
// {F}" needs the space after the table even when the filter is empty.
QString ShapePattern(const QString& text)
{
    QString pattern;
    int i = 0;
    while (i < text.size()) {
        if (text.midRef(i, 3) == QLatin1String("{T}")) {
            pattern += QStringLiteral("(\\w+)");
            i += 3;
        } else if (text.midRef(i, 3) == QLatin1String("{F}")) {
            // Takes any text here, as short as the rest of the shape allows; whether it is a
            // proper filter is for ParseFilter to decide.
            pattern += QStringLiteral("(.*?)");
            i += 3;
        } else if (text.midRef(i, 3) == QLatin1String("{S}")) {
            pattern += kLiteral;
            i += 3;
        } else {
            const int next = text.indexOf(QLatin1Char('{'), i);
            const int end = next < 0 ? text.size() : next;
            pattern += QRegularExpression::escape(text.mid(i, end - i));
            i = end == i ? i + 1 : end;
        }
    }
    return QStringLiteral("^") + pattern + QStringLiteral("\\s*$");
}

// Returns whether the statement has this shape, not whether it is accepted: a match that is then
// refused returns true with q.ok false and q.error set, so that Parse stops there and keeps the
// precise reason.
bool Build(const Shape& shape, const QString& table, const QString& sql, DeskMarketQuery& q)
{
    const QRegularExpression pattern(ShapePattern(shape.text));
    const QRegularExpressionMatch m = pattern.match(sql);
    if (!m.hasMatch())
        return false;
    // Past this test the table is one of the shape's own names, and so it can be written into the
    // statement as text; a table name cannot be bound as a value.
    if (!shape.tables.contains(table)) {
        q.error = QStringLiteral("table not allowed for this statement");
        return true;
    }
    // Fill the shape in order, each placeholder from its capture.
    QString out;
    int capture = 1;
    int i = 0;
    const QString& text = shape.text;
    while (i < text.size()) {
        const QStringRef token = text.midRef(i, 3);
        if (token == QLatin1String("{T}")) {
            // A shape may name its table more than once, as the group searches do, and each
            // mention must be the request's table.
            if (m.captured(capture++) != table) {
                q.error = QStringLiteral("statement names another table");
                return true;
            }
            out += table;
            i += 3;
        } else if (token == QLatin1String("{F}")) {
            QString filter;
            // In a shape with two filters each is parsed on its own, and the second's values are
            // appended after the first's.
            if (!ParseFilter(table, m.captured(capture++), filter, q.values, q.error))
                return true;
            out += filter;
            i += 3;
        } else if (token == QLatin1String("{S}")) {
            // The source descriptions quote their source twice; each mention is bound as a value
            // of its own, in order.
            q.values << Unquote(m.captured(capture++));
            out += QLatin1Char('?');
            i += 3;
        } else {
            out += text.at(i++);
        }
    }
    // Reached only when every placeholder was accepted, so a refused query keeps an empty sql and
    // ok false.
    q.sql = out;
    q.counted = shape.counted;
    q.ok = true;
    return true;
}

} // namespace

DeskMarketQuery DeskMarketQuery::Parse(const QString& table, const QString& sql)
{
    DeskMarketQuery q;
    for (const Shape& shape : Shapes()) {
        if (Build(shape, table, sql, q)) {
            // A refusal part of the way through can leave values from the conditions before it;
            // they are dropped so that a refused query carries none.
            if (!q.ok)
                q.values.clear();
            return q;
        }
    }
    // No shape matched. A known shape with a bad table or filter has already returned above with
    // its own reason.
    q.error = QStringLiteral("statement not accepted");
    return q;
}
