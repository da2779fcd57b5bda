/*
 * Collects a source, a code, a date span and a target source in a small form and copies the
 * matching points on save. The save slot packs the fields into one request, has it checked, and
 * runs it only when the check finds no problem. Each outcome ends in one message box. The edits
 * are public members, so an opener can prefill them before showing the dialog.
 */
#include "marketdata_ui/data_market/DialogCopySource.h"

#include "foundation/DialogSeam.h"
#include "foundation/PackedDateTime.h"
#include "marketdata_ui/data_market/SourceCopy.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QDateEdit* MakeDateEdit()
{
    auto* edit = new QDateEdit(GetTodayDate());
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setMaximumWidth(120);
    return edit;
}

QLineEdit* MakeLineEdit()
{
    auto* edit = new QLineEdit;
    edit->setMaximumWidth(120);
    return edit;
}

} // namespace

// The base gets a null parent, so no other widget deletes this dialog and its creator has to.
DialogCopySource::DialogCopySource(const QString& tableName, QWidget*)
    : QDialog(nullptr), table(tableName), codeLabel(SourceCopyCodeLabel(tableName))
{
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("数据另存为"));
    resize(200, 200);

    currentSourceEdit = MakeLineEdit();
    codeEdit = MakeLineEdit();
    startDateEdit = MakeDateEdit();
    endDateEdit = MakeDateEdit();
    targetSourceEdit = MakeLineEdit();
    auto* save = new QPushButton(QStringLiteral("保存"));
    save->setMaximumWidth(100);
    connect(save, &QPushButton::clicked, this, &DialogCopySource::on_pushButton_save_clicked);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("当前来源"), currentSourceEdit);
    form->addRow(codeLabel, codeEdit);
    form->addRow(QStringLiteral("区段开始"), startDateEdit);
    form->addRow(QStringLiteral("区段结束"), endDateEdit);
    form->addRow(QStringLiteral("目标来源"), targetSourceEdit);
    form->addRow(new QLabel, save);
}

void DialogCopySource::on_pushButton_save_clicked()
{
    SourceCopyRequest request;
    request.table = table;
    request.currentSource = currentSourceEdit->text();
    request.code = codeEdit->text();
    // The edits show yyyy-MM-dd but the request carries yyyyMMdd: 2024-03-05 goes out as 20240305.
    request.startDate = startDateEdit->date().toString(QStringLiteral("yyyyMMdd"));
    request.endDate = endDateEdit->date().toString(QStringLiteral("yyyyMMdd"));
    request.targetSource = targetSourceEdit->text();
    const SourceCopyProblem problem = CheckSourceCopy(request);
    // An empty text means the request may run. Otherwise nothing is copied and the form keeps its
    // input for correction.
    if (!problem.text.isEmpty()) {
        Dialogs::Critical(this, problem.title, problem.text);
        return;
    }
    // A negative return is reported as no data to copy. Otherwise failed decides: 3 points that
    // could not be written end in the error box, not the success one.
    int failed = 0;
    if (RunSourceCopy(request, &failed) < 0) {
        Dialogs::Warning(this, QStringLiteral("警告"), QStringLiteral("另存为的数据为空"));
        return;
    }
    if (failed > 0) {
        Dialogs::Critical(this, QStringLiteral("错误"),
                          QStringLiteral("数据另存为未完成：%1个数据点写入失败，请检查日志!").arg(failed));
        return;
    }
    Dialogs::Information(this, QStringLiteral("通知"), QStringLiteral("数据另存为成功"));
}
