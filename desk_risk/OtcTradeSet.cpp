/*
 * Tells a holder of OTC trades how its set differs from what is stored now. ReadOtcTradeSignature
 * condenses one side's trades into a value that can be compared whole, and EditedTrades names the
 * trades whose stored terms differ between two such values. CompareTradeSets then sets the held
 * facts against freshly loaded trades, with those edited numbers as an extra reason to replace,
 * and TradeSetNotice words the outcome for the user. Nothing is kept here between calls: the
 * holder keeps the earlier signature and its own facts.
 */
#include "desk_risk/OtcTradeSet.h"

#include "app/OtcTradeSql.h"
#include "desk_risk/DeskRiskFormats.h"
#include "pricing/params/TradeOTC.h"
#include "stores/RowQuery.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <map>
#include <set>

bool ListOtcTradeNumbers(int mode, QStringList& out)
{
    const QString sql = mode == 0
                            ? QStringLiteral("select TradeID from transaction_info where OperationType='SELF'")
                            : QStringLiteral("select TradeID from transaction_info where OperationType!='SELF'");
    // The numbers are gathered aside and appended only after the whole statement succeeded, so a
    // failure leaves the caller's list as it was.
    QStringList numbers;
    if (!QueryRows(sql, [&numbers](const QSqlQuery& row) { numbers << row.value(0).toString(); }))
        return false;
    out << numbers;
    return true;
}

namespace {

// Each booked trade's book and leg parameters, as one text per trade number:
// a save or a move changes it.
bool ReadStoredTerms(std::map<QString, QString>& out)
{
    std::map<QString, QString> books;
    if (!QueryRows(QStringLiteral("select TradeID, BookID from transaction_info"),
                   [&books](const QSqlQuery& row) { books[row.value(0).toString()] = row.value(1).toString(); }))
        return false;
    // The inner map orders a leg's parameters by name, so the text built below does not depend on
    // the order the rows come in. Otherwise two reads of the same data could look like an edit.
    std::map<QString, std::map<QString, QString>> params;
    if (!QueryRows(QStringLiteral("select TradeID, ParamName, ParamValue from option_structure_tier where TradeID in "
                                  "(select TradeID from transaction_info)"),
                   [&params](const QSqlQuery& row) {
                       params[row.value(0).toString()][row.value(1).toString()] = row.value(2).toString();
                   }))
        return false;
    for (const auto& book : books) {
        // A trade without parameter rows still gets its book text, so moving it to another book
        // shows as a change. Book 7 with parameters A=1 and B=2 gives "book=7", "A=1" and "B=2" on
        // three lines.
        QString text = QStringLiteral("book=") + book.second;
        const auto leg = params.find(book.first);
        if (leg != params.end())
            for (const auto& param : leg->second)
                text += QLatin1Char('\n') + param.first + QLatin1Char('=') + param.second;
        out[book.first] = text;
    }
    return true;
}

} // namespace

bool ReadOtcTradeSignature(int mode, int32_t date, OtcTradeSignature& out)
{
    // Emptied first and filled as the reads go: after a false result it may hold only a part and
    // must not be compared.
    out = OtcTradeSignature();
    out.Date = date;
    std::map<QString, double> terminated;
    std::map<QString, QString> terms;
    if (!SumTerminatedNotionalByTrade(date, terminated) || !ListOtcTradeNumbers(mode, out.Numbers) ||
        !ReadStoredTerms(terms))
        return false;
    // The statement asks for no order, and the signatures compare their lists element by element.
    out.Numbers.sort();
    // The terms were read for both sides; only this side's are kept, so an edit on the other side
    // does not make this signature differ.
    for (const QString& number : out.Numbers) {
        auto found = terminated.find(number);
        if (found != terminated.end())
            out.Terminated.insert(*found);
        auto stored = terms.find(number);
        if (stored != terms.end())
            out.Terms.insert(*stored);
    }
    return true;
}

std::set<std::string> EditedTrades(const OtcTradeSignature& before, const OtcTradeSignature& now)
{
    std::set<std::string> edited;
    for (const auto& stored : now.Terms) {
        auto was = before.Terms.find(stored.first);
        // A number found in only one signature is not an edit: CompareTradeSets reports it as
        // added or removed.
        if (was != before.Terms.end() && was->second != stored.second)
            edited.insert(stored.first.toStdString());
    }
    return edited;
}

HeldTradeFacts FactsOf(const Trade_OTC& trade)
{
    HeldTradeFacts facts;
    facts.TradeNo = trade.tradeNo;
    facts.Book = trade.book;
    facts.Direction = trade.direction;
    facts.Underlying = trade.underlying;
    facts.StartDate = trade.startDate;
    facts.EndDate = trade.endDate;
    facts.Notional = trade.notional;
    return facts;
}

namespace {

bool SameTerms(const HeldTradeFacts& a, const HeldTradeFacts& b)
{
    // The notional is compared exactly, without a tolerance, so the smallest termination counts as
    // a change. The trade number is left out because the caller has already matched the two by it.
    return a.Book == b.Book && a.Direction == b.Direction && a.Underlying == b.Underlying &&
           a.StartDate == b.StartDate && a.EndDate == b.EndDate && a.Notional == b.Notional;
}

} // namespace

// Held A 100, B 50, C 30 against loaded B 20, C 30, D 10 gives ToAdd D then B, ToRemove B then A,
// Added D, Removed A, and Resized B from 50 to 20. C appears nowhere. ToAdd points into `loaded`,
// which must stay alive and unresized while the change is in use.
OtcTradeSetChange CompareTradeSets(const std::vector<HeldTradeFacts>& held, const std::vector<Trade_OTC>& loaded,
                                   const std::set<std::string>& edited)
{
    OtcTradeSetChange change;
    std::map<std::string, const HeldTradeFacts*> byNumber;
    for (const HeldTradeFacts& facts : held)
        byNumber.emplace(facts.TradeNo, &facts);
    std::set<std::string> seen;
    std::vector<const Trade_OTC*> replacements;
    for (const Trade_OTC& trade : loaded) {
        // A number loaded twice counts once, by its first row.
        if (!seen.insert(trade.tradeNo).second)
            continue;
        auto found = byNumber.find(trade.tradeNo);
        if (found == byNumber.end()) {
            change.ToAdd.push_back(&trade);
            change.Added.push_back(trade.tradeNo);
            continue;
        }
        const HeldTradeFacts now = FactsOf(trade);
        // An edited strike or level is not among the held facts, so the edited set forces the
        // replacement. Such a trade enters Resized with the same notional before and after.
        if (SameTerms(*found->second, now) && !edited.count(trade.tradeNo))
            continue;
        replacements.push_back(&trade);
        change.ToRemove.push_back(trade.tradeNo);
        change.Resized.push_back({trade.tradeNo, {found->second->Notional, now.Notional}});
    }
    change.ToAdd.insert(change.ToAdd.end(), replacements.begin(), replacements.end());
    // What is held but was not met in the load has gone. A replaced number was seen, so it does
    // not get into ToRemove twice.
    for (const auto& entry : byNumber)
        if (!seen.count(entry.first)) {
            change.ToRemove.push_back(entry.first);
            change.Removed.push_back(entry.first);
        }
    return change;
}

QString TradeSetNotice(const QString& who, const std::vector<std::string>& added, const OtcTradeSetChange& change)
{
    auto numbers = [](const std::vector<std::string>& list) {
        QStringList out;
        for (const std::string& number : list)
            out << QString::fromStdString(number);
        return out.join(QStringLiteral("、"));
    };
    QStringList parts;
    if (!added.empty())
        parts << QStringLiteral("新增") + numbers(added);
    if (!change.Resized.empty()) {
        QStringList resized;
        for (const auto& item : change.Resized)
            resized << QStringLiteral("%1（名义本金%2→%3）")
                           .arg(QString::fromStdString(item.first), DeskRisk::AmountText(item.second.first),
                                DeskRisk::AmountText(item.second.second));
        parts << QStringLiteral("变动") + resized.join(QStringLiteral("、"));
    }
    if (!change.Removed.empty())
        parts << QStringLiteral("移除") + numbers(change.Removed);
    // An empty text tells the caller that there is nothing to report.
    if (parts.isEmpty())
        return QString();
    return who + QStringLiteral("场外交易变动：") + parts.join(QStringLiteral("；"));
}
