/*
 * Shows message boxes and turns error codes into text, with host behaviour supplied through the
 * one ui_hooks instance, whose unset callbacks each have a fallback. message_box holds a
 * modal_scope that chooses the owner and disables modeless windows before the box and gives them
 * back on release. In quiet mode the text goes to the debugger output and the answer is IDOK.
 * error_message reads HRESULTs carrying a string-table id and sends the rest to system_message.
 */
#include "base/messages.h"

#include <string_view>
#include <tuple>
#include <utility>

#include "base/handles.h"
#include "base/startup.h"
#include "base/version_info.h"
#include "base/window.h"

namespace tvx {

namespace {

constexpr HRESULT customer_bit = 0x20000000;
constexpr HRESULT string_id_bit = 0x08000000;

}  // namespace

ui_hooks& ui_hooks::instance() {
    static ui_hooks hooks;
    return hooks;
}

std::wstring ui_title() {
    const ui_hooks& hooks = ui_hooks::instance();
    if (hooks.title) return hooks.title();
    std::wstring title = version_info().full_name();
    if (title.empty()) title = module_path().stem().wstring();
    return title;
}

HICON ui_icon() {
    const ui_hooks& hooks = ui_hooks::instance();
    return hooks.icon ? hooks.icon() : nullptr;
}

void set_ui_icon(std::function<HICON()> icon) {
    ui_hooks::instance().icon = std::move(icon);
}

void ui_enable_modeless(bool enable) {
    const ui_hooks& hooks = ui_hooks::instance();
    if (hooks.enable_modeless) hooks.enable_modeless(enable);
}

int message_box(res_string text, UINT type) {
    // Any type other than MB_OK forces a visible box: only plain messages may go quiet.
    details::modal_scope scope((type & MB_TYPEMASK) != 0);
    const UINT style = details::message_box_type(type, details::reads_right_to_left(scope.owner));
    int answer = IDOK;
    if (scope.quiet) {
        std::wstring line = text.c_str();
        line += L'\n';
        ::OutputDebugStringW(line.c_str());
    } else {
        const std::wstring caption = ui_title();
        // A user-icon request is dropped before the call, since no icon module is passed to
        // MessageBoxW.
        answer = ::MessageBoxW(scope.owner, text.c_str(), caption.c_str(), details::shown_message_box_type(style));
    }
    // Released here so an exception from the enable hook reaches the caller; the destructor would
    // swallow it.
    scope.release();
    return answer;
}

void error_box(HRESULT code) {
    const std::wstring text = error_message(code);
    message_box(text.c_str(), MB_OK | MB_ICONWARNING);
}

std::wstring error_message(HRESULT code) {
    if (code & customer_bit) {
        if (code & string_id_bit) {
            // A code with both bits carries a string-table id in its low 16 bits: 0x28000123 gives
            // id 0x0123; id 0 or an empty entry falls to the generic failure text.
            const auto id = static_cast<std::uint16_t>(code & 0xFFFF);
            const std::wstring_view text = id ? load_string(id) : std::wstring_view();
            if (!text.empty()) return std::wstring(text);
        }
        return system_message(static_cast<DWORD>(E_FAIL), 0);
    }
    return system_message(static_cast<DWORD>(code), 0);
}

std::wstring system_message(DWORD code, LANGID language) {
    constexpr DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS
                            | FORMAT_MESSAGE_FROM_SYSTEM;
    unique_hlocal buffer;
    DWORD error = ERROR_SUCCESS;
    auto format = [&](LANGID in) {
        wchar_t* text = nullptr;
        const DWORD length = ::FormatMessageW(flags, nullptr, code, in, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        error = ::GetLastError();
        buffer.reset(text);
        return length;
    };
    DWORD length = format(language);
    // Language 0 lets the system choose, tried only when the asked language lacks the message.
    if (length == 0 && error == ERROR_RESOURCE_LANG_NOT_FOUND) length = format(0);
    if (length == 0 || !buffer) {
        // E_FAIL's own failure ends in a fixed word, which stops the recursion below.
        if (code == static_cast<DWORD>(E_FAIL)) return L"Error";
        return system_message(static_cast<DWORD>(E_FAIL), language);
    }
    std::wstring text(static_cast<const wchar_t*>(buffer.get()), length);
    // find_last_not_of gives npos for a text of only line breaks, and npos + 1 wraps to 0,
    // clearing it.
    text.erase(text.find_last_not_of(L"\r\n") + 1);
    return text;
}

namespace details {

modal_scope::modal_scope(bool force) {
    const ui_hooks& hooks = ui_hooks::instance();
    // A forced scope never goes quiet.
    if (!force) quiet = hooks.quiet && hooks.quiet();
    if (quiet) return;
    if (hooks.owner_windows) {
        std::tie(owner, top) = hooks.owner_windows();
    } else {
        owner = active_owner_window();
    }
    try {
        ui_enable_modeless(false);
    } catch (...) {
        // The destructor of a scope that is not complete does not run: give back the
        // window that the lookup disabled before the hook's exception goes on.
        if (top) ::EnableWindow(top, TRUE);
        throw;
    }
    // The owner must be usable, and get the focus back, when the box closes.
    if (owner && owner != top) ::EnableWindow(owner, TRUE);
}

modal_scope::~modal_scope() {
    try {
        release();
    } catch (...) {
        // Another exception is leaving the scope already; it is the one the caller gets.
    }
}

void modal_scope::release() {
    // std::exchange makes release run at most once, so the destructor after an explicit release
    // does nothing.
    if (std::exchange(released_, true) || quiet) return;
    if (top) ::EnableWindow(top, TRUE);
    ui_enable_modeless(true);
}

UINT message_box_type(UINT type, bool right_to_left) noexcept {
    if ((type & MB_ICONMASK) == 0) {
        // A default icon is added only when none is asked: MB_YESNO gets the question icon,
        // MB_RETRYCANCEL none.
        switch (type & MB_TYPEMASK) {
        case MB_OK:
        case MB_OKCANCEL: type |= MB_ICONWARNING; break;
        case MB_YESNOCANCEL:
        case MB_YESNO: type |= MB_ICONQUESTION; break;
        default: break;
        }
    }
    if (right_to_left) type |= MB_RTLREADING;
    return type;
}

UINT shown_message_box_type(UINT type) noexcept {
    return (type & MB_ICONMASK) == MB_USERICON ? type & ~MB_ICONMASK : type;
}

bool reads_right_to_left(HWND owner) {
    if (owner) return (::GetWindowLongW(owner, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    // Without an owner, the direction of the user's default language decides.
    return is_rtl_language(default_language(0));
}

}  // namespace details

}  // namespace tvx
