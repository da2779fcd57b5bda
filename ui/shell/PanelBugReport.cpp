/*
 * Collects a problem report with an optional picture, sends it as a JSON request and waits for the
 * reply on the signal hub. Pictures from the clipboard, a file or the screen overlay are put into
 * the description document, and ReadDescription separates text and picture again on submit. The
 * flag reportPending ties a request to its reply. A successful reply clears the form, closes the
 * window and starts a timer that keeps the submit button disabled until the countdown ends.
 */
#include "ui/shell/PanelBugReport.h"

#include "foundation/DialogSeam.h"
#include "foundation/ImageHelpers.h"
#include "foundation/Logger.h"
#include "foundation/MachineIds.h"
#include "net/ClientFacade.h"
#include "net/DataSignal.h"
#include "ui/capture/ScreenShot.h"
#include "ui/widgets/ComboFactories.h"

#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTimerEvent>
#include <QUrl>

#include <cstring>

namespace {

const QString kError = QStringLiteral("错误：");
// Both limits are compared with QString::size(), which counts UTF-16 units, so a character outside
// the basic plane, such as an emoji, counts as two. The message boxes spell out 64 and 1024 and
// must change together with these values.
constexpr int kMaxTitle = 64;
constexpr int kMaxDescription = 1024;
constexpr int kPictureHeight = 100;

// The bytes of a picture resource of the document, whichever form it was added in.
QByteArray ResourceBytes(const QTextDocument* document, const QString& name)
{
    const QVariant resource = document->resource(QTextDocument::ImageResource, QUrl(name));
    // Bytes are passed on unchanged, in whatever format they were added. The image and pixmap
    // forms hold no encoded file and are written as PNG below, which loses nothing.
    if (resource.type() == QVariant::ByteArray)
        return resource.toByteArray();
    QImage image;
    if (resource.type() == QVariant::Image)
        image = resource.value<QImage>();
    else if (resource.type() == QVariant::Pixmap)
        image = resource.value<QPixmap>().toImage();
    // A name the document does not know gives an invalid variant, which also ends here with no
    // bytes.
    if (image.isNull())
        return QByteArray();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString DiskSerial()
{
    char serial[1024] = {};
    DiskInfo disk;
    // Any result other than 0 counts as a failure and yields an empty serial number, so the report
    // can still be sent.
    if (disk.GetSerialNumber(serial) != 0)
        return QString();
    // The buffer starts zeroed and the length search stops one byte before its end, so at most
    // 1023 characters are taken, even if no terminator is found.
    return QString::fromLatin1(serial, static_cast<int>(qstrnlen(serial, sizeof serial - 1)));
}

QString CpuId()
{
    // Zeroed, so the text is empty if nothing is written into it.
    char cpu[32] = {};
    GetCpuId(cpu);
    return QString::fromLatin1(cpu);
}

} // namespace

// The same constant goes into the request and is compared with the reply, so the two cannot drift
// apart.
const char* const PanelBugReport::kTable = "log_user_bug";

PanelBugReport::PanelBugReport() : QWidget(nullptr)
{
    setWindowTitle(QStringLiteral("建议与意见"));
    resize(400, 600);

    // The widgets are created without a parent; adding them to the grid below makes them children
    // of the panel. One that is left out of the grid would not be owned by it.
    labelStatus = new QLabel;
    labelStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    editContact = new QLineEdit;
    editTitle = new QLineEdit;
    editTitle->setPlaceholderText(QStringLiteral("问题简述"));
    editDescription = new QTextEdit;
    editDescription->setPlaceholderText(QStringLiteral("问题详细描述"));
    comboContact = CreateContactTypeCombo();

    auto* buttonUpload = new QPushButton(QStringLiteral("上传文件"));
    auto* buttonClipboard = new QPushButton(QStringLiteral("剪贴板"));
    auto* buttonScreen = new QPushButton(QStringLiteral("截屏"));
    buttonScreen->setToolTip(QStringLiteral("可按下Alt+PrintScreen截取当前窗口"));
    auto* buttonClose = new QPushButton(QStringLiteral("关闭"));
    buttonSubmit = new QPushButton(QStringLiteral("提交"));
    connect(buttonUpload, &QPushButton::clicked, this, &PanelBugReport::on_pushButton_upload_clicked);
    connect(buttonClipboard, &QPushButton::clicked, this, &PanelBugReport::on_pushButton_clipboard_clicked);
    connect(buttonScreen, &QPushButton::clicked, this, &PanelBugReport::on_pushButton_screen_clicked);
    connect(buttonClose, &QPushButton::clicked, this, &QWidget::close);
    connect(buttonSubmit, &QPushButton::clicked, this, &PanelBugReport::on_pushButton_report_clicked);

    // Without a hub the form can still be sent, but handle_data_inserted is not called, so the
    // form is not cleared and the button is not locked.
    if (DataSignal* hub = GetDataSignal())
        connect(hub, &DataSignal::SigDataInserted, this, &PanelBugReport::handle_data_inserted);
    else
        LOG_ERROR("PanelBugReport: no signal hub, replies to problem reports will not arrive.");

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("您的联系方式：")), 0, 0);
    grid->addWidget(comboContact, 0, 1);
    grid->addWidget(editContact, 0, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("问题简述：")), 1, 0);
    grid->addWidget(editTitle, 2, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("问题详细描述：")), 3, 0);
    grid->addWidget(editDescription, 4, 0, 1, 4);
    grid->addWidget(buttonScreen, 5, 0);
    grid->addWidget(buttonClipboard, 5, 1);
    grid->addWidget(buttonUpload, 5, 3);
    grid->addWidget(buttonClose, 6, 0);
    grid->addWidget(buttonSubmit, 6, 3);
    grid->addWidget(labelStatus, 7, 1, 1, 3);
}

PanelBugReport::~PanelBugReport()
{
    // The overlay has no parent: it goes with the panel that made it.
    delete screenShot;
}

// Walks the document block by block and fragment by fragment, joining the text and taking the
// first picture as base64. Paragraph ends are not fragments and add nothing: the paragraphs "ab"
// and "cd" give "abcd". Both outputs are cleared first, so old content of the caller's strings
// does not survive.
void PanelBugReport::ReadDescription(const QTextEdit* edit, QString& plainText, QString& picture)
{
    plainText.clear();
    picture.clear();
    bool pictureTaken = false;
    const QTextDocument* document = edit->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat() && format.toImageFormat().isValid()) {
                // Only the first picture goes into the report. The flag is set even if its bytes
                // could not be read, so a later picture does not take its place.
                if (!pictureTaken) {
                    picture = ImageBytesToBase64(ResourceBytes(document, format.toImageFormat().name()));
                    pictureTaken = true;
                }
                // A picture's fragment contains a placeholder character; skipping it keeps that
                // character out of the text and its length.
                continue;
            }
            plainText += fragment.text();
        }
    }
}

// The checks run before the machine's ids are read or anything is sent. The first one that fails
// shows its box and returns with the input untouched.
void PanelBugReport::on_pushButton_report_clicked()
{
    // Trimmed, so a contact made only of blanks is refused as empty.
    const QString contact = editContact->text().trimmed();
    if (contact.isEmpty()) {
        Dialogs::Critical(this, kError, QStringLiteral("请填写联系方式！"));
        return;
    }
    const QString title = editTitle->text();
    if (title.isEmpty()) {
        Dialogs::Critical(this, kError, QStringLiteral("问题简述不能为空！"));
        return;
    }
    if (title.size() > kMaxTitle) {
        Dialogs::Critical(this, kError, QStringLiteral("问题简述不能超过64个字！"));
        return;
    }
    QString description;
    QString picture;
    ReadDescription(editDescription, description, picture);
    // Only the text counts towards the limit; pictures in the description use up none of it.
    if (description.size() > kMaxDescription) {
        Dialogs::Critical(this, kError, QStringLiteral("问题描述不能超过1024个字！"));
        return;
    }
    pictureText = picture;

    QJsonObject report;
    report.insert(QStringLiteral("table"), QLatin1String(kTable));
    report.insert(QStringLiteral("User"), CurrentUserName());
    report.insert(QStringLiteral("ContactType"), comboContact->currentText());
    report.insert(QStringLiteral("Contact"), contact);
    report.insert(QStringLiteral("HD_NO"), DiskSerial());
    report.insert(QStringLiteral("CPU_NO"), CpuId());
    report.insert(QStringLiteral("Title"), title);
    report.insert(QStringLiteral("Description"), description);
    report.insert(QStringLiteral("ScreenShots"), pictureText);
    report.insert(QStringLiteral("Version"), QStringLiteral("1.0.1"));
    report.insert(QStringLiteral("CommitTime"),
                  QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    QJsonObject request;
    request.insert(QStringLiteral("sql"), report);
    // Set before the send, so a reply that arrives while the call is still running is not ignored.
    reportPending = true;
    SendJsonFragmented(15, 10, request);
}

void PanelBugReport::handle_data_inserted(QString table, int status)
{
    // The hub carries the replies of every window's inserts: only the reply
    // to a report of this panel may clear what the user typed.
    if (!reportPending || table != QLatin1String(kTable))
        return;
    // Cleared before a box opens: a modal box keeps handling events, and a second reply arriving
    // meanwhile must not be taken for this report's.
    reportPending = false;
    // Here 0 means failure and every other value success. After a failure the input stays and the
    // button remains usable, so the user can submit again.
    if (status == 0) {
        Dialogs::Critical(this, kError, QStringLiteral("提交失败，请重新提交！"));
        return;
    }
    Dialogs::Information(this, QStringLiteral("感谢！"), QStringLiteral("您提交的问题我们会尽快解决！"));
    pictureText.clear();
    comboContact->setCurrentIndex(0);
    editContact->clear();
    editTitle->clear();
    editDescription->clear();
    // Only one timer id is remembered. A timer still running has to be stopped first, or its ticks
    // would go on with nothing left to stop them.
    if (countdownTimerId != -1)
        killTimer(countdownTimerId);
    countdown = kLockSeconds;
    countdownTimerId = startTimer(1000);
    // The lock starts with a successful reply, not with the click on submit.
    buttonSubmit->setEnabled(false);
    // Closing hides the window. As long as the panel object exists its timer events still arrive,
    // so the countdown goes on out of sight.
    close();
}

void PanelBugReport::timerEvent(QTimerEvent* event)
{
    // Timers other than the countdown belong to the base class. An id of -1 means that no
    // countdown is running.
    if (!event || event->timerId() != countdownTimerId || countdownTimerId == -1) {
        QWidget::timerEvent(event);
        return;
    }
    // If kLockSeconds were 60, the first tick would show 59 and the 60th would reach 0 and free
    // the button.
    --countdown;
    if (countdown <= 0) {
        labelStatus->clear();
        buttonSubmit->setEnabled(true);
        killTimer(countdownTimerId);
        // Back to the idle mark, which handle_data_inserted tests before it stops an old timer.
        countdownTimerId = -1;
        countdown = kLockSeconds;
        return;
    }
    labelStatus->setText(QStringLiteral(" %1秒后可再次提交").arg(countdown));
}

void PanelBugReport::on_pushButton_clipboard_clicked()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    const QImage image = clipboard->image();
    // A clipboard without a picture gives a null image; the click then does nothing and shows no
    // message.
    if (image.isNull())
        return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded as JPEG, which is lossy and has no transparency. If encoding fails,
    // the description is left as it was.
    if (!image.save(&buffer, "jpg"))
        return;
    InsertImageIntoTextEdit(editDescription, bytes, QStringLiteral("test"), kPictureHeight);
}

void PanelBugReport::on_pushButton_upload_clicked()
{
    // The home directory stands for the desk machines' picture drive.
    const QString file = Dialogs::GetOpenFileName(this, tr("上传bug截图："), QDir::homePath(),
                                                  tr("Images (*.jpg *.png *.bmp *.gif)"));
    // A cancelled file dialog also ends here and is reported in a box, unlike an empty clipboard.
    if (file.isEmpty()) {
        Dialogs::Critical(this, kError, QStringLiteral("未选择bug截图!"));
        return;
    }
    QByteArray bytes;
    QString error;
    // The file is read before the description is touched, so a failure shows the loader's own
    // error text and changes nothing.
    if (!LoadImageFile(bytes, file, error)) {
        Dialogs::Critical(this, kError, error);
        return;
    }
    InsertImageIntoTextEdit(editDescription, bytes, file, kPictureHeight);
}

void PanelBugReport::on_pushButton_screen_clicked()
{
    // One overlay for the panel's life; it puts its picture into the description itself.
    if (!screenShot)
        screenShot = new ScreenShot(editDescription, nullptr);
    else
        screenShot->resetCapture();
    // Reached by a new overlay and by a reused one, which has been reset before it is shown again.
    screenShot->show();
}
