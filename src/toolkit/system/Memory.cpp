#include "Memory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_MACOS)
#include <sys/sysctl.h>
#include <sys/types.h>
#elif defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>
#endif

namespace {

#if defined(Q_OS_LINUX)

// A value of /proc/meminfo ("MemTotal:  24680656 kB") in bytes, 0 when it is not there.
std::uint64_t MemInfoField(const char* text, const char* name) {
    const char* at = std::strstr(text, name);
    if (at == nullptr) {
        return 0;
    }
    unsigned long long kib = 0;
    if (std::sscanf(at + std::strlen(name), " %llu", &kib) != 1) {
        return 0;
    }
    return std::uint64_t{kib} * 1024;
}

// The first number in a small file such as a cgroup's memory.max; 0 when it cannot be read
// or says "max".
std::uint64_t NumberInFile(const char* path) {
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        return 0;
    }
    unsigned long long value = 0;
    const int got = std::fscanf(file, "%llu", &value);
    std::fclose(file);
    return got == 1 ? std::uint64_t{value} : 0;
}

// A cgroup's cap, when there is one: version 2, then version 1, as a container sees its own
// group at the root. Version 1 writes "no cap" as a number near 2^63.
void ApplyGroupCap(TMemoryStatus& status) {
    constexpr std::uint64_t kNoCap = std::uint64_t{1} << 60;
    std::uint64_t cap = NumberInFile("/sys/fs/cgroup/memory.max");
    std::uint64_t used = NumberInFile("/sys/fs/cgroup/memory.current");
    if (cap == 0 || cap >= kNoCap) {
        cap = NumberInFile("/sys/fs/cgroup/memory/memory.limit_in_bytes");
        used = NumberInFile("/sys/fs/cgroup/memory/memory.usage_in_bytes");
    }
    if (cap == 0 || cap >= kNoCap) {
        return;
    }
    status.Physical = status.Physical != 0 ? std::min(status.Physical, cap) : cap;
    const std::uint64_t left = cap > used ? cap - used : 0;
    status.Available = status.Available != 0 ? std::min(status.Available, left) : left;
}

TMemoryStatus Ask() {
    TMemoryStatus status;
    if (std::FILE* file = std::fopen("/proc/meminfo", "r")) {
        char text[4096];
        const std::size_t got = std::fread(text, 1, sizeof text - 1, file);
        std::fclose(file);
        text[got] = '\0';
        status.Physical = MemInfoField(text, "MemTotal:");
        status.Available = MemInfoField(text, "MemAvailable:");
    }
    struct sysinfo info {};
    if ((status.Physical == 0 || status.Available == 0) && sysinfo(&info) == 0) {
        const std::uint64_t unit = info.mem_unit != 0 ? info.mem_unit : 1;
        if (status.Physical == 0) {
            status.Physical = std::uint64_t{info.totalram} * unit;
        }
        if (status.Available == 0) {
            // Kernels before 3.14 have no MemAvailable; free memory and buffers come closest.
            status.Available = (std::uint64_t{info.freeram} + info.bufferram) * unit;
        }
    }
    ApplyGroupCap(status);
    return status;
}

#elif defined(Q_OS_WIN)

TMemoryStatus Ask() {
    TMemoryStatus status;
    MEMORYSTATUSEX info{};
    info.dwLength = sizeof info;
    if (GlobalMemoryStatusEx(&info)) {
        status.Physical = info.ullTotalPhys;
        status.Available = info.ullAvailPhys;
    }
    return status;
}

#elif defined(Q_OS_MACOS)

TMemoryStatus Ask() {
    // macOS reclaims compressed and inactive memory freely, so half the physical memory is
    // the only limit that means something there.
    TMemoryStatus status;
    std::uint64_t physical = 0;
    std::size_t length = sizeof physical;
    if (sysctlbyname("hw.memsize", &physical, &length, nullptr, 0) == 0) {
        status.Physical = physical;
    }
    return status;
}

#else

TMemoryStatus Ask() {
    return {};
}

#endif

} // namespace

TMemoryStatus SystemMemory() noexcept {
    return Ask();
}

#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)

// Each page fault costs a trap into the kernel; a decode into a 100 MP bitmap takes about
// 100 000 of them. Kernels before 5.14 refuse the advice, and the writes fault as before.
void PrepareForWriting(void* begin, std::size_t bytes) noexcept {
    static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (bytes == 0 || page == 0 || (page & (page - 1)) != 0) {
        return;
    }
    const auto from = reinterpret_cast<std::uintptr_t>(begin) & ~(page - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(begin) + bytes;
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

#else

void PrepareForWriting(void*, std::size_t) noexcept {}

#endif

QString MemorySizeText(std::uint64_t bytes) {
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) {
        return QStringLiteral("%1 bytes").arg(bytes);
    }
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    value /= 1024.0;
    while (value >= 1024.0 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    if (value < 9.95) {
        QString text = QString::number(value, 'f', 1);
        if (text.endsWith(QLatin1String(".0"))) {
            text.chop(2);
        }
        return text + QLatin1Char(' ') + QLatin1String(units[unit]);
    }
    long long whole = std::llround(value);
    if (whole >= 1024 && unit + 1 < std::size(units)) {
        // 1023.6 KiB rounds to the next unit, not to "1024 KiB".
        whole = 1;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(whole).arg(QLatin1String(units[unit]));
}
