/*
 * Moves pictures between disk, Base64 text, pixmaps and a text editor. LoadImageFile hands out the
 * file's bytes untouched; ImageBytesToBase64 decodes them and writes the pixmap through
 * QDataStream, a form that Base64ToBytes followed by BytesToPixmap undoes. InsertImageIntoTextEdit
 * works from picture file bytes instead, not from that serialised form.
 */
#include "foundation/ImageHelpers.h"

#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>

bool LoadImageFile(QByteArray& out, const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("打开图片失败!");
        return false;
    }
    // Refuses an oversized file before reading it; exactly 614400 bytes still passes.
    if (file.size() > kMaxImageFileBytes) {
        error = QStringLiteral("图片大小不能超过600k!");
        return false;
    }
    // One byte past the limit, so a file whose size is not known up front
    // (a pipe, a growing file) is refused as well.
    const QByteArray bytes = file.read(kMaxImageFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("读取图片失败!");
        return false;
    }
    if (bytes.size() > kMaxImageFileBytes) {
        error = QStringLiteral("图片大小不能超过600k!");
        return false;
    }
    // Assigned last, so a failed load leaves the caller's earlier bytes in out.
    out = bytes;
    return true;
}

QString ImageBytesToBase64(const QByteArray& bytes)
{
    const QPixmap pixmap = QPixmap::fromImage(QImage::fromData(bytes));
    QByteArray serialised;
    QDataStream stream(&serialised, QIODevice::WriteOnly);
    stream << pixmap;
    return QString::fromLatin1(serialised.toBase64());
}

QByteArray Base64ToBytes(const QString& text)
{
    return QByteArray::fromBase64(text.toLocal8Bit());
}

QPixmap BytesToPixmap(const QByteArray& bytes)
{
    QPixmap pixmap;
    QDataStream stream(bytes);
    stream >> pixmap;
    return pixmap;
}

bool InsertImageIntoTextEdit(QTextEdit* edit, const QByteArray& bytes, const QString& name, int height)
{
    if (!edit || bytes.isEmpty())
        return false;
    const QUrl url(name);
    edit->document()->addResource(QTextDocument::ImageResource, url, bytes);

    const QImage image = QImage::fromData(bytes);
    QTextImageFormat format;
    // The format refers to the picture by name only, so this must match the URL the resource was
    // added under.
    format.setName(url.toString());
    if (image.width() > 0 && image.height() > 0) {
        format.setHeight(height);
        // Multiplying first keeps the ratio in integers: 800 x 600 at height 150 gives 120000 /
        // 600 = 200.
        format.setWidth(height * image.width() / image.height());
    } else {
        format.setHeight(100);
        format.setWidth(100);
    }
    edit->textCursor().insertImage(format);
    return true;
}
