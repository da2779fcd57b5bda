/*
 * Turns raw CPU, network and disk identifiers into text without calling the platform. Disk data
 * reaches DiskInfo in two forms: identify words go through IdentifyText, system-reported texts
 * through DecodeDescriptorText. Both paths then apply UsableSerial and fill serial and model
 * together, and a stored serial blocks later stores.
 */
#include "foundation/MachineIds.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// The portable half: text formats and the rules that turn what a disk reports
// into serial and model texts.

namespace {

bool IsBlank(unsigned char c) { return c == ' '; }
bool IsPrintable(unsigned char c) { return c >= 0x20 && c < 0x7f; }

std::string TrimRight(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    while (begin < text.size() && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    return TrimRight(text.substr(begin));
}

// Words [first, last] of identify data as text: high byte, then low byte; the
// text ends at a NUL; every blank is dropped.
std::string IdentifyText(const uint16_t* words, int first, int last)
{
    std::string text;
    for (int i = first; i <= last; ++i) {
        // 0x5744 gives 'W' then 'D'; shifting makes this independent of the host's byte order.
        const unsigned char bytes[2] = {static_cast<unsigned char>(words[i] >> 8),
                                        static_cast<unsigned char>(words[i] & 0xff)};
        for (unsigned char c : bytes) {
            if (c == 0)
                return TrimRight(text);
            if (!IsBlank(c))
                text.push_back(static_cast<char>(c));
        }
    }
    return TrimRight(text);
}

// A serial worth keeping starts with (or has as its twentieth character) a
// letter or digit; anything else is a reader's garbage.
bool UsableSerial(const std::string& text)
{
    // The bounds test makes a short text fail here instead of being read past its end; index 19 is
    // the twentieth character.
    auto alnumAt = [&](size_t i) {
        return i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]));
    };
    return alnumAt(0) || alnumAt(19);
}

int HexValue(char c)
{
    if (c == ' ')
        return 0;
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void CopyField(char (&field)[1024], const std::string& text)
{
    std::memset(field, 0, sizeof field);
    // At most 1023 bytes are copied, so the last zero from the memset still terminates the field.
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

} // namespace

void FormatCpuId(uint32_t edx, uint32_t eax, char* out)
{
    // 17 is 16 hex digits plus the NUL; zero padding keeps each half at eight digits.
    std::snprintf(out, 17, "%08X%08X", static_cast<unsigned>(edx), static_cast<unsigned>(eax));
}

std::string FormatMac(const unsigned char* mac, int format)
{
    char text[32];
    const char* pattern = format == 1 ? "%02X-%02X-%02X-%02X-%02X-%02X" : "%02x%02x%02x%02x%02x%02x";
    std::snprintf(text, sizeof text, pattern, mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

void AddAdapterEntry(IpMacMap& ipToMac, const std::string& ip, const std::string& mac)
{
    if (!ip.empty())
        ipToMac[ip] = mac;
}

DiskInfo::DiskInfo()
{
    std::memset(serial, 0, sizeof serial);
    std::memset(model, 0, sizeof model);
}

bool DiskInfo::StoreIdentifyData(const uint16_t* words)
{
    // A non-empty serial marks both fields as taken, so the first successful source wins and the
    // model comes from that same source.
    if (serial[0] != 0)
        return false;
    // Ten words give at most 20 characters. The model below reads up to index 46, so words must
    // hold at least 47 entries.
    const std::string serialText = IdentifyText(words, 10, 19);
    if (!UsableSerial(serialText))
        return false;
    CopyField(serial, serialText);
    CopyField(model, IdentifyText(words, 27, 46));
    return true;
}

bool DiskInfo::StoreDescriptorTexts(const std::string& serialText, const std::string& modelText)
{
    if (serial[0] != 0)
        return false;
    const std::string decoded = DecodeDescriptorText(serialText);
    // Checked after decoding: "0000" decodes to nothing and is refused, though its raw text starts
    // with a digit.
    if (!UsableSerial(decoded))
        return false;
    CopyField(serial, decoded);
    CopyField(model, DecodeDescriptorText(modelText));
    return true;
}

std::string DecodeDescriptorText(const std::string& text)
{
    bool pairs = !text.empty() && text.size() % 2 == 0;
    std::string decoded;
    for (size_t i = 0; pairs && i < text.size(); i += 2) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            pairs = false;
            break;
        }
        const unsigned char byte = static_cast<unsigned char>(high * 16 + low);
        // "5744" decodes to "WD", but "12345678" starts with 0x12, which is not printable, so it
        // stays as it is.
        if (byte != 0 && !IsPrintable(byte)) {
            pairs = false;
            break;
        }
        decoded.push_back(static_cast<char>(byte));
    }
    if (pairs) {
        // A zero byte ends the decoded text.
        const size_t end = decoded.find('\0');
        if (end != std::string::npos)
            decoded.resize(end);
        return Trim(decoded);
    }
    // Runs before the trimming, so even a trailing newline or tab empties the result.
    for (unsigned char c : text)
        if (!IsPrintable(c))
            return std::string();
    return Trim(text);
}
