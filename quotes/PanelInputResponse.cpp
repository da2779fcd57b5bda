/*
 * Shows one response as an editable form and writes the typed answer back to storage. The
 * constructor only keeps the response number; BuildForm makes the widgets and LoadResponse fills
 * them, so BuildForm must come first, and until then the widget accessors return null. Storing
 * copies the widgets into an entry, has ResponseDesk check it and then update the row, and closes
 * the dialog only when both succeed.
 */
#include "quotes/PanelInputResponse.h"

#include "foundation/DeskClock.h"
#include "foundation/DialogSeam.h"
#include "foundation/NumberFormat.h"
#include "foundation/PackedDateTime.h"
#include "pricing/params/OptionStructure.h"
#include "quotes/QuoteTables.h"
#include "quotes/ResponseDesk.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Pairs column 0 with column 1 in row order. A repeated name stays repeated, and a table without
// rows gives an empty list.
ResponseDesk::ParamPairs ListedParams(const QTableWidget* table)
{
    ResponseDesk::ParamPairs pairs;
    for (int r = 0; r < table->rowCount(); ++r)
        pairs.emplace_back(QuoteTables::CellText(table, r, 0), QuoteTables::CellText(table, r, 1));
    return pairs;
}

} // namespace

PanelInputResponse::PanelInputResponse(const QString& number, QWidget* parent)
    : QDialog(parent), responseNo(number)
{
}

PanelInputResponse::~PanelInputResponse() = default;

void PanelInputResponse::BuildForm()
{
    // The layout is installed on the dialog at once, so widgets made below without a parent become
    // children of the dialog when added and are deleted with it.
    auto* grid = new QGridLayout(this);
    const auto label = [](const char* text) { return new QLabel(QString::fromUtf8(text)); };

    editResponseNo = new QLineEdit;
    editInquiryNo = new QLineEdit;
    editCounterparty = new QLineEdit;
    // The desk clock's time is the default; it stays when the stored time cannot be read.
    editTime = new QDateTimeEdit(ClockDateTime());
    editTime->setCalendarPopup(true);
    // The 24-hour time the lists and the stored text show, not the locale's 上午/下午.
    editTime->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    grid->addWidget(label("回应编号"), 0, 0);
    grid->addWidget(editResponseNo, 0, 1, 1, 2);
    grid->addWidget(label("询价编号"), 1, 0);
    grid->addWidget(editInquiryNo, 1, 1, 1, 2);
    grid->addWidget(label("交易对手"), 2, 0);
    grid->addWidget(editCounterparty, 2, 1, 1, 2);
    grid->addWidget(label("回应时间"), 3, 0);
    grid->addWidget(editTime, 3, 1, 1, 2);
    grid->addWidget(label("询价参数"), 4, 0);

    tableParam = new QTableWidget;
    tableParam->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableParam->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableParam->setMinimumWidth(220);
    QuoteTables::SetHeader(tableParam, {{"参数名称", 85}, {"参数值", 125}});
    // Spans rows 5 to 12 (eight rows from row 5), which is why the quote line below starts at row
    // 13.
    grid->addWidget(tableParam, 5, 0, 8, 3);

    comboQuoteField = new QComboBox;
    comboQuoteField->addItems({QStringLiteral("权利金"), QStringLiteral("敲出票息"), QStringLiteral("红利票息")});
    editQuote = new QLineEdit;
    editQuote->setAlignment(Qt::AlignRight);
    grid->addWidget(label("报价"), 13, 0);
    grid->addWidget(comboQuoteField, 13, 1);
    grid->addWidget(editQuote, 13, 2);

    editSize = new QLineEdit;
    editSize->setAlignment(Qt::AlignRight);
    grid->addWidget(label("规模"), 14, 0);
    grid->addWidget(editSize, 14, 1, 1, 2);

    buttonStore = new QPushButton(QStringLiteral("回应入库"));
    grid->addWidget(buttonStore, 15, 1);
    connect(buttonStore, &QPushButton::clicked, this, &PanelInputResponse::on_pushButton_response_clicked);
}

// Fills in two stages: a response that cannot be read leaves only its number on the form, and an
// inquiry that cannot be read leaves the response's fields filled and the parameter table
// untouched.
void PanelInputResponse::LoadResponse()
{
    editResponseNo->setText(responseNo);
    ResponseRow response;
    if (!ResponseDesk::ReadResponse(responseNo, response))
        return;
    editInquiryNo->setText(response.InquiryNO);
    // The stored form has no dashes: "20240305 14:07:09" becomes 5 March 2024, 14:07:09. Text of
    // another shape gives an invalid time and is not shown.
    const QDateTime time = QDateTime::fromString(response.responsetime, QStringLiteral("yyyyMMdd hh:mm:ss"));
    if (time.isValid())
        editTime->setDateTime(time);
    // Saved back as it reads: the exact notional, not six digits of it.
    editSize->setText(StoredAmountText(response.notional));
    editQuote->setText(response.response);
    editCounterparty->setText(response.CounterParty);

    InquiryRow inquiry;
    if (!ResponseDesk::ReadInquiry(editInquiryNo->text().trimmed(), inquiry))
        return;
    // Rows are appended below, so without this a second load would list the parameters twice.
    QuoteTables::ClearRows(tableParam);
    for (const auto& [name, value] : ResponseDesk::JsonTextPairs(inquiry.Param))
        QuoteTables::AppendRow(tableParam, {name, value}, Qt::AlignLeft);
}

// Works from what the form shows now, not from what was loaded, so edited numbers and names count.
void PanelInputResponse::on_pushButton_response_clicked()
{
    ResponseDesk::ResponseEntry entry;
    entry.responseNo = editResponseNo->text();
    entry.inquiryNo = editInquiryNo->text().trimmed();
    entry.counterparty = editCounterparty->text().trimmed();
    entry.time = editTime->dateTime();
    entry.inquiryParams = ListedParams(tableParam);
    entry.quoteField = comboQuoteField->currentText();
    entry.quoteValue = editQuote->text().trimmed();
    entry.size = editSize->text();

    // An empty text means the entry is accepted; otherwise the text is the message for the user,
    // and the form stays open with the input kept.
    const QString refusal = ResponseDesk::CheckResponseEntry(entry);
    if (!refusal.isEmpty()) {
        Dialogs::Critical(this, QStringLiteral("错误："), refusal);
        return;
    }
    // Only a row of this inquiry and counterparty that really took the answer counts.
    if (!ResponseDesk::BuildEnteredResponse(entry).Update()) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("回应入库失败！"));
        return;
    }
    Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("已输入询价回应"));
    accept();
}

void PanelInputResponse::on_pushButton_date_clicked()
{
    OptionStructure leg;
    for (const auto& [name, value] : ListedParams(tableParam))
        leg.AddParam(name, value);
    if (!leg.CompleteDates())
        Dialogs::Warning(nullptr, QStringLiteral("提示："), QStringLiteral("没有新处理日期或观察日"));
}
