#include <cstdio>
#include <map>
#include <string>
#include <system_error>

#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include "support/child_process.h"

namespace tvx_test {
namespace {

constexpr wchar_t child_switch[] = L"--tvx-child=";

std::map<std::wstring, child_main>& child_entries() {
    static std::map<std::wstring, child_main> entries;
    return entries;
}

// Notes a start made again in the file TVX_WINE_RESTARTS names (a host path: Wine's drive Z:
// is the host's root), one line each, as the wrapper that starts test programs does; the
// test run counts them at its end.
void note_restart(const std::wstring& what) {
    wchar_t name[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"TVX_WINE_RESTARTS", name, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    std::wstring file = name;
    if (file.front() == L'/') file = L"Z:" + file;
    for (wchar_t& c : file)
        if (c == L'/') c = L'\\';
    const tvx::unique_file out(CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return;
    const std::wstring line = what + L"\n";
    const int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), bytes.data(), size, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(out.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring quote(const std::wstring& arg) {
    std::wstring out = L"\"";
    for (wchar_t c : arg) {
        if (c == L'"') out += L'\\';
        out += c;
    }
    return out + L"\"";
}

}  // namespace

child_entry::child_entry(const wchar_t* name, child_main entry) {
    child_entries()[name] = std::move(entry);
}

tvx::unique_process_information start_child(const std::wstring& name, const std::vector<std::wstring>& args) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring cmd = quote(exe) + L" " + child_switch + name;
    for (const auto& a : args) cmd += L" " + quote(a);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // Under a loaded machine Wine now and then fails to start a process at all, and
    // CreateProcessW answers ERROR_INTERNAL_ERROR: such a start, and only such a start, is made
    // again, up to three times in all, and noted as the wrapper notes the test programs' own.
    for (int attempt = 1;; ++attempt) {
        tvx::unique_process_information child;
        if (CreateProcessW(exe, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, child.put())) return child;
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == 3)
            throw std::system_error(static_cast<int>(error), std::system_category(), "CreateProcessW");
        fwprintf(stderr, L"start_child: Wine did not start %ls (attempt %d of 3); starting it again\n", cmd.c_str(), attempt);
        note_restart(cmd);
        Sleep(1000);
    }
}

unsigned long run_child(const std::wstring& name, const std::vector<std::wstring>& args,
                        unsigned long timeout_ms) {
    const tvx::unique_process_information child = start_child(name, args);
    DWORD code = 0xDEADBEEF;
    if (WaitForSingleObject(child.process(), timeout_ms) == WAIT_OBJECT_0) GetExitCodeProcess(child.process(), &code);
    else TerminateProcess(child.process(), code);
    return code;
}

bool dispatch_child(int& exit_code) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return false;
    const tvx::unique_hlocal arguments(argv);
    bool ran = false;
    if (argc >= 2 && wcsncmp(argv[1], child_switch, wcslen(child_switch)) == 0) {
        std::wstring name = argv[1] + wcslen(child_switch);
        std::vector<std::wstring> args(argv + 2, argv + argc);
        auto it = child_entries().find(name);
        exit_code = it == child_entries().end() ? 0xC0DE : it->second(args);
        ran = true;
    }
    return ran;
}

}  // namespace tvx_test

int main(int argc, char** argv) {
    int exit_code = 0;
    if (tvx_test::dispatch_child(exit_code)) return exit_code;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
