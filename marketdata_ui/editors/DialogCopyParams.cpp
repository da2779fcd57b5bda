/*
 * Asks for a source and a target date and passes them, with the table name given at construction,
 * to CopyParamsToDate. The result code and the count of failed points decide which single message
 * box answers a click. The dialog does not close itself after a copy, so another pair of dates can
 * follow.
 */
#include "marketdata_ui/editors/DialogCopyParams.h"

#include "foundation/DateNumbers.h"
#include "foundation/DialogSeam.h"
#include "foundation/PackedDateTime.h"
#include "marketdata_ui/editors/ParamCopies.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

DialogCopyParams::DialogCopyParams(const QString& table)
    : QDialog(nullptr), table(table)
{
    setWindowTitle(QStringLiteral("复制%1参数").arg(KindName(table)));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setupUi();
    resize(200, 125);
}

QString DialogCopyParams::KindName(const QString& table)
{
    return ParamKindName(table);
}

void DialogCopyParams::setupUi()
{
    // The fields below are created without a parent; adding them to this layout makes them
    // children of the dialog, which then deletes them.
    auto* form = new QFormLayout(this);
    sourceDate = new QDateEdit(GetTodayDate());
    sourceDate->setObjectName(QStringLiteral("sourceDate"));
    sourceDate->setCalendarPopup(true);
    sourceDate->setDisplayFormat(QStringLiteral("yyyyMMdd"));
    sourceDate->setMaximumWidth(100);
    targetDate = new QDateEdit(GetTodayDate());
    targetDate->setObjectName(QStringLiteral("targetDate"));
    targetDate->setCalendarPopup(true);
    targetDate->setDisplayFormat(QStringLiteral("yyyyMMdd"));
    targetDate->setMaximumWidth(100);
    auto* copy = new QPushButton(QStringLiteral("复制"));
    copy->setMaximumWidth(100);
    form->addRow(QStringLiteral("来源日期"), sourceDate);
    form->addRow(QStringLiteral("目标日期"), targetDate);
    form->addRow(new QLabel, copy);
    connect(copy, &QPushButton::clicked, this, &DialogCopyParams::on_pushButton_copy_clicked);
}

void DialogCopyParams::SetSourceDate(const QString& date)
{
    // A text that is not yyyyMMdd gives an invalid date, which QDateEdit ignores, so the date
    // shown before stays.
    sourceDate->setDate(QDate::fromString(date, QStringLiteral("yyyyMMdd")));
}

void DialogCopyParams::on_pushButton_copy_clicked()
{
    const int from = DateToInt(sourceDate->date());
    const int to = DateToInt(targetDate->date());
    int failed = 0;
    // The result codes are looked at before the failure count: -2 stands for a table that cannot
    // be copied and -1 for a source date without data. Only past these two does the count tell a
    // partly failed copy from a complete one.
    const int result = CopyParamsToDate(table, from, to, &failed);
    if (result == -2) {
        Dialogs::Warning(this, QStringLiteral("警告"), QStringLiteral("当前支持'波动率'、'分红率'、'无风险利率'"));
    } else if (result == -1) {
        Dialogs::Critical(this, QStringLiteral("错误"),
                          QStringLiteral("日期%1没有%2数据").arg(from).arg(KindName(table)));
    } else if (failed > 0) {
        // A copy that lost points is no success.
        Dialogs::Critical(this, QStringLiteral("错误"),
                          QStringLiteral("%1条%2数据未能复制保存").arg(failed).arg(KindName(table)));
    } else {
        Dialogs::Information(this, QStringLiteral("通知"), QStringLiteral("数据复制保存成功"));
    }
}
