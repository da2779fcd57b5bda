/*
 * Hashes the bytes exactly as given and returns the text in a new shared string.
 */
#include "foundation/Md5.h"

#include <QCryptographicHash>

std::shared_ptr<QString> Md5Hex(const QByteArray& data)
{
    const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Md5);
    return std::make_shared<QString>(QString::fromLatin1(digest.toHex()));
}
