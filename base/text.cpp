#include "base/text.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace tvx {
namespace details {
namespace {

// The system calls take int lengths; a longer range is answered as a failure rather than
// converted in part.
int checked_length(std::ptrdiff_t n) noexcept { return n >= 0 && n <= INT_MAX ? static_cast<int>(n) : -1; }

// Converts the whole of [FROM, FROM_END) by one call of CONVERT (input, its length, output,
// its room; answers the count written, 0 for failure) or answers error.
template <typename From, typename To, typename Convert>
std::codecvt_base::result convert_whole(const From* from, const From* from_end, const From*& from_next, To* to,
                                        To* to_end, To*& to_next, Convert convert) {
    from_next = from_end;
    to_next = to;
    const int in_length = checked_length(from_end - from);
    if (in_length < 0 || to_end < to) return std::codecvt_base::error;
    if (in_length == 0) return std::codecvt_base::ok;
    if (to_end == to) {
        // No room at all: the system call would answer the size it needs and the output
        // would seem to have been written. Nothing is consumed and nothing touched.
        from_next = from;
        return std::codecvt_base::partial;
    }
    const int room = static_cast<int>(std::min<std::ptrdiff_t>(to_end - to, INT_MAX));
    const int written = convert(from, in_length, to, room);
    if (written == 0) return std::codecvt_base::error;
    to_next = to + written;
    return std::codecvt_base::ok;
}

}  // namespace

w2a_codecvt::result w2a_codecvt::do_in(state_type&, const extern_type* from, const extern_type* from_end,
                                       const extern_type*& from_next, intern_type* to, intern_type* to_end,
                                       intern_type*& to_next) const {
    return convert_whole(from, from_end, from_next, to, to_end, to_next,
                         [this](const char* in, int length, wchar_t* out, int room) {
                             return ::MultiByteToWideChar(code_page_, MB_PRECOMPOSED, in, length, out, room);
                         });
}

w2a_codecvt::result w2a_codecvt::do_out(state_type&, const intern_type* from, const intern_type* from_end,
                                        const intern_type*& from_next, extern_type* to, extern_type* to_end,
                                        extern_type*& to_next) const {
    return convert_whole(from, from_end, from_next, to, to_end, to_next,
                         [this](const wchar_t* in, int length, char* out, int room) {
                             return ::WideCharToMultiByte(code_page_, WC_NO_BEST_FIT_CHARS, in, length, out, room,
                                                          nullptr, nullptr);
                         });
}

w2a_codecvt::result w2a_codecvt::do_unshift(state_type&, extern_type* to, extern_type*, extern_type*& to_next) const {
    to_next = to;
    return ok;
}

int w2a_codecvt::do_length(state_type&, const extern_type* from, const extern_type* from_end, std::size_t max) const {
    const int in_length = checked_length(from_end - from);
    if (in_length <= 0) return 0;
    const int count = ::MultiByteToWideChar(code_page_, MB_PRECOMPOSED, from, in_length, nullptr, 0);
    if (count <= 0) return 0;
    return static_cast<std::size_t>(count) < max ? count : static_cast<int>(max);
}

}  // namespace details

namespace {

// Short texts convert through a buffer on the stack; longer ones through the heap.
constexpr std::size_t stack_buffer_bytes = 512;

template <typename Char>
class conversion_buffer {
public:
    explicit conversion_buffer(std::size_t count) {
        if (count * sizeof(Char) >= stack_buffer_bytes) {
            heap_.reset(new Char[count]);
            data_ = heap_.get();
        }
    }
    Char* data() noexcept { return data_; }

private:
    Char stack_[stack_buffer_bytes / sizeof(Char)];
    std::unique_ptr<Char[]> heap_;
    Char* data_ = stack_;
};

// Converts [FIRST, LAST) by CONVERT (the facet's in or out) into a buffer of ROOM elements;
// empty when the conversion fails.
template <typename To, typename From, typename Convert>
std::basic_string<To> convert_through_buffer(const From* first, const From* last, std::size_t room, Convert convert) {
    std::basic_string<To> result;
    conversion_buffer<To> buffer(room);
    std::mbstate_t state{};
    const From* from_next = nullptr;
    To* to_next = nullptr;
    if (convert(state, first, last, from_next, buffer.data(), buffer.data() + room, to_next) == std::codecvt_base::ok)
        result.assign(buffer.data(), to_next);
    return result;
}

}  // namespace

std::wstring a2w(const char* first, const char* last) {
    if (first == last) return std::wstring();
    const details::w2a_codecvt facet;
    std::mbstate_t state{};
    const int n = facet.length(state, first, last, 0x7FFFFFFE);
    if (n == 0) return std::wstring();
    return convert_through_buffer<wchar_t>(first, last, static_cast<std::size_t>(n),
                                           [&facet](auto&&... args) { return facet.in(args...); });
}

std::string w2a(const wchar_t* first, const wchar_t* last) {
    if (first == last) return std::string();
    const details::w2a_codecvt facet;
    const std::size_t m = static_cast<std::size_t>(facet.max_length());
    const std::size_t count = static_cast<std::size_t>(last - first);
    if (count > 0x7FFFFFFFu / m) return std::string();
    return convert_through_buffer<char>(first, last, count * m,
                                        [&facet](auto&&... args) { return facet.out(args...); });
}

}  // namespace tvx
