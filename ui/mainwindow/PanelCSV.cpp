/*
 * Reads a comma-separated file into a table and passes the rows to a callback. LoadFile replaces
 * the table's contents, called directly or from the load button, which asks for the path first;
 * the process button then walks the rows from top to bottom. The callback works on the table
 * itself, so it sees whatever the cells hold at that moment, edits included.
 */
#include "ui/mainwindow/PanelCSV.h"

#include "foundation/DialogSeam.h"
#include "foundation/LocalCodec.h"
#include "ui/widgets/TableUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QTextStream>
#include <QVBoxLayout>

#include <cstdio>

PanelCSV::PanelCSV(const QString& title)
    : QWidget(nullptr)
    , lastDir(QDir::currentPath())
{
    setWindowTitle(title);
    resize(1024, 768);

    pushButton_load = new QPushButton(QStringLiteral("加载"), this);
    pushButton_load->setObjectName(QStringLiteral("pushButton_load"));
    pushButton_process = new QPushButton(QStringLiteral("处理"), this);
    pushButton_process->setObjectName(QStringLiteral("pushButton_process"));
    table = new QTableWidget(this);
    table->setObjectName(QStringLiteral("tableWidget"));

    auto* top = new QHBoxLayout;
    top->addWidget(pushButton_load);
    top->addItem(new QSpacerItem(100, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    top->addWidget(pushButton_process);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table);

    connect(pushButton_load, &QPushButton::clicked, this, &PanelCSV::on_pushButton_load_clicked);
    connect(pushButton_process, &QPushButton::clicked, this, &PanelCSV::on_pushButton_process_clicked);
}

bool PanelCSV::LoadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        Dialogs::Critical(this, QStringLiteral("错误:"), QStringLiteral("无法打开文件：") + path);
        return false;
    }
    QTextStream in(&file);
    // Needs to come before the first read, or the header would be decoded with the locale's codec.
    in.setCodec(GbkCodec());
    if (in.atEnd())
        return false;

    // No quoting and no trimming: every comma separates, empty parts stay.
    const QStringList headers = in.readLine().split(QLatin1Char(','));
    table->clear();
    // clear() drops items and headers but keeps the dimensions, so the old rows have to go
    // separately; new rows are then counted from 0.
    table->setRowCount(0);
    table->setColumnCount(headers.size());
    for (int c = 0; c < headers.size(); ++c) {
        auto* item = new QTableWidgetItem(headers.at(c));
        item->setTextAlignment(Qt::AlignCenter);
        table->setHorizontalHeaderItem(c, item);
    }

    const int columns = headers.size();
    while (!in.atEnd()) {
        const QStringList parts = in.readLine().split(QLatin1Char(','));
        const int row = table->rowCount();
        InsertTableRow(table, row, Qt::AlignLeft);
        // The header fixes the width: with 3 headers, a line of 5 parts loses the last 2, and a
        // line of 2 parts puts nothing in the third cell.
        if (parts.size() > columns) {
            std::printf("Too many columns at row:%d, ignored.\n", row);
            std::fflush(stdout);
        }
        // Writes into existing items: InsertTableRow must have put one in every cell of the row.
        for (int c = 0; c < parts.size() && c < columns; ++c)
            table->item(row, c)->setText(parts.at(c));
    }
    file.close();
    table->horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
    return true;
}

void PanelCSV::on_pushButton_load_clicked()
{
    const QString path =
        Dialogs::GetOpenFileName(this, QStringLiteral("CSV"), lastDir, QStringLiteral("CSV files (*.csv)"));
    if (path.isEmpty())
        return;
    // Remembered only after a choice; a cancelled dialog keeps the earlier folder.
    lastDir = QFileInfo(path).absolutePath();
    LoadFile(path);
}

void PanelCSV::on_pushButton_process_clicked()
{
    if (!rowProcessor)
        return;
    // The row count is read each time: the processor may change the table.
    for (int row = 0; row < table->rowCount(); ++row)
        rowProcessor(table, row);
}
