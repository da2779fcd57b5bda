/*
 * Turns the sign of stored close-out profits that a recount shows to be the seller's, and reports
 * what was turned and what could not be told. InstallAtLogin queues the run, CarryOver walks the
 * rows and puts the recounted figures to ReadStoredSign, and TurnSign writes a change together
 * with its revision line. Progress lives in the database: a turned row reads as the trade's side
 * next time, so a run that stopped halfway can start over from the first row. The closing mark in
 * log_otc_revision ends the repeats and must be written last.
 */
#include "products/CloseOutSigns.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "app/OwnQuery.h"
#include "app/RowTables.h"
#include "app/records/OtcTradeRecords.h"
#include "foundation/DialogSeam.h"
#include "foundation/Logger.h"
#include "foundation/NumberFormat.h"
#include "foundation/PackedDateTime.h"
#include "net/ApplicationOTC_Client.h"
#include "products/CloseOut.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace CloseOutSigns {

namespace {

// The lines of turned rows and the closing mark both carry this code, and CarryOver looks the mark
// up by it. Under another code a finished database would not be recognised and the run would start
// again.
const QString kCode = QStringLiteral("C1007");
const QString kWhat = QStringLiteral("of a close-out's sign carried over");

bool Near(double a, double b, double margin)
{
    return std::fabs(a - b) <= margin;
}

// The part the two kinds of line share. TurnSign adds the key, the old and new figures and the
// trade; the mark leaves the key entries unset, which is how CarryOver's first query tells it from
// the line of a turned row.
OtcRevisionRow RevisionLine()
{
    OtcRevisionRow row;
    row.texts[1] = kCode;
    row.texts[2] = QStringLiteral("termination_info");
    row.texts[5] = QStringLiteral("TerminationPL");
    row.texts[11] = PackedDateTime::Now().ToString("yyyy-MM-dd hh:mm:ss");
    row.texts[12] = QString::number(GetToday());
    return row;
}

QString Named(const TerminationInfoRow& row)
{
    return QStringLiteral("%1（%2）").arg(row.SettlementID, row.TradeID);
}

enum class Change { Stored, TakenElsewhere, Failed };

// The sign turned and its revision line, together or not at all; the row
// must still hold the figure read (another desk may have carried it since).
Change TurnSign(DatabaseManager& db, const TerminationInfoRow& row)
{
    if (!db.Transaction()) {
        BeginFailed(db, kWhat);
        return Change::Failed;
    }
    QSqlQuery query(db.Connection());
    const double stored = row.TerminationPL;
    // The old figure in the condition guards the change: with 1250.5 read, the row becomes -1250.5
    // only while it still holds 1250.5. Without it, a second desk running at the same time could
    // turn the sign back.
    if (!RunPrepared(db, query,
                     QStringLiteral("update termination_info set TerminationPL = ? where SettlementID = ? and "
                                    "TerminationPL = ?"),
                     {-stored, row.SettlementID, stored})) {
        RollBackGroup(db);
        return Change::Failed;
    }
    if (query.numRowsAffected() != 1) {
        RollBackGroup(db);
        return Change::TakenElsewhere;
    }
    OtcRevisionRow line = RevisionLine();
    line.texts[3] = QStringLiteral("SettlementID");
    line.texts[4] = row.SettlementID;
    line.texts[6] = StoredNumberText(stored);
    line.texts[7] = StoredNumberText(-stored);
    line.texts[8] = QStringLiteral("TradeID");
    line.texts[9] = row.TradeID;
    line.texts[10] = QStringLiteral("了结损益按交易方向改号");
    if (!db.Exec(line.InsertSql())) {
        RollBackGroup(db);
        return Change::Failed;
    }
    return CommitOrRollBack(db, kWhat).Stored() ? Change::Stored : Change::Failed;
}

} // namespace

// With a margin of 20.01, a stored -500 against counts of 500 and 480 is near 500 only once that
// is negated, so it is SellersSide. A stored 10 against 10 and 12 is near 10 and, at a distance of
// 20, near -10 as well, so it is Unsure.
StoredSign ReadStoredSign(double stored, double legCount, double deskCount, double margin)
{
    // Written as a negation so that a NaN margin is caught too; no sign is turned on a count that
    // is not finite.
    if (!std::isfinite(stored) || !std::isfinite(legCount) || !std::isfinite(deskCount) || !(margin >= 0))
        return StoredSign::Unsure;
    const bool tradesSide = Near(stored, legCount, margin) || Near(stored, deskCount, margin);
    const bool sellersSide = Near(stored, -legCount, margin);
    if (tradesSide != sellersSide)
        return tradesSide ? StoredSign::TradesSide : StoredSign::SellersSide;
    // Near both: a figure within the margin of 0, or one the two counts read
    // with opposite signs, which cannot be told, unless all are within a cent of it.
    if (tradesSide && std::fabs(stored) <= 0.01 && std::fabs(legCount) <= 0.01 && std::fabs(deskCount) <= 0.01)
        return StoredSign::TradesSide;
    return StoredSign::Unsure;
}

// A closed value of 1000 gives 20.01; the cent keeps a value of 0 from demanding exact equality of
// doubles.
double Margin(double closedValue)
{
    return 0.02 * std::fabs(closedValue) + 0.01;
}

Outcome CarryOver()
{
    Outcome outcome;
    DatabaseManager* db = GetDatabase();
    if (!db)
        return outcome;
    bool ran = false;
    const bool done = RowExists(*db, QStringLiteral("select 1 from log_otc_revision where RevisionCode = ? and KeyValue = ''"),
                                {kCode}, &ran);
    if (!ran)
        return outcome;
    if (done) {
        outcome.done = outcome.ranBefore = true;
        return outcome;
    }
    TerminationInfoTable rows;
    if (!rows.Query(QStringLiteral("select * from termination_info where TerminationPL is not null;")))
        return outcome;
    for (const TerminationInfoRow& row : rows) {
        // Counted as a close-out is, but nothing of the read stays: a
        // valuation's read may correct the trade's observation rows.
        if (!db->Transaction()) {
            BeginFailed(*db, kWhat);
            return outcome;
        }
        // boughtOnly leaves a sold trade unvalued, so the direction test below must come before
        // the one on `valued`, or sold trades would be listed as unsure.
        const RecountedCloseOut count = RecountCloseOut(row, true);
        // Also ends this transaction before TurnSign opens its own for the same row.
        db->Rollback();
        if (!count.read) {
            LOG_ERROR("close-out signs: %s could not be read, the carry-over stops and runs again at the next login",
                      row.SettlementID.toUtf8().constData());
            return outcome;
        }
        // A sold trade's figure had the same sign under both rules.
        if (count.direction < 0)
            continue;
        const QString figure = FormatThousands(row.TerminationPL, 2);
        if (!count.valued) {
            outcome.unsure << QStringLiteral("%1：%2（%3）").arg(Named(row), figure, count.why);
            continue;
        }
        const double closedValue = std::max(std::fabs(count.value), std::fabs(count.legValue));
        switch (ReadStoredSign(row.TerminationPL, count.legPl, count.pl, Margin(closedValue))) {
        case StoredSign::TradesSide:
            break;
        case StoredSign::Unsure:
            outcome.unsure << QStringLiteral("%1：%2（现按交易方向计为%3）")
                                  .arg(Named(row), figure, FormatThousands(count.pl, 2));
            break;
        case StoredSign::SellersSide:
            switch (TurnSign(*db, row)) {
            case Change::Stored:
                outcome.carried << QStringLiteral("%1：%2 → %3")
                                       .arg(Named(row), figure, FormatThousands(-row.TerminationPL, 2));
                LOG_WARN("close-out sign carried over: %s", outcome.carried.back().toUtf8().constData());
                break;
            case Change::TakenElsewhere:
                break;
            // Rows turned so far are committed and stay in `carried`, so Tell can name them
            // although done is false.
            case Change::Failed:
                return outcome;
            }
            break;
        }
    }
    // The numbers in the mark's text are those of this run, without rows that an earlier, stopped
    // run turned.
    OtcRevisionRow mark = RevisionLine();
    mark.texts[10] = QStringLiteral("了结损益按交易方向结转完成：改号%1笔，未能判定%2笔")
                         .arg(outcome.carried.size())
                         .arg(outcome.unsure.size());
    if (!db->Exec(mark.InsertSql()))
        return outcome;
    for (const QString& line : outcome.unsure)
        LOG_WARN("close-out sign left as stored: %s", line.toUtf8().constData());
    outcome.done = true;
    return outcome;
}

void Tell(const Outcome& outcome)
{
    // Rows left are listed once the carry-over ran through; rows turned are
    // said as they are turned.
    const QStringList unsure = outcome.done ? outcome.unsure : QStringList();
    if (outcome.carried.isEmpty() && unsure.isEmpty())
        return;
    QStringList text;
    if (!outcome.carried.isEmpty())
        text << QStringLiteral("以下买入交易的了结损益原按卖方计，已改按交易方向计：") << outcome.carried;
    if (!outcome.done)
        text << QStringLiteral("数据库读写失败，其余了结损益下次登录时继续核对");
    if (!unsure.isEmpty()) {
        if (!text.isEmpty())
            text << QString();
        text << QStringLiteral("以下了结损益无法判定是否按卖方计，保持原值，请核对：") << unsure;
    }
    Dialogs::Information(nullptr, QStringLiteral("提示："), text.join(QLatin1Char('\n')));
}

void InstallAtLogin()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // After the login's reads (the structures the count values with).
    ApplicationOTC_Client::AddLoginHook([] {
        // The zero timer starts the carry-over from the event loop, after the login hook has
        // returned. The application object as context keeps it on that object's thread, where Tell
        // can open its box.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { Tell(CarryOver()); });
    });
}

} // namespace CloseOutSigns
