// Installation benchmark: times the whole installation run (CDlgInstall::DoInstall on the
// page made from template 135) on the benchmark package beside one bare decompression of the
// same stream through the same filter, in the same process, and prints the peak memory.
//
//   install_bench [repetitions [run]]   (default 3; the best time of each is shown)
//
// With "run" only the installation runs are timed, without the bare decompressions beside
// them, for a profiler to see the run alone.
//
// Beside the whole run it prints the run step by step, from the times at which the run's
// log receives each step's text and its end (OK or Failed), and two references measured
// after each round outside the run: reading the installed files back for their CRC-32, and
// starting a child process as the registration run does.
//
// Every place the run writes to lies in a scratch folder under the temporary folder and a
// scratch registry key under HKEY_CURRENT_USER, removed afterwards, between the rounds
// outside the timing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <windows.h>
#include <psapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <boost/iostreams/copy.hpp>
#include <boost/iostreams/device/null.hpp>
#include <boost/iostreams/filter/bzip2.hpp>
#include <boost/iostreams/filtering_streambuf.hpp>

#include "base/handles.h"
#include "base/language.h"
#include "base/streams.h"
#include "bench_memory.h"
#include "installer/dlg_install.h"
#include "installer/install_app.h"
#include "installer/install_run.h"
#include "installer/package.h"
#include "resources/resource.h"

CInstallApp theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

namespace {

namespace fs = std::filesystem;
namespace io = boost::iostreams;

constexpr wchar_t kScratchKey[] = L"Software\\TvxInstallBench";

template <class F>
void TimeRun(double& best, F run) {
    const auto begin = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
}

using tvx_bench::megabytes;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The steps of the run as its log shows them, in their order.
enum Step {
    kPreparation,   // from the start to the package test's log line: the temporary folder
    kPackageTest,   // the package test pass
    kExtraction,    // the index, every file (folders, writes, CRC read-back, journal, log lines)
    kAttributes,    // from the last file to the shortcuts: the read-only attributes
    kShortcuts,
    kGraphicsRuntime,
    kRegistry,      // the uninstall entry, the path value and the registration run
    kUninstallLog,
    kCleanUp,       // after the last log line: the temporary files and folder removed
    kStepCount
};

constexpr const char* kStepNames[kStepCount] = {
    "preparation (temporary folder)",
    "package test pass",
    "extraction (writes, CRC, folders, journal)",
    "read-only attributes",
    "shortcuts",
    "graphics runtime setup",
    "registry data and registration run",
    "uninstall log",
    "temporary files removed",
};

// Times the texts that the run appends to its log, by subclassing the log's edit box.
class LogClock {
public:
    void Attach(HWND edit) {
        s_clock = this;
        m_previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LogClock::Procedure)));
    }
    void Begin() {
        m_events.clear();
        m_inBox = {};
        m_begin = std::chrono::steady_clock::now();
    }
    // The time of each step in the round that has just ended at END, added to TIMES.
    void Add(std::chrono::steady_clock::time_point end, double (&times)[kStepCount], int& files) const;
    // The time the log box took over its messages in that round.
    double InBox() const { return Seconds(m_inBox); }

private:
    struct Event {
        std::chrono::steady_clock::time_point at;
        std::wstring text;
    };
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == EM_REPLACESEL && lParam)
            s_clock->m_events.push_back({std::chrono::steady_clock::now(), reinterpret_cast<const wchar_t*>(lParam)});
        const auto begin = std::chrono::steady_clock::now();
        const LRESULT result = CallWindowProcW(s_clock->m_previous, window, message, wParam, lParam);
        s_clock->m_inBox += std::chrono::steady_clock::now() - begin;
        return result;
    }

    static LogClock* s_clock;
    WNDPROC m_previous = nullptr;
    std::chrono::steady_clock::time_point m_begin;
    std::vector<Event> m_events;
    std::chrono::steady_clock::duration m_inBox{};
};

LogClock* LogClock::s_clock = nullptr;

void LogClock::Add(std::chrono::steady_clock::time_point end, double (&times)[kStepCount], int& files) const {
    const CString copying = LoadTextString(IDS_COPYING_FILE);
    const std::wstring copyingHead(copying.GetString(), static_cast<std::size_t>(std::max(0, copying.Find(L'%'))));
    const struct {
        UINT text;
        Step step;
    } heads[] = {{IDS_PREPARING, kPackageTest},     {IDS_CREATING_SHORTCUTS, kShortcuts},
                 {IDS_DIRECTX_SETUP, kGraphicsRuntime}, {IDS_WRITING_REGISTRY, kRegistry},
                 {IDS_WRITING_INSTALL_DATA, kUninstallLog}};
    const std::wstring ok = (LoadTextString(IDS_LOG_OK) + L"\r\n").str();
    const std::wstring failed = (LoadTextString(IDS_LOG_FAILED) + L"\r\n").str();

    // Each step lasts from its first text to the next step's. The extraction runs from the
    // end of the package test's line to the end of the last file's line; what follows until
    // the shortcuts is the read-only attributes.
    Step step = kPreparation;
    auto at = m_begin;
    auto lastFileEnd = m_begin;
    const auto enter = [&](Step next, std::chrono::steady_clock::time_point when) {
        if (step == kExtraction) {
            times[kExtraction] += Seconds(lastFileEnd - at);
            times[kAttributes] += Seconds(when - lastFileEnd);
        } else {
            times[step] += Seconds(when - at);
        }
        step = next;
        at = lastFileEnd = when;
    };
    // The run shows the log's texts of the extraction in batches: each text is split into
    // its lines, all timed when the batch arrived.
    for (const Event& event : m_events) {
        for (std::size_t from = 0; from < event.text.size();) {
            const std::size_t lineEnd = event.text.find(L"\r\n", from);
            const std::size_t to = lineEnd == std::wstring::npos ? event.text.size() : lineEnd + 2;
            std::wstring_view piece(event.text.data() + from, to - from);
            from = to;
            const bool ends = piece.ends_with(ok) || piece.ends_with(failed);
            if (ends) piece.remove_suffix(piece.ends_with(ok) ? ok.size() : failed.size());
            if (piece.starts_with(copyingHead)) {
                ++files;
            } else {
                for (const auto& head : heads)
                    if (piece == LoadTextString(head.text).GetString()) enter(head.step, event.at);
            }
            if (!ends) continue;
            if (step == kPackageTest) enter(kExtraction, event.at);
            else if (step == kExtraction) lastFileEnd = event.at;
            else if (step == kUninstallLog) enter(kCleanUp, event.at);
        }
    }
    enter(kCleanUp, end);
}

double PeakWorkingSet() { return static_cast<double>(tvx_bench::process_memory().PeakWorkingSetSize); }

// A new journal for each round, as each setup process has.
void ResetJournal() {
    InstallLog& log = GetInstallApp().m_log;
    InstallLogServices services = std::move(log.m_services);
    log = InstallLog();
    log.m_services = std::move(services);
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const bool runOnly = argc > 2 && std::string(argv[2]) == "run";
    if (argc > 2 && !runOnly) {
        std::fprintf(stderr, "install_bench: the only run to time alone is run\n");
        return 2;
    }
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
    tvx::unique_hkey root;
    RegCreateKeyExW(HKEY_CURRENT_USER, kScratchKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, root.put(), nullptr);
    tvx::unique_hkey uninstall;
    RegCreateKeyExW(root.get(), kUninstallKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, uninstall.put(), nullptr);
    uninstall.reset();

    fs::path roundFolder;
    tvx::details::package_platform_hooks().shell_folder = [&](int csidl) {
        return (roundFolder / (L"shell-" + std::to_wstring(csidl))).wstring();
    };
    InstallPlatform& platform = GetInstallPlatform();
    platform.uninstallRoot = root.get();
    platform.publisherRoot = root.get();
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
        tvx::imemstream in = OpenInstallPackage();
        io::filtering_streambuf<io::input> chain;
        chain.push(io::bzip2_decompressor(false, 4096), 4096);
        chain.push(in, 4096);
        io::copy(chain, io::null_sink(), 4096);
    };
    {
        tvx::imemstream in = OpenInstallPackage();
        in.seekg(0, std::ios_base::end);
        compressed = static_cast<std::uint64_t>(in.tellg());
    }

    LogClock clock;
    clock.Attach(page.m_editLog.m_hWnd);
    bool installed = true;
    CString status;
    double bare = 1e300, whole = 1e300, crcReadBack = 1e300;
    double steps[kStepCount] = {};
    double inLogBox = 0;
    int files = 0;
    for (int round = 0; round < repetitions; ++round) {
        if (!runOnly) TimeRun(bare, bareRun);
        roundFolder = scratch / (L"round-" + std::to_wstring(round));
        app.m_strInstallPath = (roundFolder / L"Program Files\\Tarvex\\Verandel 7").wstring();
        app.m_strShortcutPath = (roundFolder / L"Start Menu\\Verandel 7").wstring();
        app.m_nInstallState = NewInstall;
        ResetJournal();
        SHDeleteKeyW(root.get(), L"Software\\Tarvex");
        SHDeleteKeyW(root.get(), (std::wstring(kUninstallKey) + L"\\Verandel 7").c_str());
        clock.Begin();
        const auto begin = std::chrono::steady_clock::now();
        installed = page.DoInstall() && installed;
        const auto end = std::chrono::steady_clock::now();
        // The steps of the fastest round, so that they add up to the time shown for it.
        if (Seconds(end - begin) < whole) {
            whole = Seconds(end - begin);
            std::fill(std::begin(steps), std::end(steps), 0.0);
            files = 0;
            clock.Add(end, steps, files);
            inLogBox = clock.InBox();
        }
        page.GetDlgItemText(IDC_STATUS, status);
        page.m_editLog.SetWindowText(L"");
        TimeRun(crcReadBack, [&] {
            for (const auto& item : fs::recursive_directory_iterator(roundFolder))
                if (item.is_regular_file() && item.path().extension() != L".lnk") tvx::file_crc32(item.path());
        });
    }
    page.DestroyWindow();
    DestroyWindow(host);
    // The installed files are read-only in part: removing them needs that undone first.
    for (const auto& item : fs::recursive_directory_iterator(scratch))
        SetFileAttributesW(item.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(scratch);
    root.reset();
    SHDeleteKeyW(HKEY_CURRENT_USER, kScratchKey);

    const double peak = PeakWorkingSet();
    std::printf("package: %.3f MB compressed; best of %d rounds\n", megabytes(static_cast<double>(compressed)),
                repetitions);
    // Without the bare decompressions there is nothing to compare with.
    const auto ratio = [&](double seconds) {
        char text[32] = "";
        if (!runOnly) std::snprintf(text, sizeof text, "   %.3f x bare", seconds / bare);
        return std::string(text);
    };
    if (!runOnly) std::printf("bare decompression   %8.3f s\n", bare);
    std::printf("whole installation   %8.3f s%s%s%s%ls\n", whole, ratio(whole).c_str(), runOnly ? "" : " (target 2.4)",
                installed ? "" : "   FAILED: ", installed ? L"" : status.GetString());
    std::printf("  its steps, fastest round (%d files written):\n", files);
    for (int step = 0; step < kStepCount; ++step)
        std::printf("    %-42s %8.3f s%s\n", kStepNames[step], steps[step], ratio(steps[step]).c_str());
    std::printf("    %-42s %8.3f s%s\n", "of these, the log box's texts (all steps)", inLogBox, ratio(inLogBox).c_str());
    std::printf("  for reference, outside the run:\n");
    std::printf("    %-42s %8.3f s%s\n", "CRC read-back of the installed files", crcReadBack,
                ratio(crcReadBack).c_str());
    std::printf("peak working set     %8.1f MB\n", megabytes(peak));
    std::printf("  at start           %8.1f MB  (Wine and the loaded program, before the package is read)\n",
                megabytes(startSet));
    std::printf("  added by the runs  %8.1f MB  target %.1f MB (compressed size + 8 MB)\n", megabytes(peak - startSet),
                megabytes(static_cast<double>(compressed) + 8e6));
    return installed ? 0 : 1;
}
