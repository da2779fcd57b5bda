/*
 * Turns parameter lines into a link and back, writes text as a QR bitmap and reads codes out of
 * images. BuildQRLink and QRTextToParams are counterparts: one joins lines with "|", the other
 * splits them again after cutting off the link. WriteQRBmp lays out the bitmap file byte by byte,
 * while DecodeQRImage works on an image already in memory. The functions share the module size but
 * no changing state.
 */
#include "quotes/QRCode.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <QZXing.h>
#include <qrencode.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kPixelsPerModule = 8;

// Writes the low byte first on any host, as the bitmap format wants: 24 becomes 18 00 in hex.
void Put16(std::vector<unsigned char>& out, quint16 v)
{
    unsigned char b[2];
    qToLittleEndian(v, b);
    out.insert(out.end(), b, b + 2);
}

void Put32(std::vector<unsigned char>& out, quint32 v)
{
    unsigned char b[4];
    qToLittleEndian(v, b);
    out.insert(out.end(), b, b + 4);
}

} // namespace

// Changes the caller's string as well as returning it. "x?params=a:1|b=2" becomes the lines "a:1"
// and "b=2"; only the first "=" cuts, so later ones survive.
QString QRTextToParams(QString& text)
{
    const int eq = text.indexOf(QLatin1Char('='));
    if (eq >= 0)
        text = text.mid(eq + 1);
    text.replace(QLatin1Char('|'), QLatin1Char('\n'));
    return text;
}

QString BuildQRLink(const QString& endpoint, const QString& paramText)
{
    QString params = paramText;
    // The pair goes first, otherwise a "\r" would stay in front of each "|". "a\r\nb\n" becomes
    // "a|b|" and, after the chop, "a|b".
    params.replace(QLatin1String("\r\n"), QLatin1String("|"));
    params.replace(QLatin1Char('\n'), QLatin1Char('|'));
    if (params.endsWith(QLatin1Char('|')))
        params.chop(1);
    return endpoint + QLatin1String("/mp-offqr?params=") + params;
}

bool WriteQRBmp(const QString& text, const QString& fileName, QString& error)
{
    const QByteArray data = text.toUtf8();
    // Version 0 lets the library choose the size, and the last argument keeps upper and lower case
    // apart.
    QRcode* code = QRcode_encodeString(data.constData(), 0, QR_ECLEVEL_H, QR_MODE_8, 1);
    if (!code) {
        std::printf("NULL returned");
        std::fflush(stdout);
        return false;
    }
    const int n = code->width;
    const int w = n * kPixelsPerModule;
    const int rowBytes = 3 * w; // 24 n: a multiple of 4, so rows need no padding
    // Starts all white, so only dark modules need painting. A code of 21 modules gives w = 168,
    // rows of 504 bytes and 84672 bytes in all.
    std::vector<unsigned char> pixels(static_cast<size_t>(rowBytes) * w, 255);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            // Only the lowest bit tells dark from light; the library keeps other facts about the
            // module in the higher bits.
            if (!(code->data[r * n + c] & 1))
                continue;
            for (int y = 0; y < kPixelsPerModule; ++y) {
                unsigned char* row = pixels.data() + static_cast<size_t>(r * kPixelsPerModule + y) * rowBytes;
                // A module is 8 pixels of 3 bytes wide, so module 2 covers bytes 48 to 71 of the
                // row.
                std::fill(row + 3 * c * kPixelsPerModule, row + 3 * (c + 1) * kPixelsPerModule, 0);
            }
        }
    }
    // Released before the file is opened, so the failure returns below have nothing to free.
    QRcode_free(code);

    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("文件路径不存在！");
        std::printf("Unable to open file");
        std::fflush(stdout);
        return false;
    }
    std::vector<unsigned char> header;
    header.reserve(54);
    header.push_back('B');
    header.push_back('M');
    // The file size counts the 54 header bytes, 14 for the file part and 40 for the image part:
    // 84726 for 21 modules.
    Put32(header, 54u + static_cast<quint32>(pixels.size()));
    Put16(header, 0);
    Put16(header, 0);
    Put32(header, 54);
    Put32(header, 40);
    Put32(header, static_cast<quint32>(w));
    Put32(header, static_cast<quint32>(-w)); // negative height: top row first
    Put16(header, 1);
    Put16(header, 24);
    // These 24 zero bytes complete the 40-byte image part after the 16 bytes written above; they
    // also mark the pixels as uncompressed.
    for (int i = 0; i < 6; ++i)
        Put32(header, 0);
    const bool written =
        file.write(reinterpret_cast<const char*>(header.data()), static_cast<qint64>(header.size())) == 54 &&
        file.write(reinterpret_cast<const char*>(pixels.data()), static_cast<qint64>(pixels.size())) ==
            static_cast<qint64>(pixels.size());
    file.close();
    if (!written) {
        error = QStringLiteral("文件写入失败！");
        return false;
    }
    std::printf("qrcode has generated in %s\n", fileName.toLocal8Bit().constData());
    std::fflush(stdout);
    return true;
}

QString DecodeQRImage(const QImage& image)
{
    if (image.isNull())
        return QString();
    // Four modules at the scale of our own files, 32 pixels a side: an image 168 wide becomes 232.
    const int border = 4 * kPixelsPerModule;
    QImage padded(image.width() + 2 * border, image.height() + 2 * border, QImage::Format_RGB32);
    padded.fill(Qt::white);
    {
        // The inner scope ends the painter before the decoder reads the padded image.
        QPainter painter(&padded);
        painter.drawImage(border, border, image);
    }
    QZXing decoder;
    decoder.setDecoder(QZXing::DecoderFormat_QR_CODE | QZXing::DecoderFormat_CODE_128);
    decoder.setTryHarder(true);
    return decoder.decodeImage(padded, -1, -1, false);
}
