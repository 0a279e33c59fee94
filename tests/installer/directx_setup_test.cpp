#include "installer/directx_setup.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

// The folder of the stand-in builds, one subfolder per variant.
fs::path VariantsFolder() {
    wchar_t self[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::weakly_canonical(fs::path(std::wstring(self, n)).parent_path() / TVX_DSETUP_VARIANTS);
}

// A scratch folder holding the stand-in VARIANT as DSetup.dll, as the run's temporary
// folder holds the package's copy.
class SetupFolder {
public:
    explicit SetupFolder(const wchar_t* variant) {
        fs::copy_file(VariantsFolder() / variant / L"DSetup.dll", scratch_ / L"DSetup.dll");
    }
    std::wstring path() const { return scratch_.path().wstring(); }
    std::wstring library() const { return (scratch_ / L"DSetup.dll").wstring(); }
    // What the stand-in recorded, one entry per line.
    std::vector<std::wstring> Record() const {
        const fs::path file = scratch_ / L"DSetup.record";
        std::vector<std::wstring> lines;
        if (!fs::exists(file)) return lines;
        const std::string bytes = tvx_test::read_file(file);
        const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
        for (size_t start = 0, end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

private:
    tvx_test::scratch_folder scratch_;
};

bool Loaded(const std::wstring& library) { return ::GetModuleHandleW(library.c_str()) != nullptr; }

TEST(DirectXSetup, AcceptsVersionAndRevisionFromTheirBoundsAndFreesARejectedLibrary) {
    const struct {
        const wchar_t* variant;
        bool available;
    } cases[] = {
        {L"default", true},               // 4.9, revision 904
        {L"revision903", true},           // the oldest accepted
        {L"newer", true},
        {L"revision902", false},
        {L"version408", false},
        {L"query_fails", false},          // the version query answers 0
        {L"without_get_version", false},  // no version query at all
    };
    for (const auto& c : cases) {
        SetupFolder folder(c.variant);
        {
            DirectXSetup setup(folder.path());
            EXPECT_EQ(setup.IsAvailable(), c.available) << testing::PrintToString(c.variant);
            // A rejected library is freed at once; an accepted one stays loaded until the end.
            EXPECT_EQ(Loaded(folder.library()), c.available) << testing::PrintToString(c.variant);
        }
        EXPECT_FALSE(Loaded(folder.library())) << testing::PrintToString(c.variant);
    }
}

TEST(DirectXSetup, FolderWithoutTheLibraryIsNotAvailable) {
    tvx_test::scratch_folder empty;
    DirectXSetup setup(empty.path().wstring());
    EXPECT_FALSE(setup.IsAvailable());
    EXPECT_FALSE(setup.Run(nullptr));
}

// A folder that is not a full path would let the system search for the library (the
// current folder among others): such a folder is never used.
TEST(DirectXSetup, FolderThatIsNotAFullPathIsNotAvailable) {
    SetupFolder current(L"default");
    fs::create_directory(fs::path(current.path()) / L"sub");
    fs::copy_file(current.library(), fs::path(current.path()) / L"sub" / L"DSetup.dll");
    wchar_t saved[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, saved);
    ASSERT_TRUE(::SetCurrentDirectoryW(current.path().c_str()));
    for (const wchar_t* folder : {L"", L"sub", L".", L"\\sub", L"C:sub"}) {
        DirectXSetup setup(folder);
        EXPECT_FALSE(setup.IsAvailable()) << testing::PrintToString(folder);
    }
    ::SetCurrentDirectoryW(saved);
}

TEST(DirectXSetup, RunPassesTheFolderAndFlagsAndTakesZeroAndOneAsSuccess) {
    const struct {
        const wchar_t* variant;
        bool success;
    } cases[] = {
        {L"default", true},        // 0: done
        {L"result1", true},        // 1: done, restart required
        {L"result_minus1", false}, // an error code
        {L"result2", false},
    };
    HWND owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    for (const auto& c : cases) {
        SetupFolder folder(c.variant);
        DirectXSetup setup(folder.path());
        ASSERT_TRUE(setup.IsAvailable());
        EXPECT_EQ(setup.Run(owner), c.success) << testing::PrintToString(c.variant);
        wchar_t owner_text[32];
        swprintf(owner_text, 32, L"%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(owner)));
        // The callback was registered and answered 1 for the progress message and for any
        // other reason.
        EXPECT_EQ(folder.Record(), (std::vector<std::wstring>{
                                       L"setup|" + folder.path() + L"|00010018|" + owner_text,
                                       L"callback|18|1",
                                       L"callback|3|1",
                                   }))
            << testing::PrintToString(c.variant);
    }
    ::DestroyWindow(owner);
}

TEST(DirectXSetup, RunWithoutTheCallbackOrSetupEntryRunsNothing) {
    for (const wchar_t* variant : {L"without_set_callback", L"without_setup"}) {
        SetupFolder folder(variant);
        DirectXSetup setup(folder.path());
        ASSERT_TRUE(setup.IsAvailable()) << testing::PrintToString(variant);
        EXPECT_FALSE(setup.Run(nullptr)) << testing::PrintToString(variant);
        EXPECT_TRUE(folder.Record().empty()) << testing::PrintToString(variant);
    }
}

// A posted message that only a pump removes from the thread's queue.
constexpr UINT kProbe = WM_APP + 42;
bool ProbeWaiting() {
    MSG message;
    return ::PeekMessageW(&message, nullptr, kProbe, kProbe, PM_NOREMOVE) != FALSE;
}

TEST(DirectXSetupCallback, PumpsMessagesOnlyForProgressAndAlwaysAnswersOk) {
    char text[] = "message";
    char name[] = "name";
    for (DWORD reason : {0ul, 1ul, 3ul, 17ul, 19ul, 0xFFFFFFFFul}) {
        ASSERT_TRUE(::PostThreadMessageW(::GetCurrentThreadId(), kProbe, 0, 0));
        EXPECT_EQ(DirectXSetupCallback(reason, 0, text, name, nullptr), DWORD{IDOK}) << reason;
        EXPECT_TRUE(ProbeWaiting()) << "reason " << reason << " pumped";
        MSG message;
        ::PeekMessageW(&message, nullptr, kProbe, kProbe, PM_REMOVE);
    }
    ASSERT_TRUE(::PostThreadMessageW(::GetCurrentThreadId(), kProbe, 0, 0));
    EXPECT_EQ(DirectXSetupCallback(18, 0, text, name, nullptr), DWORD{IDOK});
    EXPECT_FALSE(ProbeWaiting());
}

TEST(DirectXSetup, RunKeepsTheQueueDrainedThroughTheCallback) {
    SetupFolder folder(L"default");
    DirectXSetup setup(folder.path());
    ASSERT_TRUE(::PostThreadMessageW(::GetCurrentThreadId(), kProbe, 0, 0));
    EXPECT_TRUE(setup.Run(nullptr));
    EXPECT_FALSE(ProbeWaiting());
}

}  // namespace
