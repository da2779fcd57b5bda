/*
 * Lists the algorithms and orders still active at quitting and carries the algorithm part over to
 * the user's next start. RunningLines builds the list under two headings, and KeepForNextStart
 * finds the algorithm lines again by those same headings and stores them in the user's
 * configuration. TellKeptNote later posts the stored text as a warning and clears it.
 */
#include "trading/algo/ExitNote.h"

#include "app/UserConfig.h"
#include "app/records/SysInfo.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "stores/OrderStore.h"
#include "stores/SecuInfoManager.h"
#include "stores/SecurityTexts.h"
#include "stores/StatusNames.h"
#include "trading/algo/Algo_Trader.h"

#include <algorithm>

namespace ExitNote {

namespace {

// Lines of one kind shown before the rest is only counted.
constexpr int kLinesShown = 8;
// Highest status of a working order (above: filled, cancelled, refused).
constexpr int kWorkingBound = 10;

QString Code(INSTRUMENT instrument)
{
    return QString::fromLatin1(GetSecuCodeText(instrument));
}

QString Side(uint8_t direction)
{
    return FromLocal8(OrderSideName(static_cast<int8_t>(direction)));
}

// With 11 lines, the first 8 are copied and a last line counts the other 3.
void AppendCapped(QStringList& out, const QStringList& lines)
{
    for (int i = 0; i < std::min<int>(lines.size(), kLinesShown); ++i)
        out << lines[i];
    if (lines.size() > kLinesShown)
        out << QStringLiteral("……另有%1笔").arg(lines.size() - kLinesShown);
}

QStringList AlgoLines()
{
    QStringList lines;
    // Instance is used, not Ensure, so that asking for the list does not create an engine and
    // start its thread.
    Algo_Trader* engine = Algo_Trader::Instance();
    if (!engine)
        return lines;
    for (const AlgoSnapshot& algo : engine->SnapshotAll()) {
        const AlgoOrder& p = algo.Parent;
        if (p.State != AlgoState_Running)
            continue;
        const Order& t = p.Template;
        // The unsent part is the total less what was sent, 700 for 300 sent of 1000, and is kept
        // from going below zero.
        lines << QStringLiteral("算法订单%1 %2 %3 %4 %5：已委托%6，未委托%7")
                     .arg(t.GroupId)
                     .arg(QString::fromLatin1(AlgoTypeName(p.Type)), Code(t.Instrument), Side(t.Direction))
                     .arg(t.Quantity)
                     .arg(algo.SentQuantity)
                     .arg(std::max(0, t.Quantity - algo.SentQuantity));
    }
    return lines;
}

QStringList WorkingOrderLines()
{
    QStringList lines;
    OrderStore* store = OrderStore::Instance();
    if (!store)
        return lines;
    OrderFilter filter;
    filter.MaxStatus = kWorkingBound;
    std::vector<Order> orders;
    store->QueryOrderCopies(orders, filter);
    for (const Order& o : orders) {
        if (o.Account <= 0)
            continue;
        lines << QStringLiteral("委托%1 %2 %3 %4@%5：未成交%6")
                     .arg(o.OrderId)
                     .arg(Code(o.Instrument), Side(o.Direction))
                     .arg(o.Quantity)
                     .arg(FormatPrice(o.Price, o.Instrument))
                     .arg(o.Unfilled);
    }
    return lines;
}

} // namespace

// A heading appears only with lines under it, so an empty result means nothing is active. The cap
// applies to each kind separately.
QStringList RunningLines()
{
    QStringList lines;
    const QStringList algos = AlgoLines();
    if (!algos.isEmpty()) {
        lines << QString::fromUtf8(kAlgoHeading);
        AppendCapped(lines, algos);
    }
    const QStringList working = WorkingOrderLines();
    if (!working.isEmpty()) {
        lines << QString::fromUtf8(kWorkingHeading);
        AppendCapped(lines, working);
    }
    return lines;
}

void KeepForNextStart(const QString& user, const QStringList& lines)
{
    // Nothing running leaves a note kept earlier untouched.
    if (lines.isEmpty())
        return;
    const QByteArray text = lines.join(QStringLiteral("; ")).toUtf8();
    LOG_WARN("Quit with orders still running: %s", text.constData());
    // Working orders come back with a start on the same day (and a day's
    // orders end with it); only the algorithmic orders are not resumed.
    QStringList algos;
    // Switched by each heading, so the lines up to the next heading belong to it, including the
    // line that counts the rest.
    bool inAlgos = false;
    for (const QString& line : lines) {
        if (line == QString::fromUtf8(kAlgoHeading) || line == QString::fromUtf8(kWorkingHeading))
            inAlgos = line == QString::fromUtf8(kAlgoHeading);
        else if (inAlgos)
            algos << line;
    }
    // The list has been logged by now; without a user there is no configuration to keep it in.
    if (user.isEmpty() || algos.isEmpty())
        return;
    // TellKeptNote splits at this same line break.
    SetUserConfig(user, QString::fromLatin1(kUserConfigKey), algos.join(QLatin1Char('\n')));
}

bool TellKeptNote(const QString& user)
{
    if (user.isEmpty())
        return false;
    const QString key = QString::fromLatin1(kUserConfigKey);
    const QString kept = GetUserConfig(user, key);
    if (kept.trimmed().isEmpty())
        return false;
    const QString text = QStringLiteral("上次运行的算法订单未恢复：") + kept.split(QLatin1Char('\n')).join(QStringLiteral("；"));
    LOG_WARN("%s", text.toUtf8().constData());
    SysInfo info(SIS_PS, 2 /* 订单 */, ToLocal8(text).constData());
    info.Level = SIL_Warning;
    SysInfo::Post(info);
    // Emptied after posting, so the note is told once; the check above treats an empty text as no
    // note.
    SetUserConfig(user, key, QString());
    return true;
}

} // namespace ExitNote
