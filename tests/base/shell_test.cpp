/*
 * Tests the shell helpers on real files and windows: create_shortcut against link files read back
 * independently, and against a scripted link object injected through the shell_calls
 * create_instance hook; pump_messages and wait_pumping_messages against a message-only window that
 * records application messages; and load_library against a test library lying beside the program.
 * The scripted tests share the global the_link, which each case points at a live stack object
 * before create_shortcut runs. The message tests share the global dispatched list, which each
 * recording_window clears when it is built.
 */
#include "base/shell.h"

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>

#include "base/handles.h"
#include "support/scoped_override.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

// --- create_shortcut -------------------------------------------------------------------

struct link_contents {
    // Both fields stay empty when the link cannot be created, loaded or read, so a failed read
    // shows up as a mismatch in the caller's checks.
    std::wstring target;
    std::wstring working_folder;
};

// Reads a link file back through the shell, as the Start menu would.
link_contents read_link(const fs::path& file) {
    // SUCCEEDED counts S_FALSE (thread already initialised) as success, and that also needs a
    // matching CoUninitialize; a failed call such as a mode clash must not be balanced, hence the
    // check inside the guard.
    const HRESULT init = ::CoInitialize(nullptr);
    tvx::scope_exit uninitialize([init] {
        if (SUCCEEDED(init)) ::CoUninitialize();
    });
    // Every early return hands back these empty contents.
    link_contents contents;
    tvx::com_ptr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  link.put_void())))
        return contents;
    // The same ShellLink object answers both interfaces; the file is loaded through IPersistFile
    // and then read through IShellLinkW.
    const auto persist = link.query<IPersistFile>();
    if (!persist || FAILED(persist->Load(file.c_str(), STGM_READ))) return contents;
    wchar_t buffer[MAX_PATH] = {};
    // SLGP_RAWPATH returns the stored path without expanding environment strings; the buffer is
    // then reused for the working folder, and a failing getter leaves its field empty.
    if (SUCCEEDED(link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH))) contents.target = buffer;
    if (SUCCEEDED(link->GetWorkingDirectory(buffer, MAX_PATH))) contents.working_folder = buffer;
    return contents;
}

// With a null name the link takes the target's stem (Tool.exe gives Tool.lnk); with a given name
// it is that name plus .lnk, in the folder passed.
TEST(CreateShortcut, WritesLinkToTargetWithItsFolder) {
    struct shortcut_case {
        const wchar_t* what;
        const wchar_t* name;
        const wchar_t* link_file;
    };
    const shortcut_case cases[] = {
        {L"named after the program", nullptr, L"Tool.lnk"},
        {L"named by the caller", L"My Tool", L"My Tool.lnk"},
    };
    // The target only has to exist so that fs::equivalent can compare it with the path stored in
    // the link.
    tvx_test::scratch_folder scratch;
    const auto target = scratch / L"App" / L"Tool.exe";
    tvx_test::write_file(target, "MZ");
    fs::create_directories(scratch / L"Links");

    for (const auto& c : cases) {
        SCOPED_TRACE(fs::path(c.what).string());
        CString link_path;
        // The Links folder is created beforehand; on success create_shortcut writes the full link
        // file path into link_path.
        ASSERT_TRUE(tvx::create_shortcut(target.c_str(), (scratch / L"Links").c_str(), c.name, &link_path));
        const auto expected = scratch / L"Links" / c.link_file;
        EXPECT_EQ(link_path.str(), expected.wstring());
        const auto contents = read_link(expected);
        // equivalent compares the files themselves, so a differently spelled path to the same file
        // still matches; the working folder must be the target's parent folder.
        EXPECT_TRUE(fs::equivalent(contents.target, target));
        EXPECT_EQ(fs::path(contents.working_folder), scratch / L"App");
    }
}

// Each case must fail and leave the out parameter as it was: a bare file name with no folder, a
// link folder that does not exist, and a 250-character folder name that makes the link file path
// too long.
TEST(CreateShortcut, FailureLeavesLinkPathAlone) {
    struct failure_case {
        const wchar_t* what;
        std::wstring target;
        std::wstring folder;
    };
    tvx_test::scratch_folder scratch;
    const auto target = scratch / L"App" / L"Tool.exe";
    tvx_test::write_file(target, "MZ");
    const failure_case cases[] = {
        {L"target without a folder", L"Tool.exe", scratch.path().wstring()},
        {L"link folder that does not exist", target.wstring(), (scratch / L"Missing" / L"Links").wstring()},
        {L"link file path too long", target.wstring(), (scratch / std::wstring(250, L'x')).wstring()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fs::path(c.what).string());
        CString link_path(std::wstring(L"untouched"));
        EXPECT_FALSE(tvx::create_shortcut(c.target.c_str(), c.folder.c_str(), nullptr, &link_path));
        EXPECT_EQ(link_path.str(), L"untouched");
    }
    // A failing call must not create the missing folder on its way.
    EXPECT_FALSE(fs::exists(scratch / L"Missing"));
}

TEST(CreateShortcut, LeavesComAsItFoundIt) {
    tvx_test::scratch_folder scratch;
    const auto target = scratch / L"App" / L"Tool.exe";
    tvx_test::write_file(target, "MZ");

    // Not initialised before: the call ends the apartment it started.
    ASSERT_TRUE(tvx::create_shortcut(target.c_str(), scratch.path().c_str(), L"First", nullptr));
    // S_OK here shows the first call uninitialised the apartment it opened; had it left COM
    // running, this would return S_FALSE.
    ASSERT_EQ(::CoInitialize(nullptr), S_OK);
    // Initialised by the caller: still initialised afterwards.
    ASSERT_TRUE(tvx::create_shortcut(target.c_str(), scratch.path().c_str(), L"Second", nullptr));
    // S_FALSE shows the caller's apartment survived the second call; the two CoUninitialize calls
    // then balance this call and the earlier one.
    EXPECT_EQ(::CoInitialize(nullptr), S_FALSE);
    ::CoUninitialize();
    ::CoUninitialize();
    EXPECT_TRUE(fs::exists(scratch / L"Second.lnk"));
}

// In a multithreaded apartment create_shortcut must refuse, leave link_path alone and write no
// link; the results are captured by reference and checked after join.
TEST(CreateShortcut, FailsInAMultithreadedApartment) {
    tvx_test::scratch_folder scratch;
    const auto target = scratch / L"App" / L"Tool.exe";
    tvx_test::write_file(target, "MZ");
    // Starts true so that a thread that never reaches the call is caught by the EXPECT_FALSE
    // below.
    bool saved = true;
    CString link_path(std::wstring(L"untouched"));
    std::thread([&] {
        // An ASSERT inside the lambda only returns from the lambda, which leaves saved true and
        // fails the later check.
        ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        saved = tvx::create_shortcut(target.c_str(), scratch.path().c_str(), nullptr, &link_path);
        ::CoUninitialize();
    }).join();
    EXPECT_FALSE(saved);
    EXPECT_EQ(link_path.str(), L"untouched");
    EXPECT_FALSE(fs::exists(scratch / L"Tool.lnk"));
}

// A link object whose calls answer as a test says; it records the file it saved to.
class scripted_link : public IShellLinkW, public IPersistFile {
public:
    // Results the scripted calls return; each case sets them before create_shortcut runs.
    HRESULT set_path = S_OK, set_working_directory = S_OK, save = S_OK;
    // Path passed to Save; stays empty when Save is never called.
    std::wstring saved_to;

    // IUnknown and IShellLinkW share one face and IPersistFile gets the other; any other id yields
    // a null pointer and E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (id == IID_IUnknown || id == IID_IShellLinkW) *object = static_cast<IShellLinkW*>(this);
        else if (id == IID_IPersistFile) *object = static_cast<IPersistFile*>(this);
        else return *object = nullptr, E_NOINTERFACE;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives on the test's stack
    // Release never deletes; both counts are fixed numbers, not real reference counts.
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // The setters ignore their arguments and only return the scripted result.
    HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR) override { return set_path; }
    HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCWSTR) override { return set_working_directory; }
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR file, BOOL) override {
        saved_to = file;
        return save;
    }
    // The remaining members only make the class complete; each answers E_NOTIMPL or S_OK and does
    // nothing.
    HRESULT STDMETHODCALLTYPE GetPath(LPWSTR, int, WIN32_FIND_DATAW*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDescription(LPWSTR, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPWSTR, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetArguments(LPWSTR, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHotkey(WORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetHotkey(WORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetShowCmd(int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetShowCmd(int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIconLocation(LPWSTR, int, int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetIconLocation(LPCWSTR, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetRelativePath(LPCWSTR, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Resolve(HWND, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR*) override { return E_NOTIMPL; }
};
// Each case points this at its stack-local link before create_shortcut runs; create_scripted_link
// dereferences it, so it must be valid at that moment.
scripted_link* the_link = nullptr;

// Installed in place of CoCreateInstance: it ignores class, outer object and context and asks
// the_link for the requested interface.
HRESULT WINAPI create_scripted_link(REFCLSID, LPUNKNOWN, DWORD, REFIID id, LPVOID* object) {
    return the_link->QueryInterface(id, object);
}

// Each case makes one link call fail; only when all three succeed does create_shortcut return true
// and fill link_path.
TEST(CreateShortcut, ALinkCallThatFailsSavesNothing) {
    struct {
        const char* what;
        HRESULT set_path, set_working_directory, save;
        bool saved;
    } cases[] = {
        {"SetPath fails", E_INVALIDARG, S_OK, S_OK, false},
        {"SetWorkingDirectory fails", S_OK, E_FAIL, S_OK, false},
        {"Save fails", S_OK, S_OK, STG_E_ACCESSDENIED, false},
        {"all succeed", S_OK, S_OK, S_OK, true},
    };
    // While create is alive, the create_instance hook calls create_scripted_link instead of
    // creating a real link object.
    const tvx_test::scoped_override create(tvx::details::shell_calls().create_instance, create_scripted_link);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scripted_link link;
        link.set_path = c.set_path;
        link.set_working_directory = c.set_working_directory;
        link.save = c.save;
        the_link = &link;
        CString link_path(std::wstring(L"untouched"));
        // No file work happens with the scripted link, so these paths need not exist; C:\Links
        // with C:\App\Tool.exe gives C:\Links\Tool.lnk.
        EXPECT_EQ(tvx::create_shortcut(L"C:\\App\\Tool.exe", L"C:\\Links", nullptr, &link_path), c.saved);
        EXPECT_EQ(link_path.str(), c.saved ? L"C:\\Links\\Tool.lnk" : L"untouched");
        // Nothing is saved for a link that lacks its target or working folder.
        EXPECT_EQ(link.saved_to.empty(), c.set_path != S_OK || c.set_working_directory != S_OK);
    }
}

// --- pump_messages ---------------------------------------------------------------------

std::vector<UINT> dispatched;

// Only WM_APP and above are recorded, so system messages sent during window creation and
// destruction never reach the list; everything is still passed to DefWindowProcW.
LRESULT CALLBACK record_messages(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message >= WM_APP) dispatched.push_back(message);
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// A message-only window that records the application messages dispatched to it.
class recording_window {
public:
    // A second construction finds the class already registered; that failed RegisterClassW is
    // ignored, since CreateWindowExW finds the class registered the first time.
    recording_window() {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = record_messages;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"TvxShellTestRecorder";
        ::RegisterClassW(&window_class);
        // HWND_MESSAGE makes a message-only window that is never shown and receives no broadcasts.
        window_ = ::CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, window_class.hInstance, nullptr);
        // Cleared after creation so each test starts with an empty record.
        dispatched.clear();
    }
    // Destroying the window and then draining the queue keeps leftover messages, including a
    // posted WM_QUIT, out of the next test on this thread.
    ~recording_window() {
        ::DestroyWindow(window_);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    HWND get() const noexcept { return window_; }

private:
    HWND window_ = nullptr;
};

// The queue holds WM_APP+1, a quit with code 7, then WM_APP+2. pump_messages must dispatch only up
// to the quit, stop there and post the quit again for the outer loop.
TEST(PumpMessages, QuitIsPostedAgainAndLaterMessagesStayQueued) {
    recording_window window;
    ASSERT_NE(window.get(), nullptr);
    ::PostMessageW(window.get(), WM_APP + 1, 0, 0);
    ::PostThreadMessageW(::GetCurrentThreadId(), WM_QUIT, 7, 0);
    ::PostMessageW(window.get(), WM_APP + 2, 0, 0);

    tvx::pump_messages();
    EXPECT_EQ(dispatched, std::vector<UINT>{WM_APP + 1});

    // What the outer loop then reads: the message behind the quit, then the quit itself.
    MSG message{};
    // The re-posted quit now sits behind WM_APP+2, so the order is WM_APP+2, then WM_QUIT still
    // carrying 7, then an empty queue.
    ASSERT_TRUE(::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, UINT{WM_APP + 2});
    ASSERT_TRUE(::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, UINT{WM_QUIT});
    EXPECT_EQ(message.wParam, WPARAM{7});
    EXPECT_FALSE(::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
}

// The filter sees each message before dispatch; returning true takes the message, so only WM_APP+2
// reaches the window procedure.
TEST(PumpMessages, MessageTakenByTheFilterIsNotDispatched) {
    recording_window window;
    ASSERT_NE(window.get(), nullptr);
    std::vector<UINT> offered;
    tvx::set_message_filter([&](MSG& message) {
        offered.push_back(message.message);
        return message.message == WM_APP + 1;
    });
    // Clears the filter even when an assertion ends the test early, since the lambda captures
    // offered by reference and would outlive it.
    tvx::scope_exit clear_filter([] { tvx::set_message_filter(nullptr); });
    ::PostMessageW(window.get(), WM_APP + 1, 0, 0);
    ::PostMessageW(window.get(), WM_APP + 2, 0, 0);

    tvx::pump_messages();
    EXPECT_EQ(offered, (std::vector<UINT>{WM_APP + 1, WM_APP + 2}));
    EXPECT_EQ(dispatched, std::vector<UINT>{WM_APP + 2});
}

// --- wait_pumping_messages -------------------------------------------------------------

// Another thread sends to this thread's window, then signals: the wait answers the message,
// as it must for a child process that broadcasts before it exits, and ends with the signal. A
// quit posted before the wait is not lost, and the wait does not spin on it.
TEST(WaitPumpingMessages, AnswersSentMessagesAndKeepsTheQuitForLater) {
    recording_window window;
    ASSERT_NE(window.get(), nullptr);
    ::PostQuitMessage(9);
    // A manual-reset event, unnamed and initially unsignalled.
    const tvx::unique_handle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    bool answered = false;
    // The sleep lets this thread enter the wait first; a message sent from another thread
    // completes only while this thread pumps.
    std::thread sender([&] {
        ::Sleep(50);
        DWORD_PTR result = 0;
        // Bounded only so that a wait that does not pump fails the test instead of hanging it.
        answered = ::SendMessageTimeoutW(window.get(), WM_APP + 3, 0, 0, SMTO_NORMAL, 20000, &result) != 0;
        ::SetEvent(done.get());
    });
    // WAIT_OBJECT_0 shows the wait ended on the event, not on the queued quit.
    EXPECT_EQ(tvx::wait_pumping_messages(done.get()), WAIT_OBJECT_0);
    sender.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(dispatched, std::vector<UINT>{WM_APP + 3});
    MSG message{};
    ASSERT_TRUE(::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, UINT{WM_QUIT});
    EXPECT_EQ(message.wParam, WPARAM{9});
}

// A null handle makes the wait return WAIT_FAILED with the invalid-handle code left as the last
// error.
TEST(WaitPumpingMessages, AnInvalidHandleFails) {
    EXPECT_EQ(tvx::wait_pumping_messages(nullptr), WAIT_FAILED);
    EXPECT_EQ(::GetLastError(), DWORD{ERROR_INVALID_HANDLE});
}

// --- load_library ----------------------------------------------------------------------

constexpr const wchar_t* test_library = L"tvx_shell_test_library.dll";

// The folder of the running executable, where the test library lies.
fs::path program_folder() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

// load_library takes a full path as given and a bare name only from the system folder, so the bare
// test library name, a relative path and an empty name fail while msimg32.dll loads by bare name.
TEST(LibraryLoading, BareNameFromSystemFolderOnlyFullPathExactly) {
    struct library_case {
        const wchar_t* what;
        std::wstring name;
        bool loads;
    };
    const library_case cases[] = {
        {L"full path", (program_folder() / test_library).wstring(), true},
        {L"bare name found only beside the program", test_library, false},
        {L"relative path", std::wstring(L".\\") + test_library, false},
        {L"bare name of a system library", L"msimg32.dll", true},
        {L"empty name", L"", false},
    };
    // The standard search order would take the library from beside the program.
    {
        // Shows the ordinary LoadLibraryW search finds the library by bare name, so the later
        // refusal comes from load_library's own search, not from a missing file.
        tvx::unique_hmodule standard(::LoadLibraryW(test_library));
        ASSERT_TRUE(standard);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(fs::path(c.what).string());
        tvx::unique_hmodule module(tvx::load_library(c.name.c_str()));
        EXPECT_EQ(static_cast<bool>(module), c.loads);
    }
    // Calling the export and getting 42 confirms the full-path load gave the test library itself.
    tvx::unique_hmodule module(tvx::load_library((program_folder() / test_library).c_str()));
    using answer_function = int (*)();
    const auto answer = reinterpret_cast<answer_function>(
        reinterpret_cast<void*>(::GetProcAddress(module.get(), "tvx_shell_test_answer")));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // A null name yields a null module.
    EXPECT_EQ(tvx::load_library(nullptr), nullptr);
}

}  // namespace
