/*
 * Builds a dialog around a four-column table, one row per observation date, and moves schedules
 * between that table and four class-wide texts joined by "_". EstimateSchedule turns the two date
 * editors into a dates text, SetSchedule loads texts into the table, and the save slot runs
 * CheckSchedule before it writes the table back to the texts. Those texts and ScheduleSaved are
 * shared by all instances, so a load or save in one editor replaces what another left there. The
 * merged flag tells the row slots and the check whether row 0 holds the values for the whole
 * table.
 */
#include "ui/widgets/WidgetObserveGlobal.h"

#include "app/Facade.h"
#include "foundation/DateNumbers.h"
#include "foundation/DialogSeam.h"
#include "foundation/NumberFormat.h"
#include "foundation/PackedDateTime.h"
#include "stores/Calendar.h"
#include "stores/ScheduleOnCalendar.h"
#include "ui/widgets/TableUtils.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

QString WidgetObserveGlobal::ScheduleDates;
QString WidgetObserveGlobal::ScheduleKnockOut;
QString WidgetObserveGlobal::ScheduleCoupon;
QString WidgetObserveGlobal::ScheduleKnockIn;
// Cleared by each constructor and set only at the end of a successful save.
bool WidgetObserveGlobal::ScheduleSaved = false;

namespace {

const char* kGreyButton = "QPushButton { background-color : grey; color : white; }";
const QString kSeparator = QStringLiteral("_");

int DateNumber(const QDate& date)
{
    return DateToInt(date);
}

// Gives an invalid QDate when the digits are no calendar date: 20240102 becomes 2 January 2024,
// while 0 or 20230229 becomes invalid. Callers test isValid() before using the result.
QDate NumberDate(int number)
{
    return QDate::fromString(QString::number(number), QStringLiteral("yyyyMMdd"));
}

} // namespace

WidgetObserveGlobal::WidgetObserveGlobal(bool closeOnSave, bool tableOnly)
    : QDialog(nullptr), closeOnSave(closeOnSave), tableOnly(tableOnly)
{
    // Building another editor resets the flag for the whole class, so an opener has to read it
    // before the next one is built. The four texts keep their values.
    ScheduleSaved = false;
    setWindowTitle(QStringLiteral("观察日管理"));
    resize(500, 600);
    BuildForm();
}

WidgetObserveGlobal::~WidgetObserveGlobal() = default;

// Creates every control in both modes, because the slots and EstimateSchedule use them without
// null checks; the modes differ only in what is laid out.
void WidgetObserveGlobal::BuildForm()
{
    dateEdit_start = new QDateEdit(this);
    dateEdit_start->setCalendarPopup(true);
    dateEdit_start->setDate(GetTodayDate());
    dateEdit_end = new QDateEdit(this);
    dateEdit_end->setCalendarPopup(true);
    dateEdit_end->setDate(dateEdit_start->date().addYears(1));
    lineEdit_lockCount = new QLineEdit(QStringLiteral("3"), this);
    label_startValue = new QLabel(QStringLiteral("起始值"), this);
    label_change = new QLabel(QStringLiteral("变化"), this);
    label_stepCount = new QLabel(QStringLiteral("阶梯数"), this);
    // With these defaults the ramp runs 100, 99.6, 99.2 and so on down to 95.6, the twelfth value
    // (100 - 11 * 0.4).
    lineEdit_startValue = new QLineEdit(QStringLiteral("100"), this);
    lineEdit_change = new QLineEdit(QStringLiteral("-0.4"), this);
    lineEdit_stepCount = new QLineEdit(QStringLiteral("12"), this);
    comboBox_frequency = new QComboBox(this);
    comboBox_frequency->addItems({QStringLiteral("周"), QStringLiteral("双周"), QStringLiteral("月")});
    comboBox_frequency->setCurrentText(QStringLiteral("月"));
    // The order must match table columns 1 to 3: the ramp slot takes index + 1 as its column, and
    // CheckSchedule names column c with item c - 1.
    comboBox_column = CreateComboBoxFromList(
        QStringList{QStringLiteral("敲出价格"), QStringLiteral("敲出票息"), QStringLiteral("敲入价格")});
    comboBox_column->setParent(this);

    tableWidget = new QTableWidget(this);
    std::vector<HeaderColumn> columns;
    AppendHeaderColumn({QStringLiteral("观察日期"), -1, 80}, columns);
    AppendHeaderColumn({QStringLiteral("敲出\n价格"), -1, 50}, columns);
    AppendHeaderColumn({QStringLiteral("敲出\n票息"), -1, 50}, columns);
    AppendHeaderColumn({QStringLiteral("敲入\n价格"), -1, 50}, columns);
    SetTableHeader(tableWidget, columns);
    tableWidget->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section {background-color: lightblue;}"));
    tableWidget->setMinimumHeight(500);
    // The table clones this item when the user types into a cell that has none, so such cells come
    // out centred too. The table owns the prototype once it is set.
    auto* prototype = new QTableWidgetItem;
    prototype->setTextAlignment(Qt::AlignCenter);
    tableWidget->setItemPrototype(prototype);

    pushButton_save = new QPushButton(QStringLiteral("保存"), this);
    pushButton_save->setStyleSheet(QStringLiteral("QPushButton { background-color : red; color : white; }"));
    pushButton_set_ob_item = new QPushButton(QStringLiteral("设置"), this);
    pushButton_set_ob_item->setStyleSheet(QString::fromLatin1(kGreyButton));
    pushButton_divide = new QPushButton(QStringLiteral("/"), this);
    pushButton_divide->setToolTip(QStringLiteral("设置不同的敲出障碍价和敲出票息"));
    pushButton_merge = new QPushButton(QStringLiteral("*"), this);
    pushButton_merge->setToolTip(QStringLiteral("设置相同的敲出障碍价和敲出票息"));
    auto* observe = new QPushButton(QStringLiteral("预估观察日"), this);
    observe->setStyleSheet(QString::fromLatin1(kGreyButton));
    auto* add = new QPushButton(QStringLiteral("+"), this);
    auto* remove = new QPushButton(QStringLiteral("-"), this);

    connect(observe, &QPushButton::clicked, this, &WidgetObserveGlobal::on_pushButton_observe_clicked);
    connect(pushButton_set_ob_item, &QPushButton::clicked, this,
            &WidgetObserveGlobal::on_pushButton_set_ob_item_clicked);
    connect(add, &QPushButton::clicked, this, &WidgetObserveGlobal::on_pushButton_add_clicked);
    connect(remove, &QPushButton::clicked, this, &WidgetObserveGlobal::on_pushButton_remove_clicked);
    connect(pushButton_divide, &QPushButton::clicked, this, &WidgetObserveGlobal::on_pushButton_divide_clicked);
    connect(pushButton_merge, &QPushButton::clicked, this, &WidgetObserveGlobal::on_pushButton_merge_clicked);
    connect(pushButton_save, &QPushButton::clicked, this, &WidgetObserveGlobal::on_pushButton_save_clicked);

    auto* box = new QHBoxLayout(this);
    if (tableOnly) {
        // Child widgets outside the layout would still appear with the dialog, on top of the
        // table, so each one has to be hidden explicitly.
        box->addWidget(tableWidget);
        // The controls exist for the operations but are never shown.
        for (QWidget* w : std::initializer_list<QWidget*>{
                 dateEdit_start, dateEdit_end, lineEdit_lockCount, label_startValue, label_change, label_stepCount,
                 lineEdit_startValue, lineEdit_change, lineEdit_stepCount, comboBox_frequency, comboBox_column,
                 pushButton_save, pushButton_set_ob_item, pushButton_divide, pushButton_merge, observe, add, remove})
            w->hide();
        return;
    }

    auto* left = new QGridLayout;
    // Array order is the order on screen, top to bottom, one widget per grid row.
    QWidget* leftColumn[] = {new QLabel(QStringLiteral("起始日"), this),
                             dateEdit_start,
                             new QLabel(QStringLiteral("到期日"), this),
                             dateEdit_end,
                             new QLabel(QStringLiteral("敲出观察频率"), this),
                             comboBox_frequency,
                             new QLabel(QStringLiteral("锁定观察次数"), this),
                             lineEdit_lockCount,
                             observe,
                             comboBox_column,
                             label_startValue,
                             lineEdit_startValue,
                             label_change,
                             lineEdit_change,
                             label_stepCount,
                             lineEdit_stepCount,
                             pushButton_set_ob_item};
    int row = 0;
    for (QWidget* w : leftColumn)
        left->addWidget(w, row++, 0);
    left->addWidget(new QLabel(this), row, 0, 5, 1);

    auto* right = new QGridLayout;
    right->addWidget(tableWidget, 0, 0, 5, 5);
    QWidget* buttons[] = {add, remove, pushButton_divide, pushButton_merge, pushButton_save};
    for (int c = 0; c < 5; ++c)
        right->addWidget(buttons[c], 5, c);
    right->addWidget(new QLabel(QStringLiteral("注意：计算前请先点击保存按钮"), this), 6, 1, 5, 5);

    box->addLayout(left, 0);
    box->addLayout(right, 0);
}

// The editors must be set before the estimate, which reads its range from them. The estimate
// leaves its result in ScheduleDates, and that text is what gets loaded.
void WidgetObserveGlobal::ResetSchedule(const QDate& start, const QDate& end, const QString& knockOut,
                                        const QString& coupon, const QString& knockIn)
{
    dateEdit_start->setDate(start);
    dateEdit_end->setDate(end);
    EstimateSchedule();
    SetSchedule(ScheduleDates, knockOut, coupon, knockIn);
}

// Changes the two date editors and ScheduleDates but not the table; callers pass the new text to
// SetSchedule to show it.
void WidgetObserveGlobal::EstimateSchedule()
{
    // Without a calendar (no login yet) the dates stay as the user set them.
    if (const Calendar* calendar = GetCalendar()) {
        for (QDateEdit* edit : {dateEdit_start, dateEdit_end}) {
            // If the calendar's answer is no real date, the editor keeps the date it had.
            const QDate moved = NumberDate(calendar->NextOrSameTradingDay(DateNumber(edit->date())));
            if (moved.isValid())
                edit->setDate(moved);
        }
    }
    // Reads the editors again, so the range starts and ends on the moved dates. A lock count that
    // is no integer is passed as 0, which is what toInt() returns on failure.
    ScheduleDates = BuildObservationSchedule(dateEdit_start->date(), dateEdit_end->date(),
                                             lineEdit_lockCount->text().toInt(), comboBox_frequency->currentText());
}

// The arguments may be references to the class-wide texts themselves, as the estimate slot passes
// them. That works because each text is only ever assigned to its own counterpart and none is
// cleared beforehand.
void WidgetObserveGlobal::SetSchedule(const QString& dates, const QString& knockOut, const QString& coupon,
                                      const QString& knockIn)
{
    const QStringList parts = dates.split(kSeparator, Qt::SkipEmptyParts);
    // Must come before any change, so that a text without dates leaves both the table and the
    // stored texts alone.
    if (parts.isEmpty())
        return;
    ScheduleDates = dates;
    // Spans belong to the view and survive clearContents(), so a span left from a merged schedule
    // would otherwise cover cells of the new one.
    tableWidget->clearSpans();
    tableWidget->clearContents();
    tableWidget->setRowCount(0);
    ScheduleKnockOut = knockOut;
    ScheduleCoupon = coupon;
    ScheduleKnockIn = knockIn;
    for (int i = 0; i < parts.size(); ++i) {
        InsertTableRow(tableWidget, i, Qt::AlignRight);
        SetCellAlignment(tableWidget, i, 1, Qt::AlignCenter);
        SetCellAlignment(tableWidget, i, 2, Qt::AlignCenter);
        // Relies on InsertTableRow having created the item in column 0; there is no null check
        // here.
        tableWidget->item(i, 0)->setText(parts[i]);
    }
    const int rows = parts.size();
    // Presets the ramp length to the number of dates, so that a ramp gives one value per row
    // unless the user changes it.
    lineEdit_stepCount->setText(QString::number(rows));
    // Knock-out is always filled, so an empty text brings up the "fewer than dates" warning. An
    // empty coupon or knock-in is skipped and raises none.
    FillColumn(knockOut, 1, QStringLiteral("敲出价格"), rows);
    if (!coupon.isEmpty())
        FillColumn(coupon, 2, QStringLiteral("敲出票息"), rows);
    if (!knockIn.isEmpty())
        FillColumn(knockIn, 3, QStringLiteral("敲入价格"), rows);
}

// One entry is shown as a merged column; several are matched to rows by position. A count mismatch
// warns but still fills what it can: 10 entries for 12 dates fill rows 0 to 9 and leave the last
// two as they were, and surplus entries are dropped. Empty entries vanish in the split, so
// "100__99" puts 99 in the second row.
void WidgetObserveGlobal::FillColumn(const QString& text, int column, const QString& name, int rows)
{
    const QStringList entries = text.split(kSeparator, Qt::SkipEmptyParts);
    if (entries.size() == 1) {
        SetMergedColumnText(tableWidget, column, entries.first());
        FitLevelColumn(column);
        return;
    }
    if (entries.size() < rows)
        Dialogs::Warning(this, QStringLiteral("请注意："), name + QStringLiteral("数量小于观察日数量!"));
    else if (entries.size() > rows)
        Dialogs::Warning(this, QStringLiteral("请注意："), name + QStringLiteral("数量大于观察日数量!"));
    const int n = std::min<int>(entries.size(), rows);
    // Writes only into cells that already have an item; others are passed over.
    for (int i = 0; i < n; ++i)
        if (QTableWidgetItem* item = tableWidget->item(i, column))
            item->setText(entries[i]);
    FitLevelColumn(column);
}

void WidgetObserveGlobal::FitLevelColumn(int column)
{
    // A five-figure level with its decimals ("3617.7102") reads whole.
    constexpr int kPadding = 12;
    constexpr int kNarrowest = 50;
    // Starting from the minimum rather than the current width lets the column shrink again when
    // shorter values are loaded. A text 60 pixels wide gives 72; one of 30 pixels stays at 50.
    int width = kNarrowest;
    for (int r = 0; r < tableWidget->rowCount(); ++r)
        if (const QTableWidgetItem* item = tableWidget->item(r, column))
            width = std::max(width, tableWidget->fontMetrics().horizontalAdvance(item->text()) + kPadding);
    tableWidget->setColumnWidth(column, width);
}

void WidgetObserveGlobal::ClearSchedule()
{
    tableWidget->clearSpans();
    tableWidget->clearContents();
    tableWidget->setRowCount(0);
}

// Returns the topmost non-empty text, or an empty string if the column has none. Looking past
// blank rows matters after a row is inserted at the top of a merged table, where the shared value
// then sits one row down.
QString WidgetObserveGlobal::FirstText(int column) const
{
    for (int r = 0; r < tableWidget->rowCount(); ++r) {
        const QTableWidgetItem* item = tableWidget->item(r, column);
        if (item && !item->text().isEmpty())
            return item->text();
    }
    return QString();
}

// Each value column keeps only its first non-empty value: 100, 99.6, 99.2 merges to 100. Setting
// merged makes CheckSchedule require values in row 0 only.
void WidgetObserveGlobal::MergeColumns()
{
    for (int c = 1; c <= 3; ++c)
        SetMergedColumnText(tableWidget, c, FirstText(c));
    merged = true;
}

void WidgetObserveGlobal::on_pushButton_merge_clicked()
{
    MergeColumns();
}

// A column holding exactly one item is taken as merged, and its value is spread over the rows: 103
// over 12 dates becomes twelve cells of 103. Columns with several items keep their differing
// values. On an empty table only the flag changes.
void WidgetObserveGlobal::on_pushButton_divide_clicked()
{
    if (tableWidget->rowCount() > 0) {
        for (int c = 1; c <= 3; ++c) {
            int cells = 0;
            for (int r = 0; r < tableWidget->rowCount(); ++r)
                cells += tableWidget->item(r, c) ? 1 : 0;
            if (cells == 1)
                SetColumnText(tableWidget, c, FirstText(c));
        }
    }
    merged = false;
}

void WidgetObserveGlobal::on_pushButton_add_clicked()
{
    if (tableWidget->rowCount() == 0) {
        Dialogs::Information(this, QStringLiteral("提示"), QStringLiteral("请先点击【预估观察日】按钮"));
        return;
    }
    // currentRow() is -1 when no cell is current.
    const int row = tableWidget->currentRow();
    if (row < 0) {
        Dialogs::Information(this, QStringLiteral("提示"), QStringLiteral("请先点击选中一行数据"));
        return;
    }
    // The new row goes above the selected one. Inserted inside a span it is absorbed by it, so
    // only an insert at row 0 needs the merge below. Its date must be typed in before
    // CheckSchedule will let the schedule be saved.
    tableWidget->insertRow(row);
    SetCellAlignment(tableWidget, row, 0, Qt::AlignRight);
    // A row inserted above the span leaves the merged cells below it.
    if (row == 0 && merged)
        MergeColumns();
}

void WidgetObserveGlobal::on_pushButton_remove_clicked()
{
    if (tableWidget->rowCount() == 0) {
        Dialogs::Information(this, QStringLiteral("提示"), QStringLiteral("请先点击【预估观察日】按钮"));
        return;
    }
    const int row = tableWidget->currentRow();
    if (row < 0) {
        Dialogs::Information(this, QStringLiteral("提示"), QStringLiteral("请先点击选中一行数据"));
        return;
    }
    // Copied before the removal because removeRow() deletes the items of that row. Entry 0 stays
    // unused so that the index equals the column.
    QString top[4];
    for (int c = 1; c <= 3; ++c)
        if (const QTableWidgetItem* item = tableWidget->item(0, c))
            top[c] = item->text();
    tableWidget->removeRow(row);
    // Removing row 0 of a merged table would take the shared values with it.
    if (merged && row == 0 && tableWidget->rowCount() > 0) {
        // The row that moves up to the top may have no value items, since the span hid them, so
        // they are created here and handed to the table. With 103 merged over 12 dates, removing
        // the first leaves 11 dates and 103 in the new row 0.
        for (int c = 1; c <= 3; ++c) {
            QTableWidgetItem* item = tableWidget->item(0, c);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignCenter);
                tableWidget->setItem(0, c, item);
            }
            item->setText(top[c]);
        }
    }
}

// The estimate has to run first, as it supplies the dates for either load. Without a source the
// values come from the stored texts, so cell edits made since the last save are replaced by them.
void WidgetObserveGlobal::on_pushButton_observe_clicked()
{
    EstimateSchedule();
    if (levelSource) {
        const Levels levels = levelSource();
        SetSchedule(ScheduleDates, levels.knockOut, levels.coupon, levels.knockIn);
    } else {
        SetSchedule(ScheduleDates, ScheduleKnockOut, ScheduleCoupon, ScheduleKnockIn);
    }
}

// The function is kept and called on every new estimate, so whatever it captures must live as long
// as this editor can be clicked. Passing an empty function returns to the stored texts.
void WidgetObserveGlobal::SetLevelSource(std::function<Levels()> source)
{
    levelSource = std::move(source);
}

// Parses all three fields before touching the table and gathers the faults, so one message lists
// them all and a refused ramp changes nothing.
void WidgetObserveGlobal::on_pushButton_set_ob_item_clicked()
{
    // A text that is no number would ramp from 0: refused with its field named.
    bool countOk = false;
    bool startOk = false;
    bool stepOk = false;
    const int n = lineEdit_stepCount->text().trimmed().toInt(&countOk);
    const double start = lineEdit_startValue->text().trimmed().toDouble(&startOk);
    const double step = lineEdit_change->text().trimmed().toDouble(&stepOk);
    QStringList faults;
    if (!startOk || !std::isfinite(start))
        faults << QStringLiteral("起始值：不是数字");
    if (!stepOk || !std::isfinite(step))
        faults << QStringLiteral("变化：不是数字");
    if (!countOk || n < 1)
        faults << QStringLiteral("阶梯数：须为正整数");
    if (!faults.isEmpty()) {
        Dialogs::Warning(this, QStringLiteral("请注意："),
                         QStringLiteral("未设置：\n") + faults.join(QLatin1Char('\n')));
        return;
    }
    QStringList entries;
    // Each value is computed from the start, not from its predecessor, so floating-point error
    // does not add up along the ramp. The noise of a single product is still removed: 3 * -0.4
    // comes out as -1.2000000000000002, and the entry should read 98.8.
    for (int i = 0; i < n; ++i)
        entries << StoredNumberText(WithoutRoundingNoise(start + i * step));
    const int column = comboBox_column->currentIndex() + 1;
    // A merged column shows one value for every date: a ramp of several values
    // needs a cell per date, so the table is divided first, as "/" does.
    const bool oneValue = std::all_of(entries.begin(), entries.end(),
                                      [&](const QString& e) { return e == entries.first(); });
    // Dividing acts on all merged columns, not just the chosen one, and clears the flag, so
    // CheckSchedule then expects every value cell in every row to be filled. A step of 0 or a
    // single value skips this and leaves the span in place.
    if (!oneValue && tableWidget->rowCount() > 1
        && tableWidget->rowSpan(0, column) > 1)
        on_pushButton_divide_clicked();
    FillColumn(entries.join(kSeparator), column, comboBox_column->currentText(), tableWidget->rowCount());
}

// Stops at the first bad row with a message and returns false. A table without rows passes.
bool WidgetObserveGlobal::CheckSchedule()
{
    for (int r = 0; r < tableWidget->rowCount(); ++r) {
        bool ok = true;
        const QTableWidgetItem* date = tableWidget->item(r, 0);
        // The date is tested by length: eight characters once trimmed, as in 20240102.
        if (!date || date->text().trimmed().size() != 8)
            ok = false;
        // In a merged table the rows below the first have no values of their own, so only row 0
        // must be filled; otherwise each row needs all its value columns.
        if (ok && (!merged || r == 0)) {
            for (int c = 1; c < tableWidget->columnCount() && ok; ++c) {
                const QTableWidgetItem* item = tableWidget->item(r, c);
                ok = item && !item->text().isEmpty();
            }
        }
        if (!ok) {
            Dialogs::Critical(this, QStringLiteral("错误"), QStringLiteral("数据格式错误，请检查"));
            return false;
        }
        // A level or coupon that is no number ("6%") would be read as 0 by
        // the leg: refused with its column named.
        for (int c = 1; c < tableWidget->columnCount(); ++c) {
            const QTableWidgetItem* item = tableWidget->item(r, c);
            const QString text = item ? item->text().trimmed() : QString();
            bool number = false;
            const double value = text.toDouble(&number);
            // An empty text can pass here because the test above has already refused the cells
            // that must be filled. A lone "-" is accepted as well as any finite number.
            if (text.isEmpty() || text == QLatin1String("-") || (number && std::isfinite(value)))
                continue;
            Dialogs::Critical(this, QStringLiteral("错误"),
                              QStringLiteral("数据格式错误，请检查\n%1：第%2行“%3”不是数字")
                                  .arg(comboBox_column->itemText(c - 1), QString::number(r + 1), text));
            return false;
        }
    }
    return true;
}

void WidgetObserveGlobal::on_pushButton_save_clicked()
{
    // A failed check leaves the stored texts, ScheduleSaved and the dialog as they were.
    if (!CheckSchedule())
        return;
    QStringList dates;
    QStringList values[4];
    for (int r = 0; r < tableWidget->rowCount(); ++r) {
        if (const QTableWidgetItem* item = tableWidget->item(r, 0))
            if (item->text().trimmed().size() >= 8)
                dates << item->text();
        // Only existing items are collected, so a merged column with its single item yields one
        // entry, "103", which SetSchedule loads as merged again, while a divided one yields an
        // entry per row.
        for (int c = 1; c <= 3; ++c)
            if (const QTableWidgetItem* item = tableWidget->item(r, c))
                values[c] << item->text();
    }
    ScheduleDates = dates.join(kSeparator);
    ScheduleKnockOut = values[1].join(kSeparator);
    ScheduleCoupon = values[2].join(kSeparator);
    ScheduleKnockIn = values[3].join(kSeparator);
    // Set after all four texts, so a true flag means they hold this editor's table.
    ScheduleSaved = true;
    if (closeOnSave)
        accept();
}

QDate WidgetObserveGlobal::GetStartDate() const
{
    return dateEdit_start->date();
}

QDate WidgetObserveGlobal::GetEndDate() const
{
    return dateEdit_end->date();
}

// Moves only the editor: no trading-day shift and no new estimate until ResetSchedule or the
// estimate button runs.
void WidgetObserveGlobal::SetStartDate(const QDate& date)
{
    dateEdit_start->setDate(date);
}

void WidgetObserveGlobal::SetEndDate(const QDate& date)
{
    dateEdit_end->setDate(date);
}

void WidgetObserveGlobal::SetViewOnly(int mode)
{
    if (mode != 1)
        return;
    // Hidden columns keep their cells, so CheckSchedule still tests them and a save still writes
    // their values. Nothing in this class shows them again.
    for (int c = 1; c <= 3; ++c)
        tableWidget->hideColumn(c);
    for (QWidget* w : std::initializer_list<QWidget*>{pushButton_divide, pushButton_merge, comboBox_column,
                                                      label_startValue, label_change, label_stepCount,
                                                      lineEdit_startValue, lineEdit_change, lineEdit_stepCount,
                                                      pushButton_set_ob_item})
        w->hide();
}
