#include "ui/mainwindow/DefaultBackground.h"

#include <QLinearGradient>
#include <QPainter>

QColor DefaultBackgroundTop()
{
    return QColor(14, 38, 64);
}

QColor DefaultBackgroundBottom()
{
    return QColor(34, 70, 104);
}

QPixmap MakeDefaultBackground()
{
    // Drawn scaled over the window, so a modest size serves every screen.
    QPixmap picture(800, 500);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 0, picture.height());
    gradient.setColorAt(0, DefaultBackgroundTop());
    gradient.setColorAt(1, DefaultBackgroundBottom());
    painter.fillRect(picture.rect(), gradient);
    return picture;
}
