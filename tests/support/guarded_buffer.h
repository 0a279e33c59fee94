#pragma once
// A copy of some bytes placed at the very end of committed memory, with an inaccessible page
// right after it: a reader that goes past the last byte faults there and then, instead of
// reading whatever the heap holds beyond a block and passing by luck. The fault ends the test
// program at once with a failure that names the buffer: left to the system, it would start the
// debugger, and under Wine the program would hang until its time-out without a word.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <windows.h>

namespace tvx_test {

class guarded_buffer {
public:
    // WHAT names the buffer in the failure (a test's case).
    explicit guarded_buffer(std::string_view bytes, std::string what = {}) : what_(std::move(what)), size_(bytes.size()) {
        watch();
        SYSTEM_INFO system{};
        ::GetSystemInfo(&system);
        page_ = system.dwPageSize;
        const std::size_t readable = (bytes.size() + page_ - 1) / page_ * page_;
        reserved_ = static_cast<unsigned char*>(
            ::VirtualAlloc(nullptr, readable + page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (!reserved_) throw std::bad_alloc();
        guard_ = reserved_ + readable;
        DWORD old = 0;
        if (!::VirtualProtect(guard_, page_, PAGE_NOACCESS, &old)) {
            ::VirtualFree(reserved_, 0, MEM_RELEASE);
            throw std::runtime_error("VirtualProtect failed: the buffer would have no guard");
        }
        data_ = guard_ - bytes.size();
        if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
        next_ = live_;
        live_ = this;
    }
    ~guarded_buffer() {
        for (guarded_buffer** link = &live_; *link; link = &(*link)->next_)
            if (*link == this) {
                *link = next_;
                break;
            }
        ::VirtualFree(reserved_, 0, MEM_RELEASE);
    }
    guarded_buffer(const guarded_buffer&) = delete;
    guarded_buffer& operator=(const guarded_buffer&) = delete;

    const void* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }

private:
    static LONG CALLBACK on_fault(EXCEPTION_POINTERS* info) {
        const EXCEPTION_RECORD* record = info->ExceptionRecord;
        if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2)
            return EXCEPTION_CONTINUE_SEARCH;
        const auto* address = reinterpret_cast<const unsigned char*>(record->ExceptionInformation[1]);
        for (guarded_buffer* buffer = live_; buffer; buffer = buffer->next_) {
            if (address < buffer->guard_ || address >= buffer->guard_ + buffer->page_) continue;
            std::fprintf(stderr, "guarded_buffer: a read past the end of %s (%zu bytes), at byte %zu beyond it\n",
                         buffer->what_.empty() ? "a buffer" : buffer->what_.c_str(), buffer->size_,
                         static_cast<std::size_t>(address - buffer->guard_) + 1);
            std::fflush(stderr);
            ::TerminateProcess(::GetCurrentProcess(), 3);
        }
        return EXCEPTION_CONTINUE_SEARCH;
    }
    static void watch() {
        static const PVOID handler = ::AddVectoredExceptionHandler(1, &on_fault);
        (void)handler;
    }

    std::string what_;
    unsigned char* reserved_ = nullptr;
    unsigned char* guard_ = nullptr;
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t page_ = 0;
    guarded_buffer* next_ = nullptr;
    static inline guarded_buffer* live_ = nullptr;
};

}  // namespace tvx_test
