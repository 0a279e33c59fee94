// Package benchmark: times test_package, extract_package into a scratch folder and a bare
// decompression of the same stream through the same filter, from the package resource read
// in place, and prints them with their ratios and the process's peak working set.
//
//   package_bench [repetitions [bare|test|extract]]   (default 5; the best time of each is shown)
//   package_bench folders [count...]                  (default 1000 20000 70000)
//
// Naming one of the three runs only that one, for a profiler to see it alone. With "folders"
// it extracts, once per count, a package made in the program whose files lie in that many
// distinct shared data folders below <CommonData>, and prints the time of the index (the
// destinations checked and the shared folders recorded) and of the whole extraction (with
// every folder created and widened as in the setup).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>
#include <psapi.h>
#include <shlobj.h>

#include <boost/iostreams/copy.hpp>
#include <boost/iostreams/device/null.hpp>
#include <boost/iostreams/filter/bzip2.hpp>
#include <boost/iostreams/filtering_streambuf.hpp>

#include "base/streams.h"
#include "bench_memory.h"
#include "installer/package.h"
#include "package_image.h"

namespace {

namespace fs = std::filesystem;
namespace io = boost::iostreams;

constexpr int package_type = 260;
constexpr int package_id = 134;

struct package_block {
    const char* data;
    std::size_t size;
};

package_block package_resource() {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(package_id), MAKEINTRESOURCEW(package_type));
    if (!found) {
        std::fprintf(stderr, "package_bench: the package resource is missing\n");
        std::exit(1);
    }
    return {static_cast<const char*>(LockResource(LoadResource(nullptr, found))), SizeofResource(nullptr, found)};
}

// Runs F once and lowers BEST to its time in seconds.
template <class F>
void time_run(double& best, F run) {
    const auto begin = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
}

fs::path scratch_folder() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) {
        std::fprintf(stderr, "package_bench: no temporary folder\n");
        std::exit(1);
    }
    return fs::path(temp) / (L"tvxbench-" + std::to_wstring(GetCurrentProcessId()));
}

using tvx_bench::process_memory;
double mb(double bytes) { return tvx_bench::megabytes(bytes); }

// The package whose files lie in about FOLDERS distinct shared data folders: one file of one
// byte at the end of each chain of ten folders "<CommonData>\gG\cC\1\...\9", a hundred
// chains in each group folder G (Wine looks up a name that does not exist yet among all of
// its folder's entries, so that a folder of thousands of entries would show Wine's time, not
// the engine's). The count of folders is returned in COUNT.
std::string many_folders_package(int folders, int& count) {
    std::vector<tvx_test::package_file> files;
    const int chains = folders / 10;
    for (int chain = 0; chain < chains; ++chain)
        files.push_back({L"f.dat", L"<CommonData>\\g" + std::to_wstring(chain / 100) + L"\\c" + std::to_wstring(chain % 100) +
                                       L"\\1\\2\\3\\4\\5\\6\\7\\8\\9", 0, "x"});
    count = chains * 10 + (chains + 99) / 100;
    return tvx_test::compress_package(tvx_test::package_image(files));
}

int many_folders(const std::vector<int>& counts) {
    const fs::path scratch = scratch_folder();
    fs::path round_folder;
    tvx::details::package_platform_hooks().shell_folder = [&](int csidl) {
        return (round_folder / (L"shell-" + std::to_wstring(csidl))).wstring();
    };
    std::printf("%10s %8s %12s %10s %12s %10s\n", "folders", "files", "package B", "index s", "extraction s", "peak MB");
    bool extracted = true;
    for (int count : counts) {
        fs::remove_all(scratch);
        round_folder = scratch / L"round";
        int shared = 0;
        const std::string package = many_folders_package(count, shared);
        std::size_t files = 0;
        auto first_file = std::chrono::steady_clock::time_point();
        std::string failure;
        tvx::extract_options options{round_folder / L"Install", {}, round_folder / L"Temporary", [&](tvx::notification n) {
            if (n.get_if<tvx::notification::file_begin>() && files++ == 0) first_file = std::chrono::steady_clock::now();
            if (auto e = n.get_if<tvx::notification::error>()) failure = e->code.message() + " " + e->path.string();
            return tvx::notification::result::proceed;
        }};
        tvx::imemstream in(package.data(), package.size());
        const auto begin = std::chrono::steady_clock::now();
        const bool done = tvx::extract_package(in, options);
        const auto end = std::chrono::steady_clock::now();
        extracted = extracted && done;
        const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
        std::printf("%10d %8zu %12zu %10.2f %12.2f %10.1f%s%s\n", shared, files, package.size(), seconds(first_file - begin),
                    seconds(end - begin), mb(static_cast<double>(process_memory().PeakWorkingSetSize)),
                    done ? "" : "   FAILED: ", failure.c_str());
        std::fflush(stdout);
    }
    fs::remove_all(scratch);
    return extracted ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "folders") {
        std::vector<int> counts;
        for (int i = 2; i < argc; ++i) counts.push_back(std::max(10, std::atoi(argv[i])));
        if (counts.empty()) counts = {1000, 20000, 70000};
        return many_folders(counts);
    }
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string only = argc > 2 ? argv[2] : "";
    const auto runs = [&](const char* name) { return only.empty() || only == name; };
    if (!runs("bare") && !runs("test") && !runs("extract")) {
        std::fprintf(stderr, "package_bench: the run to time alone is bare, test or extract\n");
        return 2;
    }
    const double start_set = static_cast<double>(process_memory().PeakWorkingSetSize);
    const package_block package = package_resource();
    const fs::path scratch = scratch_folder();
    fs::remove_all(scratch);

    // Each round extracts into a folder of its own below the scratch folder, which is
    // removed after the last round: removing files frees and discards their disk blocks
    // some time later, which would fall into the next round's timing. The shell folders of
    // the package's placeholders lie there too, so that a run leaves nothing behind;
    // widening the shared folders runs as in the setup.
    fs::path round_folder;
    tvx::details::package_platform_hooks().shell_folder = [&](int csidl) {
        return (round_folder / (L"shell-" + std::to_wstring(csidl))).wstring();
    };

    // The three are timed in rounds, so that a change in the machine's load between them
    // shifts all three alike; the best time of each is kept.
    double bare = 1e300, test = 1e300, extract = 1e300;
    bool tested = true;
    const auto test_run = [&] {
        tvx::imemstream in(package.data, package.size);
        tested = tvx::test_package(in) && tested;
    };

    // Decompression alone, into nothing, through the filter the engine uses.
    const auto bare_run = [&] {
        tvx::imemstream in(package.data, package.size);
        io::filtering_streambuf<io::input> chain;
        chain.push(io::bzip2_decompressor(false, 4096), 4096);
        chain.push(in, 4096);
        io::copy(chain, io::null_sink(), 4096);
    };

    std::uint64_t entries = 0, index_size = 0, total = 0;
    bool extracted = true;
    std::string failure;
    const auto extract_run = [&] {
        tvx::imemstream in(package.data, package.size);
        tvx::extract_options options{round_folder / L"Install", L"Samples", round_folder / L"Temporary", [&](tvx::notification n) {
            if (auto p = n.get_if<tvx::notification::progress>(); p && index_size == 0) index_size = p->done;
            if (n.get_if<tvx::notification::file_end>()) ++entries;
            if (auto f = n.get_if<tvx::notification::finished>()) total = f->total;
            if (auto e = n.get_if<tvx::notification::error>()) failure = e->code.message() + " " + e->path.string();
            return tvx::notification::result::proceed;
        }};
        entries = 0;
        extracted = tvx::extract_package(in, options) && extracted;
    };
    for (int round = 0; round < repetitions; ++round) {
        if (runs("bare")) time_run(bare, bare_run);
        if (runs("test")) time_run(test, test_run);
        round_folder = scratch / (L"round-" + std::to_wstring(round));
        if (runs("extract")) time_run(extract, extract_run);
    }
    fs::remove_all(scratch);

    const double peak = static_cast<double>(process_memory().PeakWorkingSetSize);
    const double peak_target = static_cast<double>(package.size) + 8e6;

    std::printf("package: %llu entries written, index %llu bytes, %.3f MB decompressed, %.3f MB compressed\n",
                static_cast<unsigned long long>(entries), static_cast<unsigned long long>(index_size), mb(total),
                mb(package.size));
    std::printf("best of %d rounds\n", repetitions);
    // A run timed alone prints its time without a ratio.
    const auto print = [&](const char* name, const char* label, double best, const char* target, const char* note) {
        if (!runs(name)) return;
        if (only.empty()) std::printf("%-20s %8.3f s   %.3f x bare (target %s)%s\n", label, best, best / bare, target, note);
        else std::printf("%-20s %8.3f s%s\n", label, best, note);
    };
    if (runs("bare")) std::printf("%-20s %8.3f s\n", "bare decompression", bare);
    print("test", "test_package", test, "1.05", tested ? "" : "   FAILED");
    print("extract", "extract_package", extract, "1.25", extracted ? "" : ("   FAILED: " + failure).c_str());
    // Wine's own libraries already fill much of the working set when main starts; what the
    // runs add is the package, paged in as it is read, and what the engine holds.
    std::printf("peak working set     %8.1f MB\n", mb(peak));
    std::printf("  at start           %8.1f MB  (Wine and the loaded program, before the package is read)\n",
                mb(start_set));
    std::printf("  added by the runs  %8.1f MB  target %.1f MB (compressed size + 8 MB)\n", mb(peak - start_set),
                mb(peak_target));
    return tested && extracted ? 0 : 1;
}
