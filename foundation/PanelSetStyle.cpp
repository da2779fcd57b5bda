/*
 * Lets the user swap the widget style while the application runs. The constructor fills a box with
 * the style factory's keys and shows the current style in a label. The button's slot creates the
 * chosen style, installs it and refreshes the label. Both places word the label through
 * StyleDisplayName.
 */
#include "foundation/PanelSetStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>

QString StyleDisplayName(const QStyle* style)
{
    if (!style)
        return QString();
    // The factory names its styles by their key in lower case; the key as the
    // factory offers it reads as the choices in the box do.
    for (const QString& key : QStyleFactory::keys())
        if (key.compare(style->objectName(), Qt::CaseInsensitive) == 0)
            return key;
    QString name = QString::fromLatin1(style->metaObject()->className());
    // Longer than six characters, so that something remains once the Q and the Style are cut off.
    if (name.size() > 6 && name.startsWith(QLatin1Char('Q')) && name.endsWith(QLatin1String("Style")))
        name = name.mid(1, name.size() - 6);
    return name;
}

PanelSetStyle::PanelSetStyle()
    : QDialog(nullptr)
{
    setWindowTitle(QStringLiteral("窗口风格"));
    setWindowFlags(Qt::WindowCloseButtonHint);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("当前:"), this), 0, 0);
    labelCurrent = new QLabel(StyleDisplayName(QApplication::style()), this);
    labelCurrent->setObjectName(QStringLiteral("label_current"));
    grid->addWidget(labelCurrent, 0, 1);

    grid->addWidget(new QLabel(QStringLiteral("选项:"), this), 1, 0);
    comboStyle = new QComboBox(this);
    comboStyle->setObjectName(QStringLiteral("comboBox_style"));
    // The box opens on the first key listed, which need not be the current style.
    comboStyle->addItems(QStyleFactory::keys());
    grid->addWidget(comboStyle, 1, 1);
    auto* button = new QPushButton(QStringLiteral("设置"), this);
    button->setObjectName(QStringLiteral("pushButton_set"));
    grid->addWidget(button, 1, 2);
    connect(button, &QPushButton::clicked, this, &PanelSetStyle::on_pushButton_set_clicked);
}

void PanelSetStyle::on_pushButton_set_clicked()
{
    // create returns null for a key it does not know; style and label then stay as they were.
    // setStyle takes ownership of the new object.
    if (QStyle* style = QStyleFactory::create(comboStyle->currentText())) {
        QApplication::setStyle(style);
        labelCurrent->setText(StyleDisplayName(QApplication::style()));
    }
}
