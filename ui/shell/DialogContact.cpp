#include "ui/shell/DialogContact.h"

#include "app/DataDirs.h"
#include "foundation/Logger.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

const char* const kMail = "service@velk-fintech.cn";
const char* const kPhone = "400-820-6606";

QLineEdit* ContactLine(const QString& text, const char* name, QWidget* parent)
{
    auto* line = new QLineEdit(text, parent);
    line->setObjectName(QLatin1String(name));
    line->setReadOnly(true);
    line->setAlignment(Qt::AlignCenter);
    return line;
}

// The width a window manager's title bar needs for the whole title: the text
// in a bold title font, the window icon on the left and the close button on
// the right.
int TitleBarNeeds(const QString& title)
{
    QFont font = QApplication::font();
    font.setBold(true);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.2);
    return QFontMetrics(font).horizontalAdvance(title) + 120;
}

} // namespace

DialogContact::DialogContact(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Brennic科技 衍生品综合服务商"));
    resize(qMax(256, TitleBarNeeds(windowTitle())), 360);

    // A missing or unreadable picture leaves its place empty: the contact
    // details are what the user came for. One log line says why.
    const QString path = PathInRootDir(QStringLiteral("qrcode_8.jpg"));
    QPixmap picture;
    if (!QFileInfo::exists(path))
        Logger::Instance().Print(Logger::Warn, "NOT found bg:%s", path.toUtf8().constData());
    else if (!picture.load(path))
        Logger::Instance().Print(Logger::Warn, "Cannot read the picture %s", path.toUtf8().constData());

    setStyleSheet(QStringLiteral("QLineEdit { border-color:green; border:1px;}"));
    auto* qr = new QLabel(this);
    qr->setObjectName(QStringLiteral("label_qrcode"));
    if (!picture.isNull())
        qr->setPixmap(picture);
    qr->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(qr);
    layout->addWidget(new QLabel(QStringLiteral("电子邮件："), this));
    layout->addWidget(ContactLine(QLatin1String(kMail), "lineEdit_mail", this));
    layout->addWidget(new QLabel(QStringLiteral("联系电话："), this));
    layout->addWidget(ContactLine(QLatin1String(kPhone), "lineEdit_phone", this));
    if (picture.isNull()) {
        // Without a picture its empty place took the upper half of the window:
        // it goes, and the window is as tall as the details.
        qr->hide();
        layout->activate();
        resize(width(), sizeHint().height());
    }
}

DialogContact::~DialogContact() = default;
