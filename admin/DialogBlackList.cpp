/*
 * Edits the black list in a one-column table and sends it to the server as one message. The
 * constructor fills the table and then blocks in the modal loop, so the slots run while it is
 * still executing. Saving only sends the names; the reply arrives later through DataSignal and
 * decides whether the dialog closes. The caller's text changes only on a confirmed save, so
 * cancelling leaves it as it was.
 */
#include "admin/DialogBlackList.h"

#include "admin/AdminWidgets.h"
#include "admin/ProfileMessages.h"
#include "foundation/DialogSeam.h"
#include "net/ClientFacade.h"
#include "net/DataSignal.h"
#include "ui/widgets/TableUtils.h"

#include <QGridLayout>
#include <QPushButton>
#include <QTableWidget>

// Keeps a reference to the caller's string, which must therefore outlive the dialog. Everything
// has to be connected and filled before the final Exec, because that call returns only when the
// dialog has closed.
DialogBlackList::DialogBlackList(QString& text) : QDialog(nullptr), blackList(text)
{
    setWindowTitle(QStringLiteral("黑名单管理"));
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    resize(450, 600);
    setModal(true);
    auto* grid = new QGridLayout(this);
    table = new QTableWidget(this);
    SetHeaderColumns(table, {{QStringLiteral("昵称"), 180}});
    grid->addWidget(table, 0, 0, 6, 4);
    auto* add = new QPushButton(QStringLiteral("+"), this);
    auto* remove = new QPushButton(QStringLiteral("-"), this);
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    grid->addWidget(add, 1, 5);
    grid->addWidget(remove, 2, 5);
    grid->addWidget(save, 4, 5);
    grid->addWidget(cancel, 5, 5);
    connect(add, &QPushButton::clicked, this, &DialogBlackList::on_pushButton_add_security_clicked);
    connect(remove, &QPushButton::clicked, this, &DialogBlackList::on_pushButton_remove_security_clicked);
    connect(save, &QPushButton::clicked, this, &DialogBlackList::on_pushButton_save_clicked);
    connect(cancel, &QPushButton::clicked, this, &DialogBlackList::on_pushButton_cancel_clicked);
    // Without a hub the table can still be edited, but no reply reaches this dialog.
    if (DataSignal* hub = GetDataSignal())
        connect(hub, &DataSignal::SigSaveBlackName, this, &DialogBlackList::handle_save_black_name_from_server);

    const QStringList names = SplitNameList(blackList, kMaxBlackList);
    for (int i = 0; i < names.size(); ++i) {
        // Row i must exist before its cell is set; inserting it creates the cells that the name
        // then replaces.
        InsertTableRow(table, i, Qt::AlignLeft);
        SetCellText(table, i, 0, names[i]);
    }
    Dialogs::Exec(this);
}

void DialogBlackList::on_pushButton_add_security_clicked()
{
    // Tested before inserting, so the hundredth row is still accepted and the next one is refused.
    if (table->rowCount() >= kMaxBlackList) {
        Dialogs::Critical(this, QStringLiteral("提示："), QStringLiteral("黑名单人数不能超过100个。"));
        return;
    }
    table->insertRow(table->rowCount());
}

void DialogBlackList::on_pushButton_remove_security_clicked()
{
    const int row = table->currentRow();
    if (row >= 0)
        table->removeRow(row);
}

void DialogBlackList::on_pushButton_cancel_clicked()
{
    close();
}

// Leaves the window open: closing is left to the reply handler, so that a refused list can be
// corrected and sent again.
void DialogBlackList::on_pushButton_save_clicked()
{
    QStringList names;
    for (int row = 0; row < table->rowCount(); ++row)
        names << CellText(table, row, 0);
    // Set before sending, so that a reply arriving during the call is not ignored.
    savePending = true;
    SendJson(16, 6, BlackListSave(CurrentUserName(), CleanNameList(names)), false);
}

// Handles three outcomes: status 0 is a general failure, the table name "failed" means a name was
// refused and data holds that name, and otherwise data is the list as confirmed. Both failures
// keep the dialog open with its rows intact.
void DialogBlackList::handle_save_black_name_from_server(QString replyTable, QString data, int status)
{
    // Replies to another window's request are not ours.
    if (!savePending)
        return;
    if (status == 0) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("保存失败，请重新保存！"));
        return;
    }
    if (replyTable == QLatin1String("failed")) {
        Dialogs::Critical(this, QStringLiteral("错误："), QStringLiteral("保存失败,无效的用户昵称：%1！").arg(data));
        return;
    }
    savePending = false;
    Dialogs::Information(this, QStringLiteral("提示："), QStringLiteral("保存成功！"));
    // Takes the text from the reply, not from the table, so the caller holds the list the server
    // confirmed.
    blackList = data;
    close();
}
