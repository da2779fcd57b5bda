/*
 * Converts between QString and 8-bit text with one shared codec, and fills fixed char fields from
 * it.
 */
#include "foundation/LocalCodec.h"

#include <QTextCodec>
#include <cstring>

QTextCodec* LocalTextCodec = nullptr;

QTextCodec* GbkCodec()
{
    // Tested on every call, so a codec set later takes over from the cached GBK one.
    if (LocalTextCodec)
        return LocalTextCodec;
    static QTextCodec* gbk = QTextCodec::codecForName("GBK");
    return gbk;
}

QString FromLocal8(const char* text)
{
    return text ? GbkCodec()->toUnicode(text, static_cast<int>(std::strlen(text))) : QString();
}

QString FromLocal8(const QByteArray& text)
{
    return GbkCodec()->toUnicode(text);
}

QByteArray ToLocal8(const QString& text)
{
    return GbkCodec()->fromUnicode(text);
}

void CopyToField(char* field, int size, const QString& text)
{
    if (!field || size <= 0)
        return;
    // Clears leftovers and supplies the terminator, since at most size - 1 bytes are copied below.
    std::memset(field, 0, static_cast<size_t>(size));
    QByteArray bytes;
    // Drop whole characters until the GBK bytes fit, so no half character is left.
    QString t = text;
    // With size 4, two Chinese characters need 4 bytes where 3 fit; dropping one leaves 2.
    for (;;) {
        bytes = ToLocal8(t);
        if (bytes.size() <= size - 1 || t.isEmpty())
            break;
        t.chop(1);
    }
    std::memcpy(field, bytes.constData(), static_cast<size_t>(qMin(bytes.size(), size - 1)));
}
