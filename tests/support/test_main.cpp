#include <map>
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
    tvx::unique_process_information child;
    if (!CreateProcessW(exe, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, child.put()))
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateProcessW");
    return child;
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
