/*
 * Shows one numbered tip at a time and moves through the numbers in a ring. The constructor reads
 * the highest number once into count, so tips added later do not appear in an open dialog. The
 * page slots change current and then call ShowCurrentTip, which fetches the text anew for each
 * page.
 */
#include "ui/shell/DialogTip.h"

#include "app/SqlHelpers.h"
#include "foundation/DialogSeam.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

// Works on a copy. The four stored characters a, backslash, n, b become three: a, line feed, b.
// There is no way to escape the sequence, so a doubled backslash before n is still turned into a
// backslash and a line feed.
QString ExpandTipText(const QString& stored)
{
    QString text = stored;
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\\t"), QLatin1String("\t"));
    return text;
}

DialogTip::DialogTip(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("每日提示"));

    auto* prior = new QPushButton(QStringLiteral("上一条"), this);
    prior->setObjectName(QStringLiteral("pushButton_prior"));
    connect(prior, &QPushButton::clicked, this, &DialogTip::on_pushButton_prior_clicked);
    auto* next = new QPushButton(QStringLiteral("下一条"), this);
    next->setObjectName(QStringLiteral("pushButton_next"));
    connect(next, &QPushButton::clicked, this, &DialogTip::on_pushButton_next_clicked);
    auto* closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("pushButton_close"));
    connect(closeButton, &QPushButton::clicked, this, &DialogTip::on_pushButton_close_clicked);
    closeButton->setDefault(true);

    // Has to be read before ShowCurrentTip() at the end of the constructor, which tests it.
    count = GetMaxTipNo();

    tipBox = new QTextEdit(QStringLiteral("欢迎！"), this);
    tipBox->setObjectName(QStringLiteral("textEdit_tip"));
    tipBox->setReadOnly(true);
    tipBox->setStyleSheet(
        QStringLiteral("QTextEdit{color:blue;font-weight:bold;font-size:18pt;font-family:\"微软雅黑\";}"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tipBox);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(prior);
    buttons->addWidget(next);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    ShowCurrentTip();
}

DialogTip::~DialogTip() = default;

void DialogTip::ShowCurrentTip()
{
    // With a count of -1 no tip is looked up and the greeting set in the constructor stays.
    if (count == -1)
        return;
    // setText() detects rich text by itself, so a tip that contains HTML tags is shown formatted.
    tipBox->setText(ExpandTipText(GetTipText(current)));
}

// With one tip or none, turning pages would change nothing on screen.
bool DialogTip::SayWhenNoTips()
{
    if (count > 1)
        return false;
    Dialogs::Information(this, QStringLiteral("每日提示："), QStringLiteral("暂无更多提示。"));
    return true;
}

void DialogTip::on_pushButton_next_clicked()
{
    if (SayWhenNoTips())
        return;
    // With 5 tips, going on from 5 makes 6, which is above count and wraps to 1. The check above
    // guarantees a count of at least 2 here.
    if (++current > count)
        current = 1;
    ShowCurrentTip();
}

void DialogTip::on_pushButton_prior_clicked()
{
    if (SayWhenNoTips())
        return;
    // With 5 tips, going back from 1 makes 0, which is below 1 and wraps to 5.
    if (--current < 1)
        current = count;
    ShowCurrentTip();
}

void DialogTip::on_pushButton_close_clicked()
{
    close();
}
