// The package engine fed damaged packages through the journal, as the installation page runs
// it: the page's handlers decide, record and log each file, and every run is rolled back at
// its end (as a failed extraction is, and as a run whose product path cannot be written is
// after a successful one). Whatever the package, the machine must then be exactly as it was:
// no folder or file left behind, every replaced file back with its attributes.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "base/handles.h"
#include "base/language.h"
#include "base/streams.h"
#include "fuzz_report.h"
#include "installer/dlg_install.h"
#include "installer/install_app.h"
#include "installer/install_context.h"
#include "installer/install_log.h"
#include "package_fuzz.h"
#include "support/scoped_override.h"
#include "support/scratch.h"

CInstallApp theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

namespace {

namespace fs = std::filesystem;
using tvx::notification;
using tvx_test::write_file;

// The runs are made in tests of a seed of their own each, kCases / kSeeds runs a seed, which
// ctest runs side by side: each run writes, rolls back and compares the machine, many waits
// for the Wine server, and a single test of all of them took half a minute on a loaded
// machine.
constexpr std::uint32_t kSeed = 2025;
constexpr std::uint32_t kSeeds = 4;
constexpr int kCases = 2000;

// One file or folder as a rollback must leave it: what a directory listing tells, without
// opening the file (a file the run replaced comes back from its backup with its time).
struct Item {
    bool folder;
    ULONGLONG size;
    ULONGLONG written;
    DWORD attributes;
    bool operator==(const Item&) const = default;
};
using Snapshot = std::map<std::wstring, Item>;

void Walk(const std::wstring& folder, Snapshot& snapshot) {
    WIN32_FIND_DATAW data;
    const tvx::unique_find find(FindFirstFileW((folder + L"\\*").c_str(), &data));
    if (!find) return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        const bool isFolder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        snapshot[path] = {isFolder, isFolder ? 0 : (ULONGLONG{data.nFileSizeHigh} << 32 | data.nFileSizeLow),
                          isFolder ? 0 : (ULONGLONG{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime),
                          data.dwFileAttributes};
        if (isFolder) Walk(path, snapshot);
    } while (FindNextFileW(find.get(), &data));
}

Snapshot TakeSnapshot(const fs::path& root) {
    Snapshot snapshot;
    Walk(root.wstring(), snapshot);
    return snapshot;
}

// The machine of the runs: every folder the package may name inside one scratch folder, a
// previous installation's files in them, the user's temporary folder (the journal's backups)
// there too, and the page from template 135 inside a window of its own.
class InstallRunFuzz : public testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override {
        tvx::set_language(tvx::language::english);
        // The run's temporary folder is made by each run and goes with it.
        for (const fs::path& folder : {install, temporary.parent_path(), shell, backups}) fs::create_directories(folder);
        previousTmp = Environment(L"TMP");
        SetEnvironmentVariableW(L"TMP", backups.c_str());
        auto& engine = tvx::details::package_platform_hooks();
        engine.shell_folder = [this](int csidl) { return (shell / std::to_wstring(csidl)).wstring(); };
        engine.grant_access = [](const std::wstring&, DWORD, DWORD) { return true; };

        // What a previous installation left: files the packages name, one read-only, and
        // user data that its log lists.
        write_file(install / L"Readme.txt", "previous readme");
        SetFileAttributesW((install / L"Readme.txt").c_str(), FILE_ATTRIBUTE_READONLY);
        write_file(install / L"a.txt", "previous a");
        write_file(install / L"Languages\\Verandel.fr.lng", "previous language");
        const fs::path settings = shell / L"35\\Tarvex\\Verandel 7\\Settings.ini";
        write_file(settings, "the user's settings");
        const std::wstring log = L"\xFEFF// Uninstall Log File v1\r\n// x\r\n// Install Verandel 7.16\r\n0000:0103:1 -- " +
                                 settings.wstring() + L"\r\n0001:0100:1 -- " + (install / L"a.txt").wstring() + L"\r\n";
        write_file(oldLog, std::string(reinterpret_cast<const char*>(log.data()), log.size() * sizeof(wchar_t)));

        host = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(page.Create(IDD_INSTALL, CWnd::FromHandle(host)));
    }

    void TearDown() override {
        page.DestroyWindow();
        DestroyWindow(host);
        ResetJournal(nullptr);
        SetEnvironmentVariableW(L"TMP", previousTmp.empty() ? nullptr : previousTmp.c_str());
    }

    static std::wstring Environment(const wchar_t* name) {
        wchar_t value[MAX_PATH * 2] = L"";
        const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH * 2);
        return n < MAX_PATH * 2 ? std::wstring(value, n) : std::wstring();
    }

    // A new journal, as a new setup process has, with the previous log read back.
    static void ResetJournal(const wchar_t* previousLog) {
        InstallLog& log = GetInstallApp().m_log;
        log = InstallLog();
        log.Read(previousLog);
    }

    tvx_test::scratch_folder scratch;
    fs::path install = scratch / L"Program Files\\Tarvex\\Verandel 7";
    fs::path temporary = scratch / L"Temp\\tarvex_{run}";
    fs::path shell = scratch / L"Shell";
    fs::path backups = scratch / L"Backups";
    fs::path oldLog = scratch / L"Uninstall.ulog";
    std::wstring previousTmp;
    // The engine's calls as they were before the test, which replaces them.
    tvx_test::scoped_override<tvx::details::package_platform> engine_{tvx::details::package_platform_hooks()};
    HWND host = nullptr;
    CDlgInstall page;
};

// The page's handler for each notification, as the run's callback calls them.
struct PageCallback {
    CDlgInstall* page;
    std::istream* package;
    std::vector<fs::path>* begun;  // the files the page let the engine write
    std::vector<tvx::package_entry>* written;
    bool* touched;  // a file was begun: the page or the engine may have changed the machine

    notification::result operator()(notification n) const {
        if (auto b = n.get_if<notification::file_begin>()) {
            *touched = true;
            const notification::result answer = page->OnPackageFileBegin(*b->entry);
            if (answer == notification::result::proceed) begun->push_back(b->entry->destination);
            return answer;
        }
        if (auto e = n.get_if<notification::file_end>()) {
            written->push_back(*e->entry);
            return page->OnPackageFileEnd(*e->entry);
        }
        if (n.get_if<notification::start>()) return page->OnPackageStart(*package);
        if (auto p = n.get_if<notification::progress>()) return page->OnPackageProgress(p->done, p->total);
        if (auto e = n.get_if<notification::error>()) return page->OnPackageError(e->code, e->path);
        return notification::result::proceed;
    }
};

TEST_P(InstallRunFuzz, EveryRunRolledBackLeavesTheMachineAsItWas) {
    CInstallApp& app = GetInstallApp();
    const int states[] = {NewInstall, SameVersion, Update};
    const Snapshot before = TakeSnapshot(scratch.path());
    const std::uint32_t seed = GetParam();
    const int cases = kCases / kSeeds;
    tvx_test::package_fuzzer fuzzer(seed, (shell / L"Fixed").wstring());
    tvx_test::fuzz_report report("installation run", seed);
    std::minstd_rand pick(seed);
    for (int i = 0; i < cases; ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        const std::string bytes = fuzzer.next();
        app.m_nInstallState = states[pick() % 3];
        const auto start = std::chrono::steady_clock::now();
        ResetJournal(app.m_nInstallState == NewInstall ? nullptr : oldLog.c_str());
        page.m_editLog.SetWindowText(L"");
        std::vector<fs::path> begun;
        std::vector<tvx::package_entry> written;
        std::error_code code;
        bool result = false;
        bool touched = false;
        int faults = 0;
        {
            // The run's temporary files, from the first file on; the context removes them.
            std::optional<InstallContext> context;
            tvx::imemstream package(bytes.data(), bytes.size());
            const tvx::extract_options options{install, L"Verandel Examples", temporary,
                                               [&](notification n) {
                                                   if (auto e = n.get_if<notification::error>()) code = e->code;
                                                   if (n.get_if<notification::file_begin>() && !context) {
                                                       fs::create_directories(temporary);
                                                       context.emplace(temporary.wstring());
                                                   }
                                                   return PageCallback{&page, &package, &begun, &written, &touched}(std::move(n));
                                               }};
            result = tvx::extract_package(package, options);
            if (result) {
                for (const tvx::package_entry& entry : written) {
                    if (tvx_test::holds_its_entry(entry)) continue;
                    ADD_FAILURE() << "reported written but not whole: " << entry.destination;
                    ++faults;
                }
                if (written.size() != begun.size()) {
                    ADD_FAILURE() << "a success with files begun and never ended";
                    ++faults;
                }
            }
            app.m_log.Rollback();
        }
        for (const fs::path& file : begun) {
            if (tvx_test::lies_below(file, {install, temporary, shell})) continue;
            ADD_FAILURE() << "written outside its folders: " << file;
            ++faults;
        }
        // Nothing is changed before the first file is begun.
        const Snapshot after = touched ? TakeSnapshot(scratch.path()) : before;
        if (after != before) {
            for (const auto& [path, item] : after)
                if (!before.contains(path) || before.at(path) != item) ADD_FAILURE() << "left or changed: " << fs::path(path);
            for (const auto& [path, item] : before)
                if (!after.contains(path)) ADD_FAILURE() << "gone: " << fs::path(path);
            ++faults;
        }
        report.add(tvx_test::outcome_of(result, code), std::chrono::steady_clock::now() - start, faults);
        if (after != before) break;  // the next runs would start from another machine
    }
    report.print();
    EXPECT_EQ(report.cases(), cases);
    EXPECT_EQ(report.faults(), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, InstallRunFuzz, testing::Range(kSeed, kSeed + kSeeds));

}  // namespace
