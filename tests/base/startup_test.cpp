// Process start-up: the one-time blocks, the common-controls check and its box, the
// application id, the well-known folders and the count of running processes. The start-ups
// run in child processes, each a fresh process whose start-up has not run yet.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include "base/application.h"
#include "base/handles.h"
#include "base/startup.h"
#include "support/child_process.h"
#include "support/scratch.h"

namespace {

using tvx::details::platform;

// Counts calls to the version hooks; each child is a fresh process, so the count starts at zero in
// every one.
int version_calls = 0;

// Reports an accepted version and counts the call, so a child can tell how often the check ran.
DWORD counted_version_6() {
    ++version_calls;
    return 0x60000;
}

// Throws only on the first call, leaving a one-time block unfinished; the second call succeeds.
DWORD throwing_once_version() {
    if (++version_calls == 1) throw 1;  // not a std::exception: it leaves the start-up
    return 0x60000;
}

// A version the check rejects on Windows.
DWORD version_5_82() { return 0x50052; }
bool not_wine() noexcept { return false; }

std::filesystem::path box_record;  // the file the failing child writes what its box showed to

// Writes owner, text, caption and type in hex, separated by |, to box_record for the parent to
// read, and answers IDOK; a null caption is written as (none).
int WINAPI recording_box(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    std::wofstream out(box_record);
    out << (owner ? L"owner" : L"no owner") << L"|" << text << L"|" << (caption ? caption : L"(none)") << L"|"
        << std::hex << type;
    return IDOK;
}

// Each child answers 0 when everything it checks holds, else the number of the first check
// that failed.
tvx_test::child_entry once_child{L"startup-once", [](const std::vector<std::wstring>&) {
    // Hooks are set on platform() before any start-up runs, so the start-ups use them.
    platform().comctl32_version = &counted_version_6;
    tvx::details::initialize_lib();
    ::SetErrorMode(0);
    // The mode set between the two calls must survive; any change means the second initialize_lib
    // did its work again, and check 1 fails.
    tvx::details::initialize_lib();  // done already: the error mode stays as set here
    if (::GetErrorMode() != 0) return 1;
    // Three calls but one version query: the common-controls check ran once.
    for (int i = 0; i < 3; ++i) tvx::details::initialize_app_once();
    if (version_calls != 1) return 2;
    if (tvx::application_id() != L"TvxStartupTest") return 3;
    if (tvx::instance_count() < 1) return 4;
    return 0;
}};

// The first run throws out of initialize_app_once from the version query; the block must be left
// marked failed, so the next call runs it again from the start and the third call does nothing.
tvx_test::child_entry retry_child{L"startup-retry", [](const std::vector<std::wstring>&) {
    platform().comctl32_version = &throwing_once_version;
    try {
        tvx::details::initialize_app_once();
        return 1;
    } catch (int) {
    }
    if (!tvx::application_id().empty()) return 2;  // the failed run got no further
    tvx::details::initialize_app_once();           // marked failed: run again, from the start
    tvx::details::initialize_app_once();           // done now
    // Two version calls in all: the failed run and the retry.
    if (version_calls != 2) return 3;
    if (tvx::application_id() != L"TvxStartupTest") return 4;
    return 0;
}};

// A rejected version with the Wine check forced false must show the box and end the process;
// reaching the return yields 5, which the parent's check rejects.
tvx_test::child_entry old_controls_child{L"startup-old-controls", [](const std::vector<std::wstring>& args) {
    // The parent passes the record path as the only argument; at throws if it is missing.
    box_record = args.at(0);
    // As on Windows: there the version alone decides.
    platform().comctl32_version = &version_5_82;
    platform().running_on_wine = &not_wine;
    platform().message_box = &recording_box;
    tvx::details::initialize_lib();
    tvx::details::initialize_app_once();
    return 5;  // the start-up should have ended the process
}};

tvx_test::child_entry real_controls_child{L"startup-real-controls", [](const std::vector<std::wstring>&) {
    // The system's own check. Under Wine the Common-Controls 6.0 assembly of this program's
    // manifest reports 5.81 and passes as 6.0; on Windows it reports 6.x.
    tvx::details::initialize_lib();
    tvx::details::initialize_app_once();
    return 0;
}};

TEST(Startup, EachOneTimeStartUpRunsOnce) { EXPECT_EQ(tvx_test::run_child(L"startup-once"), 0u); }

TEST(Startup, BlockLeftByAnExceptionIsRunAgainByTheNextCaller) {
    EXPECT_EQ(tvx_test::run_child(L"startup-retry"), 0u);
}

// The child must exit with -11 and its box must have had no owner, the text Initialization Error,
// no caption and the type recorded below in hex.
TEST(Startup, OldCommonControlsShowInitializationErrorAndExitMinus11) {
    tvx_test::scratch_folder folder;
    auto record = folder / L"box.txt";
    // The cast makes -11 compare with the exit code as the unsigned value it reads back as.
    EXPECT_EQ(tvx_test::run_child(L"startup-old-controls", {record.wstring()}), static_cast<unsigned long>(-11));
    std::wifstream in(record);
    std::wstring shown;
    std::getline(in, shown);
    EXPECT_EQ(shown, L"no owner|Initialization Error|(none)|12010");
}

// No hooks here: the real version and module decide, and the child must return normally.
TEST(Startup, CommonControlsOfThisPlatformPass) { EXPECT_EQ(tvx_test::run_child(L"startup-real-controls"), 0u); }

// Arguments are version, Wine flag and loaded module path. The 6.x rows pass without Wine; the
// lower rows pass only under Wine with comctl32.dll inside a common-controls 6.0 side-by-side
// folder, matched regardless of case.
TEST(Startup, CommonControlsCheckAcceptsSixOrWinesAssembly) {
    const std::wstring assembly =
        L"C:\\windows\\winsxs\\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6.0.2600.2982_none_deadbeef\\comctl32.dll";
    struct {
        DWORD version;
        bool on_wine;
        std::wstring module;
        bool accepted;
    } cases[] = {
        {0x60000, false, L"", true},
        {0x6000A, false, L"C:\\windows\\system32\\comctl32.dll", true},
        {0x50052, false, L"", false},
        {0x50051, false, assembly, false},  // on Windows the version alone decides
        {0x50051, true, assembly, true},
        {0x50051, true, L"C:\\WINDOWS\\WINSXS\\X86_MICROSOFT.WINDOWS.COMMON-CONTROLS_6595B64144CCF1DF_6.0.2600.2982_NONE_DEADBEEF\\COMCTL32.DLL", true},
        {0x50051, true, L"C:\\windows\\system32\\comctl32.dll", false},
        {0x50051, true, L"C:\\windows\\winsxs\\amd64_microsoft.windows.common-controls_6595b64144ccf1df_5.82.0.0_none_x\\comctl32.dll", false},
        {0x50051, true, L"C:\\windows\\winsxs\\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6.0.0.0_none_x\\other.dll", false},
        {0, true, L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tvx::details::common_controls_accepted(c.version, c.on_wine, c.module), c.accepted)
            << std::hex << c.version << " " << c.on_wine << " " << std::string(c.module.begin(), c.module.end());
}

// The first non-empty of application id and product name wins; else the module's file name minus
// its last extension, so a.b.exe gives a.b and a name with no extension is kept whole.
TEST(ApplicationId, FallsBackToProductNameThenToTheFileStem) {
    struct {
        const wchar_t* application_id;
        const wchar_t* product_name;
        const wchar_t* module;
        const wchar_t* expected;
    } cases[] = {
        {L"Verandel7", L"Verandel", L"C:\\x\\setup.exe", L"Verandel7"},
        {L"", L"Verandel", L"C:\\x\\setup.exe", L"Verandel"},
        {L"", L"", L"C:\\x\\setup.exe", L"setup"},
        {L"", L"", L"C:\\x\\a.b.exe", L"a.b"},
        {L"", L"", L"C:\\x\\noextension", L"noextension"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tvx::details::choose_application_id(c.application_id, c.product_name, c.module), c.expected);
}

// Run alone, the helper's count must read 1; while a second copy holds in its start-up, a new
// count must read 2.
TEST(InstanceCount, OneAloneAndTwoWithASecondProcessOfTheProduct) {
    wchar_t exe[MAX_PATH];
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    auto helper = std::filesystem::path(exe).parent_path() / L"startup_instance_child.exe";
    auto run = [&](const std::wstring& args) -> DWORD {
        // The program path is repeated, quoted, at the start of the command line so argv[1] is the
        // first argument.
        std::wstring line = L"\"" + helper.wstring() + L"\" " + args;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        tvx::unique_process_information child;
        if (!::CreateProcessW(helper.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, child.put()))
            return 0xDEAD;
        // The holding child is not waited for; the test goes on while it runs.
        if (args != L"count") return 0;
        DWORD code = 0xBEEF;
        if (::WaitForSingleObject(child.process(), 60000) == WAIT_OBJECT_0) ::GetExitCodeProcess(child.process(), &code);
        return code;
    };
    EXPECT_EQ(run(L"count"), 1u);

    // Event names carry this process's id so separate test runs do not share events.
    std::wstring suffix = std::to_wstring(::GetCurrentProcessId());
    tvx::unique_handle ready(::CreateEventW(nullptr, TRUE, FALSE, (L"TvxStartupReady" + suffix).c_str()));
    tvx::unique_handle release(::CreateEventW(nullptr, TRUE, FALSE, (L"TvxStartupRelease" + suffix).c_str()));
    ASSERT_TRUE(ready && release);
    EXPECT_EQ(run(L"hold TvxStartupReady" + suffix + L" TvxStartupRelease" + suffix), 0u);
    // Waits until the holder has finished its start-up, or the next count could miss it.
    ASSERT_EQ(::WaitForSingleObject(ready.get(), 60000), WAIT_OBJECT_0);
    EXPECT_EQ(run(L"count"), 2u);
    ::SetEvent(release.get());
}

// KF_FLAG_DONT_VERIFY returns the path even when the folder does not exist; a failed lookup yields
// an empty path.
TEST(Folders, ArePublisherFoldersUnderTheKnownFolders) {
    auto known = [](REFKNOWNFOLDERID id) {
        PWSTR text = nullptr;
        ::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &text);
        std::filesystem::path p(text ? text : L"");
        ::CoTaskMemFree(text);
        return p;
    };
    // The data folders are a publisher subfolder of the known folders; the documents folder is the
    // known folder itself.
    EXPECT_EQ(tvx::common_data_folder(), known(FOLDERID_ProgramData) / L"Tarvex");
    EXPECT_EQ(tvx::user_data_folder(), known(FOLDERID_RoamingAppData) / L"Tarvex");
    EXPECT_EQ(tvx::documents_folder(), known(FOLDERID_Documents));
}

TEST(ModulePath, IsTheRunningExecutable) {
    wchar_t exe[MAX_PATH];
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    EXPECT_EQ(tvx::module_path(), std::filesystem::path(exe));
}

// The handler must throw a std::system_error holding the HRESULT, as an int, in the system
// category; if nothing is thrown, code stays default and the comparison fails.
TEST(ComErrorHandler, ThrowsTheCodeInTheSystemCategory) {
    std::error_code code;
    try {
        tvx::details::com_error_handler(E_ACCESSDENIED, nullptr);
    } catch (const std::system_error& e) {
        code = e.code();
    }
    EXPECT_EQ(code, std::error_code(static_cast<int>(E_ACCESSDENIED), std::system_category()));
}

}  // namespace
