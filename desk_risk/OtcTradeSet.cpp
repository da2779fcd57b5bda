#include "desk_risk/OtcTradeSet.h"

#include "app/OtcTradeSql.h"
#include "desk_risk/DeskRiskFormats.h"
#include "pricing/params/TradeOTC.h"

#include <algorithm>
#include <map>
#include <set>

bool ReadOtcTradeSignature(int mode, int32_t date, OtcTradeSignature& out)
{
    out = OtcTradeSignature();
    out.Date = date;
    std::map<QString, double> terminated;
    if (!SumTerminatedNotionalByTrade(date, terminated))
        return false;
    if (mode == 0)
        ListSelfTradeIds(out.Numbers);
    else
        ListClientTradeIds(out.Numbers);
    out.Numbers.sort();
    for (const QString& number : out.Numbers) {
        auto found = terminated.find(number);
        if (found != terminated.end())
            out.Terminated.insert(*found);
    }
    return true;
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
    return a.Book == b.Book && a.Direction == b.Direction && a.Underlying == b.Underlying &&
           a.StartDate == b.StartDate && a.EndDate == b.EndDate && a.Notional == b.Notional;
}

} // namespace

OtcTradeSetChange CompareTradeSets(const std::vector<HeldTradeFacts>& held, const std::vector<Trade_OTC>& loaded)
{
    OtcTradeSetChange change;
    std::map<std::string, const HeldTradeFacts*> byNumber;
    for (const HeldTradeFacts& facts : held)
        byNumber.emplace(facts.TradeNo, &facts);
    std::set<std::string> seen;
    std::vector<const Trade_OTC*> replacements;
    for (const Trade_OTC& trade : loaded) {
        if (!seen.insert(trade.tradeNo).second)
            continue;
        auto found = byNumber.find(trade.tradeNo);
        if (found == byNumber.end()) {
            change.ToAdd.push_back(&trade);
            change.Added.push_back(trade.tradeNo);
            continue;
        }
        const HeldTradeFacts now = FactsOf(trade);
        if (SameTerms(*found->second, now))
            continue;
        replacements.push_back(&trade);
        change.ToRemove.push_back(trade.tradeNo);
        change.Resized.push_back({trade.tradeNo, {found->second->Notional, now.Notional}});
    }
    change.ToAdd.insert(change.ToAdd.end(), replacements.begin(), replacements.end());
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
    if (parts.isEmpty())
        return QString();
    return who + QStringLiteral("场外交易变动：") + parts.join(QStringLiteral("；"));
}
