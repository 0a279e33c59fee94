#pragma once
// Objects that nothing may touch once they are deleted. A class that derives from
// guarded_new as well lives in pages of its own, which its deletion makes inaccessible;
// they are never given back. A later read or write of the deleted object is noted (see
// touched_after_delete) and then let through to the memory that is still there, so the test
// goes on and fails by its check: the system swallows some faults in window procedures, and
// others would end the test program without a word on what was touched.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <new>

#include <windows.h>

namespace tvx_test {

struct guarded_new {
    static void* operator new(std::size_t size) {
        watch();
        void* block = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (block == nullptr) throw std::bad_alloc();
        return block;
    }
    static void operator delete(void* block, std::size_t size) noexcept {
        if (block == nullptr) return;
        SYSTEM_INFO system{};
        ::GetSystemInfo(&system);
        const std::size_t page = system.dwPageSize;
        const std::size_t pages = (size + page - 1) / page * page;  // what the protection covers
        if (count == std::size(deleted)) {
            // A test that no longer guards would pass whatever touches its objects.
            std::fputs("guarded_new: the table of deleted objects is full; make it larger\n", stderr);
            std::abort();
        }
        DWORD old = 0;
        if (::VirtualProtect(block, pages, PAGE_NOACCESS, &old)) deleted[count++] = {static_cast<BYTE*>(block), pages};
    }

    // Whether a deleted object was used since the last call; the answer starts afresh.
    static bool touched_after_delete() noexcept {
        bool was = touched;
        touched = false;
        return was;
    }

private:
    struct region {
        BYTE* start;
        std::size_t size;
    };
    static LONG CALLBACK on_fault(EXCEPTION_POINTERS* info) {
        const EXCEPTION_RECORD* record = info->ExceptionRecord;
        if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2)
            return EXCEPTION_CONTINUE_SEARCH;
        auto* address = reinterpret_cast<BYTE*>(record->ExceptionInformation[1]);
        for (std::size_t i = 0; i < count; ++i) {
            region& r = deleted[i];
            if (address < r.start || address >= r.start + r.size) continue;
            touched = true;
            DWORD old = 0;
            ::VirtualProtect(r.start, r.size, PAGE_READWRITE, &old);
            return EXCEPTION_CONTINUE_EXECUTION;
        }
        return EXCEPTION_CONTINUE_SEARCH;
    }
    static void watch() {
        static const PVOID handler = ::AddVectoredExceptionHandler(1, &on_fault);
        (void)handler;
    }

    static inline region deleted[1024] = {};
    static inline std::size_t count = 0;
    static inline volatile bool touched = false;
};

}  // namespace tvx_test
