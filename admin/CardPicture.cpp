/*
 * Converts card pictures between image file bytes, the stored Base64 text and a pixmap, and
 * computes the size to show them at. Writer and reader must use the same stream version, or stored
 * cards become unreadable.
 */
#include "admin/CardPicture.h"

#include <QDataStream>
#include <QImage>

QString CardPictureBase64(const QByteArray& fileBytes)
{
    // Bytes that are no image give a null pixmap, which is still written, as a stream without a
    // picture.
    const QPixmap pixmap = QPixmap::fromImage(QImage::fromData(fileBytes));
    QByteArray stream;
    QDataStream out(&stream, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_12);
    out << pixmap;
    return QString::fromLatin1(stream.toBase64());
}

QPixmap CardPicturePixmap(const QByteArray& streamBytes)
{
    QPixmap pixmap;
    QDataStream in(streamBytes);
    in.setVersion(QDataStream::Qt_5_12);
    in >> pixmap;
    if (in.status() != QDataStream::Ok)
        return QPixmap();
    return pixmap;
}

QSize FitPictureLabel(const QSize& picture, int side)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return QSize();
    // The longer side becomes `side` and the other follows in whole numbers: 800 x 600 with side
    // 400 gives 400 x 300, and 300 x 600 gives 200 x 400. A very thin picture can round to 0, as
    // 1000 x 1 does, and the result then counts as empty.
    if (picture.width() > picture.height())
        return QSize(side, picture.height() * side / picture.width());
    return QSize(picture.width() * side / picture.height(), side);
}

bool HasCardPicture(const QString& cardPic)
{
    // The text "NULL" is valid Base64 for three bytes, too few for the four-byte marker, so the
    // read fails and the pixmap is null.
    return !cardPic.trimmed().isEmpty() && !CardPicturePixmap(QByteArray::fromBase64(cardPic.trimmed().toLatin1())).isNull();
}
