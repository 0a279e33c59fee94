#pragma once
// What a benchmark reads of its own memory, and how it prints it.
#include <windows.h>
#include <psapi.h>

namespace tvx_bench {

// This process's working set and its peak so far.
inline PROCESS_MEMORY_COUNTERS process_memory() {
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    return memory;
}

inline double megabytes(double bytes) { return bytes / 1e6; }

}  // namespace tvx_bench
