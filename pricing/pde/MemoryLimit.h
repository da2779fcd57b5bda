#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How much memory the grid storage may map: the host's memory, or less when
// the process runs under a cgroup memory limit (containers, CI runners), where
// the host's figure says nothing about what the kernel lets the process have.
namespace GridMemory {

// The lowest memory limit of the cgroups the process runs in; UINT64_MAX when
// none is set or none can be read. `selfCgroup` is a file in the form of
// /proc/self/cgroup ("id:controllers:path" lines), `cgroupRoot` the folder the
// hierarchies are mounted under (normally /sys/fs/cgroup). Read for the
// process's group and every group above it: memory.max of cgroup v2 ("max":
// no limit) and memory/…/memory.limit_in_bytes of cgroup v1.
uint64_t CgroupMemoryLimit(const std::string& cgroupRoot, const std::string& selfCgroup);

// Three quarters of the lower of the host's memory and the cgroup's limit.
// Without a lower cgroup limit never below `floor`; under one the limit wins,
// so the storage cannot take the process past it.
size_t CapFor(uint64_t hostBytes, uint64_t cgroupLimit, size_t floor);

// The host's physical memory in bytes; 0 when it cannot be told.
uint64_t HostMemory();

} // namespace GridMemory
