#pragma once

#include <QString>

class QImage;

// Cuts a decoded QR link down to its parameter lines: only what follows the
// first "=" stays (when there is one), and every "|" becomes a line break.
QString QRTextToParams(QString& text);

// endpoint + "/mp-offqr?params=" + the parameter lines joined by "|", with
// one trailing "|" removed.
QString BuildQRLink(const QString& endpoint, const QString& paramText);

// Encodes the text (UTF-8, level H, smallest version) as a 24-bit bitmap of
// 8 x 8 pixels per module without quiet zone. False with "NULL returned" on
// standard output when it cannot be encoded (error left as it is), or with
// "文件路径不存在！" when the file cannot be opened.
bool WriteQRBmp(const QString& text, const QString& fileName, QString& error);

// QR (and Code-128) text of an image, try-harder; empty when none is found.
// The image gets a white border first, since our own files have no quiet zone.
QString DecodeQRImage(const QImage& image);
