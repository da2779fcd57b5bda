#include "products/EntryTrade.h"

#include "app/DatabaseManager.h"
#include "app/HandedNumberWrite.h"
#include "app/Facade.h"
#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/Logger.h"
#include "foundation/NumberFormat.h"
#include "foundation/SqlText.h"
#include "foundation/TextHelpers.h"
#include "pricing/params/LegConversion.h"
#include "pricing/params/OptionStructure.h"
#include "pricing/params/StructureDictionary.h"
#include "pricing/params/PremiumUnits.h"
#include "pricing/params/TradeQuantity.h"
#include "pricing/params/TradeTerms.h"
#include "app/OwnQuery.h"
#include "app/RowTables.h"
#include "products/CloseOut.h"
#include "stores/AccountManager.h"
#include "stores/SecuInfoManager.h"
#include "stores/SecurityTexts.h"
#include "stores/UserBooks.h"

#include <QSqlError>
#include <QSqlQuery>

#include <cmath>
#include <cstdio>

namespace {

const double kNaN = std::nan("");

double NumberOrNaN(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : kNaN;
}

double NumberOrZero(const QString& text)
{
    const double value = NumberOrNaN(text);
    return std::isnan(value) ? 0.0 : value;
}

} // namespace

TransactionInfoRow EntryDealRow(const EntryForm& form)
{
    TransactionInfoRow row;
    row.TradeID = form.tradeId;
    row.BookID = form.bookAccount;
    row.CounterpartyID = form.counterparty;
    row.Direction = form.direction;
    row.OperationType = QStringLiteral("0");
    row.LegNO = QStringLiteral("0");
    row.ConfirmationDate = form.confirmationDate;
    row.StartDate = form.startDate;
    row.ExpirationDate = form.expiryDate;
    row.SettlementDate = form.settlementDate;
    // The trade lists show option trades only.
    row.InstrumentType = QStringLiteral("OPTION");
    row.UndrlygAssetContract = form.underlying;
    // Its shortest exact text: 285.7142857142857 stays that, not 286.
    const double quantity = NumberOrNaN(form.quantity);
    row.UndrlygAssetQty = std::isfinite(quantity) ? QVariant(StoredNumberText(quantity)) : QVariant(0.0);
    row.NotinalPrincipleAmt = NumberOrZero(form.notional);
    row.PriceQuotation = QStringLiteral("0");
    row.Remark = QStringLiteral("0");
    return row;
}

TransactionAssoInfoRow EntrySideRow(const EntryForm& form)
{
    TransactionAssoInfoRow row;
    row.TradeID = form.tradeId;
    row.ConfirmationID = form.confirmationId;
    row.Currency = form.currency;
    row.SettlementCurrency = form.settlementCurrency;
    row.ExchangeRate = NumberOrZero(form.exchangeRate);
    row.Trader = form.trader;
    row.Channel = QStringLiteral("1");
    row.Sales = form.sales;
    return row;
}

OptionStructureRow EntryLegRow(const EntryForm& form)
{
    OptionStructureRow row;
    row.TradeID = form.tradeId;
    row.UndrlygAssetInitialPrice = NumberOrNaN(EmptyToZero(form.initialPrice));
    row.ExerciseDate = form.exerciseDate;
    row.ExerciseApproach = form.exerciseStyle;
    row.OptionDirection = form.direction;
    row.OptionStructureType = form.structureType;
    row.Annualized = QStringLiteral("0");
    // No strike is stored as none (null), as the booking and 保存 store it, never as 0.
    row.ExercisePrice = NumberOrNaN(form.strike);
    row.NonAnnualOptionFee = 0;
    row.InitialValue = NumberOrNaN(form.premium);
    row.OptionValuePerShare = PremiumPerUnit(row.InitialValue, NumberOrNaN(form.quantity));
    row.Volatility = NumberOrNaN(form.volatility);
    return row;
}

namespace {

// A field the form leaves empty (a chooser that does not list the stored
// value) keeps what is stored rather than erasing it.
template <size_t N>
QString UpdateSql(const QString& table, const std::pair<const char*, QString> (&columns)[N], const QString& tradeId)
{
    const QString empty = SqlLiteral(QString());
    QStringList sets;
    for (const auto& [column, value] : columns)
        if (value != empty && value != QLatin1String("null"))
            sets << QLatin1String(column) + QLatin1String(" = ") + value;
    if (sets.isEmpty())
        sets << QStringLiteral("TradeID = TradeID");
    return QLatin1String("update ") + table + QLatin1String(" set ") + sets.join(QLatin1String(", ")) +
           QLatin1String(" where TradeID = ") + SqlLiteral(tradeId) + QLatin1Char(';');
}

} // namespace

QString EntryDealUpdateSql(const TransactionInfoRow& deal, bool bookMoved)
{
    // What the form shows; the client account of a booking stays, and its
    // operation type unless the trade moves to another book, whose side it takes.
    const std::pair<const char*, QString> columns[] = {
        {"BookID", SqlLiteral(deal.BookID)},
        {"OperationType", SqlLiteral(bookMoved ? deal.OperationType : QString())},
        {"CounterpartyID", SqlLiteral(deal.CounterpartyID)},
        {"Direction", SqlLiteral(deal.Direction)},
        {"ConfirmationDate", SqlLiteral(deal.ConfirmationDate)},
        {"StartDate", SqlLiteral(deal.StartDate)},
        {"ExpirationDate", SqlLiteral(deal.ExpirationDate)},
        {"SettlementDate", SqlLiteral(deal.SettlementDate)},
        {"UndrlygAssetContract", SqlLiteral(deal.UndrlygAssetContract)},
    };
    return UpdateSql(QStringLiteral("transaction_info"), columns, deal.TradeID);
}

QStringList EntryParamUpdateSqls(const EntryForm& form)
{
    QStringList sqls;
    const auto set = [&](const char* name, const QString& value) {
        if (value.trimmed().isEmpty())
            return;
        sqls << QLatin1String("update option_structure_tier set ParamValue = ") + SqlLiteral(value.trimmed()) +
                    QLatin1String(" where TradeID = ") + SqlLiteral(form.tradeId) +
                    QLatin1String(" and ParamName = ") + SqlLiteral(QString::fromUtf8(name)) + QLatin1Char(';');
    };
    set("交易", form.direction);
    set("起始日", form.startDate);
    set("到期日", form.expiryDate);
    set("标的物", form.underlying);
    const double volatility = NumberOrNaN(form.volatility);
    if (std::isfinite(volatility))
        set("波动率", StoredNumberText(volatility));
    set("行权方式", form.exerciseStyle);
    return sqls;
}

namespace {

double FormNumber(const QString& text)
{
    return NumberOrNaN(QString(text).remove(QLatin1Char(',')));
}

// A figure the form still shows as it was read is no change of the user's.
double Changed(const QString& text, const QString& shown)
{
    return text.trimmed() == shown.trimmed() ? TradeTerms::kKeep : FormNumber(text);
}

// The stored leg's units, as the option_structure row reads them.
QString EntryLegUpdateSql(const OptionStructureRow& leg)
{
    return QStringLiteral("update option_structure set ExerciseDate=") + SqlLiteral(leg.ExerciseDate) +
           QStringLiteral(",ExerciseApproach=") + SqlLiteral(leg.ExerciseApproach) +
           QStringLiteral(",OptionDirection=") + SqlLiteral(leg.OptionDirection) +
           QStringLiteral(",OptionStructureType=") + SqlLiteral(leg.OptionStructureType) +
           QStringLiteral(",Annualized=") + SqlLiteral(leg.Annualized) +
           QStringLiteral(",NonAnnualOptionFee=") + SqlQuotedShortest(leg.NonAnnualOptionFee) +
           QStringLiteral(",Volatility=") + SqlQuotedShortest(leg.Volatility) + QStringLiteral(" where TradeID=") +
           SqlLiteral(leg.TradeID) + QLatin1Char(';');
}

} // namespace

TradeTerms EntryTerms(const EntryForm& form)
{
    TradeTerms terms;
    terms.notional = FormNumber(form.notional);
    terms.initialPrice = FormNumber(form.initialPrice);
    terms.underlying = GetInstrumentIdByCode(ToLocal8(form.underlying.trimmed()).constData());
    terms.quantity = Changed(form.quantity, form.shownQuantity);
    terms.strike = Changed(form.strike, form.shownStrike);
    terms.premium = Changed(form.premium, form.shownPremium);
    return terms;
}

QString EntrySideUpdateSql(const TransactionAssoInfoRow& side)
{
    const std::pair<const char*, QString> columns[] = {
        {"ConfirmationID", SqlLiteral(side.ConfirmationID)},
        {"Currency", SqlLiteral(side.Currency)},
        {"SettlementCurrency", SqlLiteral(side.SettlementCurrency)},
        {"ExchangeRate", SqlQuotedShortest(side.ExchangeRate)},
        {"Trader", SqlLiteral(side.Trader)},
        {"Sales", SqlLiteral(side.Sales)},
    };
    return UpdateSql(QStringLiteral("transaction_asso_info"), columns, side.TradeID);
}

bool TradeNumberGiven(const QString& tradeId, QWidget* parent)
{
    if (!tradeId.trimmed().isEmpty())
        return true;
    Dialogs::Warning(parent, QStringLiteral("警告"), QStringLiteral("请填写'交易编号'"));
    return false;
}

QString StoredPremiumText(const QString& tradeId, bool* read)
{
    OptionStructureRow stored;
    if (!FirstStructureRow(tradeId, stored, read) || std::isnan(stored.InitialValue))
        return QString();
    return StoredNumberText(stored.InitialValue);
}

QString StoredTradeRefusal(const QString& tradeId)
{
    TransactionInfoTable deals;
    // Unread, the trade's book is not known to be the user's.
    if (!deals.Query(QStringLiteral("select * from transaction_info ") +
                     BuildWhereClause({tradeId.trimmed()}, {QStringLiteral("TradeID")}) + QLatin1Char(';')))
        return QStringLiteral("交易%1读取失败，不能查看或修改").arg(tradeId.trimmed());
    for (const TransactionInfoRow& deal : deals)
        if (!IsOwnTradeBook(deal.BookID)) {
            const AccountManager* store = AccountManager::Instance();
            return QStringLiteral("交易%1在簿记账户%2中，不是当前用户%3的账户，不能查看或修改")
                .arg(tradeId.trimmed(), deal.BookID.trimmed(), store ? store->UserName() : QString());
        }
    return QString();
}

namespace {

// The side of the desk that values a trade of the book: a "复制" book's
// trade is the desk's own; no book is none's. False when the book could not be read.
bool BookSide(const QString& bookAccount, QString& operationType)
{
    BookTable books;
    if (!bookAccount.trimmed().isEmpty() &&
        !books.Query(QStringLiteral("select * from book ") +
                     BuildWhereClause({bookAccount.trimmed()}, {QStringLiteral("BookAccount")}) + QLatin1Char(';')))
        return false;
    operationType = BookedOperationType(!books.empty() && books.front().BookType == QStringLiteral("复制"));
    return true;
}

} // namespace

bool SaveEntryTrade(EntryForm& form, QWidget* parent, const std::function<QString()>& nextNumber)
{
    QString error;
    if (!CheckSecurityCodeLabeled(form.underlying, QStringLiteral("标的合约"), error)) {
        Dialogs::Critical(parent, QStringLiteral("标的合约"), error);
        return false;
    }
    // A term past the desk calendar cannot be counted in open days: it is not booked.
    const QString pastCalendar = TermPastCalendarText(form.expiryDate.toInt());
    if (!pastCalendar.isEmpty()) {
        Dialogs::Critical(parent, QStringLiteral("到期日"), pastCalendar);
        return false;
    }
    // A quantity left empty follows the one rule (notional over the initial
    // price): stored as 0, no close-out by quantity could take the trade.
    const QString ruled = FormQuantityText(form.notional, form.initialPrice, form.underlying);
    if (form.quantity.trimmed().isEmpty())
        form.quantity = ruled;
    // A typed quantity is stored as typed only when the user says so: every
    // close-out and premium per unit is counted from it.
    // A stored quantity shown as read is no typed one: after close-outs at
    // another price it is not the rule's, and the save counts it anew.
    const bool shownAsRead = !form.shownQuantity.isEmpty() && form.quantity.trimmed() == form.shownQuantity.trimmed();
    const QString differing = shownAsRead ? QString() : QuantityOffTheRule(form);
    if (!differing.isEmpty() &&
        Dialogs::Question(parent, QStringLiteral("成交数量"), differing, QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::No) != QMessageBox::Yes)
        return false;
    // Whatever the form holds, another user's book is not booked into.
    const QString foreign = BookingRefusal(form.bookAccount);
    if (!foreign.isEmpty()) {
        Dialogs::Critical(parent, QStringLiteral("簿记账户"), foreign);
        return false;
    }
    DatabaseManager* db = GetDatabase();
    if (!db) {
        std::puts("NO database loaded.");
        std::fflush(stdout);
        return false;
    }

    OptionStructureRow stored;
    bool storedRead = true;
    // A number handed out for a new trade is never another trade's to update.
    const bool storedTrade = !nextNumber && FirstStructureRow(form.tradeId, stored, &storedRead);
    // Unread, a stored trade would be taken for a new one and booked again.
    if (!storedRead) {
        Dialogs::Critical(parent, QStringLiteral("错误："), form.tradeId + QStringLiteral("读取失败，未保存"));
        return false;
    }
    if (storedTrade) {
        // The form's book is the user's; the stored trade's may not be.
        const QString owner = StoredTradeRefusal(form.tradeId);
        if (!owner.isEmpty()) {
            Dialogs::Critical(parent, QStringLiteral("簿记账户"), owner);
            return false;
        }
        TransactionInfoRow deal = EntryDealRow(form);
        const TransactionAssoInfoRow side = EntrySideRow(form);
        const OptionStructureRow leg = EntryLegRow(form);
        // A stored trade is updated in place: inserting its deal and side
        // rows again only met their keys.
        const QString where = BuildWhereClause({form.tradeId}, {QStringLiteral("TradeID")});
        TransactionInfoTable deals;
        const bool dealsRead =
            deals.Query(QStringLiteral("select * from transaction_info ") + where + QLatin1Char(';'));
        TransactionAssoInfoTable sides;
        const bool sidesRead =
            sides.Query(QStringLiteral("select * from transaction_asso_info ") + where + QLatin1Char(';'));
        // A leg whose terms could not be read is not saved over.
        StoredTerms storedTerms;
        // A book left blank keeps the row's (an empty value is not written):
        // only a trade moved to another book, or a deal row written anew,
        // takes a book's side.
        const bool bookMoved = dealsRead && !deals.empty() && !deal.BookID.trimmed().isEmpty() &&
                               deals.front().BookID.trimmed() != deal.BookID.trimmed();
        const bool takesSide = bookMoved || (dealsRead && deals.empty());
        const bool sideRead = !takesSide || BookSide(form.bookAccount, deal.OperationType);
        if (!dealsRead || !sidesRead || !ReadStoredTerms(form.tradeId, storedTerms) || !sideRead) {
            Dialogs::Critical(parent, QStringLiteral("错误："), form.tradeId + QStringLiteral("无法读取，未更新"));
            return false;
        }
        const TermsFigures terms = CountTradeTerms(EntryTerms(form), storedTerms);
        if (!terms.refusal.isEmpty()) {
            Dialogs::Critical(parent, QStringLiteral("错误："), form.tradeId + QStringLiteral("未更新：") + terms.refusal);
            return false;
        }
        // The windows read the leg's parameter rows (组合定价's load, the
        // risk windows' legs) beside the deal row: every figure the form
        // edits goes to both, together or not at all.
        QStringList sqls{deals.empty() ? deal.InsertSql() : EntryDealUpdateSql(deal, bookMoved),
                         sides.empty() ? side.InsertSql() : EntrySideUpdateSql(side), EntryLegUpdateSql(leg)};
        sqls << EntryParamUpdateSqls(form);
        QString failed;
        if (!db->Transaction()) {
            failed = QStringLiteral("begin");
        } else {
            for (const QString& sql : sqls)
                if (!db->Exec(sql)) {
                    failed = sql;
                    break;
                }
            if (failed.isEmpty() && !WriteTradeTerms(form.tradeId, terms))
                failed = QStringLiteral("terms");
            if (failed.isEmpty() && !db->Commit())
                failed = QStringLiteral("commit");
            if (!failed.isEmpty())
                db->Rollback();
        }
        if (!failed.isEmpty()) {
            Dialogs::Critical(parent, QStringLiteral("错误："), form.tradeId + QStringLiteral("更新失败，未作任何修改"));
            return false;
        }
        Dialogs::Information(parent, QStringLiteral("提示："), form.tradeId + QStringLiteral("期权结构已更新！"));
        return true;
    }

    // A new trade is written whole or not at all.
    const QString handed = form.tradeId;
    // The desk's valuation reads a trade from its leg's parameter rows: the
    // leg shown goes with it, its terms counted by the one rule.
    const bool withLeg = form.leg && form.leg->HasValue(QStringLiteral("结构"));
    TermsFigures terms;
    if (withLeg) {
        terms = CountTradeTerms(EntryTerms(form), TermsOfLeg(*form.leg));
        if (!terms.refusal.isEmpty()) {
            Dialogs::Critical(parent, QStringLiteral("错误："), form.tradeId + QStringLiteral("未保存：") + terms.refusal);
            return false;
        }
    }
    QString operationType;
    if (!BookSide(form.bookAccount, operationType)) {
        Dialogs::Critical(parent, QStringLiteral("错误："), form.tradeId + QStringLiteral("读取失败，未保存"));
        return false;
    }
    // Under the leg's own number (a stored draft) its parameter rows are the
    // leg's and are replaced; under any other they are inserted, so that
    // another leg's rows are refused rather than written over.
    const bool ownRows = withLeg && !nextNumber && form.tradeId == form.leg->PricingNo();
    // A number another desk stored shows in any of the trade's tables.
    QStringList tables = {QStringLiteral("transaction_info"), QStringLiteral("transaction_asso_info"),
                          QStringLiteral("option_structure")};
    if (withLeg && !ownRows)
        tables << QStringLiteral("option_structure_tier");
    HandedNumberWrite write{QStringLiteral("of a new trade"), tables, QStringLiteral("TradeID"),
                            [&form] { return form.tradeId; }, [&] {
                                TransactionInfoRow deal = EntryDealRow(form);
                                deal.OperationType = operationType;
                                QStringList sqls;
                                if (withLeg) {
                                    OptionStructure leg = *form.leg;
                                    leg.SetTradeNo(form.tradeId);
                                    sqls << leg.TierRowsSql(ownRows, true);
                                }
                                sqls << deal.InsertSql() << EntrySideRow(form).InsertSql()
                                     << EntryLegRow(form).InsertSql();
                                // The form's figures reach the rows as an update of a stored trade's do.
                                if (withLeg)
                                    sqls << EntryParamUpdateSqls(form) << TradeTermsSql(form.tradeId, terms);
                                return sqls;
                            }};
    if (nextNumber)
        write.takeNext = [&] {
            // Another desk stored this number since it was handed out here.
            const QString next = nextNumber();
            LOG_WARN("new trade %s: the number is taken, saved again as %s", form.tradeId.toUtf8().constData(),
                     next.toUtf8().constData());
            form.tradeId = next;
        };
    write.parent = parent;
    if (WriteRecordUnderHandedNumber(*db, write) != HandedWriteResult::Written)
        return false;
    if (form.tradeId != handed)
        Dialogs::Information(parent, QStringLiteral("提示："),
                             QStringLiteral("交易编号%1已被占用，已保存为%2").arg(handed, form.tradeId));
    Dialogs::Information(nullptr, QString(), QStringLiteral("添加成功"));
    Dialogs::Information(parent, QStringLiteral("提示："), form.tradeId + QStringLiteral("期权结构已更新！"));
    return true;
}

QString ExchangeRateText(double stored, const QString& currency, const QString& settlementCurrency)
{
    if (std::isfinite(stored) && stored > 0)
        return StoredNumberText(stored);
    return currency == settlementCurrency ? QStringLiteral("1") : QStringLiteral("-");
}

QString FieldNumberText(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? StoredNumberText(WithoutRoundingNoise(value)) : text;
}

QString PremiumAmountText(const OptionStructure& leg)
{
    const double premium = LegPremiumAmount(leg);
    if (std::isnan(premium))
        return QStringLiteral("-");
    // As the booking stores it: a percent of the notional is an amount to the cent.
    return IsPercentLeg(leg) ? StoredAmountText(premium)
                                                                             : StoredNumberText(premium);
}

namespace {

double PositiveNumber(const QString& text)
{
    bool number = false;
    const double value = QString(text).remove(QLatin1Char(',')).trimmed().toDouble(&number);
    return number && std::isfinite(value) && value > 0 ? value : std::nan("");
}

} // namespace

QStringList FormMovedLevels(const EntryForm& form)
{
    if (std::isnan(PositiveNumber(form.initialPrice)) || std::isnan(PositiveNumber(form.strike)))
        return {};
    return {QStringLiteral("行权价")};
}

void MoveFormToInitialPrice(EntryForm& form, const QString& price)
{
    const double from = PositiveNumber(form.initialPrice);
    const double to = PositiveNumber(price);
    if (!FormMovedLevels(form).isEmpty() && !std::isnan(to))
        form.strike = StoredNumberText(WithoutRoundingNoise(PositiveNumber(form.strike) * to / from));
    form.initialPrice = price.trimmed();
}

LegFormFields FieldsOfLeg(const OptionStructure& leg)
{
    LegFormFields fields;
    const StructureDictionary* dictionary = GetStructureDictionary();
    if (!dictionary)
        return fields;
    for (const auto& [name, value] : leg.Params()) {
        const ParamDef* def = dictionary->FindParam(name);
        if (!def)
            continue;
        switch (def->id) {
        case 2: fields.structure = value; break;
        case 7: fields.volatility = FieldNumberText(value); break;
        case 17: fields.strike = value; break;
        case 34: fields.knockOut = value; break;
        case 35: fields.coupon = value; break;
        case 42: fields.knockIn = value; break;
        case 101: fields.underlying = value; break;
        case 102: fields.initialPrice = value; break;
        case 103: fields.startDate = value; break;
        case 104: fields.endDate = value; break;
        case 105: fields.observationDates = value; break;
        case 159: fields.notional = value; break;
        default: break;
        }
    }
    // The booking keeps the style and the call or put among the leg's parameters.
    const QString style = leg.GetParam(QStringLiteral("行权方式"));
    if (style == QStringLiteral("欧式") || style == QStringLiteral("美式") || style == QStringLiteral("亚式"))
        fields.exerciseStyle = style;
    const QString callPut = leg.GetParam(QStringLiteral("方向"));
    if (callPut == QStringLiteral("看涨"))
        fields.callPut = QStringLiteral("涨");
    else if (callPut == QStringLiteral("看跌"))
        fields.callPut = QStringLiteral("跌");
    fields.premium = PremiumAmountText(leg);
    // The form's strike is a price, as 保存 reads it back: a 百分比 leg's
    // percent of its initial price becomes one.
    if (IsPercentLeg(leg)) {
        const double percent = NumberOrNaN(fields.strike);
        const double initial = NumberOrNaN(fields.initialPrice);
        if (std::isfinite(percent) && std::isfinite(initial) && initial > 0)
            fields.strike = StoredNumberText(WithoutRoundingNoise(percent * initial / 100));
    }
    return fields;
}

QString QuantityOffTheRule(const EntryForm& form)
{
    const QString ruled = FormQuantityText(form.notional, form.initialPrice, form.underlying);
    const double typed = NumberOrNaN(form.quantity);
    const double rule = NumberOrNaN(ruled);
    if (std::isnan(typed) || std::isnan(rule) || std::abs(typed - rule) <= 1e-12 * std::abs(rule))
        return QString();
    return QStringLiteral("成交数量%1与名义本金/期初价格的%2不符，仍按成交数量%1保存？")
        .arg(form.quantity.trimmed(), ruled);
}

QString FormQuantityText(const QString& notional, const QString& initialPrice, const QString& underlying)
{
    const double quantity = TradeQuantity(NumberOrNaN(notional), NumberOrNaN(initialPrice), underlying);
    return std::isfinite(quantity) ? StoredNumberText(quantity) : QString();
}
