#pragma once

#include <QByteArray>
#include <QString>

class QPixmap;
class QTextEdit;

// Pictures travel to and from the server as Base64 of a pixmap written with
// QDataStream. Pixmaps need the GUI thread.

// Largest picture file accepted (the "600k" of the message).
constexpr qint64 kMaxImageFileBytes = 600 * 1024;

// Reads the whole file; false with a message for the user when it cannot be
// opened, is larger than the limit or cannot be read.
bool LoadImageFile(QByteArray& out, const QString& path, QString& error);
// Base64 of the pixmap serialisation of the picture in bytes (an empty
// pixmap's when the bytes are no picture).
QString ImageBytesToBase64(const QByteArray& bytes);
QByteArray Base64ToBytes(const QString& text);
// Reads a pixmap written with QDataStream; a null pixmap when there is none.
QPixmap BytesToPixmap(const QByteArray& bytes);
// Adds the picture as a document resource named name and inserts it at the
// cursor, height pixels high, keeping its aspect (100 x 100 when it is no picture).
bool InsertImageIntoTextEdit(QTextEdit* edit, const QByteArray& bytes, const QString& name, int height);
