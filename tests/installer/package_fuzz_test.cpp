// The package engine fed thousands of damaged packages from a fixed seed, each extracted in
// this process into scratch folders of the test's own: none may crash or hang it, write
// outside the destination folders, or pass for a success that did not write every file whole.
#include "installer/package.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "base/streams.h"
#include "fuzz_report.h"
#include "package_fuzz.h"
#include "support/scoped_override.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using tvx::notification;

constexpr std::uint32_t kSeed = 25;
constexpr int kCases = 2000;
constexpr int kSweepEvery = 100;
// Every so often a sound package, which must succeed, extracted after a sweep so that what
// damaged ones left cannot stand in its way.
constexpr int kSoundEvery = 25;

// The places one case may write to: the installation folder, the run's temporary folder and
// every shell folder, below the scratch folder deep enough that a destination climbing out of
// them by a level or two still lands inside it, where a sweep finds it; and the process's
// current folder, where a relative destination would land. Every file begun is checked to
// lie inside them, wherever it is.
class Places {
public:
    Places() {
        for (const fs::path& root : roots()) fs::create_directories(root);
        tvx::details::package_platform_hooks().shell_folder = [this](int csidl) {
            return (shell / std::to_wstring(csidl)).wstring();
        };
        tvx::details::package_platform_hooks().grant_access = [](const std::wstring&, DWORD, DWORD) { return true; };
    }
    std::vector<fs::path> roots() const { return {install, samples, temporary, shell, fixed}; }

    // The files and folders that lie outside the roots, then every root emptied.
    std::vector<fs::path> sweep() const {
        std::vector<fs::path> outside;
        std::vector<fs::path> made;  // below a root
        const auto below = [](const fs::path& p, const fs::path& folder) {
            const fs::path relative = p.lexically_relative(folder);
            return !relative.empty() && relative != L"." && *relative.begin() != L"..";
        };
        for (auto it = fs::recursive_directory_iterator(scratch.path()); it != fs::recursive_directory_iterator(); ++it) {
            const fs::path& p = it->path();
            bool within = false, holds_root = p == current;
            for (const fs::path& root : roots()) {
                within = within || below(p, root);
                holds_root = holds_root || p == root || below(root, p);
            }
            if (within) made.push_back(p);
            else if (!holds_root) outside.push_back(p);
        }
        // The deepest first; a read-only mark is cleared only where it stops the removal.
        for (auto p = made.rbegin(); p != made.rend(); ++p) {
            std::error_code ec;
            if (fs::remove(*p, ec) || !ec) continue;
            SetFileAttributesW(p->c_str(), FILE_ATTRIBUTE_NORMAL);
            fs::remove(*p, ec);
        }
        return outside;
    }

    tvx_test::scratch_folder scratch;
    fs::path deep = scratch / L"up1\\up2";
    fs::path install = deep / L"Install";
    fs::path samples = deep / L"Samples";
    fs::path temporary = deep / L"Temp";
    fs::path shell = deep / L"Shell";
    fs::path fixed = deep / L"Fixed";
    fs::path current = scratch / L"Current";

private:
    // The engine's calls as they were before the constructor replaced them, put back first
    // when the places go.
    tvx_test::scoped_override<tvx::details::package_platform> hooks_{tvx::details::package_platform_hooks()};
};

// What one extraction showed.
struct Outcome {
    bool result = false;
    int errors = 0;              // error notifications
    bool error_last = true;      // the error, if any, was the last notification
    std::error_code code;
    fs::path error_path;
    std::vector<fs::path> outside;             // files begun outside the roots
    int begun = 0;                             // file_begin notifications
    std::vector<tvx::package_entry> written;   // entries that reached file_end
    std::uint64_t total = 0;
    bool finished = false;
    int indexProgress = 0;       // progress notifications before the first file
    bool progressSound = true;   // each progress at most its total, never less than the one before
};

Outcome Extract(const std::string& package, const Places& places) {
    Outcome out;
    tvx::imemstream in(package.data(), package.size());
    bool after_error = false;
    std::uint64_t lastDone = 0;
    const tvx::extract_options options{places.install, places.samples, places.temporary, [&](notification n) {
        if (after_error) out.error_last = false;
        if (auto e = n.get_if<notification::error>()) {
            ++out.errors;
            out.code = e->code;
            out.error_path = e->path;
            after_error = true;
        } else if (auto b = n.get_if<notification::file_begin>()) {
            ++out.begun;
            if (!tvx_test::lies_below(b->entry->destination, places.roots())) out.outside.push_back(b->entry->destination);
        } else if (auto f = n.get_if<notification::file_end>()) {
            out.written.push_back(*f->entry);
        } else if (auto p = n.get_if<notification::progress>()) {
            if (p->done > p->total || p->done < lastDone) out.progressSound = false;
            lastDone = p->done;
            if (out.begun == 0) ++out.indexProgress;
        } else if (auto d = n.get_if<notification::finished>()) {
            out.finished = true;
            out.total = d->total;
        }
        return notification::result::proceed;
    }};
    out.result = tvx::extract_package(in, options);
    return out;
}

TEST(PackageFuzz, DamagedPackagesFailCleanlyAndSuccessesWriteEveryFileWhole) {
    Places places;
    const tvx_test::current_folder current(places.current);
    tvx_test::package_fuzzer fuzzer(kSeed, places.fixed.wstring());
    tvx_test::fuzz_report report("package engine", kSeed);
    int longIndexes = 0;
    for (int i = 0; i < kCases; ++i) {
        const bool sound = i % kSoundEvery == kSoundEvery - 1;
        const std::string package = sound ? fuzzer.sound() : fuzzer.next();
        const auto start = std::chrono::steady_clock::now();
        const Outcome out = Extract(package, places);
        SCOPED_TRACE(testing::Message() << "case " << i);
        // A success is a success only when every entry's file holds what its entry says.
        std::vector<std::string> lies;
        if (out.result) {
            if (out.errors != 0 || !out.finished) lies.push_back("success with an error or without the end");
            // No entry is skipped here: a file begun and never ended was not written.
            if (out.begun != static_cast<int>(out.written.size())) lies.push_back("success with a file never ended");
            std::uint64_t sizes = 0;
            for (const tvx::package_entry& entry : out.written) {
                sizes += entry.size;
                if (!tvx_test::holds_its_entry(entry)) lies.push_back("not written whole: " + entry.destination.string());
            }
            if (sizes > out.total) lies.push_back("sizes beyond the total");
        } else if (out.errors != 1 || !out.error_last) {
            lies.push_back("a failure without exactly one error notification at the end");
        }
        // The folder page reads the index of the same bytes: it fails cleanly, and it gives
        // every entry of a package that extracts.
        std::optional<std::size_t> indexed;
        try {
            tvx::imemstream in(package.data(), package.size());
            indexed = tvx::read_package_index(in).size();
        } catch (const std::exception&) {
        }
        if (out.result && indexed != out.written.size()) lies.push_back("the index reader disagrees with a success");
        if (sound && !out.result) lies.push_back("a sound package failed: " + out.code.message() + " " + out.error_path.string());
        if (!out.progressSound) lies.push_back("a progress beyond its total or behind the one before");
        // The index's own progress comes once after its check, and more often while a long one is checked.
        if (out.indexProgress > 1) ++longIndexes;
        for (const std::string& lie : lies) ADD_FAILURE() << lie;
        // What a case leaves is kept for the next ones (a destination that exists already,
        // read-only perhaps), and swept up now and then.
        const bool sweep = i % kSweepEvery == kSweepEvery - 1 || i == kCases - 1 || (i + 2) % kSoundEvery == 0;
        std::vector<fs::path> outside = sweep ? places.sweep() : std::vector<fs::path>();
        outside.insert(outside.end(), out.outside.begin(), out.outside.end());
        for (const fs::path& p : outside) ADD_FAILURE() << "written outside its folders: " << p;
        report.add(tvx_test::outcome_of(out.result, out.code), std::chrono::steady_clock::now() - start,
                   static_cast<int>(lies.size() + outside.size()));
    }
    report.print();
    EXPECT_GT(longIndexes, 0) << "no index long enough to report its progress while it was checked";
    EXPECT_EQ(report.cases(), kCases);
    EXPECT_EQ(report.faults(), 0);
}

}  // namespace
