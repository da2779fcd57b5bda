/*
 * Follows a picture through the helpers: loaded from a file under a size limit, turned into base64
 * text of a serialised pixmap and back, and inserted into a text edit at a given height. The
 * pictures are drawn in memory and the files written to a temporary directory, so no test data is
 * needed. The pixmap and text-edit cases need a running application object.
 */
#include "foundation/ImageHelpers.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

#include <vector>

namespace {

QByteArray PngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage has undefined pixels until it is filled.
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// True only if the file opened and took all the bytes. The QFile closes on return, so the data is
// on disk before the next read.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A text document keeps an image as a fragment whose character format is an image format, so the
// search goes through the fragments of each block.
std::vector<QTextImageFormat> ImagesIn(const QTextDocument* document)
{
    std::vector<QTextImageFormat> images;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                images.push_back(format.toImageFormat());
        }
    }
    return images;
}

TEST(ImageFile, SizeLimitAndErrors)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString atLimit = dir.filePath("at_limit.bin");
    const QString overLimit = dir.filePath("over_limit.bin");
    // The limit is 600 * 1024 = 614400 bytes and is itself allowed; one byte more is refused.
    ASSERT_TRUE(WriteFile(atLimit, QByteArray(614400, 'a')));
    ASSERT_TRUE(WriteFile(overLimit, QByteArray(614401, 'b')));

    QByteArray out;
    QString error;
    EXPECT_TRUE(LoadImageFile(out, atLimit, error));
    EXPECT_EQ(out, QByteArray(614400, 'a'));
    EXPECT_TRUE(error.isEmpty());

    // A marker value that shows whether a refused load leaves the caller's bytes alone.
    out = "kept";
    EXPECT_FALSE(LoadImageFile(out, overLimit, error));
    EXPECT_EQ(error, QStringLiteral("图片大小不能超过600k!"));
    EXPECT_EQ(out, QByteArray("kept"));

    EXPECT_FALSE(LoadImageFile(out, dir.filePath("missing.png"), error));
    EXPECT_EQ(error, QStringLiteral("打开图片失败!"));
}

TEST(ImageFile, ReadFailure)
{
    // Reading from address 0 of the process's own memory fails with EIO,
    // although the file opens.
    QFile probe(QStringLiteral("/proc/self/mem"));
    if (!probe.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "/proc/self/mem cannot be opened here";
    probe.close();

    QByteArray out;
    QString error;
    EXPECT_FALSE(LoadImageFile(out, QStringLiteral("/proc/self/mem"), error));
    EXPECT_EQ(error, QStringLiteral("读取图片失败!"));
}

TEST(ImageBase64, RoundTripKeepsThePicture)
{
    const QString text = ImageBytesToBase64(PngBytes(40, 30));
    ASSERT_FALSE(text.isEmpty());

    const QByteArray serialised = Base64ToBytes(text);
    // Qt 5's pixmap stream form: a big-endian 32-bit 1, then the picture as PNG.
    ASSERT_GT(serialised.size(), 8);
    // The length is given because the literal starts with zero bytes, at which a plain C string
    // would end.
    EXPECT_EQ(serialised.left(4), QByteArray("\x00\x00\x00\x01", 4));
    EXPECT_EQ(serialised.mid(4, 4), QByteArray("\x89PNG"));

    const QPixmap pixmap = BytesToPixmap(serialised);
    EXPECT_EQ(pixmap.size(), QSize(40, 30));
}

TEST(ImageBase64, NoPictureAndBadInput)
{
    // Bytes that are no picture give the serialisation of an empty pixmap.
    const QByteArray empty = Base64ToBytes(ImageBytesToBase64(QByteArray("not a picture")));
    EXPECT_TRUE(BytesToPixmap(empty).isNull());
    EXPECT_TRUE(BytesToPixmap(QByteArray()).isNull());
    // The 4 header bytes plus the 7 of the word make 11. The header is right but no PNG follows,
    // so the pixmap stays null.
    EXPECT_TRUE(BytesToPixmap(QByteArray("\x00\x00\x00\x01garbage", 11)).isNull());

    // Characters outside the alphabet are skipped.
    EXPECT_EQ(Base64ToBytes(QStringLiteral("aGVs\nbG8=")), QByteArray("hello"));
    // Without the foreign character, aGVs decodes to hel and bG8= to lo.
    EXPECT_EQ(Base64ToBytes(QString::fromUtf8("aGVs中bG8=")), QByteArray("hello"));
    EXPECT_TRUE(Base64ToBytes(QString()).isEmpty());
}

TEST(ImageTextEdit, InsertsScaledToHeight)
{
    QTextEdit edit;
    const QByteArray png = PngBytes(400, 200);
    // The blank and the Chinese characters check that such a name survives the way through QUrl
    // further down.
    const QString name = QStringLiteral("/tmp/图片 1.png");

    EXPECT_FALSE(InsertImageIntoTextEdit(&edit, QByteArray(), name, 100));
    EXPECT_TRUE(ImagesIn(edit.document()).empty());

    ASSERT_TRUE(InsertImageIntoTextEdit(&edit, png, name, 100));
    // Bytes that are no picture still count as inserted and take a 100 by 100 square, whereas
    // empty bytes are refused above.
    ASSERT_TRUE(InsertImageIntoTextEdit(&edit, QByteArray("no picture"), QStringLiteral("bad"), 100));

    const auto images = ImagesIn(edit.document());
    ASSERT_EQ(images.size(), 2u);
    // The width keeps the proportions: 400 * 100 / 200 = 200.
    EXPECT_EQ(images[0].width(), 200);
    EXPECT_EQ(images[0].height(), 100);
    EXPECT_EQ(images[1].width(), 100);
    EXPECT_EQ(images[1].height(), 100);

    // The original bytes stay reachable under the image's name, as the chat
    // sender reads them back.
    const QVariant resource = edit.document()->resource(QTextDocument::ImageResource, QUrl(images[0].name()));
    EXPECT_EQ(resource.toByteArray(), png);
}

} // namespace
