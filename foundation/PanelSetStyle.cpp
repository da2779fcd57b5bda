#include "foundation/PanelSetStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>

PanelSetStyle::PanelSetStyle()
    : QDialog(nullptr)
{
    setWindowTitle(QStringLiteral("窗口风格"));
    setWindowFlags(Qt::WindowCloseButtonHint);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("当前:"), this), 0, 0);
    labelCurrent = new QLabel(QString::fromLatin1(QApplication::style()->metaObject()->className()), this);
    labelCurrent->setObjectName(QStringLiteral("label_current"));
    grid->addWidget(labelCurrent, 0, 1);

    grid->addWidget(new QLabel(QStringLiteral("选项:"), this), 1, 0);
    comboStyle = new QComboBox(this);
    comboStyle->setObjectName(QStringLiteral("comboBox_style"));
    comboStyle->addItems(QStyleFactory::keys());
    grid->addWidget(comboStyle, 1, 1);
    auto* button = new QPushButton(QStringLiteral("设置"), this);
    button->setObjectName(QStringLiteral("pushButton_set"));
    grid->addWidget(button, 1, 2);
    connect(button, &QPushButton::clicked, this, &PanelSetStyle::on_pushButton_set_clicked);
}

void PanelSetStyle::on_pushButton_set_clicked()
{
    // The label keeps the style the dialog was opened with.
    if (QStyle* style = QStyleFactory::create(comboStyle->currentText()))
        QApplication::setStyle(style);
}
