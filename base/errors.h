#pragma once
// Error mapping: Win32 failures as std::system_error in the system category, and the C
// run time's error variables.
#include <windows.h>

namespace tvx {

// Throws std::system_error with CODE in the system category and an empty what-argument.
[[noreturn]] void throw_win32_error(DWORD code);

}  // namespace tvx
