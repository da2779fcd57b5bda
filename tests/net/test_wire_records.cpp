/*
 * Pins the exact bytes of the records and JSON payloads that travel between client and server.
 * Records are filled through SetRecordText and plain assignment, copied out raw by Bytes and
 * compared with images written by hand, so field order, widths, padding and default values all
 * count. The JSON tests cover both directions: how replies are read leniently and how requests are
 * laid out. A change to a record that breaks one of these comparisons also changes what the other
 * end of the link reads.
 */
#include "net/MessageHeader.h"
#include "net/ProtocolJson.h"
#include "net/ProtocolRecords.h"

#include "NetTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <cstring>

using NetTest::Hex;

namespace {

// Copies the object's memory as it stands, padding included, so it suits only plain records
// without pointers or virtual functions.
template <class T>
QByteArray Bytes(const T& record)
{
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

} // namespace

TEST(WireRecords, HeadersAreLittleEndianInFieldOrder)
{
    MessageHeader header;
    header.Type = 0x0F;
    header.Subtype = 0x07;
    header.Length = 0x1234;
    // The low byte of Length comes first: 0x1234 is sent as 34 12.
    EXPECT_EQ(Bytes(header), Hex("0F 07 34 12"));

    FragmentHeader fragment;
    fragment.Index = 1;
    fragment.DataLength = 0x0102;
    fragment.Count = 3;
    fragment.Total = 0x00020000;
    fragment.SendTime = 0x0000018C2A3B4C5DLL;
    // Four 4-byte fields put SendTime at offset 16, and the header is 24 bytes long.
    EXPECT_EQ(Bytes(fragment), Hex("01000000 02010000 03000000 00000200 5D4C3B2A8C010000"));
}

TEST(WireRecords, LoginRequestIs211BytesAtTheGivenOffsets)
{
    // Only the text is set below, so the comparison also proves that a new record starts out
    // zeroed.
    LoginRequest request;
    SetRecordText(request.UserName, "alice");
    SetRecordText(request.PasswordMd5, "e14fcd72fc01736928c70c08a0328de5");
    SetRecordText(request.IpAddress, "10.0.0.5");
    SetRecordText(request.MacAddress, "00-1A-2B-3C-4D-5E");
    SetRecordText(request.DiskSerial, "WD-123");
    SetRecordText(request.CpuId, "BFEBFBFF000906EA");

    // The widths follow from the offsets: 16, 33, 16, 18, 64 and 64 bytes, 211 in all. A gap
    // between fields would shift each later offset.
    QByteArray expected(211, '\0');
    // Overwrites as many bytes as the text has, so the image keeps its 211 bytes.
    auto put = [&](int offset, const char* text) { expected.replace(offset, int(std::strlen(text)), text); };
    put(0, "alice");
    put(16, "e14fcd72fc01736928c70c08a0328de5");
    put(49, "10.0.0.5");
    put(65, "00-1A-2B-3C-4D-5E");
    put(83, "WD-123");
    put(147, "BFEBFBFF000906EA");
    EXPECT_EQ(Bytes(request), expected);
    // The MD5 text fills its field up to the NUL.
    EXPECT_EQ(expected.at(48), '\0');
}

TEST(WireRecords, TextFieldsAreCutToTheirWidthMinusOne)
{
    struct Case
    {
        const char* name;
        QByteArray input;
        QByteArray stored;
    };
    const Case cases[] = {
        {"short", "bob", "bob"},
        {"exactly15", "abcdefghijklmno", "abcdefghijklmno"},
        {"twentyBytesCutTo15", "abcdefghijklmnopqrst", "abcdefghijklmno"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        LoginRequest request;
        // Old content that must vanish: after "bob" the remaining 13 bytes have to be zero, not
        // 'x'.
        std::memset(request.UserName, 'x', sizeof request.UserName);
        SetRecordText(request.UserName, c.input);
        EXPECT_EQ(RecordText(request.UserName), c.stored) << c.name;
        EXPECT_EQ(request.UserName[15], '\0') << c.name;
        EXPECT_EQ(QByteArray(request.UserName + c.stored.size(), 16 - c.stored.size()),
                  QByteArray(16 - c.stored.size(), '\0'))
            << c.name << ": the rest is zero";
    }
    // A field without a NUL is read to its end, never beyond.
    char raw[4] = {'a', 'b', 'c', 'd'};
    // There is no NUL to stop at, so the width of the array has to end the read.
    EXPECT_EQ(RecordText(raw), QByteArray("abcd"));
}

// The workstation id rides after the processor id's NUL: every field reads
// as before up to its NUL and the record stays 211 bytes. An id of another
// form, or a processor field with no room after its text, carries none.
TEST(WireRecords, TheWorkstationIdRidesAfterTheProcessorId)
{
    // Mixed case on purpose: the id is read back in lower case.
    const QByteArray id = "0123456789abcdef0123456789ABCDEF";
    const struct
    {
        const char* name;
        QByteArray cpu;
        QByteArray id;
        bool carried;
    } cases[] = {
        {"AfterTheProcessorId", "BFEBFBFF000906EA", id, true},
        {"AnEmptyProcessorField", "", id, true},
        {"NoRoomAfterALongText", QByteArray(40, 'C'), id, false},
        {"NotHexDigits", "BFEBFBFF000906EA", "0123456789abcdef0123456789abcdeg", false},
        {"TooShort", "BFEBFBFF000906EA", "0123456789abcdef", false},
    };
    // The processor field is 64 bytes wide. A text of 16 and its NUL leave 47 bytes, enough for
    // the 32 digits; a text of 40 and its NUL leave only 23, so the id is refused.
    for (const auto& c : cases) {
        LoginRequest request;
        SetRecordText(request.CpuId, c.cpu);
        // Kept to show that a refused id leaves no partial write behind.
        const QByteArray before = Bytes(request);
        EXPECT_EQ(SetLoginWorkstationId(request, c.id), c.carried) << c.name;
        EXPECT_EQ(RecordText(request.CpuId), c.cpu) << c.name;
        EXPECT_EQ(LoginWorkstationId(request), c.carried ? c.id.toLower() : QByteArray()) << c.name;
        if (!c.carried) {
            EXPECT_EQ(Bytes(request), before) << c.name << ": unchanged";
        }
    }
    LoginRequest earlier;
    SetRecordText(earlier.CpuId, QByteArray("BFEBFBFF000906EA"));
    EXPECT_TRUE(LoginWorkstationId(earlier).isEmpty()) << "a login of an earlier workstation carries none";
}

TEST(WireRecords, SmallRecordsByteForByte)
{
    RegisterRequest reg;
    reg.Kind = 2;
    SetRecordText(reg.Phone, "13800000000");
    SetRecordText(reg.SmsCode, "123456");
    SetRecordText(reg.PasswordMd5, "0123456789abcdef0123456789abcdef");
    // The password text ends at offset 68, and the four bytes after it must be zero as well.
    QByteArray expected(72, '\0');
    expected[0] = 2;
    expected.replace(4, 11, "13800000000");
    expected.replace(20, 6, "123456");
    expected.replace(36, 32, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(Bytes(reg), expected);

    EXPECT_EQ(Bytes(ConnectionGreeting()), Hex("01000000 FFFFFFFF"));

    CounterQuery query;
    query.Account = 10001;
    query.Kind = 1;
    // 10001 is 0x2711, hence 11 27 00 00.
    EXPECT_EQ(Bytes(query), Hex("11270000 01000000"));

    VerificationCodeRequest sms;
    // 22 characters go in and the last three are dropped.
    SetRecordText(sms.Phone, "1380000000012345678901");
    EXPECT_EQ(RecordText(sms.Phone), QByteArray("1380000000012345678")) << "at most 19 characters";
}

TEST(WireRecords, RepliesAreReadAsText)
{
    struct Case
    {
        const char* name;
        const char* json;
        int status;
        const char* text;
    };
    // Only text that holds a number gives a status; a JSON number, a boolean, a missing key and a
    // payload that is no object all read as 0. A caller therefore cannot tell a malformed reply
    // from a status of "0".
    const Case cases[] = {
        {"textOne", R"({"status":"1","errorMsg":"x"})", 1, "x"},
        {"numberOneReadsAsZero", R"({"status":1})", 0, ""},
        {"missing", R"({})", 0, ""},
        {"notANumber", R"({"status":"yes"})", 0, ""},
        {"notAnObject", R"(["status","1"])", 0, ""},
        {"notJson", "status=1", 0, ""},
        {"boolFlag", R"({"status":true,"errorMsg":false})", 0, ""},
    };
    for (const Case& c : cases) {
        const QJsonObject reply = PayloadObject(QByteArray(c.json));
        EXPECT_EQ(ReplyInt(reply, "status"), c.status) << c.name;
        EXPECT_EQ(ReplyText(reply, "errorMsg"), QString(c.text)) << c.name;
    }
    // A null pointer with length 0 is accepted and gives an empty object.
    EXPECT_TRUE(PayloadObject(nullptr, 0).isEmpty());
}

TEST(WireRecords, RequestsAreIndentedJsonWithoutNul)
{
    QJsonObject request;
    request.insert("product", "VELK_PERSONAL");
    const QByteArray payload = RequestPayload(request);
    // Compared byte for byte: four spaces of indent and a final newline belong to the payload, so
    // a switch to compact JSON would fail here.
    EXPECT_EQ(payload, QByteArray("{\n    \"product\": \"VELK_PERSONAL\"\n}\n"));
    EXPECT_FALSE(payload.contains('\0'));
}
