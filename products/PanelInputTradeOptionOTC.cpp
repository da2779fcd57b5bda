/*
 * Shows one OTC option trade in a single window and lets the user edit, save and close it out.
 * Data comes in two layers: the option leg fills the parameter table and the form, then the stored
 * records are laid over what the leg gave. The form is cleared before a fill, since clearing also
 * forgets the figures remembered as shown for the last trade. Saving gathers the form, the held
 * leg and those figures, so that values nobody touched can be told from typed ones. While the
 * window is visible a timer keeps the clock and the last price current.
 */
#include "products/PanelInputTradeOptionOTC.h"

#include "app/OtcTradeSql.h"
#include "app/RowTables.h"
#include "app/records/OtcTradeRecords.h"
#include "foundation/DeskClock.h"
#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "foundation/NumberFormat.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "net/ClientFacade.h"
#include "pricing/params/ParamTableReader.h"
#include "products/CloseOut.h"
#include "products/EntryTrade.h"
#include "products/ProductHooks.h"
#include "stores/BusinessNumbers.h"
#include "stores/SecuInfoManager.h"
#include "stores/SecurityTexts.h"
#include "stores/TickStore.h"
#include "ui/widgets/CDateEdit.h"
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/InitialPriceQuestion.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/WidgetObserveGlobal.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QHideEvent>
#include <QShowEvent>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// The one text form for dates going to or from a leg, a save or a close-out, whatever the locale:
// 5 April 2024 is 20240405. Reading and writing share it, so a change here changes both
// directions.
const QString kDateFormat = QStringLiteral("yyyyMMdd");

// A maxWidth of 0 sets no limit. The edit has no parent yet; the window owns it once its layout is
// installed.
QLineEdit* Edit(const QString& text = QString(), int maxWidth = 0, bool enabled = true)
{
    auto* edit = new QLineEdit(text);
    if (maxWidth > 0)
        edit->setMaximumWidth(maxWidth);
    edit->setEnabled(enabled);
    return edit;
}

QDateEdit* DateEdit(bool popup)
{
    auto* edit = new QDateEdit;
    edit->setCalendarPopup(popup);
    return edit;
}

// A group box whose rows are (label, field) pairs laid out left to right.
QGroupBox* Group(const QString& title, const std::vector<std::vector<std::pair<const char*, QWidget*>>>& rows)
{
    // The grid is installed on the box at once, so each widget added below becomes the box's child
    // and is deleted with it.
    auto* box = new QGroupBox(title);
    auto* grid = new QGridLayout(box);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        // Columns are counted afresh in each row and advance only for what is really placed, so
        // rows may differ in length.
        int c = 0;
        for (const auto& [label, field] : rows[r]) {
            // A null label takes no column. In the second row of 终止信息 four labelled fields fill
            // columns 0 to 7 and the close button without a label lands in column 8.
            if (label)
                grid->addWidget(new QLabel(QString::fromUtf8(label)), r, c++);
            grid->addWidget(field, r, c++);
        }
    }
    return box;
}

// An invalid date gives empty text.
QString DateText(const QDateEdit* edit)
{
    return edit->date().toString(kDateFormat);
}

} // namespace

namespace {

// Kept while it lives: other windows hand legs to it at any time. A change
// of user deletes it; the next call makes the new user's.
QPointer<PanelInputTradeOptionOTC>& TheEntryWindow()
{
    // QPointer turns null by itself when the window is deleted, so a deleted window can't be
    // handed out again as a stale address.
    static QPointer<PanelInputTradeOptionOTC> window;
    return window;
}

} // namespace

// Makes the window on the first call and again after it was deleted. Callers should ask again
// rather than keep the pointer, because a kept one does not notice the deletion.
PanelInputTradeOptionOTC* PanelInputTradeOptionOTC::Instance()
{
    QPointer<PanelInputTradeOptionOTC>& window = TheEntryWindow();
    if (!window)
        window = new PanelInputTradeOptionOTC;
    return window;
}

// Gives the window only if there is one and makes none, so the result can be null and the caller
// has to test it.
PanelInputTradeOptionOTC* PanelInputTradeOptionOTC::Current()
{
    return TheEntryWindow();
}

// The window has no parent, so no other widget deletes it along with itself. The structure combo
// is in no layout and stays hidden, yet it must exist before ResetForNewTrade or
// on_pushButton_clear_clicked runs, as both set its index.
PanelInputTradeOptionOTC::PanelInputTradeOptionOTC() : QWidget(nullptr)
{
    setWindowTitle(QStringLiteral("场外期权交易信息"));
    resize(1200, 800);
    setupUi();
    structureTypeList = CreateStructureTypeCombo();
    structureTypeList->setParent(this);
    structureTypeList->hide();
    structureTypeList->setCurrentIndex(0);
}

PanelInputTradeOptionOTC::~PanelInputTradeOptionOTC() = default;

// Creates the fields first and lays them out afterwards: Group takes the pointers by value, so a
// field made after its group would go in as null. Signals are connected along the way.
void PanelInputTradeOptionOTC::setupUi()
{
    // Left column: trade number, the parameter table.
    lineEdit_tradeId = Edit();
    auto* query = new QPushButton(QStringLiteral("查询"));
    connect(query, &QPushButton::clicked, this, &PanelInputTradeOptionOTC::on_pushButton_query_clicked);
    tableWidget_param = new QTableWidget;
    std::vector<HeaderColumn> header;
    AppendHeaderColumn({QStringLiteral("参数名称"), -1, 150}, header);
    AppendHeaderColumn({QStringLiteral("参数值"), -1, 120}, header);
    SetTableHeader(tableWidget_param, header);
    tableWidget_param->setMinimumWidth(350);
    tableWidget_param->setFocusPolicy(Qt::NoFocus);
    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(new QLabel(QStringLiteral("交易编号")));
    numberRow->addWidget(lineEdit_tradeId);
    numberRow->addWidget(query);
    auto* left = new QVBoxLayout;
    left->addLayout(numberRow);
    left->addWidget(new QLabel(QStringLiteral("期权结构：")));
    left->addWidget(tableWidget_param);

    pushButton_param = new QPushButton(QStringLiteral(">>"));
    connect(pushButton_param, &QPushButton::clicked, this, &PanelInputTradeOptionOTC::on_pushButton_param_clicked);

    // Right column, first two rows.
    pushButton_exercise = new QPushButton(QStringLiteral("行权"));
    pushButton_exercise->setEnabled(false);
    // The user's name is read once, when the window is made. It stays right because a change of
    // user brings a new window.
    lineEdit_operator = Edit(CurrentUserName(), 150, false);
    dateTimeEdit_operation = new QDateTimeEdit(ClockDateTime());
    // The time as every other window writes it, not the locale's short form.
    dateTimeEdit_operation->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    dateTimeEdit_operation->setEnabled(false);
    pushButton_confirm = new QPushButton(QStringLiteral("保存"));
    connect(pushButton_confirm, &QPushButton::clicked, this, &PanelInputTradeOptionOTC::on_pushButton_confirm_clicked);
    auto* row1 = new QHBoxLayout;
    row1->addWidget(pushButton_exercise);
    row1->addStretch();
    row1->addWidget(new QLabel(QStringLiteral("操作人员")));
    row1->addWidget(lineEdit_operator);
    row1->addWidget(new QLabel(QStringLiteral("操作时间")));
    row1->addWidget(dateTimeEdit_operation);
    row1->addWidget(pushButton_confirm);

    lineEdit_confirmationId = Edit(QString(), 150);
    comboBox_tradeState = CreateTradeStateCombo();
    // Editable, so that LoadTradeRecords can show a stored state that is not among the items; a
    // fixed list would ignore such a text.
    comboBox_tradeState->setEditable(true);
    comboBox_direction = CreateDirectionCombo(true);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(QStringLiteral("交易确认书编号")));
    row2->addWidget(lineEdit_confirmationId);
    row2->addWidget(new QLabel(QStringLiteral("交易状态")));
    row2->addWidget(comboBox_tradeState);
    row2->addWidget(new QLabel(QStringLiteral("买方方向(我方)")));
    row2->addWidget(comboBox_direction);
    row2->addStretch();

    // 交易双方, 我方信息
    lineEdit_ourParty = Edit(QString(), 150);
    comboBox_counterparty = CreateClientCombo(true);
    // Editable for the same reason as the trade state: a stored counterparty outside the list
    // still shows, and is saved back as shown.
    comboBox_counterparty->setEditable(true);
    comboBox_counterparty->setFixedWidth(150);
    comboBox_trader = CreateUserComboWith(true);
    comboBox_book = CreateBookAccountCombo(true, 0);
    lineEdit_bookType = Edit(QString(), 150, false);
    // The field is disabled, so its text changes only from code. textChanged is emitted for
    // setText too, which is how loading a trade's book switches the dependent fields.
    connect(lineEdit_bookType, &QLineEdit::textChanged, this, &PanelInputTradeOptionOTC::on_book_type_changed);
    comboBox_sales = CreateSalesCombo();
    lineEdit_salesFee = Edit(QStringLiteral("0"), 150);

    // 期权结构
    lineEdit_structure = Edit();
    comboBox_exercise = CreateExerciseStyleCombo();
    comboBox_upDown = CreateUpDownCombo();
    lineEdit_underlying = Edit();
    lineEdit_unit = Edit(QStringLiteral("1"), 0, false);
    lineEdit_participation = Edit(QStringLiteral("1"));
    lineEdit_annualFactor = Edit(QStringLiteral("252"), 0, false);

    // 价格信息
    lineEdit_initialPrice = Edit();
    lineEdit_strike = Edit();
    lineEdit_lastPrice = Edit();
    lineEdit_notional = Edit();
    lineEdit_premium = Edit();
    lineEdit_quantity = Edit();
    lineEdit_volatility = Edit();
    // Editable, so that a stored currency shows even when it is no item.
    comboBox_currency = new QComboBox;
    comboBox_currency->setEditable(true);
    comboBox_settlementCurrency = new QComboBox;
    comboBox_settlementCurrency->setEditable(true);
    lineEdit_exchangeRate = Edit(QStringLiteral("1"));

    // 时间信息
    dateEdit_deal = DateEdit(true);
    dateEdit_deal->setDate(GetTodayDate());
    dateEdit_start = DateEdit(false);
    dateEdit_expiry = DateEdit(true);
    // Three calendar months on, with the day cut to the month's length: a deal on 30 November
    // expires on the last day of February. This holds for a fresh window only; clearing sets both
    // dates to today.
    dateEdit_expiry->setDate(dateEdit_deal->date().addMonths(3));
    dateEdit_end = DateEdit(false);
    dateEdit_exercise = DateEdit(false);
    dateEdit_settlement = DateEdit(false);
    dateEdit_delivery = DateEdit(false);
    comboBox_businessDay = CreateBusinessDayCombo();
    observe = new WidgetObserveGlobal(false, false);
    // Plain widget flags make the observer a child inside the grid instead of a window of its own.
    observe->setWindowFlags(Qt::Widget);
    observe->setMinimumWidth(200);
    auto* timeBox = new QGroupBox(QStringLiteral("时间信息"));
    auto* timeGrid = new QGridLayout(timeBox);
    // The position in this array is the grid row, so reordering the pairs reorders the form. The
    // loop's 8 has to match the number of pairs.
    const std::pair<const char*, QWidget*> dates[] = {
        {"成交日期", dateEdit_deal},      {"起始日期", dateEdit_start},     {"到期日期", dateEdit_expiry},
        {"终止日期", dateEdit_end},       {"行权日期", dateEdit_exercise},  {"结算日期", dateEdit_settlement},
        {"交付日期", dateEdit_delivery},  {"营业日准则", comboBox_businessDay}};
    for (int r = 0; r < 8; ++r) {
        timeGrid->addWidget(new QLabel(QString::fromUtf8(dates[r].first)), r, 0);
        // The combo in the last row, 7, spans two columns; the date edits above it take one.
        timeGrid->addWidget(dates[r].second, r, 1, 1, r == 7 ? 2 : 1);
    }
    timeGrid->addWidget(new QLabel(QStringLiteral("敲出观察日:")), 0, 3);
    // Starts below its title in row 1 and spans seven rows, so it ends level with the eighth date
    // row.
    timeGrid->addWidget(observe, 1, 3, 7, 1);

    // 终止信息, 持仓信息
    lineEdit_closeCount = Edit(QStringLiteral("0"), 0, false);
    dateEdit_termination = new CDateEdit;
    dateEdit_termination->setCalendarPopup(true);
    // The close-out date may be left empty. The close handler tests the date's validity before it
    // turns it into text.
    dateEdit_termination->setNullable(true);
    dateEdit_termination->setDate(GetTodayDate());
    comboBox_closeType = CreateCloseTypeCombo();
    // Empty: an untouched form would close at a spot and volatility nobody gave.
    lineEdit_closePrice = Edit();
    lineEdit_closeQuantity = Edit();
    lineEdit_closeVolatility = Edit();
    lineEdit_closeNotional = Edit(QStringLiteral("0"));
    pushButton_close = new QPushButton(QStringLiteral("了结"));
    connect(pushButton_close, &QPushButton::clicked, this, &PanelInputTradeOptionOTC::on_pushButton_close_clicked);
    lineEdit_remainingQuantity = Edit(QString(), 150, false);
    lineEdit_currentNotional = Edit(QString(), 150, false);
    auto* holding = new QGroupBox(QStringLiteral("持仓信息"));
    auto* holdingRow = new QHBoxLayout(holding);
    holdingRow->addWidget(new QLabel(QStringLiteral("存续名义数量")));
    holdingRow->addWidget(lineEdit_remainingQuantity);
    holdingRow->addWidget(new QLabel(QStringLiteral("存续名义本金")));
    holdingRow->addWidget(lineEdit_currentNotional);
    holdingRow->addStretch();

    auto* right = new QVBoxLayout;
    right->addLayout(row1);
    right->addLayout(row2);
    right->addWidget(Group(QStringLiteral("交易双方"),
                           {{{"我方", lineEdit_ourParty}, {"对手方", comboBox_counterparty}}}));
    right->addWidget(Group(QStringLiteral("我方信息"), {{{"交易员", comboBox_trader},
                                                         {"簿记账户", comboBox_book},
                                                         {"簿记类型", lineEdit_bookType},
                                                         {"销售", comboBox_sales},
                                                         {"销售提成", lineEdit_salesFee}}}));
    right->addWidget(Group(QStringLiteral("期权结构"), {{{"结构类型", lineEdit_structure},
                                                         {"行权方式", comboBox_exercise},
                                                         {"看涨看跌", comboBox_upDown},
                                                         {"标的合约", lineEdit_underlying}},
                                                        {{"数量单位", lineEdit_unit},
                                                         {"参与率", lineEdit_participation},
                                                         {"年化系数", lineEdit_annualFactor}}}));
    right->addWidget(Group(QStringLiteral("价格信息"), {{{"期初价格", lineEdit_initialPrice},
                                                         {"行权价", lineEdit_strike},
                                                         {"最新标的价格", lineEdit_lastPrice}},
                                                        {{"名义本金", lineEdit_notional},
                                                         {"权利金(成交)", lineEdit_premium},
                                                         {"成交数量", lineEdit_quantity},
                                                         {"成交波动率", lineEdit_volatility}},
                                                        {{"计价货币", comboBox_currency},
                                                         {"结算货币", comboBox_settlementCurrency},
                                                         {"汇率", lineEdit_exchangeRate}}}));
    right->addWidget(timeBox);
    right->addWidget(Group(QStringLiteral("终止信息"), {{{"了结次数", lineEdit_closeCount},
                                                         {"终止日期", dateEdit_termination},
                                                         {"终止方式", comboBox_closeType}},
                                                        {{"终止标的价格", lineEdit_closePrice},
                                                         {"终止名义数量", lineEdit_closeQuantity},
                                                         {"终止波动率", lineEdit_closeVolatility},
                                                         {"终止名义本金", lineEdit_closeNotional},
                                                         {nullptr, pushButton_close}}}));
    right->addWidget(holding);
    right->addStretch();

    // Installing the layout on the window hands it the widgets gathered in the nested layouts.
    // Until then they have no parent.
    auto* page = new QHBoxLayout(this);
    page->addLayout(left);
    page->addWidget(pushButton_param);
    page->addLayout(right);
}

// Empties the table and offers a fresh number. The number is also kept in handedTradeNo, so that a
// save can tell an untouched offer from a number the user typed. The other form fields stay as
// they are.
void PanelInputTradeOptionOTC::ResetForNewTrade()
{
    tableWidget_param->clearContents();
    tableWidget_param->setRowCount(0);
    structureTypeList->setCurrentIndex(0);
    handedTradeNo = NewTradeNo();
    lineEdit_tradeId->setText(handedTradeNo);
}

// Fills the table and keeps a copy of the leg, which the >> button later updates from the table.
// The form itself is not touched: the query handler fills it right after, otherwise it waits for
// >>.
void PanelInputTradeOptionOTC::LoadProduct(const OptionStructure& leg)
{
    ProductHooks::FillParamTable(tableWidget_param, {leg});
    heldLeg = leg;
    // The values stand right-aligned in a leg column fitted to its editors:
    // a table narrower than its columns cut the short ones (6.63, 香草) off.
    tableWidget_param->setMinimumWidth(std::max(350, TableWidthForColumns(tableWidget_param)));
}

// Loads the trade whose number is typed. The form is cleared first, so each early return leaves it
// empty instead of showing the previous trade. Clearing leaves the number alone, so it can still
// be read afterwards.
void PanelInputTradeOptionOTC::on_pushButton_query_clicked()
{
    on_pushButton_clear_clicked();
    // Another user's trade is not shown by its number either.
    const QString foreign = StoredTradeRefusal(lineEdit_tradeId->text());
    if (!foreign.isEmpty()) {
        tableWidget_param->clearContents();
        tableWidget_param->setRowCount(0);
        Dialogs::Critical(this, QStringLiteral("簿记账户"), foreign);
        return;
    }
    OptionStructure leg;
    // Tells the two reasons for a missing leg apart: still true when nothing is stored under the
    // number, false when the read itself failed.
    bool read = true;
    if (!LoadOptionStructure(lineEdit_tradeId->text(), leg, &read)) {
        // Nothing stored under this number: no message, the form stays cleared and the table keeps
        // its rows.
        if (read)
            return;
        // No form is left to save over the stored trade.
        tableWidget_param->clearContents();
        tableWidget_param->setRowCount(0);
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("期权结构读取失败：") + lineEdit_tradeId->text());
        return;
    }
    LoadProduct(leg);
    // The form shows what 保存 writes back: a form left empty would be saved over the trade.
    FillFormFromLeg(leg);
    // Must follow the fill from the leg. The stored deal and premium replace the leg's values, and
    // the booked quantity is taken only if the leg already produced one.
    if (!LoadTradeRecords(lineEdit_tradeId->text()))
        ShowRecordsNotRead();
}

// Takes the values edited in the table into the held leg and rebuilds the form from it. Text typed
// straight into the form is lost by this, and stored records again win over the leg. Without rows
// there is nothing to take, so it does nothing.
void PanelInputTradeOptionOTC::on_pushButton_param_clicked()
{
    if (tableWidget_param->rowCount() == 0)
        return;
    if (!TradeNumberGiven(lineEdit_tradeId->text(), this))
        return;
    // Checked before the table is read, so a refusal leaves the held leg as it was.
    const QString foreign = StoredTradeRefusal(lineEdit_tradeId->text());
    if (!foreign.isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("簿记账户"), foreign);
        return;
    }
    // Column 0 holds the names and column 1 the values of the one leg LoadProduct put there.
    // Clearing the form afterwards touches neither the table nor the held leg.
    ReadParamTableColumn(tableWidget_param, heldLeg, 1);
    on_pushButton_clear_clicked();
    FillFormFromLeg(heldLeg);
    if (!LoadTradeRecords(lineEdit_tradeId->text()))
        ShowRecordsNotRead();
}

// Puts the leg's values into the form, then works out the quantity and passes on the schedule.
// Line edits take even an empty text, while the combos and dates keep what they have if the leg
// gives nothing. Both handlers here clear the form first, so what remains then is a default and
// not another trade's value.
void PanelInputTradeOptionOTC::FillFormFromLeg(const OptionStructure& leg)
{
    const LegFormFields fields = FieldsOfLeg(leg);
    lineEdit_strike->setText(fields.strike);
    lineEdit_premium->setText(fields.premium);
    lineEdit_structure->setText(fields.structure);
    lineEdit_volatility->setText(fields.volatility);
    lineEdit_underlying->setText(fields.underlying);
    lineEdit_initialPrice->setText(fields.initialPrice);
    lineEdit_notional->setText(fields.notional);
    if (!fields.exerciseStyle.isEmpty())
        comboBox_exercise->setCurrentText(fields.exerciseStyle);
    if (!fields.callPut.isEmpty())
        comboBox_upDown->setCurrentText(fields.callPut);
    if (!fields.startDate.isEmpty())
        dateEdit_deal->setDate(QDate::fromString(fields.startDate, kDateFormat));
    if (!fields.endDate.isEmpty())
        dateEdit_expiry->setDate(QDate::fromString(fields.endDate, kDateFormat));
    // The leg knows two dates and the form has seven. A leg from 20240105 to 20240405 puts 5
    // January in 成交日期 and 起始日期, and 5 April in the other five.
    dateEdit_start->setDate(dateEdit_deal->date());
    for (QDateEdit* edit : {dateEdit_end, dateEdit_exercise, dateEdit_settlement, dateEdit_delivery})
        edit->setDate(dateEdit_expiry->date());
    // The schedule editor estimates its dates over the trade's term, not from today.
    observe->SetStartDate(dateEdit_deal->date());
    observe->SetEndDate(dateEdit_expiry->date());

    const double price = lineEdit_initialPrice->text().toDouble();
    const double notional = lineEdit_notional->text().toDouble();
    // Text that is no number reads as 0 and ends here too, such as an empty field or 1,000 with
    // its comma. The negated test also catches a NaN. Quantity and schedule are then not set, and
    // the empty quantity later keeps the booked one from being shown.
    if (!(price > 0 && notional > 0)) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("请检查期初价格和名义名本!"));
        return;
    }
    // Exact to the last digit: a rounded quantity changed the premium per unit.
    lineEdit_quantity->setText(FormQuantityText(lineEdit_notional->text(), lineEdit_initialPrice->text(),
                                                lineEdit_underlying->text()));
    // The schedule of other structures is switched to view only before it is filled.
    if (leg.GetParam(QStringLiteral("结构")) != QStringLiteral("雪球"))
        observe->SetViewOnly(1);
    observe->SetSchedule(fields.observationDates, fields.knockOut, fields.coupon, fields.knockIn);
}

// Lays the stored records over the form. No rows is not a failure: the fields concerned keep their
// values and the result is true. False can also come once part of the form is filled, because the
// premium is read later than the rest, so a caller has to wipe the form through
// ShowRecordsNotRead.
bool PanelInputTradeOptionOTC::LoadTradeRecords(const QString& tradeId)
{
    // Every record read before the form takes any: the form is what 保存
    // writes back, so a field left at its default by a failed read would be
    // saved over the trade.
    const QString where = BuildWhereClause({tradeId}, {QStringLiteral("TradeID")});
    TransactionAssoInfoTable sides;
    TransactionInfoTable deals;
    TerminationInfoTable closes;
    if (!sides.Query(QStringLiteral("select * from transaction_asso_info ") + where + QLatin1Char(';')) ||
        !deals.Query(QStringLiteral("select * from transaction_info ") + where + QLatin1Char(';')) ||
        !closes.Query(QStringLiteral("select * from termination_info ") + where + QLatin1Char(';')))
        return false;
    // The book the form will show: the deal's, else the one already shown.
    const QString book = deals.empty() ? comboBox_book->currentText() : deals.front().BookID;
    BookTable books;
    // Without a book there is nothing to look up, and books stays empty. That counts as success
    // and leaves the book type as it stands.
    if (!book.isEmpty() && !books.Query(QStringLiteral("select * from book ") +
                                        BuildWhereClause({book}, {QStringLiteral("BookAccount")}) + QLatin1Char(';')))
        return false;

    if (!sides.empty()) {
        const TransactionAssoInfoRow& side = sides.front();
        lineEdit_confirmationId->setText(side.ConfirmationID);
        comboBox_sales->setCurrentText(side.Sales);
        comboBox_currency->setCurrentText(side.Currency);
        comboBox_settlementCurrency->setCurrentText(side.SettlementCurrency);
        lineEdit_exchangeRate->setText(ExchangeRateText(side.ExchangeRate, side.Currency, side.SettlementCurrency));
        comboBox_trader->setCurrentText(side.Trader);
        // Keeps the stored text next to the shown one for sales and rate, because the combo or the
        // formatting may show something else. The shown texts are read back from the widgets, so
        // this has to come after they were set.
        readSide = {tradeId, side.Sales, comboBox_sales->currentText(), StoredNumberText(side.ExchangeRate),
                    lineEdit_exchangeRate->text()};
    } else {
        // Without a row the pairs read for an earlier trade are dropped, so a save can't put them
        // into this one.
        readSide = ReadSide();
    }
    if (!deals.empty()) {
        const TransactionInfoRow& deal = deals.front();
        comboBox_counterparty->setCurrentText(deal.CounterpartyID);
        comboBox_book->setCurrentText(deal.BookID);
        // Account 0 is the house's own trade: no client account to show.
        lineEdit_ourParty->setText(deal.ClientAccount != 0 ? QString::number(deal.ClientAccount) : QString());
        comboBox_direction->setCurrentText(deal.Direction);
        // The booked 成交数量: after close-outs at another price it is not
        // the notional over the initial price, and changes only when typed.
        // A leg without a price shows none (it cannot be counted).
        const QString booked = FieldNumberText(deal.UndrlygAssetQty.toString());
        // If the form worked out 20000 and the deal holds 15000, the field shows 15000. An empty
        // stored quantity leaves the 20000.
        if (!booked.trimmed().isEmpty() && !lineEdit_quantity->text().isEmpty())
            lineEdit_quantity->setText(booked);
    }
    // The leg holds no premium: without the stored one a re-save would erase it.
    bool premiumRead = false;
    // The flag tells a failed read from a trade without a premium; the text is empty in the second
    // case, and the one from the leg then stays.
    const QString premium = StoredPremiumText(tradeId, &premiumRead);
    if (!premiumRead)
        return false;
    if (!premium.isEmpty())
        lineEdit_premium->setText(premium);
    QString state, date;
    // If no state is found the combo keeps its present item.
    if (GetLatestClearState(tradeId, state, date))
        comboBox_tradeState->setCurrentText(state);
    lineEdit_remainingQuantity->setText(GetRemainingQuantity(tradeId));
    lineEdit_currentNotional->setText(GetCurrentNotional(tradeId));
    // Each row of termination_info for the trade counts as one close-out, so three rows show 3.
    lineEdit_closeCount->setText(QString::number(closes.size()));
    // Remembered only now that the stored quantity and premium are in place. Taken earlier, the
    // leg's own figures would be kept, and an untouched field would look edited at the next save.
    shownFor = tradeId;
    shownQuantity = lineEdit_quantity->text();
    shownStrike = lineEdit_strike->text();
    shownPremium = lineEdit_premium->text();

    // Trades name their book by its account number; without one there is no book to show.
    if (!books.empty()) {
        // Comes last, so the book's trader wins over the one in transaction_asso_info. Setting the
        // book type also enables or disables the fields that depend on it, through
        // on_book_type_changed.
        comboBox_trader->setCurrentText(books.front().Trader);
        lineEdit_bookType->setText(books.front().BookType);
    }
    return true;
}

// The counterpart to a false LoadTradeRecords. With no rows in the table, >> does nothing and a
// save passes no leg.
void PanelInputTradeOptionOTC::ShowRecordsNotRead()
{
    // Nothing half read stays to be saved over the trade.
    on_pushButton_clear_clicked();
    tableWidget_param->clearContents();
    tableWidget_param->setRowCount(0);
    Dialogs::Warning(this, QStringLiteral("提示："), QStringLiteral("读取失败"));
}

// Puts the form back to empty values and first items. The trade number, the parameter table, the
// held leg and the offered number are left alone on purpose: the query handler reads the number
// right after this, and >> fills the form from the held leg.
void PanelInputTradeOptionOTC::on_pushButton_clear_clicked()
{
    structureTypeList->setCurrentIndex(0);
    comboBox_tradeState->setCurrentIndex(0);
    comboBox_direction->setCurrentIndex(0);
    lineEdit_ourParty->clear();
    for (QComboBox* combo : {comboBox_counterparty, comboBox_trader, comboBox_book, comboBox_sales})
        combo->setCurrentIndex(0);
    lineEdit_salesFee->setText(QStringLiteral("0"));
    lineEdit_structure->clear();
    comboBox_exercise->setCurrentIndex(0);
    comboBox_upDown->setCurrentIndex(0);
    for (QLineEdit* edit : {lineEdit_underlying, lineEdit_unit, lineEdit_participation, lineEdit_annualFactor,
                            lineEdit_initialPrice, lineEdit_strike, lineEdit_lastPrice, lineEdit_notional,
                            lineEdit_premium, lineEdit_quantity, lineEdit_volatility})
        edit->clear();
    comboBox_currency->setCurrentIndex(0);
    comboBox_settlementCurrency->setCurrentIndex(0);
    // An editable combo without items keeps its typed text otherwise.
    comboBox_currency->setEditText(comboBox_currency->currentText());
    comboBox_settlementCurrency->setEditText(comboBox_settlementCurrency->currentText());
    lineEdit_exchangeRate->setText(QStringLiteral("1"));
    const QDate today = GetTodayDate();
    for (QDateEdit* edit : {dateEdit_deal, dateEdit_start, dateEdit_expiry, dateEdit_end, dateEdit_exercise,
                            dateEdit_settlement, dateEdit_delivery})
        edit->setDate(today);
    comboBox_businessDay->setCurrentIndex(0);
    observe->ClearSchedule();
    lineEdit_closeCount->setText(QStringLiteral("0"));
    dateEdit_termination->setDate(today);
    comboBox_closeType->setCurrentIndex(0);
    lineEdit_closePrice->clear();
    lineEdit_closeQuantity->clear();
    lineEdit_closeVolatility->clear();
    lineEdit_closeNotional->setText(QStringLiteral("0"));
    lineEdit_remainingQuantity->clear();
    lineEdit_currentNotional->clear();
    // With no trade remembered, a save under a given number passes no figures as shown, and what
    // stands in the form counts as typed.
    shownFor.clear();
    shownQuantity.clear();
    shownStrike.clear();
    shownPremium.clear();
}

// A book of type 复制 locks the confirmation number, counterparty, sales and sales fee; another
// type, or an empty text, opens them again. It runs only when the text really changes.
void PanelInputTradeOptionOTC::on_book_type_changed(const QString& text)
{
    const bool enabled = text != QStringLiteral("复制");
    // The element type is spelled out because the list mixes line edits and combos, from which
    // none can be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{lineEdit_confirmationId, comboBox_counterparty, comboBox_sales,
                                                      lineEdit_salesFee})
        w->setEnabled(enabled);
}

// Collects the form as text, settles questions about it, then saves. Changes are made to the local
// copy and written back to the fields at the end, so backing out leaves the form as typed.
void PanelInputTradeOptionOTC::on_pushButton_confirm_clicked()
{
    if (!TradeNumberGiven(lineEdit_tradeId->text(), this))
        return;
    EntryForm form;
    form.tradeId = lineEdit_tradeId->text();
    form.bookAccount = comboBox_book->currentText();
    form.counterparty = comboBox_counterparty->currentText();
    form.direction = comboBox_direction->currentText();
    form.confirmationDate = DateText(dateEdit_deal);
    form.startDate = DateText(dateEdit_start);
    form.expiryDate = DateText(dateEdit_expiry);
    form.settlementDate = DateText(dateEdit_settlement);
    form.exerciseDate = DateText(dateEdit_exercise);
    form.underlying = lineEdit_underlying->text();
    form.quantity = lineEdit_quantity->text();
    form.notional = lineEdit_notional->text();
    form.initialPrice = lineEdit_initialPrice->text();
    form.strike = lineEdit_strike->text();
    form.premium = lineEdit_premium->text();
    form.volatility = lineEdit_volatility->text();
    form.structureType = lineEdit_structure->text();
    form.exerciseStyle = comboBox_exercise->currentText();
    form.confirmationId = lineEdit_confirmationId->text();
    form.currency = comboBox_currency->currentText();
    form.settlementCurrency = comboBox_settlementCurrency->currentText();
    form.exchangeRate = lineEdit_exchangeRate->text();
    form.trader = comboBox_trader->currentText();
    form.sales = comboBox_sales->currentText();
    // The held leg outlives the rows it came from, so it goes along only while the table shows
    // one. The pointer refers to this window's own copy and is meant for this call.
    if (tableWidget_param->rowCount() > 0)
        form.leg = &heldLeg;
    // The figures shown as read are the read trade's only: under a new
    // number they are typed ones.
    if (form.tradeId == shownFor) {
        form.shownQuantity = shownQuantity;
        form.shownStrike = shownStrike;
        form.shownPremium = shownPremium;
    }
    if (form.tradeId == readSide.tradeId) {
        // An untouched field is saved as it was stored. If a stored rate of 7.12345 is shown as
        // 7.1235 and left alone, 7.12345 goes back; typing 7.2 saves 7.2. Under another trade
        // number the shown texts are taken as they are.
        if (form.sales == readSide.shownSales)
            form.sales = readSide.sales;
        if (form.exchangeRate == readSide.shownRate)
            form.exchangeRate = readSide.rate;
    }
    // An initial price of another underlying would be stored as this one's.
    QString initialPrice = form.initialPrice;
    // The question works on a copy of the price. A false answer ends the save before anything is
    // written or changed.
    if (!AskAboutOtherUnderlyingsPrice(this, form.tradeId, form.underlying, initialPrice, FormMovedLevels(form), true))
        return;
    // Another price was chosen: the form moves to it, and the strike may move along, so both
    // fields are set again. The quantity field follows after the save.
    if (initialPrice != form.initialPrice) {
        MoveFormToInitialPrice(form, initialPrice);
        lineEdit_initialPrice->setText(form.initialPrice);
        lineEdit_strike->setText(form.strike);
    }
    // The number made for the new trade, unchanged, gives way to the next
    // when another desk stored it meanwhile.
    const bool handed = !handedTradeNo.isEmpty() && form.tradeId == handedTradeNo;
    // Only an untouched offer brings along the maker of new numbers. For a typed number it is
    // null, so the save gets no source for another one.
    const bool saved = SaveEntryTrade(form, this, handed ? std::function<QString()>(&NewTradeNo) : nullptr);
    // The quantity in the form may no longer be the typed one, so the field follows it, whether
    // the save succeeded or not.
    lineEdit_quantity->setText(form.quantity);
    if (!handed)
        return;
    // If 101 was offered and the trade went in as 102, the field shows 102. After a failed save
    // the number still counts as offered, so the next attempt may move on again.
    lineEdit_tradeId->setText(form.tradeId);
    // Once stored the number is this trade's: the next save updates it.
    handedTradeNo = saved ? QString() : form.tradeId;
}

// Closes the trade with the values typed under 终止信息. The right to the trade is checked again,
// since the number may have been changed after the query. The texts are passed on unparsed, and an
// invalid date goes as empty text.
void PanelInputTradeOptionOTC::on_pushButton_close_clicked()
{
    if (!TradeNumberGiven(lineEdit_tradeId->text(), this))
        return;
    const QString foreign = StoredTradeRefusal(lineEdit_tradeId->text());
    if (!foreign.isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("簿记账户"), foreign);
        return;
    }
    CloseOutInput in;
    in.tradeId = lineEdit_tradeId->text();
    const QDate date = dateEdit_termination->date();
    in.date = date.isValid() ? date.toString(kDateFormat) : QString();
    in.type = comboBox_closeType->currentText();
    in.price = lineEdit_closePrice->text();
    in.volatility = lineEdit_closeVolatility->text();
    // The amount is the quantity field's, not the notional's.
    in.amount = lineEdit_closeQuantity->text();
    CloseOutFromEntry(in, heldLeg, lineEdit_initialPrice->text());
}

// Other timers of this widget arrive here as well, so only the refresh timer's own id is acted on.
void PanelInputTradeOptionOTC::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == refresh.Id())
        RefreshTimeAndPrice();
}

// A show event also comes when a minimised window is restored. The test for -1, taken as no timer
// running, keeps a second start from happening then.
void PanelInputTradeOptionOTC::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The time and price are current from the showing on.
    if (refresh.Id() == -1) {
        refresh.Shown();
        RefreshTimeAndPrice();
    }
}

void PanelInputTradeOptionOTC::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    refresh.Hidden(this);
}

// Called on showing and on each tick of the refresh timer. It replaces whatever stands in the last
// price field once a tick for the underlying is there.
void PanelInputTradeOptionOTC::RefreshTimeAndPrice()
{
    dateTimeEdit_operation->setDateTime(ClockDateTime());
    // The converted text lives only to the end of this statement, so its pointer must not be kept.
    const INSTRUMENT id = GetInstrumentIdByCode(ToLocal8(lineEdit_underlying->text()).constData());
    // A copy: the network thread writes the stored tick meanwhile.
    TickStore* ticks = TickStore::Instance();
    Tick tick;
    // Tested from left to right: without a store, a known instrument or a tick, the field keeps
    // its text. The tick is read only after Get has reported success, so an unfilled one is not
    // shown.
    if (ticks && id && ticks->Get(id, tick))
        lineEdit_lastPrice->setText(FormatPrice(tick.Last, id));
}
