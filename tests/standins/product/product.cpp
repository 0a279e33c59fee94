// Stand-in for the product's main program, for the tests of the setup; no product code.
//
// Given " /Register /Background[ /update=...]" (the registration run after an installation)
// it writes what it received to the file that the environment variable TVX_STANDIN_RECORD
// names, as UTF-8 lines "key=value":
//   program       its own path
//   command_line  the whole command line as the process received it
//   folder        its working folder
//   mutex         "free" when it could take the setup's mutex, else "held" (the mutex of its
//                 own application id, or the one TVX_STANDIN_MUTEX names in full)
// and exits with the code in TVX_STANDIN_EXIT_CODE (decimal), -10 (success) without one.
// With TVX_STANDIN_BROADCAST=1 it first sends a message of its own to every top-level window
// and waits for each to answer, as a program does after changing settings or associations,
// then adds the line "broadcast=answered", or "broadcast=timed out" when a window kept it
// waiting for the whole time a window is given (30 s): a window whose thread handles no
// messages, such as the setup's while it waits for this program without handling them.
//
// With TVX_STANDIN_SESSION_WINDOW set to a window handle (hexadecimal), it then sends that
// window WM_QUERYENDSESSION, as the system does when the session is about to end, and adds
// "query_end_session=" with the window's answer (0 or 1); with TVX_STANDIN_SESSION=end it
// then also sends WM_ENDSESSION with TRUE, as a forced shutdown does, having written its
// record first (the window may end this program before it answers), and adds
// "end_session=answered" when it is still there afterwards.
//
// Run without "/Register", it is the running product: it holds one unit of the product's
// running-instance semaphore, writes "running=1" to the record file when it has it, and
// stays until its window "Verandel" (class "TvxStandinProduct") is closed.
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <string>

#include <windows.h>

#include "base/handles.h"
#include "base/startup.h"
#include "base/synchronization.h"
#include "base/version_info.h"

namespace {

constexpr wchar_t record_variable[] = L"TVX_STANDIN_RECORD";
constexpr wchar_t exit_code_variable[] = L"TVX_STANDIN_EXIT_CODE";
constexpr wchar_t mutex_variable[] = L"TVX_STANDIN_MUTEX";
constexpr wchar_t broadcast_variable[] = L"TVX_STANDIN_BROADCAST";
constexpr wchar_t session_window_variable[] = L"TVX_STANDIN_SESSION_WINDOW";
constexpr wchar_t session_variable[] = L"TVX_STANDIN_SESSION";
constexpr wchar_t window_class[] = L"TvxStandinProduct";
// A registered message, which every window passes to its default handling: the broadcast
// touches no other program's state.
constexpr wchar_t broadcast_message[] = L"TvxStandinProductRegistered";
constexpr int registration_success = -10;
// How long each window may take to answer the broadcast: long enough for a busy test
// machine, short enough that a window which never answers still lets the run end.
constexpr UINT broadcast_timeout = 30000;  // milliseconds

std::wstring environment(const wchar_t* name) {
    wchar_t value[MAX_PATH * 2];
    const DWORD n = GetEnvironmentVariableW(name, value, static_cast<DWORD>(std::size(value)));
    return n == 0 || n >= std::size(value) ? std::wstring() : std::wstring(value, n);
}

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

void record(const std::wstring& lines) {
    const std::wstring file = environment(record_variable);
    if (file.empty()) return;
    std::ofstream out(file.c_str(), std::ios::binary | std::ios::trunc);
    out << utf8(lines);
}

std::wstring own_path() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, n);
}

std::wstring working_folder() {
    wchar_t folder[MAX_PATH];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, folder);
    return std::wstring(folder, n < MAX_PATH ? n : 0);
}

// Whether nobody holds the setup's mutex: taking it without waiting succeeds (it is given
// back at once), or it does not exist at all.
bool installer_mutex_free() {
    std::wstring name = environment(mutex_variable);
    if (name.empty()) name = L"Global\\" + tvx::installer_mutex_name(tvx::version_info().string_value(L"ApplicationId"));
    const tvx::unique_handle mutex(OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str()));
    if (!mutex) return true;
    const DWORD wait = WaitForSingleObject(mutex.get(), 0);
    const bool free = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    if (free) ReleaseMutex(mutex.get());
    return free;
}

int registration() {
    std::wstring lines = L"program=" + own_path() + L"\n" + L"command_line=" + GetCommandLineW() + L"\n" +
                         L"folder=" + working_folder() + L"\n" +
                         L"mutex=" + (installer_mutex_free() ? L"free" : L"held") + L"\n";
    if (environment(broadcast_variable) == L"1") {
        // Each window in turn, as SendMessageW does, but a window of another program of the
        // same desktop that handles no messages holds the broadcast up for a while, not for
        // good. The broadcast tells of no window in particular: one that was waited for to
        // the end makes the whole take at least that long.
        const ULONGLONG start = GetTickCount64();
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(HWND_BROADCAST, RegisterWindowMessageW(broadcast_message), 0, 0, SMTO_NORMAL,
                            broadcast_timeout, &answer);
        lines += GetTickCount64() - start < broadcast_timeout ? L"broadcast=answered\n" : L"broadcast=timed out\n";
    }
    const std::wstring window = environment(session_window_variable);
    if (!window.empty()) {
        const auto target = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(std::wcstoull(window.c_str(), nullptr, 16)));
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(target, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, broadcast_timeout, &answer);
        lines += L"query_end_session=" + std::to_wstring(answer) + L"\n";
        if (environment(session_variable) == L"end") {
            record(lines);
            SendMessageTimeoutW(target, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, broadcast_timeout, &answer);
            lines += L"end_session=answered\n";
        }
    }
    record(lines);
    const std::wstring code = environment(exit_code_variable);
    return code.empty() ? registration_success : static_cast<int>(std::wcstol(code.c_str(), nullptr, 10));
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

int running_product(HINSTANCE instance) {
    tvx::details::initialize_lib();
    tvx::details::initialize_app_once();  // takes this process's unit of the semaphore
    WNDCLASSW wc{};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.lpszClassName = window_class;
    if (!RegisterClassW(&wc)) return 2;
    if (!CreateWindowW(window_class, L"Verandel", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 200, 100,
                       nullptr, nullptr, instance, nullptr))
        return 2;
    record(L"program=" + own_path() + L"\nrunning=1\n");
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (std::wcsstr(GetCommandLineW(), L" /Register")) return registration();
    return running_product(instance);
}
