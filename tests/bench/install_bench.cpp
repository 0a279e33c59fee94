// Installation benchmark: times the whole installation run (CDlgInstall::DoInstall on the
// page made from template 135) on the benchmark package beside one bare decompression of the
// same stream through the same filter, in the same process, and prints the peak memory.
//
//   install_bench [repetitions]   (default 3; the best time of each is shown)
//
// Every place the run writes to lies in a scratch folder under the temporary folder and a
// scratch registry key under HKEY_CURRENT_USER, removed afterwards, between the rounds
// outside the timing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include <windows.h>
#include <psapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <boost/iostreams/copy.hpp>
#include <boost/iostreams/device/null.hpp>
#include <boost/iostreams/filter/bzip2.hpp>
#include <boost/iostreams/filtering_streambuf.hpp>

#include "base/language.h"
#include "base/streams.h"
#include "installer/dlg_install.h"
#include "installer/install_app.h"
#include "installer/install_run.h"

CInstallApp theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

namespace {

namespace fs = std::filesystem;
namespace io = boost::iostreams;

constexpr wchar_t kScratchKey[] = L"Software\\TvxInstallBench";

tvx::imemstream Package() {
    return tvx::load_resource(MAKEINTRESOURCEW(260), MAKEINTRESOURCEW(134));
}

template <class F>
void TimeRun(double& best, F run) {
    const auto begin = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
}

double Megabytes(double bytes) { return bytes / 1e6; }

double PeakWorkingSet() {
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    return static_cast<double>(memory.PeakWorkingSetSize);
}

// A new journal for each round, as each setup process has.
void ResetJournal() {
    InstallLog& log = GetInstallApp().m_log;
    const InstallLogServices services = log.m_services;
    log.~InstallLog();
    new (&log) InstallLog();
    log.m_services = services;
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const double startSet = PeakWorkingSet();
    tvx::set_language(tvx::language::english);

    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) {
        std::fprintf(stderr, "install_bench: no temporary folder\n");
        return 1;
    }
    const fs::path scratch = fs::path(temp) / (L"tvxinstallbench-" + std::to_wstring(GetCurrentProcessId()));
    fs::remove_all(scratch);
    SHDeleteKeyW(HKEY_CURRENT_USER, kScratchKey);
    HKEY root = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kScratchKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr);
    HKEY uninstall = nullptr;
    RegCreateKeyExW(root, kUninstallKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &uninstall, nullptr);
    RegCloseKey(uninstall);

    fs::path roundFolder;
    tvx::details::package_platform_hooks().shell_folder = [&](int csidl) {
        return (roundFolder / (L"shell-" + std::to_wstring(csidl))).wstring();
    };
    InstallPlatform& platform = GetInstallPlatform();
    platform.uninstallRoot = root;
    platform.publisherRoot = root;
    platform.notifyAssociationsChanged = [] {};

    CInstallApp& app = GetInstallApp();
    app.m_bMenuShortcut = true;
    app.m_bDesktopShortcut = true;
    app.m_installerMutex.try_lock();
    HWND host = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    CDlgInstall page;
    if (!page.Create(IDD_INSTALL, CWnd::FromHandle(host))) {
        std::fprintf(stderr, "install_bench: the installation page cannot be created\n");
        return 1;
    }

    std::uint64_t compressed = 0;
    const auto bareRun = [&] {
        tvx::imemstream in = Package();
        io::filtering_streambuf<io::input> chain;
        chain.push(io::bzip2_decompressor(false, 4096), 4096);
        chain.push(in, 4096);
        io::copy(chain, io::null_sink(), 4096);
    };
    {
        tvx::imemstream in = Package();
        in.seekg(0, std::ios_base::end);
        compressed = static_cast<std::uint64_t>(in.tellg());
    }

    bool installed = true;
    CString status;
    const auto installRun = [&] { installed = page.DoInstall() && installed; };
    double bare = 1e300, whole = 1e300;
    for (int round = 0; round < repetitions; ++round) {
        TimeRun(bare, bareRun);
        roundFolder = scratch / (L"round-" + std::to_wstring(round));
        app.m_strInstallPath = (roundFolder / L"Program Files\\Tarvex\\Verandel 7").wstring();
        app.m_strShortcutPath = (roundFolder / L"Start Menu\\Verandel 7").wstring();
        app.m_nInstallState = NewInstall;
        ResetJournal();
        SHDeleteKeyW(root, L"Software\\Tarvex");
        SHDeleteKeyW(root, (std::wstring(kUninstallKey) + L"\\Verandel 7").c_str());
        TimeRun(whole, installRun);
        page.GetDlgItemText(IDC_STATUS, status);
        page.m_editLog.SetWindowText(L"");
    }
    page.DestroyWindow();
    DestroyWindow(host);
    // The installed files are read-only in part: removing them needs that undone first.
    for (const auto& item : fs::recursive_directory_iterator(scratch))
        SetFileAttributesW(item.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(scratch);
    RegCloseKey(root);
    SHDeleteKeyW(HKEY_CURRENT_USER, kScratchKey);

    const double peak = PeakWorkingSet();
    std::printf("package: %.3f MB compressed; best of %d rounds\n", Megabytes(static_cast<double>(compressed)),
                repetitions);
    std::printf("bare decompression   %8.3f s\n", bare);
    std::printf("whole installation   %8.3f s   %.3f x bare (target 2.2)%s%ls\n", whole, whole / bare,
                installed ? "" : "   FAILED: ", installed ? L"" : status.GetString());
    std::printf("peak working set     %8.1f MB\n", Megabytes(peak));
    std::printf("  at start           %8.1f MB  (Wine and the loaded program, before the package is read)\n",
                Megabytes(startSet));
    std::printf("  added by the runs  %8.1f MB  target %.1f MB (compressed size + 8 MB)\n", Megabytes(peak - startSet),
                Megabytes(static_cast<double>(compressed) + 8e6));
    return installed ? 0 : 1;
}
