#include "base/shell.h"

#include <cwchar>

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "base/handles.h"
#include "base/seams.h"

namespace tvx {

namespace {

std::function<bool(MSG&)>& message_filter() {
    static std::function<bool(MSG&)> filter;
    return filter;
}

// One message of a pump: the framework's filter first, then translated and dispatched.
void dispatch(MSG& message) {
    const auto& filter = message_filter();
    if (filter && filter(message)) return;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

// Systems without the safe search flags (Windows 7 before its loader update) also lack
// AddDllDirectory; that is the documented test.
bool has_safe_search_flags() noexcept {
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    return kernel && ::GetProcAddress(kernel, "AddDllDirectory");
}

HMODULE load_exact_path(const wchar_t* path) {
    HMODULE module = ::LoadLibraryExW(
        path, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module && !has_safe_search_flags())
        module = ::LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return module;
}

HMODULE load_from_system_folder(const wchar_t* name) {
    if (HMODULE module = ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
        return module;
    if (has_safe_search_flags()) return nullptr;
    wchar_t path[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || !::PathAppendW(path, name)) return nullptr;
    return ::LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

namespace details {

shell_platform& shell_calls() noexcept {
    static shell_platform calls;
    return calls;
}

bool create_shortcut(const wchar_t* target, const wchar_t* folder, const wchar_t* name,
                     std::wstring* link_path) {
    if (!target || !folder || std::wcslen(target) >= MAX_PATH) return false;
    wchar_t working_folder[MAX_PATH] = {};
    std::wcscpy(working_folder, target);
    if (!::PathRemoveFileSpecW(working_folder) || working_folder[0] == L'\0') return false;

    std::wstring link_name;
    if (name) {
        link_name = name;
    } else {
        wchar_t file_name[MAX_PATH] = {};
        std::wcscpy(file_name, ::PathFindFileNameW(target));
        ::PathRemoveExtensionW(file_name);
        link_name = file_name;
    }
    if (std::wcslen(folder) >= MAX_PATH) return false;
    wchar_t link_file[MAX_PATH] = {};
    std::wcscpy(link_file, folder);
    if (!::PathAppendW(link_file, link_name.c_str())) return false;
    const std::wstring link = std::wstring(link_file) + L".lnk";

    const HRESULT init = ::CoInitialize(nullptr);
    if (init != S_OK && init != S_FALSE) return false;
    // Declared before the interfaces, so that they are released before COM ends.
    scope_exit uninitialize([] { ::CoUninitialize(); });

    com_ptr<IShellLinkW> shell_link;
    if (FAILED(call_or(shell_calls().create_instance, ::CoCreateInstance, CLSID_ShellLink, nullptr,
                       CLSCTX_INPROC_SERVER, IID_IShellLinkW, shell_link.put_void())))
        return false;
    // A link without its target or working folder would be saved as an empty shortcut.
    if (FAILED(shell_link->SetPath(target)) ||
        FAILED(shell_link->SetWorkingDirectory(working_folder)))
        return false;
    const auto file = shell_link.query<IPersistFile>();
    if (!file || FAILED(file->Save(link.c_str(), TRUE))) return false;
    if (link_path) *link_path = link;
    return true;
}

library_location locate_library(std::wstring_view name) noexcept {
    if (name.empty()) return library_location::refused;
    if (name.find_first_of(L"\\/:") == std::wstring_view::npos) return library_location::system_folder;
    const bool drive_path = name.size() >= 3 && name[1] == L':' && (name[2] == L'\\' || name[2] == L'/');
    const bool unc_path = name.size() >= 3 && (name[0] == L'\\' || name[0] == L'/') &&
                          (name[1] == L'\\' || name[1] == L'/');
    return drive_path || unc_path ? library_location::exact_path : library_location::refused;
}

}  // namespace details

void set_message_filter(std::function<bool(MSG&)> filter) {
    message_filter() = std::move(filter);
}

void pump_messages() {
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        dispatch(message);
    }
}

DWORD wait_pumping_messages(HANDLE object) {
    bool quit = false;
    WPARAM exit_code = 0;
    DWORD result = WAIT_FAILED;
    for (;;) {
        // Input already queued counts too: a message that arrived between two waits is not
        // left waiting for the next one.
        const DWORD wait = ::MsgWaitForMultipleObjectsEx(1, &object, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED_0) {
            result = wait;
            break;
        }
        if (wait != WAIT_OBJECT_0 + 1) break;
        // Sent messages are answered inside PeekMessageW; posted ones are dispatched. A quit
        // would end the pump with the wait still to do: it waits for the end of the wait.
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                exit_code = message.wParam;
                continue;
            }
            dispatch(message);
        }
    }
    // A failed wait's last error survives the quit posted again.
    const last_error_keeper keep;
    if (quit) ::PostQuitMessage(static_cast<int>(exit_code));
    return result;
}

HMODULE load_library(const wchar_t* name) {
    switch (details::locate_library(name ? std::wstring_view(name) : std::wstring_view())) {
    case details::library_location::system_folder:
        return load_from_system_folder(name);
    case details::library_location::exact_path:
        return load_exact_path(name);
    case details::library_location::refused:
        break;
    }
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

}  // namespace tvx
