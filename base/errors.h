#pragma once
// Error mapping: Win32 failures as std::system_error in the system category, and the C
// run time's error variables.
#include <exception>
#include <filesystem>
#include <system_error>

#include <windows.h>

namespace tvx {

// Throws std::system_error with CODE in the system category and an empty what-argument.
[[noreturn]] void throw_win32_error(DWORD code);

namespace details {

// Sets errno, then _doserrno, to 0. Call it on the thread of, and immediately before, a C
// run-time or file-stream operation whose failure is to be explained afterwards.
void clear_crt_error() noexcept;

// The C run time's explanation of its last failure: _doserrno (a Win32 code) in the system
// category when it is set, else errno in the generic category when it is set, else 0 in
// the system category.
std::error_code crt_error_code() noexcept;

// True exactly when crt_error_code() reports an error.
bool has_crt_error() noexcept;

// Call only inside the handler that caught CAUGHT. A stream failure that the C run time
// explains becomes a std::filesystem::filesystem_error naming PATH1 (and PATH2 when not
// empty) with the run time's error code; a filesystem_error that names no path gets the
// given ones when PATH1 is not empty; anything else is rethrown unchanged.
[[noreturn]] void rethrow_as_filesystem_error(const std::exception& caught, std::filesystem::path path1,
                                              std::filesystem::path path2);

}  // namespace details
}  // namespace tvx
