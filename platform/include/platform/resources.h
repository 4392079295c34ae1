// The CPUs and open files the process may use. Each call asks the kernel afresh;
// nothing waits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The CPUs this process may keep busy: those its affinity allows (however many the
// machine has), fewer when a CPU quota of its cgroup, or of one above it, gives less
// time than that. At least 1.
std::size_t UsableCpus();

// The CPUs the quotas of the cgroups named in cgroups (the text of /proc/self/cgroup)
// allow, under the cgroup file systems mounted in root (/sys/fs/cgroup): cgroup v2's
// cpu.max and v1's cpu.cfs_quota_us with cpu.cfs_period_us, of each cgroup and those
// above it, the smallest. Nothing when none sets a quota.
std::optional<std::size_t> CgroupCpus(std::string_view cgroups, const std::string& root);

// The CPUs of a quota written "QUOTA PERIOD" (microseconds of CPU time per period, as
// in cpu.max), rounded up. Nothing for "max" or a text that is not a quota.
std::optional<std::size_t> CpusOfQuota(std::string_view quotaAndPeriod);

// The soft limit of open file descriptors (RLIMIT_NOFILE); SIZE_MAX when unlimited.
std::size_t OpenFileLimit();

// The file descriptors the process has open now; 0 when they cannot be counted.
std::size_t OpenDescriptors();

}  // namespace platform
