/*
 * Splits a record list into pages and fills a table with one page at a time, driven by a bar of
 * buttons, a page box and a page-size combo. The controls set a zero-based currentPage and end in
 * ShowCurrentPage, which turns it into a record range; ShowRange then runs AddRow, GetRecord and
 * FillRow for each record. The page count is derived from the record count and the page size, so
 * it has to be worked out again when either changes. The base's GetRecord yields null and its
 * FillRow writes nothing.
 */
#include "ui/widgets/PanelPage.h"

#include "foundation/DialogSeam.h"
#include "ui/widgets/TableUtils.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>

namespace {
// Rounds up so that a partly filled last page counts: 45 records at 20 per page give 2 + 1 = 3,
// while 40 give 2. A page size of zero or less gives no pages and avoids a division by zero.
int PagesFor(int records, int perPage)
{
    if (perPage <= 0)
        return 0;
    return records / perPage + (records % perPage ? 1 : 0);
}
} // namespace

PanelPage::PanelPage()
    : QWidget(nullptr)
{
}

// The widgets are made without a parent; Qt gives them one when the caller's layout is installed
// on a widget. The edit, combo and label members are null until this has run, which is why the
// other methods test them.
QHBoxLayout* PanelPage::CreatePageBar()
{
    auto* bar = new QHBoxLayout;
    auto button = [bar](const QString& text) {
        auto* b = new QPushButton(text);
        b->setMaximumWidth(50);
        bar->addWidget(b);
        return b;
    };
    QPushButton* first = button(QStringLiteral("<<"));
    QPushButton* previous = button(QStringLiteral("<"));
    pageEdit = new QLineEdit(QStringLiteral("1"));
    pageEdit->setMaximumWidth(30);
    bar->addWidget(pageEdit);
    pageCountLabel = new QLabel(QStringLiteral("共%1页").arg(pageCount));
    bar->addWidget(pageCountLabel);
    QPushButton* next = button(QStringLiteral(">"));
    QPushButton* last = button(QStringLiteral(">>"));
    rowsCombo = new QComboBox;
    rowsCombo->addItems({QStringLiteral("10"), QStringLiteral("15"), QStringLiteral("20"), QStringLiteral("50"),
                         QStringLiteral("100")});
    // Made current before the signal is connected, so building the bar shows no page.
    rowsCombo->setCurrentIndex(2);
    bar->addWidget(rowsCombo);
    bar->addItem(new QSpacerItem(10, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    recordCountLabel = new QLabel(QStringLiteral("共%1条").arg(recordCount));
    bar->addWidget(recordCountLabel);

    connect(first, &QPushButton::clicked, this, &PanelPage::on_pushButton_first_clicked);
    connect(previous, &QPushButton::clicked, this, &PanelPage::on_pushButton_pre_clicked);
    connect(next, &QPushButton::clicked, this, &PanelPage::on_pushButton_next_clicked);
    connect(last, &QPushButton::clicked, this, &PanelPage::on_pushButton_last_clicked);
    connect(pageEdit, &QLineEdit::returnPressed, this, &PanelPage::on_edit_page_pressed);
    connect(rowsCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PanelPage::on_combo_num_IndexChanged);
    return bar;
}

// Updates the counts only: the table and currentPage stay as they are until the caller shows a
// page.
void PanelPage::SetRecordCount(int n)
{
    recordCount = n;
    if (recordCountLabel)
        recordCountLabel->setText(QStringLiteral("共%1条").arg(n));
    UpdatePageCount();
}

void PanelPage::UpdatePageCount()
{
    pageCount = PagesFor(recordCount, rowsPerPage);
    if (pageCountLabel)
        pageCountLabel->setText(QStringLiteral("共%1页").arg(pageCount));
}

void PanelPage::ShowFirstPage()
{
    on_pushButton_first_clicked();
}

void PanelPage::ShowPageOf(int index)
{
    // With 45 records at 20 per page, index 41 gives page 2, which the edit shows as 3.
    currentPage = index >= 0 && index < recordCount && rowsPerPage > 0 ? index / rowsPerPage : 0;
    if (pageEdit)
        pageEdit->setText(QString::number(currentPage + 1));
    ShowCurrentPage();
}

void* PanelPage::GetRecord(int)
{
    return nullptr;
}

int PanelPage::AddRow()
{
    const int row = table->rowCount();
    InsertTableRow(table, row, Qt::AlignRight);
    return row;
}

void PanelPage::ShowRange(int first, int last)
{
    if (!table)
        return;
    table->clearContents();
    table->setRowCount(0);
    // For an empty list last becomes -1, so the loop below adds no row.
    if (last >= recordCount)
        last = recordCount - 1;
    if (first < 0)
        first = 0;
    for (int i = first; i <= last; ++i) {
        const int row = AddRow();
        FillRow(GetRecord(i), row);
    }
}

void PanelPage::FillRow(void*, int)
{
}

void PanelPage::ShowCurrentPage()
{
    // Page 2 at 20 rows asks for records 40 to 59; ShowRange cuts the end to the list.
    ShowRange(currentPage * rowsPerPage, (currentPage + 1) * rowsPerPage - 1);
}

void PanelPage::on_pushButton_first_clicked()
{
    currentPage = 0;
    if (pageEdit)
        pageEdit->setText(QStringLiteral("1"));
    ShowCurrentPage();
}

// With no pages the bar stays on page 1 instead of walking off the list.
void PanelPage::on_pushButton_last_clicked()
{
    currentPage = qMax(pageCount - 1, 0);
    if (pageEdit)
        pageEdit->setText(QString::number(currentPage + 1));
    ShowCurrentPage();
}

void PanelPage::on_pushButton_next_clicked()
{
    if (currentPage + 1 >= pageCount)
        return;
    ++currentPage;
    if (pageEdit)
        pageEdit->setText(QString::number(currentPage + 1));
    ShowCurrentPage();
}

void PanelPage::on_pushButton_pre_clicked()
{
    if (currentPage <= 0)
        return;
    --currentPage;
    if (pageEdit)
        pageEdit->setText(QString::number(currentPage + 1));
    ShowCurrentPage();
}

void PanelPage::on_edit_page_pressed()
{
    // Text that is not a number converts to 0 and so fails the range test as well; with no pages
    // every number fails. The table keeps its page.
    const int n = pageEdit ? pageEdit->text().toInt() : 0;
    if (n < 1 || n > pageCount) {
        Dialogs::Warning(this, QStringLiteral("错误:"), QStringLiteral("页码超出范围"));
        return;
    }
    currentPage = n - 1;
    ShowCurrentPage();
}

void PanelPage::on_combo_num_IndexChanged(int)
{
    rowsPerPage = rowsCombo ? rowsCombo->currentText().toInt() : rowsPerPage;
    pageCount = PagesFor(recordCount, rowsPerPage);
    // A page number covers other records at a new size, so the view restarts: page 2 begins at
    // record 40 with 20 rows but at 100 with 50.
    ShowFirstPage();
    UpdatePageCount();
}
