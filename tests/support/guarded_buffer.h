#pragma once
// A copy of some bytes placed at the very end of committed memory, with an inaccessible page
// right after it: a reader that goes past the last byte faults there and then, instead of
// reading whatever the heap holds beyond a block and passing by luck.
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>

#include <windows.h>

namespace tvx_test {

class guarded_buffer {
public:
    explicit guarded_buffer(std::string_view bytes) : size_(bytes.size()) {
        SYSTEM_INFO system{};
        ::GetSystemInfo(&system);
        const std::size_t page = system.dwPageSize;
        const std::size_t readable = (bytes.size() + page - 1) / page * page;
        reserved_ = static_cast<unsigned char*>(
            ::VirtualAlloc(nullptr, readable + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (!reserved_) throw std::bad_alloc();
        DWORD old = 0;
        ::VirtualProtect(reserved_ + readable, page, PAGE_NOACCESS, &old);
        data_ = reserved_ + readable - bytes.size();
        if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~guarded_buffer() { ::VirtualFree(reserved_, 0, MEM_RELEASE); }
    guarded_buffer(const guarded_buffer&) = delete;
    guarded_buffer& operator=(const guarded_buffer&) = delete;

    const void* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    // Whether [P, P + N) lies inside the bytes.
    bool holds(const void* p, std::size_t n) const noexcept {
        const auto* at = static_cast<const unsigned char*>(p);
        return at >= data_ && at <= data_ + size_ && n <= static_cast<std::size_t>(data_ + size_ - at);
    }

private:
    unsigned char* reserved_ = nullptr;
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace tvx_test
