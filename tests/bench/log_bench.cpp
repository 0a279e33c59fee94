// Uninstall-log benchmark: a previous log planted with many extra lines, read by the journal,
// then merged with a run's entries and written, as an update or reinstallation does at its
// end. Prints per log size the time of the reading and of the merge and write, and the memory
// the journal holds.
//
//   log_bench [lines...]   (default 20000 200000, run in that order)
//
// The planted lines name files and folders below the installation folder, most of which do
// not exist; one in a hundred names one of the run's own files, which the merge then drops.
// Everything lies in a scratch folder under the temporary folder, removed afterwards.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>
#include <psapi.h>

#include "base/application.h"
#include "bench_memory.h"
#include "installer/install_log.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRunFiles = 100;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }
using tvx_bench::megabytes;
using tvx_bench::process_memory;

std::wstring RunFile(const fs::path& install, int n) {
    return (install / L"Data" / (L"file" + std::to_wstring(n) + L".dat")).wstring();
}

// The previous log: the header, then LINES entries, written as they are made, so that the
// program's peak is the journal's own.
void PlantLog(const fs::path& log, const fs::path& install, int lines) {
    std::ofstream out(log, std::ios::binary);
    const auto put = [&](const std::wstring& text) {
        out.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * sizeof(wchar_t)));
    };
    put(L"\uFEFF// Uninstall Log File v1\r\n"
        L"// ############ WARNING: Do not delete or modify this file. ############\r\n"
        L"// Install Verandel 7.17b\r\n"
        L"// Install Path : " + install.wstring() + L"\r\n"
        L"// Shortcut Path : C:\\Menu\r\n// ----------\r\n");
    for (int i = 0; i < lines; ++i) {
        wchar_t head[32];
        const bool folder = i % 10 == 9;
        std::swprintf(head, 32, L"%04d:%04x:1 -- ", i, folder ? 0x00ff : 0x0100);
        std::wstring path = (install / L"Planted" / (L"d" + std::to_wstring(i % 1000))).wstring();
        if (i % 100 == 50) path = RunFile(install, i / 100 % kRunFiles);
        else if (!folder) path += L"\\planted file " + std::to_wstring(i) + L".dat";
        put(head + path + L"\r\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::max(0, std::atoi(argv[i])));
    if (sizes.empty()) sizes = {20000, 200000};
    tvx::product_code = 0x0407;
    const double startSet = static_cast<double>(process_memory().PeakWorkingSetSize);

    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) {
        std::fprintf(stderr, "log_bench: no temporary folder\n");
        return 1;
    }
    const fs::path scratch = fs::path(temp) / (L"tvxlogbench-" + std::to_wstring(GetCurrentProcessId()));
    bool written = true;
    std::printf("%10s %10s %10s %8s %12s %12s %12s %14s\n", "lines", "log MB", "read s", "known", "known s", "merge+write s",
                "held MB", "peak added MB");
    for (int lines : sizes) {
        fs::remove_all(scratch);
        const fs::path install = scratch / L"Install";
        fs::create_directories(install / L"Data");
        const fs::path oldLog = scratch / L"old.ulog", newLog = scratch / L"new.ulog";
        PlantLog(oldLog, install, lines);

        const SIZE_T before = process_memory().WorkingSetSize;
        InstallLog log;
        const auto begin = std::chrono::steady_clock::now();
        log.Read(oldLog.c_str());
        const auto read = std::chrono::steady_clock::now();
        const SIZE_T held = process_memory().WorkingSetSize - before;
        // As many questions of user-data files as the log has run files in a hundred lines.
        int known = 0;
        for (int f = 0; f < lines / 10; ++f) known += log.IsKnownFile(RunFile(install, f).c_str()) ? 1 : 0;
        const auto asked = std::chrono::steady_clock::now();
        // The run's own files, written as an installation writes them.
        for (int f = 0; f < kRunFiles; ++f) {
            const std::wstring file = RunFile(install, f);
            log.AddFile(file.c_str(), 0, false);
            std::ofstream(fs::path(file)) << "x";
            log.SetResult(true, nullptr);
        }
        const auto merge = std::chrono::steady_clock::now();
        written = log.Write(newLog.c_str(), install.c_str(), L"C:\\Menu") && written;
        const auto end = std::chrono::steady_clock::now();
        std::printf("%10d %10.1f %10.2f %8d %12.2f %12.2f %12.1f %14.1f\n", lines,
                    megabytes(static_cast<double>(fs::file_size(oldLog))), Seconds(read - begin), known, Seconds(asked - read),
                    Seconds(end - merge), megabytes(static_cast<double>(held)),
                    megabytes(static_cast<double>(process_memory().PeakWorkingSetSize) - startSet));
        std::fflush(stdout);
        SetFileAttributesW(newLog.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(scratch);
    std::printf("(known: of lines/10 user-data files asked about (IsKnownFile), those the log lists, in known s;\n"
                " held: the working set the journal adds once the log is read; peak added: the peak working set\n"
                " above the program's at its start, over every size so far)\n");
    return written ? 0 : 1;
}
