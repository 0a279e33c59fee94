#pragma once
// Shell links, the message pump that keeps the windows alive during long work on the
// user-interface thread, and library loading from the system's safe folders.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <windows.h>
#include <objbase.h>

#include "classlib/cstring.h"

namespace tvx {

namespace details {

// The link to TARGET in FOLDER, named NAME (null: the target's file name without its
// extension), working in the target's folder. LINK_PATH (may be null) receives the link
// file's path when the link was saved.
bool create_shortcut(const wchar_t* target, const wchar_t* folder, const wchar_t* name,
                     std::wstring* link_path);

// The system call create_shortcut makes its link object with, replaceable by a test in its
// own process; null means the real call, CoCreateInstance (tvx::call_or).
struct shell_platform {
    HRESULT (WINAPI* create_instance)(REFCLSID type, LPUNKNOWN outer, DWORD context, REFIID interface_id,
                                      LPVOID* object) = nullptr;
};
shell_platform& shell_calls() noexcept;

// Where load_library looks for a name: a bare file name only in System32, a fully
// qualified path at exactly that place; anything else (a path relative to the current
// folder or drive) is refused.
enum class library_location { system_folder, exact_path, refused };
library_location locate_library(std::wstring_view name) noexcept;

}  // namespace details

// Writes the shell link "<folder>\<name>.lnk" to the program TARGET (a full path), with
// the program's folder as its working folder. Without a NAME the link is named after the
// program's file name without its extension. True when the link was saved; LINK_PATH (may
// be null) then receives the link file's full path, and is left alone otherwise.
inline bool create_shortcut(const wchar_t* target, const wchar_t* folder, const wchar_t* name,
                            CString* link_path) {
    std::wstring path;
    if (!details::create_shortcut(target, folder, name, &path)) return false;
    if (link_path) *link_path = CString(std::move(path));
    return true;
}

// The application framework's message filter: it answers true for a message that it has
// handled itself (the application object's PreTranslateMessage), which the pump then
// neither translates nor dispatches. The class-library support installs it at start-up;
// an empty filter lets every message through. A filter lets no exception out: the pump's
// caller is in the middle of its work.
void set_message_filter(std::function<bool(MSG&)> filter);

// Handles every message waiting in the thread's queue, then returns. A WM_QUIT ends the
// pump and is posted again with its exit code, so that the outer message loop still ends;
// the messages behind it stay queued for that loop.
void pump_messages();

// Waits without time-out until OBJECT is signalled, handling the thread's messages meanwhile,
// so that a process or thread that sends to this thread's windows (a broadcast to every
// top-level window, a DDE conversation) is answered instead of waiting for the waiter. A
// WM_QUIT met on the way is kept and posted again once the wait is over. WAIT_OBJECT_0 when
// OBJECT was signalled (or abandoned, WAIT_ABANDONED_0), WAIT_FAILED with the last error
// when the wait failed.
DWORD wait_pumping_messages(HANDLE object);

// Loads a library without letting a folder that others can write to supply it: the setup
// runs with administrator rights from a download folder. A bare file name is loaded from
// System32 only; a fully qualified path loads exactly that file, its dependencies coming
// from its own folder and System32. Null when the library cannot be loaded (or the name is
// a relative path with folders), with the reason in GetLastError.
HMODULE load_library(const wchar_t* name);

}  // namespace tvx
