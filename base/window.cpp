#include "base/window.h"

namespace tvx {
namespace {

// Class names are at most 256 characters long.
constexpr int class_name_room = 257;

BOOL CALLBACK find_captioned_root_owner(HWND window, LPARAM found) {
    HWND root = GetAncestor(window, GA_ROOTOWNER);
    if (root && (GetWindowLongW(root, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) {
        *reinterpret_cast<HWND*>(found) = root;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND active_owner_window() noexcept {
    HWND found = nullptr;
    if (HWND active = GetActiveWindow())
        found = GetAncestor(active, GA_ROOTOWNER);
    else
        EnumThreadWindows(GetCurrentThreadId(), find_captioned_root_owner,
                          reinterpret_cast<LPARAM>(&found));
    return found ? GetLastActivePopup(found) : nullptr;
}

bool is_window_class(HWND window, const wchar_t* name) noexcept {
    if (!name)
        return false;
    // Room for the longest class name, so that a longer name is never cut down to NAME.
    wchar_t class_name[class_name_room] = {};
    if (GetClassNameW(window, class_name, class_name_room) == 0)
        return false;
    return lstrcmpiW(class_name, name) == 0;
}

}  // namespace tvx
