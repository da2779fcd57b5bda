/*
 * Checks the machine identifiers: processor signature, adapter addresses, disk serial and model,
 * processor count and tick counter. Formatting and parsing rules are pinned with fixed inputs,
 * while tests that ask the real machine check only shape and consistency, since the values differ
 * from host to host. The disk tests feed a DiskInfo from built identify words, from descriptor
 * texts or from a temporary directory tree laid out like the system's. Small helpers in the
 * unnamed namespace build those inputs and judge the shape of results.
 */
#include "foundation/MachineIds.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

bool IsUpperHex(const std::string& text)
{
    // An empty text passes, so the caller checks the length first.
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::islower(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool IsMacText(const std::string& text, int format)
{
    if (format == 1) {
        if (text.size() != 17)
            return false;
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = text[i];
            // Indexes 2, 5, 8, 11 and 14 hold the dashes; the other twelve of the 17 characters
            // must be digits or capital A to F.
            if (i % 3 == 2 ? c != '-' : !(std::isdigit(c) || (c >= 'A' && c <= 'F')))
                return false;
        }
        return true;
    }
    // Any format other than 1 means twelve lower-case hex digits without separators.
    if (text.size() != 12)
        return false;
    for (unsigned char c : text)
        if (!(std::isdigit(c) || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Identify words holding `text` (padded with blanks) from word `first` on,
// high byte first, as a drive reports them.
void PutIdentifyText(uint16_t* words, int first, int count, const std::string& text)
{
    std::string padded = text;
    // Brings the text to exactly two characters per word, so a longer text is cut. "FIRST" at word
    // 10 gives 0x4649 ('F', 'I') there, and the words after the text hold 0x2020.
    padded.resize(count * 2, ' ');
    for (int i = 0; i < count; ++i)
        words[first + i] = static_cast<uint16_t>((static_cast<unsigned char>(padded[2 * i]) << 8)
                                                 | static_cast<unsigned char>(padded[2 * i + 1]));
}

void WriteFile(const QString& path, const QByteArray& content)
{
    // Opening a file for writing does not create its directories, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed assertion returns from this helper only; the calling test is marked failed but runs
    // on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

} // namespace

TEST(MachineCpuId, SignatureIsEdxThenEax)
{
    char out[32];
    // With the buffer full of 'x', the terminator after the sixteenth character has to come from
    // FormatCpuId itself.
    std::memset(out, 'x', sizeof out);
    // Each register takes eight digits, so 0x906EA is padded to 000906EA and stands after the EDX
    // half.
    FormatCpuId(0xBFEBFBFFu, 0x906EAu, out);
    EXPECT_STREQ(out, "BFEBFBFF000906EA");
}

TEST(MachineCpuId, ThisProcessorGivesSixteenUpperHexCharacters)
{
    char first[32];
    char second[32];
    std::memset(first, 'x', sizeof first);
    GetCpuId(first);
    GetCpuId(second);
    ASSERT_EQ(std::strlen(first), 16u);
    EXPECT_TRUE(IsUpperHex(first)) << first;
    EXPECT_STREQ(first, second);
#if defined(__x86_64__)
    // Every x86-64 processor reports an FPU (EDX bit 0) and a non-zero family.
    const unsigned long edx = std::stoul(std::string(first, 8), nullptr, 16);
    // Characters 0 to 7 are EDX and 8 to 15 are EAX, the order the signature test fixes.
    const unsigned long eax = std::stoul(std::string(first + 8, 8), nullptr, 16);
    EXPECT_EQ(edx & 1u, 1u) << first;
    EXPECT_NE(eax, 0u) << first;
#endif
}

TEST(MachineAdapters, MacFormats)
{
    const unsigned char mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    EXPECT_EQ(FormatMac(mac, 1), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(FormatMac(mac, 0), "001a2b3c4d5e");
    // Only format 1 selects dashes and capitals; an unknown number gives the same text as 0.
    EXPECT_EQ(FormatMac(mac, 7), "001a2b3c4d5e");
}

TEST(MachineAdapters, MapKeepsOneEntryPerAddressAndSkipsEmptyOnes)
{
    IpMacMap map;
    map["192.168.1.9"] = "kept";  // the map is not emptied
    AddAdapterEntry(map, "0.0.0.0", "aaaaaaaaaaaa");
    AddAdapterEntry(map, "10.1.1.5", "bbbbbbbbbbbb");
    AddAdapterEntry(map, "0.0.0.0", "cccccccccccc");
    AddAdapterEntry(map, "", "dddddddddddd");
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map["0.0.0.0"], "cccccccccccc");
    EXPECT_EQ(map["10.1.1.5"], "bbbbbbbbbbbb");
    EXPECT_EQ(map["192.168.1.9"], "kept");
}

TEST(MachineAdapters, LocalAdaptersAreIpv4WithoutLoopback)
{
    for (int format : {0, 1}) {
        IpMacMap map;
        map["sentinel"] = "kept";
        GetLocalIpMacs(map, format);
        // operator[] would create an empty entry if the sentinel had been removed, and the
        // comparison would then fail.
        EXPECT_EQ(map["sentinel"], "kept");
        for (const auto& entry : map) {
            if (entry.first == "sentinel")
                continue;
            in_addr address;
            EXPECT_EQ(inet_pton(AF_INET, entry.first.c_str(), &address), 1) << entry.first;
            EXPECT_NE(entry.first.rfind("127.", 0), 0u) << "loopback listed: " << entry.first;
            EXPECT_TRUE(IsMacText(entry.second, format)) << entry.first << " -> " << entry.second;
        }
    }
    // Both formats describe the same adapters.
    IpMacMap lower, upper;
    GetLocalIpMacs(lower, 0);
    GetLocalIpMacs(upper, 1);
    ASSERT_EQ(lower.size(), upper.size());
    for (const auto& entry : upper) {
        std::string compact;
        for (char c : entry.second)
            if (c != '-')
                compact.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        // An address missing from the lower-case map yields an empty string here and fails; with
        // equal sizes, this shows that both maps have the same keys.
        EXPECT_EQ(lower[entry.first], compact);
    }
}

TEST(MachineDisk, IdentifyDataDropsEveryBlank)
{
    struct Case
    {
        const char* name;
        std::string serialField;
        std::string modelField;
        bool stored;
        const char* serial;
        const char* model;
    };
    // The last two cases both start with '-'. "-ABC" is padded with blanks and refused, while the
    // other fills all 20 bytes of the serial field and its final 'X' makes it acceptable.
    const Case cases[] = {
        {"blanks around and inside", "  WD-WCC4E0  ABCD   ", "WDC WD10EZEX-08WN4A0", true, "WD-WCC4E0ABCD",
         "WDCWD10EZEX-08WN4A0"},
        {"trailing white space removed", "S3Z9NB0K\t\t", "Samsung SSD", true, "S3Z9NB0K", "SamsungSSD"},
        {"all blanks: no serial", "", "Model", false, "", ""},
        {"leading punctuation refused", "-ABC", "Model", false, "", ""},
        {"twentieth character saves it", "-123456789012345678X", "M", true, "-123456789012345678X", "M"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t words[256] = {};
        // The serial takes words 10 to 19 (20 characters) and the model words 27 to 46 (40
        // characters).
        PutIdentifyText(words, 10, 10, c.serialField);
        PutIdentifyText(words, 27, 20, c.modelField);
        DiskInfo info;
        EXPECT_EQ(info.StoreIdentifyData(words), c.stored);
        EXPECT_STREQ(info.serial, c.serial);
        // A refused serial leaves the model empty too, although the field held "Model".
        EXPECT_STREQ(info.model, c.model);
    }
}

TEST(MachineDisk, FirstUsableReaderWins)
{
    uint16_t words[256] = {};
    PutIdentifyText(words, 10, 10, "FIRST");
    PutIdentifyText(words, 27, 20, "ONE");
    DiskInfo info;
    ASSERT_TRUE(info.StoreIdentifyData(words));
    // Once a serial is stored, later sources return false and change neither text, whichever of
    // the two store methods is called.
    EXPECT_FALSE(info.StoreDescriptorTexts("SECOND", "TWO"));
    PutIdentifyText(words, 10, 10, "THIRD");
    EXPECT_FALSE(info.StoreIdentifyData(words));
    EXPECT_STREQ(info.serial, "FIRST");
    EXPECT_STREQ(info.model, "ONE");
}

TEST(MachineDisk, DescriptorTextRule)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string expected;
    };
    // "2020575820" decodes to two blanks, 'W', 'X' and a blank, trimmed to "WX". In "4 42" the
    // blank reads as 0, giving 0x40 and 0x42. "12345678" stays as it is because its first pair,
    // 0x12, is not printable.
    const Case cases[] = {
        {"hex pairs decoded and trimmed", "2020575820", "WX"},
        {"blank counts as a zero digit", "4 42", "@B"},
        {"plain text trimmed", "  WD123 ", "WD123"},
        {"non-printable byte gives empty", std::string("WD\x01X"), ""},
        {"pairs of a non-printable byte stand as text", "12345678", "12345678"},
        {"zero byte ends the decoded text", "41004243", "A"},
        {"odd length is plain text", "41424", "41424"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeDescriptorText(c.text), c.expected);
    }
}

// Fake /sys/block, udev and /dev trees: the readers must find the first real
// disk and its serial wherever the system keeps it.
TEST(MachineDisk, SerialFromSystemTrees)
{
    // The explicit length is needed because the first byte is zero. The last header byte, 0x0c, is
    // the length of the 12 characters appended next, blanks included.
    QByteArray vpd("\x00\x80\x00\x0c", 4);
    vpd += QByteArray("  ZA1B2C3D  ");
    struct Case
    {
        const char* name;
        std::vector<std::pair<QString, QByteArray>> files;
        int result;
        const char* serial;
        const char* model;
    };
    // Files named x exist only to create their directory. In the udev case the content of dev,
    // 253:0, leads to the record b253:0. The sdb file is written before sda, so creation order
    // cannot explain the result. A disk without a usable serial reports no model either.
    const Case cases[] = {
        {"nvme serial attribute",
         {{"sys/nvme0n1/device/serial", "S4EWNX0R123456      \n"},
          {"sys/nvme0n1/device/model", "Samsung SSD 970 EVO Plus 1TB\n"}},
         0, "S4EWNX0R123456", "Samsung SSD 970 EVO Plus 1TB"},
        {"scsi unit serial page",
         {{"sys/sda/device/vpd_pg80", vpd}, {"sys/sda/device/model", "ST1000DM010-2EP1\n"}},
         0, "ZA1B2C3D", "ST1000DM010-2EP1"},
        {"virtio serial beside the device", {{"sys/vda/device/x", ""}, {"sys/vda/serial", "BHYVE-1234\n"}},
         0, "BHYVE-1234", ""},
        {"udev record",
         {{"sys/vda/device/x", ""}, {"sys/vda/dev", "253:0\n"},
          {"udev/b253:0", "S:disk/by-id/x\nE:ID_MODEL=QEMU_HARDDISK\nE:ID_SERIAL_SHORT=QM00001\n"}},
         0, "QM00001", "QEMU_HARDDISK"},
        {"first disk by name",
         {{"sys/sdb/device/serial", "BBBB\n"}, {"sys/sda/device/serial", "AAAA\n"}}, 0, "AAAA", ""},
        {"virtual block devices only",
         {{"sys/loop0/device/serial", "LOOP\n"}, {"sys/dm-0/device/serial", "DM\n"}, {"sys/zram0/x", ""}},
         -1, "", ""},
        {"disk without any serial", {{"sys/sda/device/model", "X\n"}}, -1, "", ""},
        {"unusable serial", {{"sys/sda/device/serial", "----\n"}}, -1, "", ""},
        {"no tree at all", {}, -1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const auto& file : c.files)
            WriteFile(dir.filePath(file.first), file.second);
        // All three roots point into the temporary directory, so the host's own disks cannot
        // influence the result. No case creates the dev directory.
        DiskInfo::Sources sources;
        sources.sysBlock = dir.filePath("sys").toStdString();
        sources.udevData = dir.filePath("udev").toStdString();
        sources.dev = dir.filePath("dev").toStdString();

        char out[1024] = {};
        DiskInfo info;
        EXPECT_EQ(info.GetSerialNumber(out, sources), c.result);
        EXPECT_STREQ(out, c.serial);
        EXPECT_STREQ(info.model, c.model);
    }
}

TEST(MachineDisk, ThisMachineGivesASerialOrNone)
{
    char out[1024];
    std::memset(out, 0, sizeof out);
    DiskInfo info;
    // Without explicit sources the real system is read, so both outcomes are accepted and each is
    // checked for consistency.
    const int result = info.GetSerialNumber(out);
    if (result == 0) {
        ASSERT_GT(std::strlen(out), 0u);
        EXPECT_STREQ(out, info.serial);
        for (const char* p = out; *p; ++p)
            EXPECT_TRUE(std::isprint(static_cast<unsigned char>(*p))) << out;
    } else {
        EXPECT_EQ(result, -1);
        for (char c : out)
            ASSERT_EQ(c, 0) << "buffer changed without a serial";
    }
}

TEST(MachineCounters, ProcessorCountAndMonotonicCounter)
{
    const int count = GetProcessorCount();
    EXPECT_GE(count, 1);
    // The standard library may return 0 when it cannot tell the count, and then there is nothing
    // to compare with.
    if (std::thread::hardware_concurrency() > 0) {
        EXPECT_EQ(count, static_cast<int>(std::thread::hardware_concurrency()));
    }

    const int64_t frequency = PerfFrequency();
    ASSERT_GT(frequency, 0);
    const int64_t before = PerfCounter();
    // The sleep may last longer than asked, so only a lower bound is checked: 20 ms is a fiftieth
    // of a second, or 20,000,000 ticks at a frequency of 1,000,000,000.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int64_t after = PerfCounter();
    // A sleep of 20 ms advances the counter by at least 20 ms worth of ticks.
    EXPECT_GE(after - before, frequency / 50) << "before " << before << " after " << after;
}
