#pragma once

#include <cstdint>
#include <map>
#include <string>

// Identity of the machine for the login request, the access lists and problem
// reports, plus the processor count and the high-resolution counter. The
// platform calls live in MachineIdsLinux.cpp; the text rules beside them are
// portable and tested on their own.

// Processor signature and feature flags: CPUID leaf 1, EDX then EAX, each
// "%08X". `out` holds at least 32 bytes; it receives 16 characters and a NUL.
void GetCpuId(char* out);
void FormatCpuId(uint32_t edx, uint32_t eax, char* out);

// Adapter map: IP address text -> MAC text (8-bit texts).
using IpMacMap = std::map<std::string, std::string>;

// Adds one entry per IPv4 network adapter (loopback skipped), keyed by the
// adapter's first address. The map is not emptied first. format 1 writes MACs
// as "00-1A-2B-3C-4D-5E", any other value as "001a2b3c4d5e".
void GetLocalIpMacs(IpMacMap& ipToMac, int format);
std::string FormatMac(const unsigned char* mac, int format);
// The map rule for one adapter: an empty IP is skipped; a repeated IP takes the
// later adapter's MAC.
void AddAdapterEntry(IpMacMap& ipToMac, const std::string& ip, const std::string& mac);

// Serial number and model of the first physical disk. In a container there is
// usually no disk to ask; GetSerialNumber then answers -1 (no serial).
class DiskInfo
{
public:
    // Where the platform readers look; tests point them at a tree of their own.
    struct Sources
    {
        std::string sysBlock = "/sys/block";
        std::string udevData = "/run/udev/data";
        std::string dev = "/dev";
    };

    DiskInfo();

    // 0 with the serial's characters (no NUL) copied to `out` (callers pass a
    // zero-filled buffer of 1024 bytes); -1 when no reader found a usable
    // serial, `out` untouched.
    int GetSerialNumber(void* out);
    int GetSerialNumber(void* out, const Sources& sources);

    // The identify parser: serial from words 10-19, model from words 27-46,
    // each word high byte first, blanks dropped, trailing white space removed.
    // Stores both only while `serial` is empty and the serial's first or
    // twentieth character is a letter or digit.
    bool StoreIdentifyData(const uint16_t* words);
    // Serial and model texts reported by the system (sysfs, udev), each under
    // the descriptor text rule; stored on the same conditions.
    bool StoreDescriptorTexts(const std::string& serialText, const std::string& modelText);

    char serial[1024];
    char model[1024];

private:
    bool ReadIdentifyIoctl(const std::string& device);
    bool ReadSystemTexts(const Sources& sources, const std::string& disk);
};

// The descriptor text rule: a text of hexadecimal digit pairs (blanks count as
// 0) whose bytes are all printable or zero is decoded pair by pair; any other
// text stands as it is, unless it holds a non-printable character, which gives
// an empty text. Leading and trailing white space is removed.
std::string DecodeDescriptorText(const std::string& text);

// The first physical disk under a /sys/block tree ("sda", "nvme0n1", "vda"),
// empty when there is none.
std::string FirstPhysicalDisk(const std::string& sysBlock);

// The machine's own key: the system's machine id (/etc/machine-id, else
// D-Bus's copy), else the host name; empty when none can be read. Private to
// the machine: hand on only what is derived from it. A test stands in for
// another machine with its own key (an empty key gives the real one again).
std::string GetMachineKey();
void SetMachineKeyForTests(const std::string& key);

// Logical processors of the machine (at least 1).
int GetProcessorCount();

// A monotonic high-resolution counter and its ticks per second.
int64_t PerfCounter();
int64_t PerfFrequency();
