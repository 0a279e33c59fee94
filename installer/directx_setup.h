#pragma once
// The graphics runtime's redistributable setup: the package carries its setup library
// "DSetup.dll" and companion files as temporary files, which land in the run's temporary
// folder. DirectXSetup loads that library from there for one installation run, accepts it
// only in a recent enough version, runs the runtime's installation with a progress callback
// that keeps the wizard responsive, and frees the library when it is destroyed.
#include <string>

#include <windows.h>

#include "base/handles.h"

// The setup library's interface, as it publishes it.
namespace dsetup {

inline constexpr wchar_t kLibraryName[] = L"DSetup.dll";
inline constexpr char kGetVersion[] = "DirectXSetupGetVersion";
inline constexpr char kSetCallback[] = "DirectXSetupSetCallback";
inline constexpr char kSetup[] = "DirectXSetupW";

// The oldest library accepted: version 4.9, revision 903 (both compared unsigned).
inline constexpr DWORD kMinimumVersion = 0x00040009;
inline constexpr DWORD kMinimumRevision = 903;
// What is installed: the core runtime and the display and sound drivers.
inline constexpr DWORD kSetupFlags = 0x10018;
// The callback reason of the library's progress messages.
inline constexpr DWORD kProgressReason = 18;
// The results of a successful installation: done, and done with a restart required.
inline constexpr INT kSuccess = 0;
inline constexpr INT kSuccessRestart = 1;

using Callback = DWORD(WINAPI*)(DWORD reason, DWORD messageType, LPSTR message, LPSTR name, void* info);
using GetVersionProc = INT(WINAPI*)(DWORD* version, DWORD* revision);
using SetCallbackProc = INT(WINAPI*)(Callback callback);
using SetupProc = INT(WINAPI*)(HWND owner, LPWSTR folder, DWORD flags);

}  // namespace dsetup

// The callback handed to the setup library: on a progress message it drains the thread's
// message queue, so that the wizard stays painted; every other reason is ignored. Always
// answers IDOK, so the library never waits for a decision through it.
DWORD WINAPI DirectXSetupCallback(DWORD reason, DWORD messageType, LPSTR message, LPSTR name, void* info);

class DirectXSetup {
public:
    // Loads FOLDER\DSetup.dll and keeps it when it is recent enough. Never fails: without a
    // usable library the setup is not available. A FOLDER that is not a full path (a drive
    // or network path) is never searched, so no library is taken from elsewhere.
    explicit DirectXSetup(std::wstring folder);
    ~DirectXSetup() = default;  // frees the library
    DirectXSetup(const DirectXSetup&) = delete;
    DirectXSetup& operator=(const DirectXSetup&) = delete;

    bool IsAvailable() const noexcept { return static_cast<bool>(m_library); }
    // Installs the runtime from the folder, synchronously, with OWNER as the library's owner
    // window. True when the library answers success (also with a restart required); false
    // when it is not available, lacks an entry point, or reports a failure.
    bool Run(HWND owner);

private:
    std::wstring m_folder;
    tvx::unique_hmodule m_library;  // null when not loaded or rejected
};
