#pragma once
// Window functions needed before the message layer exists: the owner for a system dialog,
// message box or shell call, and a test of a window's class name.
#include <windows.h>

namespace tvx {

// The window that should own a system dialog, a message box or a shell call made on the
// calling thread: the last active popup of the root owner of the thread's active window, or
// without one, of the first of the thread's top-level windows whose root owner has a caption.
// Null when the thread has no such window; callers then go on without an owner.
HWND active_owner_window() noexcept;

// Whether WINDOW's class name is NAME, ignoring case. A class whose name merely begins with
// NAME does not match. False for a window handle that is not valid and for a null NAME.
bool is_window_class(HWND window, const wchar_t* name) noexcept;

}  // namespace tvx
