/*
 * Gathers the values that tell one machine from another, plus the processor count and a steady
 * clock. For the disk serial, FirstPhysicalDisk picks a name, the identify ioctl is tried on its
 * device node, and the sysfs and udev texts are read only when that fails; GetSerialNumber then
 * copies the result out of the object's serial field. The machine key takes another path: an
 * override behind a mutex comes first, then the system's id files, then the host name. A source
 * that cannot be read gives zeros, an empty string or -1.
 */
#include "foundation/MachineIds.h"

// Linux side of the machine identifiers: cpuid, getifaddrs with SIOCGIFHWADDR,
// the ATA identify ioctl and the disk texts of sysfs and udev.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/hdreg.h>
#include <net/if.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

void GetCpuId(char* out)
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
#if defined(__x86_64__) || defined(__i386__)
    // Leaf 1 returns the processor signature in eax and feature flags in edx. The call gives 0
    // when the processor lacks the leaf; the registers are then zero, as they are on a processor
    // that is not x86.
    if (!__get_cpuid_count(1, 0, &eax, &ebx, &ecx, &edx))
        eax = ebx = ecx = edx = 0;
#endif
    FormatCpuId(edx, eax, out);
}

namespace {

// The adapter's hardware address; zeros when it has none (tunnels).
void ReadHardwareAddress(int sock, const char* name, unsigned char (&mac)[6])
{
    std::memset(mac, 0, sizeof mac);
    struct ifreq request;
    std::memset(&request, 0, sizeof request);
    // The copy stops one byte short of the field and the memset has zeroed that byte, so a long
    // name is still terminated.
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    if (sock >= 0 && ioctl(sock, SIOCGIFHWADDR, &request) == 0)
        std::memcpy(mac, request.ifr_hwaddr.sa_data, sizeof mac);
}

} // namespace

// getifaddrs lists addresses, not adapters, so one name can come up several times and with other
// address families. If the list cannot be had, the map stays as it was.
void GetLocalIpMacs(IpMacMap& ipToMac, int format)
{
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        std::printf("\nCall GetAdaptersInfo failed. \n\n");
        return;
    }
    // The socket is only a handle for the hardware address ioctl; nothing is sent through it. If
    // it cannot be opened, the adapters are still listed, with zero hardware addresses.
    const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    std::vector<std::string> seen;
    for (struct ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so the pointer is tested before the
        // family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name)
            continue;
        if (entry->ifa_flags & IFF_LOOPBACK)
            continue;
        // An adapter counts with its first address only.
        const std::string name = entry->ifa_name;
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            continue;
        seen.push_back(name);

        char ip[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const struct sockaddr_in*>(entry->ifa_addr);
        if (!inet_ntop(AF_INET, &address->sin_addr, ip, sizeof ip))
            continue;
        unsigned char mac[6];
        ReadHardwareAddress(sock, entry->ifa_name, mac);
        AddAdapterEntry(ipToMac, ip, FormatMac(mac, format));
    }
    if (sock >= 0)
        close(sock);
    // The entries and their names belong to this list, so it is freed only after the loop is done
    // with them.
    freeifaddrs(list);
}

namespace {

// Whole file content; empty when it cannot be read.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string();
    std::ostringstream content;
    // Reads to the end of the stream instead of trusting the reported file size, which for sysfs
    // attributes is not the length of their text.
    content << in.rdbuf();
    return content.str();
}

// A sysfs attribute: its text without the line end.
std::string ReadAttribute(const std::string& path)
{
    std::string text = ReadFile(path);
    // Only line ends are removed; padding blanks before them stay in the text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The unit serial number page (0x80): a 4-byte header whose last byte is the
// length of the text that follows.
std::string VpdSerial(const std::string& page)
{
    // The size check keeps bytes 1 and 3 in range, and substr(4) then starts at the end at worst,
    // where it gives an empty string instead of throwing.
    if (page.size() < 4 || static_cast<unsigned char>(page[1]) != 0x80)
        return std::string();
    // Without the cast a length byte of 0x80 or more could turn negative and then into a huge
    // size. A length that runs past the page is clipped by substr.
    const size_t length = static_cast<unsigned char>(page[3]);
    std::string text = page.substr(4, length);
    const size_t end = text.find('\0');
    if (end != std::string::npos)
        text.resize(end);
    return text;
}

// A property of udev's database record of a block device ("E:KEY=value").
std::string UdevProperty(const std::string& record, const std::string& key)
{
    std::istringstream lines(record);
    // The equals sign belongs to the prefix, so asking for ID_MODEL does not match a line of
    // ID_MODEL_ENC.
    const std::string prefix = "E:" + key + "=";
    std::string line;
    while (std::getline(lines, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return line.substr(prefix.size());
    return std::string();
}

// Only the start of the name counts, so "md" covers md0 and md127 alike. Optical drives (sr) need
// their entry here because they do have a device behind them and would pass the check in
// FirstPhysicalDisk.
bool IsVirtualDiskName(const std::string& name)
{
    static const char* const prefixes[] = {"loop", "ram", "zram", "dm-", "md", "sr", "fd", "nbd"};
    for (const char* prefix : prefixes)
        if (name.compare(0, std::strlen(prefix), prefix) == 0)
            return true;
    return false;
}

bool Exists(const std::string& path)
{
    // stat follows symbolic links, so a link whose target is gone counts as missing.
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

} // namespace

std::string FirstPhysicalDisk(const std::string& sysBlock)
{
    DIR* dir = opendir(sysBlock.c_str());
    if (!dir)
        return std::string();
    std::vector<std::string> disks;
    while (struct dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || IsVirtualDiskName(name))
            continue;
        // Real disks have a device behind them; virtual block devices do not.
        if (Exists(sysBlock + "/" + name + "/device"))
            disks.push_back(name);
    }
    closedir(dir);
    if (disks.empty())
        return std::string();
    // readdir promises no order, so sorting makes the choice repeatable for the same set of disks:
    // sdb, sda and nvme0n1 give nvme0n1.
    std::sort(disks.begin(), disks.end());
    return disks.front();
}

bool DiskInfo::ReadIdentifyIoctl(const std::string& device)
{
    // Opening the node may need rights the process does not have, and the request below is refused
    // by drivers without ATA identify data. Both cases return false, which sends the caller on to
    // the system texts.
    const int fd = open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The ioctl fills a whole 512-byte identify block, so the buffer must keep its 256 words.
    uint16_t words[256] = {};
    const bool ok = ioctl(fd, HDIO_GET_IDENTITY, words) == 0;
    close(fd);
    return ok && StoreIdentifyData(words);
}

// Each serial source is asked only while the text is still empty, so their order decides which one
// wins. A serial is required but a model is not: without a serial nothing is stored and the result
// is false.
bool DiskInfo::ReadSystemTexts(const Sources& sources, const std::string& disk)
{
    const std::string base = sources.sysBlock + "/" + disk;
    std::string serialText = ReadAttribute(base + "/device/serial");
    if (serialText.empty())
        serialText = ReadAttribute(base + "/serial");
    if (serialText.empty())
        serialText = VpdSerial(ReadFile(base + "/device/vpd_pg80"));
    std::string modelText = ReadAttribute(base + "/device/model");

    const std::string devNumbers = ReadAttribute(base + "/dev");
    if (!devNumbers.empty() && (serialText.empty() || modelText.empty())) {
        // The dev attribute holds "major:minor", and udev names its record "b" plus that text, so
        // 8:0 leads to the file b8:0.
        const std::string record = ReadFile(sources.udevData + "/b" + devNumbers);
        if (serialText.empty())
            serialText = UdevProperty(record, "ID_SERIAL_SHORT");
        if (modelText.empty())
            modelText = UdevProperty(record, "ID_MODEL");
    }
    return !serialText.empty() && StoreDescriptorTexts(serialText, modelText);
}

int DiskInfo::GetSerialNumber(void* out)
{
    return GetSerialNumber(out, Sources());
}

// The copy carries no terminating zero and the size of out is not known here, so the caller must
// provide room for the whole serial field and mark the end of the text itself. On -1 nothing is
// written to out.
int DiskInfo::GetSerialNumber(void* out, const Sources& sources)
{
    const std::string disk = FirstPhysicalDisk(sources.sysBlock);
    if (!disk.empty()) {
        // The first reader that succeeds ends the chain.
        if (!ReadIdentifyIoctl(sources.dev + "/" + disk))
            ReadSystemTexts(sources, disk);
    }
    // The bounded length also works when the text fills the field and leaves no room for a zero.
    const size_t length = strnlen(serial, sizeof serial);
    if (length == 0)
        return -1;
    std::memcpy(out, serial, length);
    return 0;
}

namespace {

// The mutex and the key below are allocated once and never deleted, so they remain usable while
// static objects are destroyed at exit.
std::mutex& MachineKeyMutex()
{
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

// Take MachineKeyMutex before calling this, and hold it for as long as the reference is used.
std::string& MachineKeyForTests()
{
    static std::string* const key = new std::string;
    return *key;
}

} // namespace

std::string GetMachineKey()
{
    {
        // The key is copied into the return value while the lock is held. The block ends before
        // the files are read, so no file access happens under the lock.
        std::lock_guard<std::mutex> lock(MachineKeyMutex());
        if (!MachineKeyForTests().empty())
            return MachineKeyForTests();
    }
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        const std::string id = ReadAttribute(path);
        if (!id.empty())
            return id;
    }
    // gethostname need not terminate a name it cuts short; the byte held back from it stays zero
    // and ends the text. The prefix marks the weaker source: a host named desk1 gives
    // "host:desk1".
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0 && host[0] != '\0')
        return std::string("host:") + host;
    return std::string();
}

// An empty key switches the override off again.
void SetMachineKeyForTests(const std::string& key)
{
    std::lock_guard<std::mutex> lock(MachineKeyMutex());
    MachineKeyForTests() = key;
}

int GetProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf reports failure as -1, so callers can divide by the result without testing for zero.
    return count > 0 ? static_cast<int>(count) : 1;
}

// Nanoseconds from an arbitrary start, unaffected by changes of the wall clock; only differences
// between two readings mean anything. The seconds are widened before the multiplication, since 3 s
// already makes 3000000000.
int64_t PerfCounter()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Ticks per second of PerfCounter; the two must change together.
int64_t PerfFrequency()
{
    return 1000000000;
}
