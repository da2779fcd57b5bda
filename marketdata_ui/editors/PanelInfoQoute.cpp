/*
 * Builds a form over a private copy of one daily quote and writes the edited copy back as an
 * insert or an update. The editors are filled once, when the window is built; a save checks the
 * texts, gathers them into a new quote and passes it to the add or the modify path by mode. Both
 * paths hand their statement to WriteQuote as a callable, so the transaction, the failure box and
 * the Saved signal are handled in one place.
 */
#include "marketdata_ui/editors/PanelInfoQoute.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/DeskClock.h"
#include "foundation/DialogSeam.h"
#include "foundation/Logger.h"
#include "foundation/PackedDateTime.h"
#include "foundation/SqlText.h"
#include "marketdata_ui/editors/DailyQuoteEdits.h"
#include "stores/SecurityTexts.h"
#include "ui/widgets/ChoiceCombos.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <cmath>

PanelInfoQoute::PanelInfoQoute(const DailyQuoteRow* row, int mode, QWidget* parent)
    : QWidget(parent)
{
    // The window frees itself on close, so it has to be created with new, and a plain pointer kept
    // to it dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // Qt::Window keeps this a separate window even when a parent is given; CustomizeWindowHint
    // drops the default title bar buttons, so only the close button is asked for.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setupUi(row, mode);
}

void PanelInfoQoute::setupUi(const DailyQuoteRow* source, int newMode)
{
    // A null source leaves the row default-constructed, which is how a new quote starts.
    if (source)
        row = *source;
    mode = newMode;
    if (mode == 0)
        setWindowTitle(QStringLiteral("新建行情"));
    else if (mode == 1)
        setWindowTitle(QStringLiteral("修改行情 ") + row.SecuName);
    else
        setWindowTitle(QStringLiteral("查看行情 ") + row.SecuName);

    auto* grid = new QGridLayout(this);
    int line = 0;
    // The line counter is captured by reference and grows with each call, so the order of the
    // calls below is the order of the fields on the form.
    auto addRow = [&](const char* label, QWidget* editor) {
        grid->addWidget(new QLabel(QString::fromUtf8(label)), line, 0);
        grid->addWidget(editor, line, 1);
        ++line;
    };
    // A price the row does not hold shows empty and stays missing when left so.
    auto number = [](double value) { return std::isnan(value) ? QString() : QString::asprintf("%.4f", value); };
    auto count = [](qint64 value) { return QString::asprintf("%lld", static_cast<long long>(value)); };
    auto priceEdit = [&](const char* label, double value) {
        auto* edit = new QLineEdit(number(value));
        edit->setValidator(new QDoubleValidator(edit));
        addRow(label, edit);
        return edit;
    };
    // Digits only, so a sign or a decimal point cannot be typed into a count; the empty text also
    // passes.
    const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
    auto countEdit = [&](const char* label, qint64 value) {
        auto* edit = new QLineEdit(count(value));
        edit->setValidator(new QRegularExpressionValidator(digits, edit));
        addRow(label, edit);
        return edit;
    };

    // The row holds its date as text: "20240105" is shown as 2024-01-05, and an empty date starts
    // at today.
    const QDate date = QDate::fromString(row.Date, QStringLiteral("yyyyMMdd"));
    dateEdit = new QDateEdit(row.Date.isEmpty() ? GetTodayDate() : date);
    dateEdit->setCalendarPopup(true);
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    addRow("行情日期", dateEdit);
    codeEdit = new QLineEdit(row.SecuCode);
    addRow("证券代码", codeEdit);
    openEdit = priceEdit("开盘价", row.Open);
    highEdit = priceEdit("最高价", row.High);
    lowEdit = priceEdit("最低价", row.Low);
    closeEdit = priceEdit("收盘价", row.Close);
    preCloseEdit = priceEdit("昨收盘", row.PreClose);
    settleEdit = priceEdit("结算价", row.Settle);
    preSettleEdit = priceEdit("昨结算", row.PreSettle);
    iopvEdit = priceEdit("IOPV/复权因子", row.IOPV);
    volumeEdit = countEdit("成交量", row.Volume);
    amountEdit = priceEdit("成交额", row.Amount);
    dealEdit = countEdit("成交笔数", row.Deal);
    interestEdit = countEdit("持仓量", row.Interest);
    // Shows the time the window opened, not the row's own stamp; a successful save replaces it
    // with the stamp of that save.
    timeEdit = new QLineEdit(ClockDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    addRow("更新时间", timeEdit);
    sourceCombo = CreateDataFormatCombo(true);
    sourceCombo->setCurrentIndex(4);
    addRow("来源", sourceCombo);

    saveButton = new QPushButton(QStringLiteral("保存"));
    auto* closeButton = new QPushButton(QStringLiteral("关闭"));
    grid->addWidget(saveButton, line, 0);
    grid->addWidget(closeButton, line, 1);
    connect(saveButton, &QPushButton::clicked, this, &PanelInfoQoute::on_pb_save_clicked);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    if (mode == 1) {
        // The key of a stored row stays as it is.
        dateEdit->setEnabled(false);
        codeEdit->setEnabled(false);
    } else if (mode == 2) {
        // Hiding the button is what makes this mode a view: the fields still take input, but
        // nothing is written from them.
        saveButton->hide();
    }
}

// The checks run in order and the first that fails ends the save with its box, so nothing reaches
// the database before all have passed. Date, code, close and previous close are required; the
// other prices may stay blank.
void PanelInfoQoute::on_pb_save_clicked()
{
    // An invalid date formats as an empty text, so this is a test of validity.
    if (dateEdit->date().toString(QStringLiteral("yyyy-MM-dd")).isEmpty()) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("“行情日期”不能为空"));
        return;
    }
    QString reason;
    if (!CheckSecurityCode(codeEdit->text().trimmed(), reason)) {
        Dialogs::Critical(this, QStringLiteral("证券代码错误："), reason);
        return;
    }
    if (closeEdit->text().trimmed().isEmpty()) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("“收盘价”不能为空"));
        return;
    }
    if (preCloseEdit->text().trimmed().isEmpty()) {
        Dialogs::Critical(this, windowTitle(), QStringLiteral("“昨收盘”不能为空"));
        return;
    }
    // Starts from the opened row so that values without an editor, such as SecuName, are carried
    // along.
    DailyQuoteRow quote = row;
    quote.SecuCode = codeEdit->text().trimmed();
    quote.Date = dateEdit->date().toString(QStringLiteral("yyyyMMdd"));
    // A blank price becomes NaN, the same mark the form shows as an empty field, so a missing
    // price stays missing through a save.
    auto real = [](const QLineEdit* e) {
        const QString text = e->text().trimmed();
        return text.isEmpty() ? std::nan("") : text.toDouble();
    };
    // Unlike the prices, a count has no missing state: toLongLong turns a blank field into 0.
    auto whole = [](const QLineEdit* e) { return e->text().trimmed().toLongLong(); };
    quote.Open = real(openEdit);
    quote.High = real(highEdit);
    quote.Low = real(lowEdit);
    quote.Close = real(closeEdit);
    quote.PreClose = real(preCloseEdit);
    quote.Settle = real(settleEdit);
    quote.PreSettle = real(preSettleEdit);
    quote.IOPV = real(iopvEdit);
    quote.Amount = real(amountEdit);
    quote.Volume = whole(volumeEdit);
    quote.Deal = whole(dealEdit);
    quote.Interest = whole(interestEdit);
    quote.OpDatetime = timeEdit->text();
    quote.Source = sourceCombo->currentText();
    if (mode == 0)
        AddQuote(quote);
    else if (mode == 1)
        ModifyQuote(quote);
}

// A write that did not end stored: the box the user reads, and a log line
// where the statement's own failure logged none.
void PanelInfoQoute::ShowFailure(const CommitResult& result, const QString& code, const QString& failedText)
{
    // Comes first because an unknown outcome is neither stored nor failed, so no failure text
    // would be true for it.
    if (result.Unknown()) {
        Dialogs::Warning(this, windowTitle(), OutcomeUnknownText());
        return;
    }
    // MySQL's 1452 is a foreign key without its parent row, shown here as an unknown contract.
    // Other codes are appended to the failed text; an empty code, as when the transaction never
    // began, falls back to the native code in the result.
    if (IsDuplicateKeyError(code))
        Dialogs::Critical(this, windowTitle(), QStringLiteral("已存在行情"));
    else if (code == QLatin1String("1452"))
        Dialogs::Critical(this, windowTitle(), QStringLiteral("不存在的合约"));
    else
        Dialogs::Critical(this, windowTitle(),
                          failedText + QStringLiteral("，错误代码：") +
                              (code.isEmpty() ? result.error.nativeErrorCode() : code));
}

int PanelInfoQoute::AddQuote(const DailyQuoteRow& quote)
{
    // Stamped with the time of the save, as a modify is, not with the time
    // this window opened with or a time typed over it.
    DailyQuoteRow stored = quote;
    stored.OpDatetime = DailyQuoteSaveTime();
    const int result = WriteQuote(
        stored, [&](QString* code) { return stored.Insert(code) == 0; }, QStringLiteral("新增行情成功"),
        QStringLiteral("新增行情失败"));
    if (result == 0)
        timeEdit->setText(stored.OpDatetime);
    return result;
}

int PanelInfoQoute::ModifyQuote(const DailyQuoteRow& quote)
{
    // The store stamps a change with the time of the save, not the time this
    // window opened with: the list and this field show the stamp it keeps.
    DailyQuoteRow stored = quote;
    const int result = WriteQuote(
        stored,
        [&](QString* code) {
            // The where clause is built from the edited quote, not from the opened row. That works
            // because mode 1 locks date and code. The update also gets the address of
            // stored.OpDatetime, and WriteQuote refers to the same object, so Saved carries the
            // new stamp.
            return UpdateDailyQuote(quote, DailyQuoteKeyWhere(quote), code, &stored.OpDatetime) == 0;
        },
        QStringLiteral("修改成功"), QStringLiteral("修改行情失败"));
    if (result == 0)
        timeEdit->setText(stored.OpDatetime);
    return result;
}

int PanelInfoQoute::WriteQuote(const DailyQuoteRow& quote, const std::function<bool(QString*)>& write,
                               const QString& storedText, const QString& failedText)
{
    DatabaseManager* db = GetDatabase();
    if (!db) {
        LOG_ERROR("NO database loaded: the quote is not written.");
        Dialogs::Critical(this, windowTitle(), failedText + QStringLiteral("：未连接数据库"));
        return -1;
    }
    const QString what = QStringLiteral("of a daily quote");
    CommitResult result;
    QString code;
    // The write runs only after the transaction has begun; a failed write is rolled back and a
    // good one goes to the commit. Each path leaves a CommitResult, so the test below covers all
    // three.
    if (!db->Transaction())
        result = BeginFailed(*db, what);
    else if (!write(&code))
        result = RollBackGroup(*db);
    else
        result = CommitOrRollBack(*db, what);
    if (!result.Stored()) {
        ShowFailure(result, code, failedText);
        return -1;
    }
    emit Saved(quote);
    Dialogs::Information(this, windowTitle(), storedText);
    return 0;
}
