// Stand-in of the graphics runtime's setup library: the three entry points the setup looks
// up, with the version, revision and results that its compile definitions choose. It
// records what it is asked, one line per event, in "DSetup.record" beside itself (UTF-16),
// so a test copies it into a folder of its own and reads that file back:
//   setup|<folder>|<flags, 8 hex digits>|<owner window, hex>
//   callback|<reason>|<answer>      one line per callback call made during the setup
#include <cstdio>
#include <string>

#include <windows.h>

#include "base/handles.h"

#ifndef DSETUP_VERSION
#define DSETUP_VERSION 0x00040009
#endif
#ifndef DSETUP_REVISION
#define DSETUP_REVISION 904
#endif
#ifndef DSETUP_QUERY_RESULT
#define DSETUP_QUERY_RESULT 1
#endif
#ifndef DSETUP_RESULT
#define DSETUP_RESULT 0
#endif

using Callback = DWORD(WINAPI*)(DWORD reason, DWORD messageType, LPSTR message, LPSTR name, void* info);

namespace {

HMODULE self = nullptr;
Callback registered = nullptr;

void Record(const std::wstring& line) {
    wchar_t path[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(self, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    std::wstring file(path, n);
    file = file.substr(0, file.find_last_of(L'\\') + 1) + L"DSetup.record";
    const tvx::unique_file record(::CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!record) return;
    const std::wstring text = line + L"\n";
    DWORD written = 0;
    ::WriteFile(record.get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
}

[[maybe_unused]] void Call(DWORD reason) {
    if (!registered) return;
    char message[] = "stand-in";
    char name[] = "DSetup";
    const DWORD answer = registered(reason, 0, message, name, nullptr);
    Record(L"callback|" + std::to_wstring(reason) + L"|" + std::to_wstring(answer));
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) self = instance;
    return TRUE;
}

#ifndef DSETUP_WITHOUT_GET_VERSION
extern "C" __declspec(dllexport) INT WINAPI DirectXSetupGetVersion(DWORD* version, DWORD* revision) {
    if (version) *version = DSETUP_VERSION;
    if (revision) *revision = DSETUP_REVISION;
    return DSETUP_QUERY_RESULT;
}
#endif

#ifndef DSETUP_WITHOUT_SET_CALLBACK
extern "C" __declspec(dllexport) INT WINAPI DirectXSetupSetCallback(Callback callback) {
    registered = callback;
    return 0;
}
#endif

#ifndef DSETUP_WITHOUT_SETUP
extern "C" __declspec(dllexport) INT WINAPI DirectXSetupW(HWND owner, LPWSTR folder, DWORD flags) {
    wchar_t numbers[64];
    std::swprintf(numbers, 64, L"%08lx|%llx", static_cast<unsigned long>(flags),
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(owner)));
    Record(L"setup|" + std::wstring(folder ? folder : L"<null>") + L"|" + numbers);
    Call(18);  // a progress message
    Call(3);   // another reason
    return DSETUP_RESULT;
}
#endif
