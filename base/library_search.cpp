/*
 * Narrows where the process loads libraries from: restrict_library_search sets the default search
 * to System32 where the system offers that and otherwise only drops the current folder.
 * delay_load_notify sends each delay-loaded library through load_library and ends a failed load
 * with the delay-load helper's own module-not-found exception.
 */
#include "base/library_search.h"

#include <string>

#include "base/shell.h"

namespace tvx {

void restrict_library_search() noexcept {
    // Looked up rather than imported: the executable must still start where it is missing.
    using set_default_dll_directories_fn = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    const auto set_default = kernel ? reinterpret_cast<set_default_dll_directories_fn>(reinterpret_cast<void*>(
                                          ::GetProcAddress(kernel, "SetDefaultDllDirectories")))
                                    : nullptr;
    // A failing call falls through too, so the current folder is still removed.
    if (set_default && set_default(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
    ::SetDllDirectoryW(L"");
}

namespace details {

FARPROC WINAPI delay_load_notify(unsigned notification, PDelayLoadInfo info) {
    // Null for every other notification leaves the helper's usual handling in place.
    if (notification != dliNotePreLoadLibrary || info == nullptr || info->szDll == nullptr) return nullptr;
    // Library names are ASCII.
    std::wstring name;
    for (const char* c = info->szDll; *c; ++c) name += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    // A non-null return is the module the helper uses.
    if (HMODULE module = load_library(name.c_str())) return reinterpret_cast<FARPROC>(module);
    const DWORD error = ::GetLastError();
    info->dwLastError = error;
    ULONG_PTR argument = reinterpret_cast<ULONG_PTR>(info);
    ::RaiseException(VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND), 0, 1, &argument);
    // Reached only when a handler resumes execution after the exception.
    return nullptr;
}

}  // namespace details
}  // namespace tvx
