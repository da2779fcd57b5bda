#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QSize>
#include <QString>

// The stored card picture: Base64 of a pixmap written by QDataStream at the
// Qt 5.12 stream version (marker 1 and PNG, or marker 0 for no picture).

QString CardPictureBase64(const QByteArray& fileBytes);
// The pixmap of the stream bytes; a null pixmap for bytes that hold none.
QPixmap CardPicturePixmap(const QByteArray& streamBytes);
// True when the stored text holds a picture: a new user's empty, "NULL" or
// marker-0 card holds none.
bool HasCardPicture(const QString& cardPic);
// The label size that shows a picture whole inside a square of `side`
// pixels; the empty size for a picture without extent.
QSize FitPictureLabel(const QSize& picture, int side);
