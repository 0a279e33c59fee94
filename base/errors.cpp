#include "base/errors.h"

#include <cerrno>
#include <cstdlib>
#include <ios>
#include <stdexcept>

namespace tvx {

void throw_win32_error(DWORD code) {
    throw std::system_error(static_cast<int>(code), std::system_category(), "");
}

namespace details {

// The two variables live in the run time's per-thread data; msvcrt offers no _get_doserrno,
// so each is read through its address, which is null when the data cannot be had.

void clear_crt_error() noexcept {
    if (int* crt_error = _errno()) *crt_error = 0;
    if (unsigned long* dos_error = __doserrno()) *dos_error = 0;
}

std::error_code crt_error_code() noexcept {
    if (const unsigned long* dos_error = __doserrno(); dos_error && *dos_error != 0)
        return std::error_code(static_cast<int>(*dos_error), std::system_category());
    if (const int* crt_error = _errno(); crt_error && *crt_error != 0)
        return std::error_code(*crt_error, std::generic_category());
    return std::error_code(0, std::system_category());
}

bool has_crt_error() noexcept { return static_cast<bool>(crt_error_code()); }

void rethrow_as_filesystem_error(const std::exception& caught, std::filesystem::path path1,
                                 std::filesystem::path path2) {
    // A caller outside a handler has nothing to rethrow; "throw;" would end the process.
    if (!std::current_exception()) throw std::logic_error("rethrow_as_filesystem_error called outside a handler");

    if (dynamic_cast<const std::ios_base::failure*>(&caught)) {
        const std::error_code code = crt_error_code();
        if (code) throw std::filesystem::filesystem_error(caught.what(), path1, path2, code);
    } else if (const auto* fs_error = dynamic_cast<const std::filesystem::filesystem_error*>(&caught)) {
        if (fs_error->path1().empty() && !path1.empty())
            throw std::filesystem::filesystem_error(caught.what(), path1, path2, fs_error->code());
    }
    throw;
}

}  // namespace details
}  // namespace tvx
