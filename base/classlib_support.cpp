#include "base/classlib_support.h"

#include <cstdlib>
#include <utility>

#include <boost/format.hpp>

#include "base/application.h"
#include "base/language.h"
#include "base/messages.h"
#include "base/shell.h"
#include "base/startup.h"
#include "base/version_info.h"

namespace tvx::details {
namespace {

INIT_ONCE hooks_once = INIT_ONCE_STATIC_INIT;

HICON application_icon() {
    CWinThread* thread = AfxGetThread();
    if (thread == nullptr || thread->m_pMainWnd == nullptr) return nullptr;
    return static_cast<HICON>(::LoadImageW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(application_icon_id), IMAGE_ICON,
                                           0, 0, LR_SHARED | LR_DEFAULTSIZE));
}

void fill_hooks() {
    ui_hooks& hooks = ui_hooks::instance();
    hooks.title = &application_title;
    set_ui_icon(&application_icon);
    hooks.resource_instance = [] { return AfxGetResourceHandle(); };
    hooks.application_name = []() -> std::wstring {
        CWinApp* app = AfxGetApp();
        return app && app->m_pszProfileName ? app->m_pszProfileName : L"";
    };
    hooks.quiet = [] { return false; };
    hooks.owner_windows = [] {
        HWND top = nullptr;
        HWND owner = CWnd::GetSafeOwner_(nullptr, &top);
        return std::make_pair(owner, top);
    };
    hooks.enable_modeless = [](bool enable) {
        if (CWinApp* app = AfxGetApp()) app->DoEnableModeless(enable);
    };
    // The class library's boxes take the icon and reading-order rules of the base boxes.
    classlib::set_message_box_style_rule([](UINT type, HWND owner) -> UINT {
        return message_box_type(type, reads_right_to_left(owner));
    });
    // The message pump offers each message to the application object first, as the class
    // library's own loop does, and like that loop it is a barrier: what PreTranslateMessage
    // throws goes to the class library's exception handling, and the message is dispatched.
    // The pump runs inside long work (an installation), which must not see the exception.
    set_message_filter([](MSG& message) {
        CWinApp* app = AfxGetModuleState()->m_pCurrentWinApp;
        if (app == nullptr) return false;
        try {
            return app->PreTranslateMessage(&message) != FALSE;
        } catch (...) {
            AfxProcessWndProcException(std::current_exception(), &message);
            return false;
        }
    });
}

}  // namespace

bool initialize_mfc_lib() {
    initialize_lib();
    initialize_app_once();
    BOOL pending = FALSE;
    if (!::InitOnceBeginInitialize(&hooks_once, 0, &pending, nullptr)) std::abort();
    if (pending) {
        init_once_guard guard(hooks_once);
        fill_hooks();
        guard.complete();
    }
    return true;
}

std::wstring application_title() {
    CWinApp* app = AfxGetApp();
    if (app && app->m_pszAppName) return app->m_pszAppName;
    version_info info;
    std::wstring title = info.full_name();
    if (!title.empty()) return title;
    if (app && dynamic_cast<mfc::basic_app*>(app)) {
        title = info.display_name();
        return title.empty() ? application_id() : title;
    }
    return module_path().stem().wstring();
}

CString format_tool_text(std::wstring_view format, const CString& text, const CString& value) {
    if (format.empty()) return CString();
    try {
        boost::wformat formatter{std::wstring(format)};
        // A format that uses only the label, or nothing, is fine; anything else that does
        // not fit is an error.
        formatter.exceptions(boost::io::all_error_bits ^ boost::io::too_many_args_bit);
        formatter % text.str() % value.str();
        return CString(formatter.str());
    } catch (const boost::io::format_error&) {
        // Drawing code calls this from window procedures: the label shows unformatted.
        return text;
    }
}

CString format_tool_text(const CString& text, const CString& value) {
    return format_tool_text(load_string(tool_text_format_id), text, value);
}

}  // namespace tvx::details
