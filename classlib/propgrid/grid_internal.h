#pragma once
// What the property grid's sources share (internal to the class library).
#include <windows.h>

namespace classlib::details {

// A colour of the grid's own that is not set: the system's or the visual manager's applies.
inline constexpr COLORREF no_color = static_cast<COLORREF>(-1);
// Posted by the grid to itself when the in-place spin control moves, to take the value.
inline constexpr UINT WM_UPDATE_SPIN = WM_USER + 101;

inline void register_class_once(const wchar_t* name, UINT style, HBRUSH background) {
    WNDCLASSW wc{};
    HINSTANCE module = ::GetModuleHandleW(nullptr);
    if (::GetClassInfoW(module, name, &wc)) return;
    wc.style = style;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = module;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    ::RegisterClassW(&wc);
}

// Selects a GDI object into a device context for a scope.
class select_scope {
public:
    select_scope(HDC dc, HGDIOBJ object) noexcept : dc_(dc), old_(object ? ::SelectObject(dc, object) : nullptr) {}
    ~select_scope() {
        if (old_) ::SelectObject(dc_, old_);
    }
    select_scope(const select_scope&) = delete;
    select_scope& operator=(const select_scope&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

}  // namespace classlib::details
