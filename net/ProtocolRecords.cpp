/*
 * Reads and writes NUL-terminated text in fixed-width fields, and packs a second text, the
 * workstation id, behind the first one's NUL in CpuId.
 */
#include "net/ProtocolRecords.h"

#include <cctype>
#include <cstring>

void SetRecordText(char* field, size_t size, const QByteArray& bytes)
{
    if (!field || size == 0)
        return;
    // Clearing first removes the tail of a longer earlier text; copying at most size - 1 bytes
    // keeps the last byte as the NUL.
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

namespace {

constexpr int kWorkstationIdLength = 32;

bool IsWorkstationId(const QByteArray& id)
{
    if (id.size() != kWorkstationIdLength)
        return false;
    for (const char c : id)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

bool SetLoginWorkstationId(LoginRequest& request, const QByteArray& id)
{
    if (!IsWorkstationId(id))
        return false;
    // A processor id of 16 characters gives at = 17, and 17 + 33 = 50 fits in 64. The longest that
    // leaves room has 30: 31 + 33 = 64.
    const size_t at = static_cast<size_t>(RecordText(request.CpuId).size()) + 1;
    if (at + kWorkstationIdLength + 1 > sizeof request.CpuId)
        return false;
    SetRecordText(request.CpuId + at, sizeof request.CpuId - at, id);
    return true;
}

QByteArray LoginWorkstationId(const LoginRequest& request)
{
    const size_t at = static_cast<size_t>(RecordText(request.CpuId).size()) + 1;
    // A text of 63 bytes fills the field with its NUL and leaves no second text.
    if (at >= sizeof request.CpuId)
        return QByteArray();
    const QByteArray id = RecordText(request.CpuId + at, sizeof request.CpuId - at);
    return IsWorkstationId(id) ? id.toLower() : QByteArray();
}
