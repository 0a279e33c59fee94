/*
 * Loads the setup library from the run's folder only from an exact path and keeps it when its
 * version is recent enough. Run later resolves its entry points, sets the message-pumping callback
 * and runs the installation.
 */
#include "installer/directx_setup.h"

#include "base/shell.h"

namespace {

// An entry point of the library by name, as the function type it has; null when missing.
template <typename F>
F Entry(HMODULE library, const char* name) {
    // Casting through void* turns the FARPROC into the requested function type.
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

}  // namespace

DWORD WINAPI DirectXSetupCallback(DWORD reason, DWORD, LPSTR, LPSTR, void*) {
    // The library's frames are below this one: nothing may unwind into them.
    try {
        if (reason == dsetup::kProgressReason) tvx::pump_messages();
    } catch (...) {
    }
    return IDOK;
}

DirectXSetup::DirectXSetup(std::wstring folder) : m_folder(std::move(folder)) {
    // Any other location result leaves m_library null.
    if (tvx::details::locate_library(m_folder) != tvx::details::library_location::exact_path) return;
    std::wstring path = m_folder;
    // A separator is added unless the folder already ends in one.
    if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
    path += dsetup::kLibraryName;
    tvx::unique_hmodule library(tvx::load_library(path.c_str()));
    if (!library) return;
    const auto getVersion = Entry<dsetup::GetVersionProc>(library.get(), dsetup::kGetVersion);
    DWORD version = 0;
    DWORD revision = 0;
    // Both values must reach the minimum, and a failed version call also rejects; a rejected
    // library is freed when the local handle goes out of scope.
    if (getVersion && getVersion(&version, &revision) != 0 && version >= dsetup::kMinimumVersion &&
        revision >= dsetup::kMinimumRevision)
        m_library = std::move(library);
}

bool DirectXSetup::Run(HWND owner) {
    if (!m_library) return false;
    const auto setCallback = Entry<dsetup::SetCallbackProc>(m_library.get(), dsetup::kSetCallback);
    const auto setup = Entry<dsetup::SetupProc>(m_library.get(), dsetup::kSetup);
    if (!setCallback || !setup) return false;
    // The callback is set before the blocking setup call, so progress messages pump the queue
    // during it.
    setCallback(&DirectXSetupCallback);
    const INT result = setup(owner, m_folder.data(), dsetup::kSetupFlags);
    // Every other result counts as failure.
    return result == dsetup::kSuccess || result == dsetup::kSuccessRestart;
}
