/*
 * Control runs down a chain of lists: a query fills the inquiries and opens the first, an inquiry
 * fills the responses, and a double-clicked response fills its parameters and the booking fields.
 * Rows are tied to stored records by the numbers in their cells, and a response is read again by
 * its number when it is needed. A list whose read failed holds a notice row instead of data, so
 * the handlers that take a number from the inquiry list test for it first. Single and split
 * booking share BuildDealFromSelection, which brings the booking fields up to date before it fills
 * the leg.
 */
#include "quotes/PanelQuoteResponse.h"

#include "app/DatabaseManager.h"
#include "app/ReferenceSql.h"
#include "foundation/DialogSeam.h"
#include "foundation/NumberFormat.h"
#include "foundation/PackedDateTime.h"
#include "pricing/params/OptionStructure.h"
#include "pricing_ui/PricingHooks.h"
#include "pricing_ui/pricing_panel/PanelPricing.h"
#include "quotes/PanelInputResponse.h"
#include "quotes/PanelResponseCompare.h"
#include "quotes/QuoteTables.h"
#include "quotes/ResponseDesk.h"
#include "quotes/ResponseWindowHooks.h"
#include "stores/BusinessNumbers.h"
#include "ui/mainwindow/PanelRegistry.h"
#include "ui/widgets/ComboFactories.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/SmallWidgets.h"
#include "ui/widgets/TableUtils.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

constexpr int kInquiryPanelId = 136;
const char* const kHeaderStyle = "QHeaderView::section {background-color: lightblue;}";

// Split booking is one mode for every window of this kind.
bool& SplitMode()
{
    static bool on = false;
    return on;
}

// Cells are read-only because handlers take record numbers back out of them. The table has no
// parent yet; it gets one when its layout is installed in a widget.
QTableWidget* NewList(bool wholeRows)
{
    auto* table = new QTableWidget;
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (wholeRows)
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
    return table;
}

// The captions are plain char literals with Chinese text, so they must be decoded as UTF-8, not
// Latin-1.
QLabel* Label(const char* text)
{
    return new QLabel(QString::fromUtf8(text));
}

void Critical(const QString& text)
{
    Dialogs::Critical(nullptr, QStringLiteral("错误："), text);
}

} // namespace

// The order of the texts must match the tableResponse header set in BuildForm. Other methods read
// column 1 back as the response number and column 2 as the counterparty, so moving either changes
// what gets loaded and booked.
void FillResponseRow(QTableWidget* table, int row, const ResponseRow& response)
{
    QuoteTables::SetRowTexts(table, row,
                             {response.InquiryNO, response.ResponseNO, response.CounterParty, response.responsetime,
                              response.responsetype, response.param, response.response,
                              InsertThousandsSeparators(StoredAmountText(response.notional))});
}

PanelQuoteResponse::PanelQuoteResponse(QWidget* parent) : QWidget(parent)
{
    // The form must exist before the query, which reads its filter fields and fills its lists.
    BuildForm();
    setWindowTitle(QStringLiteral("询价与回应管理"));
    resize(1600, 800);
    on_pushButton_query_clicked();
}

PanelQuoteResponse::~PanelQuoteResponse() = default;

QWidget* PanelQuoteResponse::BuildFilterRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Both ends start from one reading of the date: on the 15th the range opens as the 8th to the
    // 15th.
    const QDate today = GetTodayDate();
    dateStart = new QDateEdit(today.addDays(-7));
    dateStart->setCalendarPopup(true);
    dateEnd = new QDateEdit(today);
    dateEnd->setCalendarPopup(true);
    editCode = new QLineEdit;
    comboInitiator = CreateInitiatorCombo();
    // Editable, so the list can be filtered by an initiator who is not among the combo's entries.
    comboInitiator->setEditable(true);
    comboInitiator->setMinimumWidth(80);

    auto* query = new QPushButton(QStringLiteral("筛选"));
    auto* compare = new DPushButton(QStringLiteral("询价对比"));
    compare->setVisible(false);
    auto* inquiry = new QPushButton(QStringLiteral("询价"));
    auto* batch = new DPushButton(QStringLiteral("批量询价"));
    batch->setVisible(false);
    auto* pricing = new QPushButton(QStringLiteral("组合定价"));

    layout->addWidget(Label("开始时间:"));
    layout->addWidget(dateStart);
    layout->addWidget(Label("结束时间:"));
    layout->addWidget(dateEnd);
    layout->addWidget(Label("证券代码："));
    layout->addWidget(editCode);
    layout->addWidget(Label("发起人"));
    layout->addWidget(comboInitiator);
    layout->addWidget(query);
    layout->addItem(new QSpacerItem(30, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(compare);
    layout->addWidget(inquiry);
    layout->addWidget(batch);
    layout->addWidget(pricing);

    connect(query, &QPushButton::clicked, this, &PanelQuoteResponse::on_pushButton_query_clicked);
    connect(compare, &QPushButton::clicked, this, &PanelQuoteResponse::on_pushButton_compare_clicked);
    connect(inquiry, &QPushButton::clicked, this, &PanelQuoteResponse::on_pushButton_inquiry_clicked);
    connect(batch, &QPushButton::clicked, this, &PanelQuoteResponse::on_pushButton_batch_clicked);
    connect(pricing, &QPushButton::clicked, this, &PanelQuoteResponse::on_pushButton_pricing_clicked);
    return row;
}

QGroupBox* PanelQuoteResponse::BuildSplitBox()
{
    boxSplit = new QGroupBox(QStringLiteral("拆分簿记"));
    // Starts disabled with a grey title; on_pushButton_split_clicked switches both together.
    boxSplit->setEnabled(false);
    boxSplit->setStyleSheet(QStringLiteral("QGroupBox:title{color:gray}"));
    auto* grid = new QGridLayout(boxSplit);
    editManager = new QLineEdit(QStringLiteral("1"));
    editSplitNotional = new QLineEdit;
    auto* add = new QPushButton(QStringLiteral("添加"));
    grid->addWidget(Label("投资经理"), 0, 0);
    grid->addWidget(editManager, 0, 1);
    grid->addWidget(Label("名义本金"), 0, 2);
    grid->addWidget(editSplitNotional, 0, 3);
    grid->addWidget(add, 0, 4);

    // Made without NewList, so its cells stay editable. Split booking reads manager, notional and
    // trade number from columns 0, 1 and 2, so an edit made in a cell is what gets booked.
    tableSplit = new QTableWidget;
    tableSplit->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableSplit->setMinimumWidth(220);
    QuoteTables::SetHeader(tableSplit, {{"投资经理", 85}, {"名义本金", 85}, {"持有编号", 105}});
    auto* remove = new QPushButton(QStringLiteral("删除"));
    auto* deal = new QPushButton(QStringLiteral("成交"));
    // The table spans two rows and four columns, which leaves column 4 beside it for the two
    // buttons.
    grid->addWidget(tableSplit, 1, 0, 2, 4);
    grid->addWidget(remove, 1, 4);
    grid->addWidget(deal, 2, 4);

    connect(add, &QPushButton::clicked, this, &PanelQuoteResponse::on_pushButton_add_deal_clicked);
    connect(remove, &QPushButton::clicked, this, &PanelQuoteResponse::on_pushButton_remove_deal_clicked);
    connect(deal, &QPushButton::clicked, this, &PanelQuoteResponse::on_pushButton_deal_splitted_clicked);
    return boxSplit;
}

QWidget* PanelQuoteResponse::BuildBookingGrid()
{
    auto* holder = new QWidget;
    auto* grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);
    comboSource = CreateSourceCombo(false);
    comboBook = CreateBookAccountCombo(false, BookKindTrading);
    // The combo takes typed text as well; BuildDealFromSelection converts whatever it shows to a
    // book number.
    comboBook->setEditable(true);
    editCounterparty = new QLineEdit;
    // Disabled because this field and the total notional come from the response through
    // ShowResponseParams and are not typed. The initial price below stays open to the desk.
    editCounterparty->setEnabled(false);
    editTotalNotional = new QLineEdit;
    editTotalNotional->setEnabled(false);
    // Filled from the response shown: no price until one is.
    editInitialPrice = new QLineEdit;
    auto* deal = new QPushButton(QStringLiteral("选定成交"));
    buttonSplit = new QPushButton(QStringLiteral("拆分"));
    buttonSplit->setEnabled(false);

    grid->addWidget(Label("定价环境"), 0, 0);
    grid->addWidget(comboSource, 0, 1);
    grid->addWidget(Label("簿记账户"), 1, 0);
    grid->addWidget(comboBook, 1, 1);
    grid->addWidget(Label("交易执行"), 1, 2);
    grid->addWidget(editCounterparty, 1, 3);
    grid->addWidget(Label("总名义本金"), 2, 0);
    grid->addWidget(editTotalNotional, 2, 1);
    grid->addWidget(Label("期初价格"), 2, 2);
    grid->addWidget(editInitialPrice, 2, 3);
    grid->addWidget(deal, 2, 4);
    grid->addWidget(buttonSplit, 3, 4);
    grid->addWidget(BuildSplitBox(), 4, 0, 1, 5);

    connect(deal, &QPushButton::clicked, this, &PanelQuoteResponse::on_pushButton_deal_clicked);
    connect(buttonSplit, &QPushButton::clicked, this, &PanelQuoteResponse::on_pushButton_split_clicked);
    return holder;
}

void PanelQuoteResponse::BuildForm()
{
    tableInquiry = NewList(false);
    tableInquiry->horizontalHeader()->setStyleSheet(QString::fromLatin1(kHeaderStyle));
    // Number and time columns fit a whole P-number and time in the desk's font.
    QuoteTables::SetHeader(tableInquiry, {{"询价编号", 120},
                                          {"证券代码", 80},
                                          {"证券名称", 80},
                                          {"结构", 100},
                                          {"名义本金", 80},
                                          {"期限", 50},
                                          {"买卖方向", 70},
                                          {"发起人", 90},
                                          {"询价时间", 150}});
    tableResponse = NewList(true);
    QuoteTables::SetHeader(tableResponse, {{"询价编号", 120},
                                           {"回应编号", 85},
                                           {"回应方", 85},
                                           {"回应时间", 145},
                                           {"回应内容", 65},
                                           {"对应参数", 160},
                                           {"回应价格", 60},
                                           {"规模", 60}});
    tableParam = NewList(true);
    tableParam->setMinimumWidth(220);
    QuoteTables::SetHeader(tableParam, {{"参数名称", 85}, {"参数值", 85}, {"", 25}});

    auto* left = new QVBoxLayout;
    left->addWidget(BuildFilterRow());
    left->addWidget(tableInquiry);

    auto* input = new QPushButton(QStringLiteral("输入回应"));
    input->setMaximumWidth(100);
    auto* lower = new QHBoxLayout;
    lower->addWidget(tableParam);
    lower->addWidget(BuildBookingGrid());
    auto* right = new QVBoxLayout;
    right->addWidget(input);
    right->addWidget(tableResponse);
    right->addLayout(lower);

    // Constructed on this widget, so it becomes the window's layout, and the widgets placed in the
    // nested layouts become children of the window. The stretch factors share the width 3 to 2
    // between inquiries and responses.
    auto* columns = new QHBoxLayout(this);
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);

    connect(input, &QPushButton::clicked, this, &PanelQuoteResponse::on_pushButton_input_clicked);
    connect(tableInquiry, &QTableWidget::cellDoubleClicked, this,
            &PanelQuoteResponse::on_inquiry_cell_double_clicked);
    connect(tableResponse, &QTableWidget::cellDoubleClicked, this,
            &PanelQuoteResponse::on_response_cell_double_clicked);
    // Selecting a response proposes its initial price at once; the parameters, counterparty and
    // notional wait for a double click or for booking.
    connect(tableResponse, &QTableWidget::itemSelectionChanged, this,
            &PanelQuoteResponse::OnResponseSelectionChanged);
}

void PanelQuoteResponse::on_pushButton_query_clicked()
{
    InquiryTable inquiries;
    if (!inquiries.Query(QStringLiteral("inquiry"),
                         ResponseDesk::InquiryListFilter(editCode->text(), comboInitiator->currentText(),
                                                         dateStart->date(), dateEnd->date()))) {
        // The notice row takes the place of the old inquiries, so a failed read cannot be taken
        // for an empty or a current result.
        ShowReadFailedRow(tableInquiry);
        // The responses shown are of an inquiry no longer listed.
        QuoteTables::ClearRows(tableResponse);
        return;
    }
    QuoteTables::ClearRows(tableInquiry);
    for (const InquiryRow& row : inquiries.rows) {
        QuoteTables::AppendRow(tableInquiry,
                               {row.InquiryNO, row.UnderlierCode, row.UnderlierName, row.Struct,
                                FormatThousands(row.Notional.toDouble(), 0), row.Term, row.Direction, row.Initiator,
                                row.InquiryTime},
                               Qt::AlignRight);
    }
    // The widths are drawn for the desk's font and usual notionals: a notional
    // of hundreds of millions, or a wider font, needs more.
    WidenColumnsToFit(tableInquiry);
    // Opens the first inquiry as if it had been double-clicked, so the response list belongs to
    // the new result. The row count is tested because an empty result has no row 0.
    if (tableInquiry->rowCount() > 0)
        on_inquiry_cell_double_clicked(0, 0);
}

void PanelQuoteResponse::on_inquiry_cell_double_clicked(int row, int)
{
    // A double click on the notice row arrives here too, and its text is no inquiry number.
    if (ShowsReadFailed(tableInquiry))
        return;
    const QString number = QuoteTables::CellText(tableInquiry, row, 0);
    ResponseTable responses;
    if (!responses.Query(QStringLiteral("response"), ResponseDesk::ResponsesOfInquiryFilter(number))) {
        ShowReadFailedRow(tableResponse);
        return;
    }
    // The old responses are cleared after the read has succeeded; a failed read has put the notice
    // row in the list and returned.
    QuoteTables::ClearRows(tableResponse);
    for (const ResponseRow& response : responses.rows) {
        const int r = tableResponse->rowCount();
        InsertTableRow(tableResponse, r, Qt::AlignLeft);
        FillResponseRow(tableResponse, r, response);
    }
    WidenColumnsToFit(tableResponse);
}

void PanelQuoteResponse::on_response_cell_double_clicked(int row, int)
{
    ShowResponseParams(row);
}

// The row is one of the response list. The response is read again by its number, not taken from
// the cells, so the fields show what is stored now. If it cannot be read, nothing on the form
// changes.
void PanelQuoteResponse::ShowResponseParams(int row)
{
    ResponseRow response;
    if (!ResponseDesk::ReadResponse(QuoteTables::CellText(tableResponse, row, 1), response))
        return;
    editCounterparty->setText(response.CounterParty);
    StartInitialPrice(response);
    QuoteTables::ClearRows(tableParam);
    // The stored parameter text is taken apart into name and value pairs, one table row to a pair,
    // in the order they come.
    for (const auto& [name, value] : ResponseDesk::JsonTextPairs(response.param)) {
        QuoteTables::AppendRow(tableParam, {name, value}, Qt::AlignLeft);
        // A response without this parameter leaves the field as it was, which is why
        // BuildDealFromSelection empties the field before it calls this method.
        if (name == QStringLiteral("名义本金"))
            editTotalNotional->setText(value);
    }
}

// Decides between a proposed price and a typed one by comparing the response number with
// initialPriceOf. Say A proposes 10 and the desk types 11: looking at A again keeps 11, going to B
// replaces it with B's price, and coming back to A proposes A's price anew.
void PanelQuoteResponse::StartInitialPrice(const ResponseRow& response)
{
    // Another response starts at its own product's price; the same one keeps
    // what the desk typed.
    // One whose product could not be read is proposed again at its next
    // look, unless a price was typed meanwhile.
    if (response.ResponseNO == initialPriceOf && !(initialPriceUnread && editInitialPrice->text().isEmpty()))
        return;
    bool read = true;
    // The read flag goes in as true and is lowered when the product could not be read. It is kept
    // in initialPriceUnread so that the test above can let the same response through again while
    // the field is empty.
    editInitialPrice->setText(ResponseDesk::ResponseInitialPrice(response, &read));
    initialPriceOf = response.ResponseNO;
    initialPriceUnread = !read;
}

// Acts on exactly one selected row. With none or several selected there is no single response to
// take a price from, so the field stays as it is.
void PanelQuoteResponse::OnResponseSelectionChanged()
{
    std::vector<int> rows;
    GetSelectedRows(tableResponse, rows, true);
    ResponseRow response;
    if (rows.size() == 1 && ResponseDesk::ReadResponse(QuoteTables::CellText(tableResponse, rows.front(), 1), response))
        StartInitialPrice(response);
}

void PanelQuoteResponse::on_pushButton_input_clicked()
{
    // A list that shows the notice row counts as having no current row, so both cases end in the
    // same warning.
    const int row = ShowsReadFailed(tableResponse) ? -1 : tableResponse->currentRow();
    if (row < 0) {
        Dialogs::Warning(nullptr, QStringLiteral("无回应被选中"), QStringLiteral("请选择要填写的回应"));
        return;
    }
    // The number is taken before the dialog opens and serves again after it closes, to read the
    // same response back.
    const QString number = QuoteTables::CellText(tableResponse, row, 1);
    PanelInputResponse dialog(number);
    dialog.setWindowTitle(QStringLiteral("输入询价编号对应的回应"));
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    dialog.resize(300, 800);
    dialog.BuildForm();
    dialog.LoadResponse();
    Dialogs::Exec(&dialog);

    // The response is read again however the dialog was closed, as its result is not looked at.
    // The row then shows what is stored, whether or not an answer was entered.
    ResponseRow response;
    if (!ResponseDesk::ReadResponse(number, response))
        return;
    // Just this row is rewritten, not the whole list, so the desk keeps its place. The parameters
    // and booking fields follow.
    FillResponseRow(tableResponse, row, response);
    ShowResponseParams(row);
}

void PanelQuoteResponse::on_pushButton_inquiry_clicked()
{
    // Without a usable current row the window still opens, with no leg handed to it.
    const int row = ShowsReadFailed(tableInquiry) ? -1 : tableInquiry->currentRow();
    if (row >= 0) {
        OptionStructure leg;
        // The leg is handed over before the panel is opened below. An inquiry whose structure does
        // not load is passed over, and the panel opens all the same.
        if (LoadOptionStructure(QuoteTables::CellText(tableInquiry, row, 0), leg))
            PricingHooks::InquireLeg(leg);
    }
    OpenPanel(kInquiryPanelId);
}

void PanelQuoteResponse::on_pushButton_pricing_clicked()
{
    // A new window on each click, so several products can be priced side by side.
    auto* pricing = new PanelPricing;
    KeepUntilUserChanges(pricing);
    // Nothing else holds the window: closing it or a change of user frees it.
    pricing->setAttribute(Qt::WA_DeleteOnClose);
    const int row = ShowsReadFailed(tableInquiry) ? -1 : tableInquiry->currentRow();
    // With no inquiry chosen, the window opens without a product loaded.
    if (row >= 0)
        pricing->LoadTradeNo(QuoteTables::CellText(tableInquiry, row, 0));
    pricing->show();
    pricing->raise();
}

void PanelQuoteResponse::on_pushButton_batch_clicked()
{
    // The window comes from a hook that may return null; the click then does nothing.
    if (QWidget* batch = ResponseWindowHooks::BatchInquiryPanel()) {
        batch->show();
        batch->activateWindow();
    }
}

void PanelQuoteResponse::on_pushButton_compare_clicked()
{
    // One comparison window serves all panels of this class, as the pointer is static. QPointer
    // turns null when the window is destroyed, so the next click makes a new one instead of using
    // a dangling pointer.
    static QPointer<PanelResponseCompare> compare;
    if (!compare)
        compare = static_cast<PanelResponseCompare*>(KeepUntilUserChanges(new PanelResponseCompare));
    compare->show();
    compare->activateWindow();
}

bool PanelQuoteResponse::BuildDealFromSelection(OptionStructure& leg, int& bookId)
{
    // Set before the first check, so a refusal at any step leaves the caller with book 0.
    bookId = 0;
    std::vector<int> rows;
    // The deal is taken from the selected rows, not from the row whose parameters were last shown.
    GetSelectedRows(tableResponse, rows, true);
    if (rows.size() != 1) {
        Critical(QStringLiteral("请选择1家成交"));
        return false;
    }
    // The booking fields must be those of the response booked, not of the last one looked at.
    editTotalNotional->clear();
    // Reloads counterparty, notional and parameters for the selected row. A price the desk typed
    // for this same response survives, because StartInitialPrice keeps it.
    ShowResponseParams(rows.front());
    bool number = false;
    // The text must be a whole number to count: " 12 " gives 12, while a text such as "abc" fails
    // to convert and 0 is passed on.
    const int book = comboBook->currentText().trimmed().toInt(&number);
    const QString refusal = ResponseDesk::LoadResponseStructure(
        leg, QuoteTables::CellText(tableResponse, rows.front(), 1), QuoteTables::CellText(tableResponse, rows.front(), 2),
        number ? book : 0, editInitialPrice->text(), editTotalNotional->text(), comboSource->currentText());
    // An empty refusal means the leg was filled; otherwise it holds the text to show.
    if (!refusal.isEmpty()) {
        Critical(refusal);
        return false;
    }
    bookId = book;
    return true;
}

void PanelQuoteResponse::on_pushButton_deal_clicked()
{
    // The deal is checked before a number is handed out for it: a refusal
    // names what is wrong and is the last word, with no number spent.
    OptionStructure leg;
    int bookId = 0;
    if (!BuildDealFromSelection(leg, bookId))
        return;
    bool ok = false;
    // Kept apart from what comes back from the input box, so that the two can be compared below.
    const QString handed = NewTradeNo();
    const QString typed = Dialogs::GetText(this, QStringLiteral("请输入："), QStringLiteral("调整成交编号:"),
                                           QLineEdit::Normal, handed, &ok)
                              .trimmed();
    // Starts as the number typed; BookResponseLeg gets its address and can put the number really
    // booked there.
    QString tradeNo = typed;
    if (!ok || tradeNo.isEmpty()) {
        Critical(QStringLiteral("未输入有效的成交编号!"));
        return;
    }
    // The number as handed out gives way to the next when another desk
    // booked it meanwhile; a number the user typed is the user's.
    QString refusal;
    // The number source is passed when the user left the proposal as it was. If P1 was handed out
    // and is taken by now, NewTradeNo can supply P2; if the user typed a number of their own, an
    // empty function is passed and there is no replacement.
    const int booked = ResponseDesk::BookResponseLeg(
        leg, typed, editInitialPrice->text(), bookId, editCounterparty->text(),
        typed == handed ? std::function<QString()>(&NewTradeNo) : std::function<QString()>(), &tradeNo, &refusal);
    // A commit whose reply was lost may have booked the deal: not a failure to book again.
    if (booked == OptionStructure::BookOutcomeUnknown)
        return;  // its box is shown
    if (booked < 0) {
        Critical(refusal.isEmpty() ? QStringLiteral("未能成功簿记这笔成交") : refusal);
        return;
    }
    // A difference means the proposed number had been taken, so the user is told which number the
    // deal now carries.
    if (tradeNo != typed)
        Dialogs::Information(this, QStringLiteral("提示："),
                             QStringLiteral("成交编号%1已被占用，已簿记为%2").arg(typed, tradeNo));
    Dialogs::Information(nullptr, QStringLiteral("提示："), QStringLiteral("已成功簿记") + tradeNo);
}

void PanelQuoteResponse::on_pushButton_split_clicked()
{
    // A reference, so the toggle changes the shared flag itself. Caption, box and title colour are
    // then set from the new value together.
    bool& on = SplitMode();
    on = !on;
    buttonSplit->setText(on ? QStringLiteral("取消拆分") : QStringLiteral("拆分"));
    boxSplit->setEnabled(on);
    boxSplit->setStyleSheet(on ? QStringLiteral("QGroupBox:title{color:black}")
                               : QStringLiteral("QGroupBox:title{color:gray}"));
}

void PanelQuoteResponse::on_pushButton_add_deal_clicked()
{
    // The trade number is drawn when the row is added, and the booking later reads it from the
    // third column.
    QuoteTables::AppendRow(tableSplit, {editManager->text(), editSplitNotional->text(), NewTradeNo()},
                           Qt::AlignRight);
}

void PanelQuoteResponse::on_pushButton_remove_deal_clicked()
{
    const int row = tableSplit->currentRow();
    // With no current row the index is -1, and nothing is removed.
    if (row >= 0)
        tableSplit->removeRow(row);
}

void PanelQuoteResponse::on_pushButton_deal_splitted_clicked()
{
    // The leg is checked and filled once from the selected response and serves as the pattern for
    // the split rows.
    OptionStructure leg;
    int bookId = 0;
    if (!BuildDealFromSelection(leg, bookId))
        return;
    for (int r = 0; r < tableSplit->rowCount(); ++r) {
        // A fresh copy for each row, so one row's notional does not carry over into the next. Rows
        // of 600 and 400 give two legs that differ in that parameter alone.
        OptionStructure part = leg;
        part.SetParam(QStringLiteral("名义本金"), QuoteTables::CellText(tableSplit, r, 1));
        // The row's manager goes where on_pushButton_deal_clicked passes the counterparty field.
        // Price and book are the same for all rows, while the trade number is the row's own.
        ResponseDesk::BookResponseLeg(part, QuoteTables::CellText(tableSplit, r, 2), editInitialPrice->text(), bookId,
                                      QuoteTables::CellText(tableSplit, r, 0));
    }
}
