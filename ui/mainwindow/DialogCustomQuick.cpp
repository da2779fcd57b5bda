/*
 * Lets a user arrange their own quick buttons in a table and stores the result under that user's
 * name. The constructor builds the widgets and then loads the arrangement, while saving happens
 * only on the save button. The table is the one working copy: loading spreads two stored strings
 * over its cells, and saving gathers the cells into the same two strings. Titles are stored by
 * order alone, whereas each button cell carries its own row and column, so both directions must
 * agree on the shift of one column that the title column causes.
 */
#include "ui/mainwindow/DialogCustomQuick.h"

#include "app/UserConfig.h"
#include "foundation/Logger.h"
#include "net/ClientFacade.h"
#include "ui/mainwindow/QuickLayout.h"
#include "ui/widgets/FitWidths.h"
#include "ui/widgets/TableUtils.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

// The captions the user may type; only a reminder, the list does nothing.
const char* const kOfferedCaptions = "市场产品;雪球试算;组合定价;学习交流;波动率分析;数据集市;雪球业绩比较基准;"
                                     "香草理论估值;成交簿记;场外估值;询价管理;场内交易;套利交易;场外期权复制;"
                                     "算法交易;证券信息;";

} // namespace

DialogCustomQuick::DialogCustomQuick()
{
    setWindowTitle(QString::fromUtf8("自定义快捷菜单"));
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    resize(700, 400);
    CreateWidgets();
}

void DialogCustomQuick::CreateWidgets()
{
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QString::fromUtf8("供选择的快捷操作：")));
    auto* offered = new QListWidget;
    offered->addItems(QString::fromUtf8(kOfferedCaptions).split(QLatin1Char(';'), Qt::KeepEmptyParts));
    left->addWidget(offered);

    auto* right = new QGridLayout;
    table = new QTableWidget;
    right->addWidget(new QLabel, 0, 0);
    right->addWidget(table, 1, 0, 1, 8);
    auto* save = new QPushButton(QString::fromUtf8("保存"));
    save->setObjectName(QStringLiteral("pushButton_save"));
    auto* close = new QPushButton(QString::fromUtf8("关闭"));
    close->setObjectName(QStringLiteral("pushButton_close"));
    right->addWidget(save, 2, 2);
    right->addWidget(close, 2, 5);
    // Connected explicitly. A later connectSlotsByName would match this object name and slot name
    // as well, and each click would then save twice.
    connect(save, &QPushButton::clicked, this, &DialogCustomQuick::on_pushButton_save_clicked);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* whole = new QHBoxLayout;
    whole->addLayout(left, 1);
    whole->addLayout(right, 4);
    setLayout(whole);

    std::vector<HeaderColumn> columns;
    for (const char* title : {"行标题", "按钮1", "按钮2", "按钮3", "按钮4"})
        AppendHeaderColumn(HeaderColumn{QString::fromUtf8(title), -1, 80}, columns);
    SetTableHeader(table, columns);

    // Has to come last: loading writes into the table and checks cells against its column count,
    // so the header must already be set.
    LoadArrangement();
}

void DialogCustomQuick::LoadArrangement()
{
    const QString user = CurrentUserName();
    QString titles = GetUserConfig(user, QString::fromLatin1(kQuickTitlesKey));
    QString cells = GetUserConfig(user, QString::fromLatin1(kQuickButtonsKey));
    // Titles and cells belong together by row number, so one missing setting replaces both. Stored
    // titles over default cells would put captions under the wrong rows.
    if (titles.isEmpty() || cells.isEmpty()) {
        titles = DefaultQuickTitles();
        cells = DefaultQuickButtons();
    }

    // Blank titles are kept as rows: "A;;B" gives three rows, so a cell stored for row 2 still
    // lands beside "B".
    const QStringList titleList = titles.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (int i = 0; i < titleList.size(); ++i) {
        InsertTableRow(table, i, Qt::AlignRight);
        table->item(i, 0)->setText(titleList[i]);
    }

    for (const QString& cell : cells.split(QLatin1Char(';'), Qt::KeepEmptyParts)) {
        int row = 0;
        int column = 0;
        QString caption;
        if (!SplitQuickCell(cell, row, column, caption))
            continue;
        // Table column 0 holds the title, so stored column c goes to c + 1. With the five header
        // columns, c may run from 0 to 3; a stored 4 gives 5 >= 5 and is logged and skipped.
        if (row < 0 || column < 0 || row >= table->rowCount() || column + 1 >= table->columnCount()) {
            LOG_ERROR("WRONG button info for:%s", caption.toLocal8Bit().constData());
            continue;
        }
        table->item(row, column + 1)->setText(caption);
    }
    // Captions such as "雪球业绩比较基准" are wider than the 80 pixels drawn
    // for them; the table keeps room for every column, and the dialog grows
    // to give it that room.
    WidenColumnsToFit(table);
    table->setMinimumWidth(table->horizontalHeader()->length() + table->verticalHeader()->sizeHint().width() +
                           2 * table->frameWidth());
    // Only ever widens: a needed width of 820 turns 700 into 820, while 600 leaves it at 700.
    resize(qMax(width(), minimumSizeHint().width()), height());
}

void DialogCustomQuick::on_pushButton_save_clicked()
{
    QStringList titles;
    QStringList cells;
    for (int i = 0; i < table->rowCount(); ++i) {
        QTableWidgetItem* title = table->item(i, 0);
        titles << (title ? title->text().trimmed() : QString());
        for (int j = 1; j < table->columnCount(); ++j) {
            QTableWidgetItem* item = table->item(i, j);
            // Undoes the shift made on loading: the caption X in row 2, table column 3 is stored
            // as "2,2,X". A blank cell is still written, as "2,2,".
            cells << QString::asprintf("%d,%d,", i, j - 1)
                         + (item ? item->text().trimmed() : QStringLiteral("null"));
        }
    }
    const QString user = CurrentUserName();
    SetUserConfig(user, QString::fromLatin1(kQuickTitlesKey), titles.join(QLatin1Char(';')));
    SetUserConfig(user, QString::fromLatin1(kQuickButtonsKey), cells.join(QLatin1Char(';')));
}
