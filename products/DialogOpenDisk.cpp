/*
 * Shows the rows OpenDiskCheck gives in one table, from AllRows or from CheckRows depending on the
 * button pressed. Both buttons end in ShowRows, which replaces the whole content, so the table
 * holds the last answer alone. The constructor runs the first query itself, so the window opens
 * filled.
 */
#include "products/DialogOpenDisk.h"

#include "products/OpenDiskCheck.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/TableUtils.h"
#include "ui/widgets/TableWidgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <vector>

namespace {

// Each text goes into the column of its position. InsertTableRow has to have made an item for that
// column already, and a row may hold no more texts than the header has columns.
void ShowRows(QTableWidget* table, const std::vector<QStringList>& rows)
{
    table->clearContents();
    table->setRowCount(0);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        InsertTableRow(table, r, Qt::AlignLeft);
        const QStringList& texts = rows[static_cast<size_t>(r)];
        for (int c = 0; c < texts.size(); ++c)
            table->item(r, c)->setText(texts[c]);
    }
    // A database's path is long: it reads whole, not elided in its middle.
    WidenColumnsToFit(table);
}

} // namespace

DialogOpenDisk::DialogOpenDisk() : QDialog(nullptr)
{
    setWindowTitle(QStringLiteral("初始化数据"));
    setWindowFlags(Qt::WindowCloseButtonHint);
    resize(1024, 700);

    auto* refresh = new QPushButton(QStringLiteral("刷新"));
    auto* check = new QPushButton(QStringLiteral("核对所有项"));
    connect(refresh, &QPushButton::clicked, this, &DialogOpenDisk::on_pushButton_query_clicked);
    connect(check, &QPushButton::clicked, this, &DialogOpenDisk::on_pushButton_check_clicked);
    auto* bar = new QHBoxLayout;
    bar->addWidget(refresh);
    bar->addItem(new QSpacerItem(200, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bar->addWidget(check);

    tableWidget = new ExportTableWidget;
    std::vector<HeaderColumn> header;
    for (const auto& c : std::vector<std::pair<const char*, int>>{
             {"项目", 35},      {"日期", 80},      {"数据项", 125},  {"数据来源", 75},  {"数据地址", 210},
             {"数据地点", 256}, {"导入条数", 70}, {"导入条件", 70}, {"操作时间", 80}, {"检查类型", 70}})
        AppendHeaderColumn({QString::fromUtf8(c.first), -1, static_cast<std::int16_t>(c.second)}, header);
    // Must come before the first fill, since ShowRows writes to items by column number.
    SetTableHeader(tableWidget, header);
    tableWidget->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Hidden but still filled, so text 0 of a row keeps its place and the other columns keep their
    // numbers.
    tableWidget->hideColumn(0);

    auto* page = new QVBoxLayout(this);
    page->addLayout(bar);
    page->addWidget(tableWidget);
    on_pushButton_query_clicked();
}

void DialogOpenDisk::on_pushButton_query_clicked()
{
    ShowRows(tableWidget, OpenDiskCheck::AllRows());
}

void DialogOpenDisk::on_pushButton_check_clicked()
{
    ShowRows(tableWidget, OpenDiskCheck::CheckRows());
}
