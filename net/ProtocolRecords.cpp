#include "net/ProtocolRecords.h"

#include <cstring>

void SetRecordText(char* field, size_t size, const QByteArray& bytes)
{
    if (!field || size == 0)
        return;
    std::memset(field, 0, size);
    const size_t n = std::min(size - 1, static_cast<size_t>(bytes.size()));
    std::memcpy(field, bytes.constData(), n);
}

QByteArray RecordText(const char* field, size_t size)
{
    if (!field)
        return QByteArray();
    const void* nul = std::memchr(field, 0, size);
    const size_t n = nul ? static_cast<const char*>(nul) - field : size;
    return QByteArray(field, static_cast<int>(n));
}
