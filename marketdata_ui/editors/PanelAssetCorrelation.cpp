/*
 * Lists correlations between pairs of assets in a paged grid, with an editor beside it that stores
 * them. A query fills rows, the list that paging and lookup read from, and ShowRange draws a slice
 * of it through GetRecord and FillRow. Saving replaces the stored row, hands it to the hedge
 * links, queries again and then brings the row into view. Deleting takes its key from the grid
 * cells, and loading a csv file upserts the records one by one. The widgets must exist before the
 * first query, because it reads the filter fields.
 */
#include "marketdata_ui/editors/PanelAssetCorrelation.h"

#include "app/DatabaseManager.h"
#include "app/Facade.h"
#include "foundation/DialogSeam.h"
#include "foundation/PackedDateTime.h"
#include "stores/SecurityTexts.h"
#include "ui/widgets/CDateEdit.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

// True means the statement ran. Without a database the only trace is a line on stdout, with no
// box. Otherwise the error code decides the box: a warning when the outcome is unknown, since the
// statement may have taken effect, and an error when it failed.
bool RunRowStatement(const QString& sql, QWidget* parent, const QString& failureTitle)
{
    DatabaseManager* db = GetDatabase();
    if (!db) {
        std::printf("NO database loaded.\n");
        std::fflush(stdout);
        return false;
    }
    QString code;
    if (db->Exec(sql, &code))
        return true;
    Dialogs::Message(IsOutcomeUnknownCode(code) ? QMessageBox::Warning : QMessageBox::Critical, parent,
                     WriteFailureTitle(code, failureTitle), WriteFailureText(code, sql));
    return false;
}

// The filter dates can be cleared by the user. A cleared one is invalid and goes into the query as
// an empty text.
QString DateText(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")) : QString();
}

} // namespace

bool CorrelationRow::Insert(QWidget* parent) const
{
    return RunRowStatement(InsertSql(), parent, QStringLiteral("未能正确插入数据库"));
}

bool CorrelationRow::Delete(QWidget* parent) const
{
    return RunRowStatement(DeleteSql(), parent, QStringLiteral("未能正确删除数据"));
}

PanelAssetCorrelation::PanelAssetCorrelation()
{
    setWindowTitle(QStringLiteral("标的关联"));
    resize(700, 500);
    // Has to come before the query below, which cuts its first page by this number.
    SetRowsPerPage(10);
    InitUi();
    // Opening the panel therefore reads the database at once, and a failed read shows its warning
    // while the panel is still being constructed.
    on_pushButton_query_clicked();
}

void PanelAssetCorrelation::InitUi()
{
    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("标的资产1")));
    originFilter = new QLineEdit;
    originFilter->setObjectName(QStringLiteral("originFilter"));
    originFilter->setMinimumWidth(80);
    filters->addWidget(originFilter);
    filters->addWidget(new QLabel(QStringLiteral("标的资产2")));
    targetFilter = new QLineEdit;
    targetFilter->setObjectName(QStringLiteral("targetFilter"));
    targetFilter->setMinimumWidth(80);
    filters->addWidget(targetFilter);
    filters->addWidget(new QLabel(QStringLiteral("日期")));
    const QDate today = GetTodayDate();
    fromDate = new CDateEdit;
    fromDate->setObjectName(QStringLiteral("fromDate"));
    fromDate->setNullable(true);
    fromDate->setCalendarPopup(true);
    fromDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    fromDate->setDate(today.addYears(-1));
    toDate = new CDateEdit;
    toDate->setObjectName(QStringLiteral("toDate"));
    toDate->setNullable(true);
    toDate->setCalendarPopup(true);
    toDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    toDate->setDate(today);
    filters->addWidget(fromDate);
    filters->addWidget(toDate);
    auto* query = new QPushButton(QStringLiteral("查询"));
    auto* load = new QPushButton(QStringLiteral("加载文件..."));
    filters->addWidget(query);
    filters->addWidget(load);
    filters->addStretch();

    grid = new ExportTableWidget;
    table = grid;
    AddDeleteRowAction(grid);
    std::vector<HeaderColumn> columns;
    const struct
    {
        const char* title;
        short width;
    } heads[] = {{"日期", 100}, {"标的资产1", 100}, {"标的资产2", 100}, {"相关性", 70}, {"beta", 70}, {"默认", 70}};
    for (const auto& h : heads)
        AppendHeaderColumn({QString::fromUtf8(h.title), -1, h.width}, columns);
    SetTableHeader(grid, columns);
    grid->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section {background-color: pink;}"));
    // Rows are changed through the editor beside the grid, which stores them;
    // a value typed into a cell would only be shown, never stored.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* left = new QVBoxLayout;
    left->addLayout(filters);
    left->addWidget(grid);
    left->addLayout(CreatePageBar());
    // The bar offers 10 among its choices; show what the list pages by.
    rowsCombo->blockSignals(true);
    // With signals on, this would pass for a page size picked by the user and could set off paging
    // while the panel is still being built.
    rowsCombo->setCurrentText(QStringLiteral("10"));
    rowsCombo->blockSignals(false);

    auto* editorBox = new QWidget;
    editorBox->setMaximumWidth(300);
    auto* editor = new QGridLayout(editorBox);
    originEdit = new QLineEdit(QStringLiteral("000905.SH"));
    targetEdit = new QLineEdit(QStringLiteral("510500.SH"));
    dateEdit = new QDateEdit(today);
    dateEdit->setCalendarPopup(true);
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    corrEdit = new QLineEdit(QStringLiteral("1"));
    betaEdit = new QLineEdit(QStringLiteral("1"));
    defaultCombo = new QComboBox;
    // The order matters beyond the display: saving stores the index itself as IsDefault, so 0 must
    // stay 否 and 1 must stay 是.
    defaultCombo->addItems({QStringLiteral("否"), QStringLiteral("是")});
    defaultCombo->setCurrentIndex(1);
    originEdit->setObjectName(QStringLiteral("originEdit"));
    targetEdit->setObjectName(QStringLiteral("targetEdit"));
    dateEdit->setObjectName(QStringLiteral("dateEdit"));
    corrEdit->setObjectName(QStringLiteral("corrEdit"));
    betaEdit->setObjectName(QStringLiteral("betaEdit"));
    defaultCombo->setObjectName(QStringLiteral("defaultCombo"));
    // This empty row and the one below the button stretch alike, which keeps the fields in the
    // vertical middle.
    editor->setRowStretch(0, 1);
    int line = 1;
    // Takes line by reference, so every call moves one row down. Six fields fill rows 1 to 6, the
    // button lands in row 7 and the lower stretch in row 8.
    auto addRow = [&](const char* label, QWidget* field) {
        editor->addWidget(new QLabel(QString::fromUtf8(label)), line, 0);
        editor->addWidget(field, line, 1);
        ++line;
    };
    addRow("标的1：", originEdit);
    addRow("标的2：", targetEdit);
    addRow("日期：", dateEdit);
    addRow("相关性：", corrEdit);
    addRow("beta：", betaEdit);
    addRow("默认：", defaultCombo);
    auto* save = new QPushButton(QStringLiteral("保存"));
    editor->addWidget(save, line++, 1);
    editor->setRowStretch(line, 1);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(editorBox);

    connect(query, &QPushButton::clicked, this, &PanelAssetCorrelation::on_pushButton_query_clicked);
    connect(load, &QPushButton::clicked, this, &PanelAssetCorrelation::on_pushButton_load_clicked);
    connect(save, &QPushButton::clicked, this, &PanelAssetCorrelation::on_pushButton_save_clicked);
    connect(grid, &TableWidget_Popmenu::deleteRowSignal, this, &PanelAssetCorrelation::on_delete_row_clicked);
}

// The pointer leads into rows and holds only until the next successful query replaces that list.
// An index out of range gives null, which FillRow skips.
void* PanelAssetCorrelation::GetRecord(int index)
{
    if (index < 0 || index >= static_cast<int>(rows.size()))
        return nullptr;
    return &rows[static_cast<size_t>(index)];
}

void PanelAssetCorrelation::ShowRange(int first, int last)
{
    grid->clearContents();
    grid->setRowCount(0);
    // Clips the page to the records there are: with 23 rows, a request for 20 to 29 draws 20 to
    // 22. For an empty list last becomes -1 and the grid stays empty.
    last = std::min(last, static_cast<int>(rows.size()) - 1);
    first = std::max(first, 0);
    for (int i = first; i <= last; ++i) {
        const int row = grid->rowCount();
        // FillRow sets texts on the items of this row without testing for them, so the row has to
        // be inserted first.
        InsertTableRow(grid, row, Qt::AlignRight);
        FillRow(GetRecord(i), row);
    }
}

void PanelAssetCorrelation::FillRow(void* record, int row)
{
    if (!record)
        return;
    // The cast checks nothing: the record must be one that GetRecord of this panel returned.
    const auto& r = *static_cast<const CorrelationRow*>(record);
    grid->item(row, 0)->setText(r.Date);
    grid->item(row, 1)->setText(r.Origin);
    grid->item(row, 2)->setText(r.Target);
    grid->item(row, 3)->setText(QString::number(r.Correlation, 'f', 4));
    grid->item(row, 4)->setText(QString::number(r.Beta, 'f', 4));
    grid->item(row, 5)->setText(r.IsDefault != 0 ? QStringLiteral("是") : QStringLiteral("否"));
}

void PanelAssetCorrelation::on_pushButton_query_clicked()
{
    // Read into a local table and moved over only on success, so a failed read cannot leave rows
    // half filled.
    CorrelationTable read;
    if (!read.Query(CorrelationQuerySql(originFilter->text(), targetFilter->text(), DateText(fromDate->date()),
                                        DateText(toDate->date())))) {
        // Not "no correlations": the rows shown stay.
        Dialogs::Warning(this, QStringLiteral("提示："), QStringLiteral("读取失败"));
        return;
    }
    rows = std::move(read);
    const int n = static_cast<int>(rows.size());
    SetRecordCount(n);
    // Starts again at the first page. With no records this asks for 0 to -1, which just clears the
    // grid.
    ShowRange(0, std::min(n, GetRowsPerPage()) - 1);
}

void PanelAssetCorrelation::on_pushButton_save_clicked()
{
    CorrelationRow row;
    row.Origin = originEdit->text();
    row.Target = targetEdit->text();
    row.Correlation = corrEdit->text().toDouble();
    row.Beta = betaEdit->text().toDouble();
    row.Date = dateEdit->date().toString(QStringLiteral("yyyyMMdd"));
    row.IsDefault = defaultCombo->currentIndex();
    QString error;
    // Both codes are checked before anything is written, so a rejected code leaves the stored row
    // and the hedge links untouched.
    if (!CheckSecurityCodeLabeled(row.Origin, QStringLiteral("标的1"), error)) {
        Dialogs::Critical(this, QStringLiteral("标的1参数错误："), error);
        return;
    }
    if (!CheckSecurityCodeLabeled(row.Target, QStringLiteral("标的2"), error)) {
        Dialogs::Critical(this, QStringLiteral("标的2参数错误："), error);
        return;
    }
    const CorrelationWrite write = ReplaceCorrelationRow(row);
    if (write.ok()) {
        // The hedge windows take the link at once, not at the next start.
        ApplyToHedgeLinks(row);
        // The list shows the saved row before the box tells of it.
        on_pushButton_query_clicked();
        // Searches the list that the query just read, so it has to come after it.
        ShowSavedRow(row);
        Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("保存成功"));
        return;
    }
    // An unknown outcome gets its own notice instead of an error, because the row may have been
    // stored. A missing database brings up no box here.
    if (write.step == CorrelationWrite::Unknown) {
        ShowOutcomeUnknownNotice(write.statement, nullptr);
    } else if (write.step != CorrelationWrite::NoDatabase) {
        const QString title = write.step == CorrelationWrite::DeleteFailed ? QStringLiteral("未能正确删除数据")
                                                                           : QStringLiteral("未能正确插入数据库");
        Dialogs::Critical(nullptr, title, QStringLiteral("错误代码：") + write.errCode + QLatin1Char('\n') +
                                              write.statement);
    }
    // Read again after a failure too: when the outcome is unknown, the list is where the user can
    // see whether the row arrived.
    on_pushButton_query_clicked();
}

// Date and both codes identify a row. Correlation, beta and the default flag are not compared, so
// a row is found whatever its values are; -1 means it is not in the list now loaded.
int PanelAssetCorrelation::IndexOf(const CorrelationRow& row) const
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Date == row.Date && rows[i].Origin == row.Origin && rows[i].Target == row.Target)
            return static_cast<int>(i);
    return -1;
}

void PanelAssetCorrelation::ShowSavedRow(const CorrelationRow& row)
{
    int index = IndexOf(row);
    if (index < 0) {
        // The filters hide the row just saved: each one that does is cleared
        // or widened to its date, and the list read again.
        if (!row.Origin.startsWith(originFilter->text().trimmed()))
            originFilter->clear();
        // Every text starts with an empty one, so an empty filter counts as matching and is left
        // alone.
        if (!row.Target.startsWith(targetFilter->text().trimmed()))
            targetFilter->clear();
        const QDate date = QDate::fromString(row.Date, QStringLiteral("yyyyMMdd"));
        // Only the end that shuts the row out moves. With a range of 2024-03-01 to 2024-03-31, a
        // row of 20240410 shifts the upper end to 2024-04-10 and leaves the lower one. A cleared
        // end sets no limit and is passed over.
        if (fromDate->date().isValid() && date < fromDate->date())
            fromDate->setDate(date);
        if (toDate->date().isValid() && date > toDate->date())
            toDate->setDate(date);
        // Replaces rows, so the index has to be looked up anew afterwards.
        on_pushButton_query_clicked();
        index = IndexOf(row);
    }
    // The row can still be absent, for instance when the second read failed and the old list
    // stayed.
    if (index < 0)
        return;
    ShowPageOf(index);
    // The grid holds one page only, so the row number is the remainder: index 23 at 10 rows a page
    // is grid row 3. The page must be shown first, or the selection would fall on a row of another
    // page.
    grid->selectRow(index % GetRowsPerPage());
}

void PanelAssetCorrelation::on_delete_row_clicked(int row, int)
{
    if (row < 0 || row >= grid->rowCount())
        return;
    CorrelationRow key;
    // The key is read from the cells rather than from rows, so it names the row the user sees even
    // when an earlier removal has shifted the grid against the list.
    key.Date = grid->item(row, 0)->text();
    key.Origin = grid->item(row, 1)->text();
    key.Target = grid->item(row, 2)->text();
    DatabaseManager* db = GetDatabase();
    if (!db)
        std::printf("NO database loaded.\n");
    // Without a database the test stops at db and falls through to the same failure box as a
    // failed statement. The grid row goes only after the delete has run.
    if (db && db->Exec(key.DeleteSql())) {
        grid->removeRow(row);
        return;
    }
    Dialogs::Critical(this, QStringLiteral("提示："), QStringLiteral("删除失败"));
}

void PanelAssetCorrelation::on_pushButton_load_clicked()
{
    const QString path = Dialogs::GetOpenFileName(this, QStringLiteral("打开资产相关性csv文件"), QString(),
                                                  QStringLiteral("csv files (*.csv)"));
    if (path.isEmpty()) {
        Dialogs::Information(this, QString(), QStringLiteral("未选择文件!"));
        return;
    }
    std::vector<CorrelationCsvRecord> records;
    if (ReadCorrelationCsv(path, records) < 0)
        Dialogs::Critical(nullptr, QStringLiteral("错误："), QStringLiteral("加载资产相关性文件失败，请检查文件格式"));
    int saved = 0;
    int failed = 0;
    // Every record is written by itself, so a failing one does not stop those after it and earlier
    // ones stay stored. Only records that were stored reach the hedge links.
    for (const CorrelationCsvRecord& record : records) {
        const CorrelationRow row = CorrelationRowOf(record);
        if (UpsertCorrelationRow(row)) {
            ApplyToHedgeLinks(row);
            ++saved;
        } else {
            ++failed;
        }
    }
    // A single failure turns the summary into an error with both counts: of 50 records with 3
    // failing it reports 47 and 3.
    if (failed > 0)
        Dialogs::Critical(this, QStringLiteral("请检查源文件："),
                          QStringLiteral("成功插入数据行数：%1\n未成功插入数据行数：%2").arg(saved).arg(failed));
    else
        Dialogs::Information(this, QStringLiteral("完成："), QStringLiteral("插入数据行数：%1").arg(saved));
}
