#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// MD5 digest (RFC 1321) of `data` as 32 lower-case hexadecimal characters.
// Passwords go to the server only in this form, hashed from their UTF-8 bytes.
std::shared_ptr<QString> Md5Hex(const QByteArray& data);
