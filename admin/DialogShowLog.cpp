/*
 * Builds the user log dialog and fills its table from the stored log. The constructor lays out a
 * user field, a query button and a seven-column table, but loads nothing. A click on the button
 * passes the field's text to ShowLog, which reads the entries into a local table and copies them
 * to the grid. The grid is touched only after a read that returned entries, so a failed or empty
 * query leaves the previous result on screen.
 */
#include "admin/DialogShowLog.h"

#include "admin/AdminWidgets.h"
#include "admin/UserLog.h"
#include "foundation/DialogSeam.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>

namespace {

// The widgets belong to the dialog; the shared pointers only keep handles.
template <class T>
std::shared_ptr<T> Held(T* widget)
{
    // The deleter does nothing because the Qt parent deletes the widget; a normal deleter would
    // free it a second time.
    return std::shared_ptr<T>(widget, [](T*) {});
}

} // namespace

DialogShowLog::DialogShowLog() : QDialog(nullptr)
{
    setWindowTitle(QStringLiteral("用户日志"));
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    resize(1100, 1000);
    layout = Held(new QGridLayout(this));
    userLabel = Held(new QLabel(QStringLiteral("用户："), this));
    userEdit = Held(new QLineEdit(this));
    queryButton = Held(new QPushButton(QStringLiteral("查询"), this));
    grid = Held(new QTableWidget(this));
    layout->addWidget(userLabel.get(), 0, 1);
    layout->addWidget(userEdit.get(), 0, 2);
    layout->addWidget(queryButton.get(), 0, 3);
    layout->addItem(new QSpacerItem(100, 1, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 4);
    layout->addWidget(grid.get(), 1, 0, 1, 5);
    // The column order must match the order of the texts list in ShowLog, which fills cells by
    // position.
    SetHeaderColumns(grid.get(), {{QStringLiteral("用户"), 70},
                                  {QStringLiteral("Mac"), 120},
                                  {QStringLiteral("IP"), 120},
                                  {QStringLiteral("操作内容"), 270},
                                  {QStringLiteral("HD"), 130},
                                  {QStringLiteral("CPU"), 130},
                                  {QStringLiteral("操作时间"), 150}});
    connect(queryButton.get(), &QPushButton::clicked, this, &DialogShowLog::on_pushButton_query_clicked);
}

DialogShowLog::~DialogShowLog() = default;

void DialogShowLog::ShowLog(const QString& user)
{
    UserLogTable entries;
    if (!LoadUserLog(user, entries)) {
        // Not "no log": the entries shown stay.
        Dialogs::Warning(this, QStringLiteral("注意："), QStringLiteral("读取失败"));
        return;
    }
    // An empty result also returns before the grid is cleared, so the rows shown may belong to the
    // user queried before.
    if (entries.empty()) {
        Dialogs::Critical(this, QStringLiteral("注意："), QStringLiteral("没有用户日志"));
        return;
    }
    grid->setRowCount(0);
    for (const UserLogRow& entry : entries) {
        const int row = AppendDashRow(grid.get());
        const QStringList texts = {entry.User, entry.Mac, entry.Ip,
                                   entry.Operation, entry.Disk, entry.Cpu, entry.Time};
        for (int column = 0; column < texts.size(); ++column)
            SetCellText(grid.get(), row, column, texts[column]);
    }
}

void DialogShowLog::on_pushButton_query_clicked()
{
    ShowLog(userEdit->text());
}
