// The Wine session that tools/wine-session.sh prepares for a test run, as a test program
// started in it finds it.
#include <string>

#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include "base/handles.h"

namespace {

// The process ID that started PROCESS, and PROCESS's executable name ("" when it is not
// running).
struct process_entry {
    DWORD parent = 0;
    std::wstring name;
};
process_entry find_process(DWORD process) {
    const tvx::unique_file snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = snapshot && ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == process) return {entry.th32ParentProcessID, entry.szExeFile};
    }
    return {};
}

// Wine's desktop process keeps the error output of the program that started it: started by
// a test program, it would keep that test running until no program had used the desktop
// for a second. The session's desktop holder starts it before any test.
TEST(WineSession, DesktopProcessIsStartedByTheSessionsHolder) {
    DWORD desktop_process = 0;
    ASSERT_NE(::GetWindowThreadProcessId(::GetDesktopWindow(), &desktop_process), 0u);
    const process_entry desktop = find_process(desktop_process);
    EXPECT_EQ(desktop.name, L"explorer.exe");
    EXPECT_NE(desktop.parent, ::GetCurrentProcessId());
    EXPECT_EQ(find_process(desktop.parent).name, L"tvx_session_desktop.exe");
}

}  // namespace
