/*
 * Shows a QR picture file, decodes it to text and turns the text box's content into a new picture.
 * The hidden path box ties the steps together: choosing or writing a file stores its path there,
 * and showing and decoding both read the file from that path. The picture on display and the one
 * decoded are separate loads, so decoding needs no earlier show. Writing ends by showing and
 * decoding the new file, and pricing decodes afresh before it passes the parameters to a pricing
 * window.
 */
#include "quotes/PanelQRCode.h"

#include "foundation/DialogSeam.h"
#include "foundation/TextHelpers.h"
#include "quotes/QRCode.h"
#include "quotes/QuoteSettings.h"
#include "quotes/QuotePricing.h"
#include "ui/mainwindow/PanelRegistry.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int kLabelSide = 500;
// The limit is compared with QString::size(), which counts UTF-16 units: 640 pass and 641 are
// refused.
constexpr int kMaxChars = 640;
constexpr int kPricingPanelId = 32;

// The format comes from the file's content, not its extension, so a bitmap saved under a .png name
// still loads. Returns false when the reader cannot produce an image.
bool ReadImageFile(const QString& path, QImage& out)
{
    QImageReader reader(path.trimmed());
    reader.setDecideFormatFromContent(true);
    return reader.read(&out);
}

} // namespace

PanelQRCode::PanelQRCode(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("二维码"));
    pathEdit = new QLineEdit(QuoteSettings::OfferedQRImagePath(), this);
    pathEdit->hide(); // not placed: changes only through load and write
    scaleEdit = new QLineEdit(QStringLiteral("0.3"), this);
    scaleEdit->setMaximumWidth(50);
    textEdit = new QTextEdit(this);
    textEdit->setMinimumWidth(300);
    textEdit->hide();
    statusEdit = new QLineEdit(this);
    statusEdit->setEnabled(false);
    statusEdit->hide();
    imageLabel = new QLabel(this);
    imageLabel->setFrameShape(QFrame::Box);
    imageLabel->setFixedSize(kLabelSide, kLabelSide);
    imageLabel->setStyleSheet(
        QStringLiteral("border-width: 1px;border-style: solid;border-color: rgb(255, 170, 0);"));

    auto* row = new QHBoxLayout;
    // The caption doubles as the object name, and hidden buttons are wired like visible ones.
    // Buttons join the row in call order, which is why scaleEdit is added between two calls.
    auto button = [&](const QString& text, void (PanelQRCode::*slot)(), bool visible) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(text);
        connect(b, &QPushButton::clicked, this, slot);
        b->setVisible(visible);
        row->addWidget(b);
        return b;
    };
    button(QStringLiteral("选择文件"), &PanelQRCode::on_pushButton_load_clicked, true);
    button(QStringLiteral("显示文件"), &PanelQRCode::on_pushButton_show_clicked, false);
    row->addWidget(scaleEdit);
    button(QStringLiteral("缩放"), &PanelQRCode::on_pushButton_scale_clicked, true);
    button(QStringLiteral("读取二维码"), &PanelQRCode::on_pushButton_read_clicked, false);
    button(QStringLiteral("Mini-FPML"), &PanelQRCode::on_pushButton_fpml_clicked, false);
    button(QStringLiteral("JSON"), &PanelQRCode::on_pushButton_json_clicked, false);
    button(QStringLiteral("生成二维码"), &PanelQRCode::on_pushButton_write_clicked, true);
    button(QStringLiteral("字数"), &PanelQRCode::on_pushButton_count_clicked, false);
    button(QStringLiteral("定价"), &PanelQRCode::on_pushButton_price_clicked, true);
    row->addStretch();

    auto* side = new QVBoxLayout;
    side->addWidget(textEdit);
    side->addWidget(statusEdit);
    auto* body = new QHBoxLayout;
    body->addWidget(imageLabel);
    body->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(body);
}

// Defined here, where QImage is complete: the header just forward-declares it, and unique_ptr
// needs the full type to delete it.
PanelQRCode::~PanelQRCode() = default;

void PanelQRCode::SetText(const QString& text)
{
    textEdit->setPlainText(text);
}

QString PanelQRCode::Text() const
{
    return textEdit->toPlainText();
}

QString PanelQRCode::Path() const
{
    return pathEdit->text();
}

void PanelQRCode::on_pushButton_load_clicked()
{
    const QString file = Dialogs::GetOpenFileName(this, QStringLiteral("选择图像"), QuoteSettings::OfferedQRImagePath(),
                                                  QStringLiteral("Images (*.png *.jpg *.bmp)"));
    if (file.isEmpty())
        return;
    pathEdit->setText(file);
    on_pushButton_show_clicked();
}

void PanelQRCode::on_pushButton_show_clicked()
{
    if (!image)
        image = std::make_unique<QImage>();
    if (!ReadImageFile(pathEdit->text(), *image)) {
        // Dropping the image keeps the member in step with the emptied label:
        // on_pushButton_scale_clicked then asks for a picture instead of scaling a failed load.
        image.reset();
        imageLabel->clear();
        Dialogs::Critical(this, QStringLiteral("打开图像失败"), QStringLiteral("打开图像失败!"));
        return;
    }
    // The member keeps its full size and just the pixmap is fitted to the label's width: 1000 x
    // 800 is shown as 500 x 400.
    if (image->width() == imageLabel->width())
        imageLabel->setPixmap(QPixmap::fromImage(*image));
    else
        imageLabel->setPixmap(QPixmap::fromImage(image->scaledToWidth(imageLabel->width(), Qt::FastTransformation)));
}

void PanelQRCode::on_pushButton_scale_clicked()
{
    if (!image) {
        Dialogs::Information(this, QStringLiteral("提示"), QStringLiteral("请先加载图像!\n点击“显示文件”"));
        return;
    }
    // Text that is no number converts to 0, which ends in the cleared label below. The factor
    // applies to the loaded image, not to what is shown, so repeated clicks do not add up: 400 x
    // 400 at 0.5 gives 200 x 200 however often it is pressed.
    const double f = scaleEdit->text().toDouble();
    const int w = static_cast<int>(image->width() * f);
    const int h = static_cast<int>(image->height() * f);
    if (w <= 0 || h <= 0) {
        imageLabel->clear();
        return;
    }
    imageLabel->setPixmap(QPixmap::fromImage(image->scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void PanelQRCode::on_pushButton_read_clicked()
{
    ReadCode();
}

bool PanelQRCode::ReadCode()
{
    textEdit->clear();
    // One box for what is missing: no picture chosen, a file that is no
    // picture, or a picture without a code.
    const QString path = pathEdit->text().trimmed();
    if (!QFileInfo(path).isFile()) {
        Dialogs::Information(this, QStringLiteral("提示"),
                             QStringLiteral("找不到二维码图片:\n%1\n请先点击“选择文件”。").arg(path));
        return false;
    }
    // A local image, so decoding leaves the displayed picture and its scale alone.
    QImage scratch;
    if (!ReadImageFile(pathEdit->text(), scratch)) {
        Dialogs::Critical(this, QStringLiteral("打开图像失败"), QStringLiteral("打开图像失败!"));
        return false;
    }
    const QString decoded = DecodeQRImage(scratch);
    if (decoded.isEmpty()) {
        Dialogs::Warning(this, QString(), QStringLiteral("未能从图片中读取信息!"));
        return false;
    }
    textEdit->setPlainText(decoded);
    return true;
}

void PanelQRCode::on_pushButton_count_clicked()
{
    statusEdit->setText(CountTextChars(textEdit->toPlainText()));
}

void PanelQRCode::on_pushButton_write_clicked()
{
    const QString text = textEdit->toPlainText();
    if (text.size() > kMaxChars) {
        Dialogs::Information(this, QStringLiteral("错误:"), QStringLiteral("字符串过长，无法生成二维码！"));
        return;
    }
    // A code of nothing decodes to a leg of "-": refused here, where it would be made.
    QString params = text;
    if (QRTextToParams(params).trimmed().isEmpty()) {
        Dialogs::Information(this, QStringLiteral("错误:"), QStringLiteral("无期权参数，无法生成二维码！"));
        return;
    }
    const QString file = Dialogs::GetSaveFileName(this, QStringLiteral("输入图片名称："),
                                                  QuoteSettings::OfferedQRImagePath(), QStringLiteral("Images (*.png)"));
    if (file.isEmpty())
        return;
    // The test is on the text after the last dot and is case-sensitive: a.b.png passes, while
    // a.PNG and a name without a dot do not.
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || file.mid(dot + 1) != QLatin1String("png")) {
        Dialogs::Information(this, QStringLiteral("错误:"), QStringLiteral("存储格式错误！"));
        return;
    }
    QString error;
    if (!WriteQRBmp(BuildQRLink(QuoteSettings::QRLinkEndpoint(), text), file, error)) {
        Dialogs::Critical(this, QStringLiteral("错误:"), error);
        return;
    }
    Dialogs::Information(this, QStringLiteral("提示:"), QStringLiteral("生成成功！"));
    // The path must be set first, as the show and read calls below take the file from it.
    pathEdit->setText(file);
    on_pushButton_show_clicked();
    // Saving the loaded image again makes the file's content PNG, to match its extension. A failed
    // load has left image null.
    if (image)
        image->save(file, "PNG");
    // Decoding the finished file replaces the typed text with what a reader of the code gets.
    on_pushButton_read_clicked();
}

void PanelQRCode::on_pushButton_fpml_clicked()
{
}

void PanelQRCode::on_pushButton_json_clicked()
{
}

void PanelQRCode::on_pushButton_price_clicked()
{
    // Without a decoded product there is nothing to price.
    if (!ReadCode())
        return;
    QString text = textEdit->toPlainText();
    const QString params = QRTextToParams(text);
    // A code without parameters would open a window on a leg of "-".
    if (params.trimmed().isEmpty()) {
        Dialogs::Warning(this, QString(), QStringLiteral("二维码中无期权参数!"));
        return;
    }
    // The window is made after the parameters are known to be there, so a refusal above leaves
    // none open.
    QWidget* pricing = CreatePanel(kPricingPanelId);
    if (!pricing)
        return;
    pricing->show();
    QuotePricing::ImportStructureText(pricing, params);
}
