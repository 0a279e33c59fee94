/*
 * Tests of the package engine: extraction, the index reader, the whole-stream check, destination
 * expansion, the error category and the mapping of exceptions to codes. Packages come either from
 * resources of this program or from package_image, built in this process. The ExtractPackage
 * fixture swaps the engine's platform hooks for recorders of shell folders, access grants and
 * retry pauses. It runs extract_package on a memory stream and turns each notification into an
 * event, so a whole sequence compares in one equality. sequence_fault states the expected order
 * for any list of files, so generated packages need no hand-written sequence.
 */
#include "installer/package.h"

#include "base/files.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <ostream>
#include <string_view>

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <boost/iostreams/filter/bzip2.hpp>
#include <boost/system/system_error.hpp>

#include "base/handles.h"
#include "base/streams.h"
#include "package_image.h"
#include "package_test.h"
#include "support/scoped_override.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using tvx::notification;
using result = notification::result;

// The bytes of a package built into this test program.
std::string_view package_bytes(int id) {
    // The resource is looked up in this program's own module under the package resource type. A
    // resource of the running module stays mapped while the module is loaded, so the returned view
    // needs no owner and no release.
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(PACKAGE_TYPE));
    if (!found) throw std::runtime_error("package resource missing");
    HGLOBAL loaded = LoadResource(nullptr, found);
    return {static_cast<const char*>(LockResource(loaded)), SizeofResource(nullptr, found)};
}

// The order must match the names in operator<<, which indexes its table by event::what.
enum kind : std::size_t { start, finished, file_begin, file_end, progress, error };

// A notification as the tests compare them: the entry's destination (or the error's path)
// and two numbers (bytes done and total; compressed bytes read and total; the error code).
struct event {
    // A plain number, so the brace lists below can give a kind directly; a value outside kind
    // would index past the names table.
    std::size_t what;
    fs::path path = {};
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    bool operator==(const event&) const = default;
};

// Lets gtest print events in failure messages and SCOPED_TRACE texts rather than raw bytes.
std::ostream& operator<<(std::ostream& out, const event& e) {
    static const char* names[] = {"start", "finished", "file_begin", "file_end", "progress", "error"};
    return out << names[e.what] << "(" << e.path.string() << ", " << e.a << ", " << e.b << ")";
}

// Each alternative keeps only what the tests compare. finished gives the compressed bytes read and
// the total, progress gives done and total, an error gives its path and code value, and start
// gives nothing. So an error's b is always 0, and the two file events carry only a path.
event to_event(const notification& n) {
    struct visitor {
        event operator()(const notification::start&) const { return {start}; }
        event operator()(const notification::finished& f) const { return {finished, {}, f.compressed_read, f.total}; }
        event operator()(const notification::file_begin& f) const { return {file_begin, f.entry->destination}; }
        event operator()(const notification::file_end& f) const { return {file_end, f.entry->destination}; }
        event operator()(const notification::progress& p) const { return {progress, {}, p.done, p.total}; }
        event operator()(const notification::error& e) const {
            // Only the value is kept, so a 5 of another category would compare equal here; tests
            // check the category through the fixture's error_code.
            return {error, e.path, static_cast<std::uint64_t>(e.code.value())};
        }
    };
    // std::visit needs an overload for every alternative, so a new notification kind stops this
    // file from compiling until it gets an event.
    return std::visit(visitor{}, n.value());
}

// The basic package: entries of sizes 5, 0 and 7; its index takes 12 bytes, 24 per entry
// and two bytes per character of "first.txt", "<InstallPath>", "empty.dat",
// "<InstallPath>\data", "third.bin" and "<InstallPath>\data".
constexpr std::uint64_t basic_index = 12 + 3 * 24 + 2 * (9 + 13 + 9 + 18 + 9 + 18);

// Each test extracts below a scratch folder of its own; samples and temporary stay empty unless a
// test sets them before extracting.
class ExtractPackage : public ::testing::Test {
protected:
    // One call of the grant_access hook. grants keeps the calls in order, so tests also check
    // which folder was widened first.
    struct grant {
        fs::path folder;
        DWORD mask;
        DWORD flags;
        bool operator==(const grant&) const = default;
    };

    // The replacement hooks read and write fixture members, so they capture this. A CSIDL missing
    // from shell_folders answers an empty string, which the engine takes as a folder the system
    // does not know.
    void SetUp() override {
        auto& hooks = tvx::details::package_platform_hooks();
        hooks.shell_folder = [this](int csidl) {
            auto found = shell_folders.find(csidl);
            return found == shell_folders.end() ? std::wstring() : found->second.wstring();
        };
        hooks.grant_access = [this](const std::wstring& folder, DWORD mask, DWORD flags) {
            grants.push_back({folder, mask, flags});
            // Every grant succeeds, so no test here meets a refused widening.
            return true;
        };
        // The pause returns at once, so retries cost no time; on_pause lets a test act between two
        // read-back attempts.
        hooks.retry_pause = [this] {
            ++pauses;
            if (on_pause) on_pause();
        };
    }

    // Extracts package ID, recording every notification; ANSWER decides the reply to the
    // notification numbered N (0 is start).
    bool extract(int id, std::function<result(const event&, std::size_t n)> answer = {}) {
        // Without ANSWER, every notification is answered proceed.
        return extract_bytes(package_bytes(id), std::move(answer));
    }

    // Extracts a package made of FILES in this process.
    bool extract(const std::vector<tvx_test::package_file>& files) {
        // No answer can be given here; tests that need one call extract_bytes with the compressed
        // image themselves.
        return extract_bytes(tvx_test::compress_package(tvx_test::package_image(files)));
    }

    bool extract_bytes(std::string_view bytes, std::function<result(const event&, std::size_t n)> answer = {}) {
        tvx::imemstream in(bytes.data(), bytes.size());
        // The event is recorded before ANSWER runs, so a notification whose answer throws is still
        // in events. error_code keeps the whole code with its category, which event drops.
        tvx::extract_options options{install, samples, temporary, [&](notification n) {
            events.push_back(to_event(n));
            if (auto e = n.get_if<notification::error>()) error_code = e->code;
            // N counts from 0 for start, since it is events.size() - 1 after the push.
            return answer ? answer(events.back(), events.size() - 1) : result::proceed;
        }};
        return tvx::extract_package(in, options);
    }

    // The notifications the basic package gives when every file is written.
    std::vector<event> basic_sequence() const {
        // Progress counts decompressed bytes of the whole image, always over i + 12. It reads i
        // after the index, i + 5 after first.txt, the same again for the empty entry, and i + 12
        // after third.bin. finished carries the whole resource's size as compressed bytes read, so
        // the engine must consume the stream to its end.
        const std::uint64_t i = basic_index;
        const fs::path first = install / L"first.txt", empty = install / L"data" / L"empty.dat",
                       third = install / L"data" / L"third.bin";
        return {
            {start}, {progress, {}, i, i + 12},
            {file_begin, first}, {progress, {}, i + 5, i + 12}, {file_end, first},
            {file_begin, empty}, {progress, {}, i + 5, i + 12}, {file_end, empty},
            {file_begin, third}, {progress, {}, i + 12, i + 12}, {file_end, third},
            {finished, {}, package_bytes(PKG_BASIC).size(), i + 12},
        };
    }

    tvx_test::scratch_folder scratch;
    fs::path install = scratch / L"Install";
    // Empty unless a test sets it; a relative name lands below the common desktop folder.
    fs::path samples;
    // Empty, so <Temporary> expands to the installation folder, as the ExpandDestinationFolder
    // cases show.
    fs::path temporary;
    // Maps a CSIDL to a folder for the shell_folder hook; any CSIDL not set here counts as
    // unknown.
    std::map<int, fs::path> shell_folders;
    std::vector<grant> grants;
    // Counted by the retry_pause hook before on_pause runs, so on_pause sees the number of the
    // current pause.
    int pauses = 0;
    std::function<void()> on_pause;
    std::vector<event> events;
    // Holds the last error's code until it is overwritten; extract does not clear it.
    std::error_code error_code;
    // The engine's calls as they were before the test, which replaces them as it needs: put
    // back before what the replacements capture goes.
    tvx_test::scoped_override<tvx::details::package_platform> hooks_{tvx::details::package_platform_hooks()};
};

TEST_F(ExtractPackage, EntriesOfFiveZeroAndSevenBytesInOnePieceGiveTheWholeSequence) {
    // The resource holds three entries of 5, 0 and 7 bytes; empty.dat is created and ended
    // although no byte reaches it.
    ASSERT_TRUE(extract(PKG_BASIC));
    EXPECT_EQ(events, basic_sequence());
    EXPECT_EQ(tvx_test::read_file(install / L"first.txt"), "12345");
    EXPECT_EQ(tvx_test::read_file(install / L"data" / L"empty.dat"), "");
    EXPECT_EQ(tvx_test::read_file(install / L"data" / L"third.bin"), "abcdefg");
}

TEST_F(ExtractPackage, SkipWritesNothingAdvancesProgressAndSendsNoFileEnd) {
    tvx_test::write_file(install / L"first.txt", "kept as it was");
    // Every file_begin except empty.dat's is answered skip.
    ASSERT_TRUE(extract(PKG_BASIC, [](const event& e, std::size_t) {
        return e.what == file_begin && e.path.filename() != L"empty.dat" ? result::skip : result::proceed;
    }));
    const std::uint64_t i = basic_index;
    const fs::path empty = install / L"data" / L"empty.dat";
    // A skipped entry still moves progress past its bytes and gets no file_end; the next
    // notification is the following file_begin.
    const std::vector<event> expected{
        {start}, {progress, {}, i, i + 12},
        {file_begin, install / L"first.txt"}, {progress, {}, i + 5, i + 12},
        {file_begin, empty}, {progress, {}, i + 5, i + 12}, {file_end, empty},
        {file_begin, install / L"data" / L"third.bin"}, {progress, {}, i + 12, i + 12},
        {finished, {}, package_bytes(PKG_BASIC).size(), i + 12},
    };
    EXPECT_EQ(events, expected);
    // An existing file that is skipped is left as it was, and a missing one is not created.
    EXPECT_EQ(tvx_test::read_file(install / L"first.txt"), "kept as it was");
    EXPECT_FALSE(fs::exists(install / L"data" / L"third.bin"));
}

TEST_F(ExtractPackage, CancelAtEachNotificationGivesInterruptedWithTheEntryInProgress) {
    const std::vector<event> full = basic_sequence();
    // at runs from the index's progress to the last file_end. start and finished are left out
    // because answers to them are ignored.
    for (std::size_t at = 1; at + 1 < full.size(); ++at) {
        SCOPED_TRACE(::testing::Message() << "cancel at " << full[at]);
        fs::remove_all(install);
        events.clear();
        EXPECT_FALSE(extract(PKG_BASIC, [&](const event&, std::size_t n) {
            return n == at ? result::cancel : result::proceed;
        }));
        // The error names the entry in progress: none after the index, and none yet while
        // its file_begin is answered.
        fs::path path;
        // At a file_end, the entry in progress is the one ending; at a progress right after a
        // file_begin, it is the one begun. In the basic sequence, every progress except the
        // index's follows a file_begin.
        if (full[at].what == file_end) path = full[at].path;
        if (full[at].what == progress && full[at - 1].what == file_begin) path = full[at - 1].path;
        // The cancelled notification is recorded and followed by exactly one error. That gives at
        // + 2 events, whose first at + 1 equal the full sequence; 5 is the interrupted code's
        // value.
        ASSERT_EQ(events.size(), at + 2);
        EXPECT_TRUE(std::equal(events.begin(), events.end() - 1, full.begin()));
        EXPECT_EQ(events.back(), (event{error, path, 5}));
        EXPECT_EQ(error_code, tvx::make_compress_error_code(tvx::compress_error::interrupted));
    }
}

TEST_F(ExtractPackage, AnswersToStartAndFinishedAreIgnored) {
    // Answering cancel to start and to finished changes nothing: extraction succeeds with the full
    // sequence.
    EXPECT_TRUE(extract(PKG_BASIC, [](const event& e, std::size_t) {
        return e.what == start || e.what == finished ? result::cancel : result::proceed;
    }));
    EXPECT_EQ(events, basic_sequence());
}

TEST_F(ExtractPackage, DamagedPackagesFailWithTheirCodeAndPath) {
    using tvx::compress_error;
    struct damaged {
        int id;
        const char* what;
        compress_error code;
        fs::path path;
        bool index_accepted;
    };
    const fs::path third = install / L"data" / L"third.bin";
    const damaged cases[] = {
        // The damage lies in the block's coded data: the block decodes to garbage, which
        // bzip2 rejects by its CRC only after handing it out, and the garbage index size is
        // refused first.
        {PKG_CORRUPT, "corrupt compressed data", compress_error::unexpected_error, {}, false},
        {PKG_WRONG_CRC, "wrong CRC of the third entry", compress_error::invalid_checksum, third, true},
        {PKG_TRAILING_BYTES, "bytes after the last entry", compress_error::unexpected_error, {}, true},
        {PKG_SHORT_CONTENTS, "contents shorter than announced", compress_error::unexpected_error, third, true},
        {PKG_EMPTY_STREAM, "nothing decompresses", compress_error::unexpected_error, {}, false},
        {PKG_INDEX_SIZE_BELOW_HEAD, "index size 11", compress_error::unexpected_error, {}, false},
        {PKG_INDEX_SIZE_TOO_SMALL, "index size cutting the entries", compress_error::unexpected_error, {}, false},
        {PKG_INDEX_SIZE_TOO_LARGE, "index size beyond the stream", compress_error::unexpected_error, {}, false},
        {PKG_ENTRY_COUNT_FORGED, "one entry more than the index holds", compress_error::unexpected_error, {}, false},
        {PKG_ENTRY_COUNT_HUGE, "entry count 0xFFFFFFFF", compress_error::unexpected_error, {}, false},
        {PKG_ENTRY_COUNT_SHORT, "entries leaving index bytes over", compress_error::unexpected_error, {}, false},
    };
    // Each damaged resource must give exactly one error, as the last event, with the expected code
    // and path. The path names the entry being written when the damage shows, and stays empty when
    // the damage shows in the index, the stream or after the last entry.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        error_code.clear();
        EXPECT_FALSE(extract(c.id));
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().what, error);
        EXPECT_EQ(error_code, tvx::make_compress_error_code(c.code));
        // A second error would mean the engine went on after its first failure.
        const auto errors = std::count_if(events.begin(), events.end(), [](const event& e) { return e.what == error; });
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(events.back().path, c.path);
        // A damaged index is refused before any file is begun.
        const bool begun = std::any_of(events.begin(), events.end(), [](const event& e) { return e.what == file_begin; });
        EXPECT_EQ(begun, c.index_accepted);
    }
}

TEST_F(ExtractPackage, CompressedDataThatTheDecompressorRejectsGivesBzip2Error) {
    std::string bytes = tvx_test::compress_package(tvx_test::package_image({{L"a.txt", L"<InstallPath>", 0, "a"}}));
    bytes[4] ^= 0x01;  // the block's magic, after "BZh1": rejected before a byte comes out
    EXPECT_FALSE(extract_bytes(bytes));
    // 6 is bzip2_error's value; no entry was begun, so the path is empty.
    EXPECT_EQ(events.back(), (event{error, {}, 6}));
    EXPECT_EQ(error_code, tvx::make_compress_error_code(tvx::compress_error::bzip2_error));
}

TEST_F(ExtractPackage, FolderThatCannotBeCreatedGivesTheSystemsCode) {
    // A file named data takes the place of the data folder. first.txt lands in install itself and
    // succeeds, so the failure comes with empty.dat, the first entry below data.
    fs::create_directories(install);
    tvx_test::write_file(install / L"data", "a file where the folder belongs");
    EXPECT_FALSE(extract(PKG_BASIC));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().what, error);
    EXPECT_EQ(events.back().path, install / L"data" / L"empty.dat");
    // The code of the base library's folder creation, in the system category (not a C
    // run-time number of the stream that could not be opened below it).
    const HRESULT created = tvx::create_folders((install / L"data").c_str());
    // Only an HRESULT of the Win32 facility carries a Win32 code that HRESULT_CODE can return.
    ASSERT_EQ(HRESULT_FACILITY(created), FACILITY_WIN32);
    EXPECT_EQ(error_code, std::error_code(HRESULT_CODE(created), std::system_category()));
}

TEST_F(ExtractPackage, WrongChecksumIsReportedAfterTheFileIsWritten) {
    // The resource's third.bin has a wrong stored CRC. Its bytes are written in full, the check
    // fails afterwards, and no file_end is sent for it.
    EXPECT_FALSE(extract(PKG_WRONG_CRC));
    EXPECT_EQ(tvx_test::read_file(install / L"data" / L"third.bin"), "abcdefg");
    const bool ended = std::any_of(events.begin(), events.end(), [&](const event& e) {
        return e.what == file_end && e.path.filename() == L"third.bin";
    });
    EXPECT_FALSE(ended);
}

TEST_F(ExtractPackage, EmptyEntriesAfterTheLastDataAreCreatedAndReported) {
    // The resource ends with two empty entries after large.bin, which is 2500 × 16 = 40000 bytes.
    // No decompressed byte follows their entries, yet each is created empty and ended before
    // finished.
    ASSERT_TRUE(extract(PKG_TRAILING_EMPTY));
    std::string large;
    for (int i = 0; i < 2500; ++i) large += "0123456789abcdef";
    EXPECT_EQ(tvx_test::read_file(install / L"large.bin"), large);
    for (const wchar_t* name : {L"settings.ini", L"history.log"}) {
        const fs::path file = install / L"user" / name;
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_EQ(fs::file_size(file), 0u);
        EXPECT_NE(std::find(events.begin(), events.end(), event{file_end, file}), events.end()) << file;
    }
    EXPECT_EQ(events.back().what, finished);
}

TEST_F(ExtractPackage, FilesAroundTheGatheringAreaAndAcrossBlocksAreWrittenWhole) {
    // The bytes after the index are gathered in an area of 1 MiB and handed to their files
    // when it is full and before the decompressor reads the next block. The runs of one
    // letter make a single block whose output fills the area several times, so its
    // boundaries fall at every MiB of the contents: the first file ends 3 bytes before
    // one, the second crosses it, the third ends on the next, the fourth spans three
    // more. The text without runs spans several blocks, so that its bytes reach the file
    // from several gatherings; its period does not divide the area's size.
    static_assert(tvx::details::gather_area_size == 1048576);
    ASSERT_TRUE(extract(PKG_SIZES));
    const auto repeated = [](std::string_view text, int times) {
        std::string s;
        for (int i = 0; i < times; ++i) s += text;
        return s;
    };
    // As offsets in the contents: below.bin ends at 1048573, three bytes before the first edge.
    // across.bin's 5 bytes run to 1048578, across that edge. exact.bin's 1048574 bytes end at
    // 2097152, the second edge. areas.bin's 3000000 bytes run to 5097152, across the edges at 3
    // and 4 MiB. blocks.txt repeats 37 characters 70000 times, 2590000 bytes.
    const std::pair<fs::path, std::string> expected[] = {
        {install / L"below.bin", std::string(1048573, 'a')},
        {install / L"across.bin", std::string(5, 'b')},
        {install / L"exact.bin", std::string(1048574, 'c')},
        {install / L"data" / L"areas.bin", std::string(3000000, 'd')},
        {install / L"data" / L"blocks.txt", repeated("0123456789abcdefghijklmnopqrstuvwxyz!", 70000)},
        {install / L"data" / L"tail.txt", "end"},
    };
    for (const auto& [file, contents] : expected) {
        const std::string written = tvx_test::read_file(file);
        // Sizes are compared separately and contents through EXPECT_TRUE, so a mismatch prints two
        // numbers rather than megabytes of text.
        EXPECT_EQ(written.size(), contents.size()) << file;
        EXPECT_TRUE(written == contents) << file;
        EXPECT_NE(std::find(events.begin(), events.end(), event{file_end, file}), events.end()) << file;
    }
    EXPECT_EQ(events.back().what, finished);
}

// Contents of SIZE bytes, different for each SEED: lowercase letters in no pattern, or, with
// RUNS, runs of one letter hundreds of bytes long, which bzip2 packs so tightly that the
// output of one block fills the engine's area many times.
std::string contents_of(std::size_t size, std::uint32_t seed, bool runs = false) {
    // The seed passes through a fixed multiplier, plus one, into the state. The state then steps
    // as a linear congruential generator whose upper 16 bits pick each letter, so the same seed
    // always gives the same contents.
    std::string s(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    const auto next = [&] { return (state = state * 1103515245u + 12345u) >> 16; };
    char letter = 'a';
    for (std::size_t i = 0; i < size; ++i) {
        // i % 500 == 0 holds at i = 0, so a letter is drawn before the first byte; two runs in a
        // row may draw the same letter and join.
        if (!runs || i % 500 == 0) letter = static_cast<char>('a' + next() % 26);
        s[i] = letter;
    }
    return s;
}

// What is wrong with the notifications EVENTS of an extraction of FILES (each below the
// installation folder INSTALL, "<InstallPath>"), or nothing: start, the index's progress,
// then entry by entry in index order file_begin, progress up to the entry's end and
// file_end (none for an entry whose index SKIPPED holds), and at the end finished, or
// else a single error as the last notification.
std::string sequence_fault(const std::vector<event>& events, const fs::path& install,
                           const std::vector<tvx_test::package_file>& files, const std::set<std::size_t>& skipped = {}) {
    // The image is rebuilt only for its sizes. total is the whole image, and index is total minus
    // every entry's contents; these are the two numbers of the first progress. For the basic
    // package they are basic_index and basic_index + 12.
    const std::string image = tvx_test::package_image(files);
    std::uint64_t index = image.size(), total = image.size();
    for (const auto& f : files) index -= f.contents.size();
    std::size_t at = 0;
    // Names the event at the current position, or the end when the events ran out first.
    const auto fault = [&](const std::string& what) {
        return at < events.size() ? what + " at " + testing::PrintToString(events[at]) : what + " at the end";
    };
    const auto is = [&](std::size_t what) { return at < events.size() && events[at].what == what; };
    // Wherever the next expected kind is missing, the only acceptable alternative is an error that
    // is the last event.
    const auto ends_with_error = [&] {
        return is(error) && at + 1 == events.size() ? std::string() : fault("not a single error at the end");
    };
    if (!is(start)) return fault("no start");
    ++at;
    // An error right after start is allowed, since a damaged index fails before its progress.
    if (!is(progress)) return ends_with_error();
    if (events[at] != event{progress, {}, index, total}) return fault("not the index's progress");
    ++at;
    std::uint64_t done = index;
    for (std::size_t k = 0; k < files.size(); ++k) {
        // Precondition: every destination starts with "<InstallPath>", and the rest is the folder
        // below the installation folder. The source's last element names the file.
        const std::wstring folder = files[k].destination.substr(std::wstring_view(L"<InstallPath>").size());
        const fs::path file = (install / fs::path(folder).relative_path()) / fs::path(files[k].source).filename();
        if (!is(file_begin)) return ends_with_error();
        if (events[at].path != file) return fault("another file begun");
        ++at;
        const std::uint64_t end = done + files[k].contents.size();
        bool moved = false;
        // Each progress must carry the total and stay within the current entry, never behind the
        // previous one. For an empty entry done equals end, so its progress repeats the previous
        // number.
        for (; is(progress); ++at) {
            if (events[at].b != total || events[at].a < done || events[at].a > end) return fault("progress out of place");
            done = events[at].a;
            moved = true;
        }
        // Every entry, empty ones too, gets at least one progress. That progress must reach the
        // entry's end before file_end; otherwise only an error may follow.
        if (!moved || done != end) return ends_with_error();
        // A skipped entry ends with its progress and no file_end.
        if (skipped.count(k)) continue;
        if (!is(file_end)) return ends_with_error();
        if (events[at].path != file) return fault("another file ended");
        ++at;
    }
    if (!is(finished)) return ends_with_error();
    // Only the total is checked, since the compressed bytes read depend on what bzip2 made of the
    // image.
    if (events[at].b != total) return fault("finished with another total");
    return at + 1 == events.size() ? std::string() : fault("notifications after finished");
}

TEST_F(ExtractPackage, EmptyEntriesAtTheEdgesOfTheGatheringAreaAreBegunAndEndedInTurn) {
    // One bzip2 block holds all: the area's edges fall at every MiB of the contents. The
    // first area ends with a file, followed by two empty ones; the second ends with a file
    // that ends the package too, followed by two empty ones that no byte reaches.
    static_assert(tvx::details::gather_area_size == 1048576);
    const std::vector<tvx_test::package_file> files{
        {L"fills.bin", L"<InstallPath>", 0, std::string(1048576, 'a')},
        {L"empty1.dat", L"<InstallPath>", 0, ""},
        {L"empty2.dat", L"<InstallPath>", 0, ""},
        {L"most.bin", L"<InstallPath>", 0, std::string(1048571, 'b')},
        {L"rest.bin", L"<InstallPath>", 0, std::string(5, 'c')},
        {L"empty3.dat", L"<InstallPath>", 0, ""},
        {L"empty4.dat", L"<InstallPath>", 0, ""},
    };
    // The test runs twice: once writing everything, and once skipping the four .dat entries at
    // positions 1, 2, 5 and 6. fills.bin is exactly one area, so the empty entries follow an edge.
    // most.bin and rest.bin together make one more area, so rest.bin ends both the second area and
    // the contents.
    for (bool skip_empty : {false, true}) {
        SCOPED_TRACE(skip_empty ? "empty files skipped" : "every file written");
        fs::remove_all(install);
        events.clear();
        std::set<std::size_t> skipped;
        if (skip_empty) skipped = {1, 2, 5, 6};
        ASSERT_TRUE(extract_bytes(tvx_test::compress_package(tvx_test::package_image(files)),
                                  [&](const event& e, std::size_t) {
                                      return skip_empty && e.what == file_begin && e.path.extension() == L".dat"
                                                 ? result::skip
                                                 : result::proceed;
                                  }));
        EXPECT_EQ(sequence_fault(events, install, files, skipped), "");
        for (std::size_t k = 0; k < files.size(); ++k) {
            // Every destination is "<InstallPath>" itself, so each file lies directly in install.
            const fs::path file = install / files[k].source;
            // A skipped empty file is never created.
            EXPECT_EQ(fs::exists(file), !skipped.count(k)) << file;
            if (!skipped.count(k)) {
                EXPECT_TRUE(tvx_test::read_file(file) == files[k].contents) << file;
            }
        }
    }
}

TEST_F(ExtractPackage, FailuresAmongGatheredFilesEndTheFilesBeforeAndNameTheirOwn) {
    // Files of letters without pattern, each spanning blocks of the decompressor, beside
    // files of long runs whose blocks fill the area: their bytes reach them both when the
    // area is full and before the decompressor reads. The seventh file fails.
    std::vector<tvx_test::package_file> files;
    // Even k get 150000 + 1000k bytes without pattern, and odd k get 1500000 + 1000k bytes of
    // runs. The failing file 6 is of the first kind, 156000 bytes.
    for (std::uint32_t k = 0; k < 10; ++k) {
        const bool runs = k % 2 == 1;
        files.push_back({L"file" + std::to_wstring(k) + L".bin", L"<InstallPath>", 0,
                         contents_of(runs ? 1500000 + 1000 * k : 150000 + 1000 * k, k, runs)});
    }
    constexpr std::size_t failing = 6;
    const fs::path failing_file = install / files[failing].source;
    enum class failure { wrong_crc, cancel_begin, cancel_progress, throw_end, folder, damaged, truncated };
    struct failing_case {
        const char* what;
        failure how;
        std::optional<std::error_code> code;  // nothing: a bzip2 error
        bool names_the_file;
        bool file_exists;
    };
    const failing_case cases[] = {
        {"wrong CRC", failure::wrong_crc, tvx::make_compress_error_code(tvx::compress_error::invalid_checksum), true, true},
        {"cancel at its begin", failure::cancel_begin, tvx::make_compress_error_code(tvx::compress_error::interrupted),
         false, false},
        {"cancel at its progress", failure::cancel_progress,
         tvx::make_compress_error_code(tvx::compress_error::interrupted), true, true},
        {"exception at its end", failure::throw_end,
         tvx::make_compress_error_code(tvx::compress_error::unexpected_error), true, true},
        {"folder that cannot be made", failure::folder, std::nullopt, true, false},
        {"compressed data damaged", failure::damaged, std::nullopt, false, false},
        {"compressed data cut", failure::truncated, std::nullopt, false, false},
    };
    for (const failing_case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(install);
        events.clear();
        std::vector<tvx_test::package_file> package = files;
        // The stored CRC differs from the real one in its lowest bit.
        if (c.how == failure::wrong_crc) package[failing].crc = tvx_test::crc32_of(package[failing].contents) ^ 1;
        if (c.how == failure::folder) {
            package[failing].destination = L"<InstallPath>\\blocked";
            tvx_test::write_file(install / L"blocked", "a file where the folder belongs");
        }
        std::string bytes = tvx_test::compress_package(tvx_test::package_image(package));
        // Damage and cut fall among the later files. A damaged block's bytes are still in the
        // area when the decompressor's own check rejects the block: they reach no file, and
        // the failure is the decompressor's, not a file's CRC.
        if (c.how == failure::damaged) bytes[bytes.size() * 6 / 10] ^= 0x10;
        if (c.how == failure::truncated) bytes.resize(bytes.size() * 6 / 10);
        // Set at file 6's file_begin. Only the answers after that point cancel or throw, so the
        // files before it run through.
        bool after_failing_begin = false;
        EXPECT_FALSE(extract_bytes(bytes, [&](const event& e, std::size_t) {
            if (e.what == file_begin && e.path.filename() == files[failing].source) {
                after_failing_begin = true;
                if (c.how == failure::cancel_begin) return result::cancel;
            }
            if (after_failing_begin && e.what == progress && c.how == failure::cancel_progress) return result::cancel;
            // The exception leaves the callback at file 6's own file_end; the table expects
            // unexpected_error and the file named.
            if (after_failing_begin && e.what == file_end && c.how == failure::throw_end)
                throw std::runtime_error("callback failed");
            return result::proceed;
        }));
        const fs::path blocked = install / L"blocked" / files[failing].source;
        // Checked against package rather than files, so the folder case expects file 6 below
        // blocked.
        EXPECT_EQ(sequence_fault(events, install, package), "");
        ASSERT_FALSE(events.empty());
        const event& last = events.back();
        ASSERT_EQ(last.what, error);
        if (c.code) {
            EXPECT_EQ(error_code, *c.code);
        } else if (c.how == failure::folder) {
            EXPECT_EQ(error_code.category(), std::system_category());
        } else {
            EXPECT_EQ(error_code, tvx::make_compress_error_code(tvx::compress_error::bzip2_error));
        }
        // Every file ended is whole; the file named, if any, is the one begun and not ended.
        std::size_t ended = 0;
        // Files end in index order, so the ended files are the first ones of the list.
        for (const event& e : events) ended += e.what == file_end;
        for (std::size_t k = 0; k < ended; ++k)
            EXPECT_TRUE(tvx_test::read_file(install / files[k].source) == files[k].contents) << k;
        const bool begun_not_ended = events.size() >= 2 && std::any_of(events.begin(), events.end(), [&](const event& e) {
            return e.what == file_begin && e.path.filename() == files[ended].source;
        });
        // The damage or cut falls at 60 % of the compressed bytes, so some files ended but not
        // all. The error names the file begun and not ended, or nothing when the failure came
        // between two files.
        if (c.how == failure::damaged || c.how == failure::truncated) {
            EXPECT_GE(ended, 1u);
            EXPECT_LT(ended, files.size());
            EXPECT_EQ(last.path, begun_not_ended ? install / files[ended].source : fs::path());
        } else {
            // The file_end that throws was sent.
            EXPECT_EQ(ended, c.how == failure::throw_end ? failing + 1 : failing);
            const fs::path named = c.how == failure::folder ? blocked : failing_file;
            EXPECT_EQ(last.path, c.names_the_file ? named : fs::path());
            // A cancel at file_begin and a folder that cannot be made leave no file. The other
            // failures leave the file as far as it was written.
            EXPECT_EQ(fs::exists(c.how == failure::folder ? blocked : failing_file), c.file_exists);
            // No file after the failing one exists, because extraction stops at the failure.
            for (std::size_t k = failing + 1; k < files.size(); ++k) EXPECT_FALSE(fs::exists(install / files[k].source));
        }
    }
}

// Small files that the decompressor's first block holds, then one spanning the blocks after
// it, whose last block is damaged. The gathering area never fills: the small files are
// written only because the area is handed to them before the decompressor reads again.
TEST_F(ExtractPackage, FilesBeforeADamagedBlockAreWrittenAndEndedBeforeTheError) {
    // Six files of 12000 bytes and one of 400000 keep the image below one area, which the
    // assertion below checks.
    std::vector<tvx_test::package_file> files;
    for (std::uint32_t k = 0; k < 6; ++k)
        files.push_back({L"small" + std::to_wstring(k) + L".txt", L"<InstallPath>", 0, contents_of(12000, k)});
    files.push_back({L"large.bin", L"<InstallPath>", 0, contents_of(400000, 6)});
    const std::string image = tvx_test::package_image(files);
    ASSERT_LT(image.size(), tvx::details::gather_area_size);
    std::string bytes = tvx_test::compress_package(image);
    // The flipped bit lies 5000 bytes before the stream's end, within large.bin's last block.
    bytes[bytes.size() - 5000] ^= 0x10;
    EXPECT_FALSE(extract_bytes(bytes));
    EXPECT_EQ(sequence_fault(events, install, files), "");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().what, error);
    // Every file except large.bin is ended exactly once and holds its contents.
    for (std::size_t k = 0; k + 1 < files.size(); ++k) {
        const fs::path file = install / files[k].source;
        EXPECT_TRUE(std::count(events.begin(), events.end(), event{file_end, file}) == 1) << file;
        EXPECT_TRUE(fs::exists(file) && tvx_test::read_file(file) == files[k].contents) << file;
    }
}

TEST_F(ExtractPackage, ReadOnlyDestinationIsOverwritten) {
    const fs::path first = install / L"first.txt";
    tvx_test::write_file(first, "old contents");
    // A read-only mark on the destination does not stop the engine from replacing the file.
    SetFileAttributesW(first.c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(extract(PKG_BASIC));
    EXPECT_EQ(tvx_test::read_file(first), "12345");
}

// A disk that takes a part of a write, or nothing of it, and then no more: the extraction
// fails with the system's own disk-full error and the file being written, as the system
// gives it. Wine's C run time turned the part-taken write into "invalid argument"
// (2:00000016) and lost the cause.
TEST_F(ExtractPackage, FullDiskGivesTheSystemsErrorAndTheFileBeingWritten) {
    // With first.txt at 5 bytes and third.bin at 7, a room of 8 lets third.bin take 3 of its
    // bytes, a room of 5 none, and a room of 6 one. After that, every write meets the case's
    // answer.
    const struct {
        const char* what;
        DWORD room;   // bytes the disk takes in all: first.txt has 5, third.bin 7
        DWORD error;  // what the system answers once it is full (0: a failure without a code)
        bool answersSuccess = false;  // it answers success and takes nothing
        DWORD reported = error;       // what the extraction reports
    } cases[] = {
        {"part of a write taken", 8, ERROR_DISK_FULL},
        {"nothing of a write taken", 5, ERROR_DISK_FULL},
        {"the handle's disk full", 6, ERROR_HANDLE_DISK_FULL},
        {"success with nothing taken", 6, ERROR_WRITE_FAULT, true, ERROR_DISK_FULL},
        {"a failure without the system's code", 6, ERROR_SUCCESS, false, ERROR_WRITE_FAULT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(install);
        events.clear();
        DWORD room = c.room;
        int emptyAnswers = 0;
        tvx::details::package_platform_hooks().write_file = [&](HANDLE file, const void* data, DWORD size,
                                                                DWORD* written) -> BOOL {
            *written = 0;
            // Offered the same bytes again and again, a disk that answers success would be
            // asked for ever: after a few answers it fails, which the test tells apart.
            if (room == 0 && c.answersSuccess && ++emptyAnswers < 100) return TRUE;
            // Once the disk is full, the write fails with the case's code. ERROR_SUCCESS gives a
            // failure without a code, which must be reported as ERROR_WRITE_FAULT.
            if (room == 0) {
                SetLastError(c.error);
                return FALSE;
            }
            // Only what fits is passed to the real WriteFile, so the file holds exactly the bytes
            // taken.
            const DWORD taken = std::min(size, room);
            room -= taken;
            return WriteFile(file, data, taken, written, nullptr);
        };
        EXPECT_FALSE(extract(PKG_BASIC));
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().what, error);
        EXPECT_EQ(events.back().path, install / L"data" / L"third.bin");
        // In the success-with-nothing case, ERROR_DISK_FULL rather than the hook's
        // ERROR_WRITE_FAULT shows that the engine stopped on zero-byte successes by itself, before
        // the hook's hundredth call.
        EXPECT_EQ(error_code, std::error_code(static_cast<int>(c.reported), std::system_category()));
        // first.txt fits within every case's room, so it is whole.
        EXPECT_EQ(tvx_test::read_file(install / L"first.txt"), "12345");
        EXPECT_EQ(std::count(events.begin(), events.end(), event{file_end, install / L"data" / L"third.bin"}), 0);
    }
}

TEST_F(ExtractPackage, SharedFoldersAreRecordedAndEachWidenedOnceByTheFirstFileBelow) {
    // The shell folders lie in the scratch folder. samples is relative, so it lands below the
    // common desktop and is recorded as shared.
    shell_folders[CSIDL_COMMON_APPDATA] = scratch / L"ProgramData";
    shell_folders[CSIDL_COMMON_DESKTOPDIRECTORY] = scratch / L"Public Desktop";
    samples = L"Samples";
    ASSERT_TRUE(extract(PKG_SHARED));
    // Users may change the shared data but not its permissions.
    const DWORD modify = 0x1301BF, inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    const std::vector<grant> expected{
        {scratch / L"ProgramData" / L"A", modify, inherit},
        {scratch / L"ProgramData" / L"A" / L"B", modify, inherit},
        {scratch / L"Public Desktop" / L"Samples", modify, inherit},
    };
    // Each shared folder is widened once, when the first file below it is written, and in that
    // order; A\B gets its own grant besides A.
    EXPECT_EQ(grants, expected);
    EXPECT_EQ(tvx_test::read_file(scratch / L"ProgramData" / L"A" / L"B" / L"two.dat"), "two");
    EXPECT_EQ(tvx_test::read_file(scratch / L"Public Desktop" / L"Samples" / L"Sub" / L"sample.txt"), "sample");
}

TEST_F(ExtractPackage, SharedFolderAboveTwoSiblingFoldersIsWidenedOnce) {
    shell_folders[CSIDL_COMMON_APPDATA] = scratch / L"ProgramData";
    // Two files go to B1 and one to B2, all below A. A is granted once, before B1, and the third
    // file, in B1 again, adds no grant.
    ASSERT_TRUE(extract({{L"one.dat", L"<CommonData>\\A\\B1", 3, "one"},
                         {L"two.dat", L"<CommonData>\\A\\B2", 3, "two"},
                         {L"three.dat", L"<CommonData>\\A\\B1", 3, "three"}}));
    const DWORD modify = 0x1301BF, inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    const fs::path a = scratch / L"ProgramData" / L"A";
    const std::vector<grant> expected{{a, modify, inherit}, {a / L"B1", modify, inherit}, {a / L"B2", modify, inherit}};
    EXPECT_EQ(grants, expected);
}

// Every file and folder below ROOT.
std::vector<fs::path> contents(const fs::path& root) {
    std::vector<fs::path> found;
    for (const auto& item : fs::recursive_directory_iterator(root)) found.push_back(item.path());
    return found;
}

// Each case pairs a sound first entry with a refused second, and the refusal comes before anything
// is written. Start and the error are the only notifications, the installation folder is never
// created, and nothing lands in the current folder or in the absolute folder named by the device
// prefixes.
TEST_F(ExtractPackage, DestinationsOutsideTheirFoldersAreRefusedBeforeAnythingIsWritten) {
    const fs::path current = scratch / L"current";
    const tvx_test::current_folder in_current(current);  // where a relative destination would land
    const std::wstring absolute = (scratch / L"Fixed").wstring();
    struct refused {
        std::wstring folder;
        std::wstring name;
    };
    // The cases cover climbing above a placeholder's folder; empty, relative, drive-relative and
    // rooted folders; unknown or miscased placeholders; device namespace prefixes; NULs and
    // control characters; and device names with an extension, a trailing blank or a superscript
    // digit. They also cover stream colons, wildcards, dot-only names, and a name of MAX_PATH -
    // install size - 1 characters that brings the path to MAX_PATH.
    const refused cases[] = {
        {L"<InstallPath>\\..\\..\\x", L"climb.txt"},
        {L"<InstallPath>\\sub\\..\\..\\x", L"climb.txt"},
        {L"<InstallPath>\\..", L"climb.txt"},
        {L"", L"empty.txt"},
        {L"rel\\sub", L"relative.txt"},
        {L"..\\up", L"relative.txt"},
        {L"D:x", L"drive.txt"},
        {L"\\rooted", L"drive.txt"},
        {L"<Bogus>", L"unknown.txt"},
        {L"<InstallPatH>\\x", L"unknown.txt"},  // one flipped bit
        {L"\\\\?\\" + absolute, L"device.txt"},
        {L"\\\\.\\" + absolute, L"device.txt"},
        {L"//?/" + absolute, L"device.txt"},
        {L"\\\\.", L"device.txt"},
        {L"\\\\?", L"device.txt"},
        {std::wstring(L"<InstallPath>\\a") + L'\0' + L"\\..\\..\\x", L"nul.txt"},
        {L"<InstallPath>\\CON", L"device.txt"},
        {L"<InstallPath>\\a:b", L"stream.txt"},
        {L"<InstallPath>\\...", L"dots.txt"},
        {L"<InstallPath>\\" + std::wstring(250, L'x'), L"long.txt"},  // beyond MAX_PATH
        {L"<InstallPath>", std::wstring(MAX_PATH - install.wstring().size() - 1, L'n')},  // MAX_PATH in all
        {L"<InstallPath>", L"NUL"},
        {L"<InstallPath>", L"nul.txt"},
        {L"<InstallPath>", L"Con"},
        {L"<InstallPath>", L"AUX.dat"},
        {L"<InstallPath>", L"prn"},
        {L"<InstallPath>", L"COM1"},
        {L"<InstallPath>", L"lpt9.log"},
        {L"<InstallPath>", L"COM\u00b9"},
        {L"<InstallPath>", L"CONOUT$"},
        {L"<InstallPath>", L"CONIN$"},
        {L"<InstallPath>", L"CON "},
        {L"<InstallPath>", L"AUX.tar.gz"},
        {L"<InstallPath>", L"COM1:"},
        {L"<InstallPath>", L"first.txt:stream"},
        {L"<InstallPath>", L"what?.txt"},
        {L"<InstallPath>", L"a\u0001b"},
        {L"<InstallPath>", std::wstring(L"a") + L'\0' + L"b"},
        {L"<InstallPath>", L".. "},
    };
    for (const refused& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.folder) + " " + testing::PrintToString(c.name));
        events.clear();
        EXPECT_FALSE(extract({{L"C:\\build\\first.txt", L"<InstallPath>", 0, "first"},
                              {L"C:\\build\\" + c.name, c.folder, 0, "refused"}}));
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].what, error);
        EXPECT_EQ(error_code, tvx::make_compress_error_code(tvx::compress_error::unexpected_error));
        EXPECT_FALSE(fs::exists(install));
        EXPECT_TRUE(contents(current).empty());
        EXPECT_FALSE(fs::exists(absolute));
    }
}

TEST_F(ExtractPackage, DestinationsWithinTheirFoldersAreWrittenWhereTheSystemPutsThem) {
    const fs::path fixed = scratch / L"Fixed";
    // The installation folder, a separator and this name come to MAX_PATH - 1 characters, one
    // below the length refused in the previous test.
    const std::wstring longest_name(MAX_PATH - 1 - install.wstring().size() - 1, L'n');
    struct written {
        std::wstring folder;
        std::wstring name;
        fs::path file;
    };
    const written cases[] = {
        {L"<InstallPath>\\a\\..\\b", L"folded.txt", install / L"b" / L"folded.txt"},
        {L"<InstallPath>/c/./d//", L"slashes.txt", install / L"c" / L"d" / L"slashes.txt"},
        {L"<InstallPath>\\sub.", L"dot.txt.", install / L"sub" / L"dot.txt"},
        {fixed.wstring(), L"absolute.txt", fixed / L"absolute.txt"},
        {fixed.wstring() + L"\\x\\..", L"folded.txt", fixed / L"folded.txt"},
        {L"<InstallPath>", L"NULL.txt", install / L"NULL.txt"},
        {L"<InstallPath>", L"COM10", install / L"COM10"},
        {L"<InstallPath>", L"console.log", install / L"console.log"},
        {L"<InstallPath>", longest_name, install / longest_name},  // MAX_PATH - 1 in all
    };
    for (const written& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.folder) + " " + testing::PrintToString(c.name));
        events.clear();
        // events[2] is the file_begin after start and the index's progress. Its path is the one
        // the system resolves: ".." and "." folded, slashes made separators and trailing dots
        // dropped.
        ASSERT_TRUE(extract({{L"C:\\build\\" + c.name, c.folder, 0, "contents"}}));
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events[2], (event{file_begin, c.file}));
        EXPECT_EQ(tvx_test::read_file(c.file), "contents");
    }
}

TEST_F(ExtractPackage, SecondEntryNamingTheSameFileIsRefused) {
    struct pair {
        const char* what;
        tvx_test::package_file first;
        tvx_test::package_file second;
        fs::path second_file;
    };
    // The second entry names the first file again through a different case, "sub\..", a trailing
    // dot or blank, or the installation folder written out, so the comparison must fold each of
    // these as the system does.
    const pair cases[] = {
        {"the same name twice", {L"a.txt", L"<InstallPath>", 0, "one"}, {L"a.txt", L"<InstallPath>", 0, "two"},
         install / L"a.txt"},
        {"another case", {L"a.txt", L"<InstallPath>\\Data", 0, "one"}, {L"A.TXT", L"<InstallPath>\\DATA", 0, "two"},
         install / L"DATA" / L"A.TXT"},
        {"a folder and back", {L"a.txt", L"<InstallPath>", 0, "one"}, {L"a.txt", L"<InstallPath>\\sub\\..", 0, "two"},
         install / L"a.txt"},
        {"a trailing dot", {L"a.txt", L"<InstallPath>", 0, "one"}, {L"a.txt.", L"<InstallPath>", 0, "two"},
         install / L"a.txt"},
        {"a trailing blank", {L"a.txt", L"<InstallPath>", 0, "one"}, {L"a.txt ", L"<InstallPath>", 0, "two"},
         install / L"a.txt"},
        {"the installation folder spelled out", {L"a.txt", L"<InstallPath>", 0, "one"},
         {L"a.txt", install.wstring(), 0, "two"}, install / L"a.txt"},
    };
    for (const pair& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        EXPECT_FALSE(extract({c.first, c.second}));
        // Start and the error are the only notifications, before even the index's progress. 7 is
        // unexpected_error, the path is the second file as the system resolves it, and nothing is
        // created.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1], (event{error, c.second_file, 7}));
        EXPECT_FALSE(fs::exists(install));
    }
}

TEST_F(ExtractPackage, SecondEntryNamingTheFirstThroughAShortNameIsRefusedBeforeItsContentsAreLost) {
    // The short names the volume gives are known only once the long ones exist.
    const fs::path probe = install / L"longfoldername" / L"longfilename.txt";
    // A file is created only so the volume assigns short names, then removed so each extraction
    // starts from nothing.
    tvx_test::write_file(probe, "");
    std::wstring short_path(MAX_PATH, L'\0');
    const DWORD length = GetShortPathNameW(probe.c_str(), short_path.data(), MAX_PATH);
    fs::remove_all(install);
    // A length of MAX_PATH or more means the buffer was too small, and 0 means a failure; both
    // leave an empty name and skip the test.
    short_path.resize(length < MAX_PATH ? length : 0);
    const fs::path short_file = fs::path(short_path).filename();
    const fs::path short_folder = fs::path(short_path).parent_path().filename();
    // A short name equal to the long one means the volume gives none.
    if (short_file.empty() || short_file == probe.filename() || short_folder == probe.parent_path().filename())
        GTEST_SKIP() << "the volume gives no short names";
    const std::wstring folder = L"<InstallPath>\\longfoldername";
    const struct {
        const char* what;
        tvx_test::package_file second;
        fs::path second_file;
    } cases[] = {
        {"the short file name", {short_file.wstring(), folder, 0, "two"}, install / L"longfoldername" / short_file},
        {"the short folder name", {L"longfilename.txt", L"<InstallPath>\\" + short_folder.wstring(), 0, "two"},
         install / short_folder / L"longfilename.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        EXPECT_FALSE(extract({{L"longfilename.txt", folder, 0, "one"}, c.second}));
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), (event{error, c.second_file, 7}));
        // The first file's contents survive because the second entry was refused before anything
        // was written through its name.
        EXPECT_EQ(tvx_test::read_file(probe), "one");
        fs::remove_all(install);
    }
}

TEST(PackageIndex, AnnouncedSizeBeyondAFewMegabytesIsRefusedAtOnce) {
    tvx_test::scratch_folder scratch;
    const tvx::extract_options options{scratch.path(), {}, {}, [](notification) { return result::proceed; }};
    // Gives the extractor only the 8-byte index size, in the machine's byte order, and returns how
    // many bytes write took.
    const auto announce = [&](std::uint64_t size) {
        tvx::package_extractor extractor(options);
        char bytes[8];
        std::memcpy(bytes, &size, sizeof size);
        return extractor.write(bytes, sizeof bytes);
    };
    EXPECT_EQ(announce(14136), 8);  // the shipped index
    // 4 << 20 is 4 MiB, the largest size taken. One byte more, and 1 GiB, are refused by a
    // system_error before any further bytes arrive.
    EXPECT_EQ(announce(4 << 20), 8);  // the largest taken
    for (const std::uint64_t size : {(std::uint64_t{4} << 20) + 1, std::uint64_t{1} << 30}) {
        try {
            announce(size);
            ADD_FAILURE() << "an index of " << size << " bytes was accepted";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), tvx::make_compress_error_code(tvx::compress_error::unexpected_error));
        }
    }
}

// The check of a name itself refuses a device name in any case, not only a later step that
// meets the device the system would open.
TEST(DestinationName, DeviceNamesAreRefusedInAnyCase) {
    for (const wchar_t* name : {L"con", L"Con", L"cOn.txt", L"prn", L"Aux.dat", L"nul", L"conin$", L"Conout$",
                                L"com1", L"Lpt9.log", L"cOm\u00b9"})
        EXPECT_FALSE(tvx::details::is_allowed_name(name)) << testing::PrintToString(std::wstring(name));
    for (const wchar_t* name : {L"console", L"com10", L"lpt", L"Nulls.txt", L"auxiliary"})
        EXPECT_TRUE(tvx::details::is_allowed_name(name)) << testing::PrintToString(std::wstring(name));
}

TEST(ReadPackageIndex, GivesTheEntriesAsStoredAndFailsOnADamagedIndex) {
    const std::vector<tvx_test::package_file> files = {
        {L"D:\\build\\Verandel.exe", L"<InstallPath>\\Bin", 1, "program"},
        {L"D:\\build\\empty.dat", L"<CommonData>\\Tarvex", 3, ""},
    };
    const std::string image = tvx_test::package_image(files);
    const std::string bytes = tvx_test::compress_package(image);
    tvx::imemstream in(bytes.data(), bytes.size());
    // Reads only the index, without extracting: placeholders stay unexpanded, and type, size and
    // CRC come as stored.
    const std::vector<tvx::package_entry> entries = tvx::read_package_index(in);
    ASSERT_EQ(entries.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(entries[i].source, files[i].source);
        EXPECT_EQ(entries[i].destination, files[i].destination) << "placeholders stay unexpanded";
        EXPECT_EQ(static_cast<std::uint32_t>(entries[i].type), files[i].type);
        EXPECT_EQ(entries[i].size, files[i].contents.size());
        EXPECT_EQ(entries[i].crc, tvx_test::crc32_of(files[i].contents));
    }

    std::uint64_t index_size = 0;
    // The first 8 bytes hold the index size, which the cut case uses to end the image one byte
    // short of the index.
    std::memcpy(&index_size, image.data(), sizeof index_size);
    std::string forged_count = image;
    // Byte 8 is the low byte of the entry count, so the count goes from 2 to 3 while the index
    // bytes stay the same.
    forged_count[8] = 3;
    struct damaged_case {
        const char* what;
        std::string bytes;
        tvx::compress_error code;
    };
    // A cut index, a count beyond the index and a size cut to 7 of its 8 bytes fail as
    // unexpected_error. Bytes that are no bzip2 stream at all fail in the decompressor.
    const damaged_case cases[] = {
        {"an index cut short", tvx_test::compress_package(image.substr(0, static_cast<std::size_t>(index_size) - 1)),
         tvx::compress_error::unexpected_error},
        {"an entry count beyond the index", tvx_test::compress_package(forged_count), tvx::compress_error::unexpected_error},
        {"no index size", tvx_test::compress_package(image.substr(0, 7)), tvx::compress_error::unexpected_error},
        {"no compressed stream at all", std::string("this is no package"), tvx::compress_error::bzip2_error},
    };
    for (const damaged_case& c : cases) {
        SCOPED_TRACE(c.what);
        tvx::imemstream damaged(c.bytes.data(), c.bytes.size());
        try {
            tvx::read_package_index(damaged);
            ADD_FAILURE() << "read";
        } catch (const std::exception& e) {
            // Whatever exception the reader throws, to_package_error turns it into the code
            // compared here.
            EXPECT_EQ(tvx::to_package_error(e), tvx::make_compress_error_code(c.code));
        }
    }
}

TEST_F(ExtractPackage, SharedFolderNamedByItsShortNameAndItsOwnIsWidenedOnceByTheFirstFile) {
    const fs::path data = scratch / L"ProgramData";
    const fs::path folder = data / L"longfoldername";
    fs::create_directories(folder);
    std::wstring short_path(MAX_PATH, L'\0');
    const DWORD length = GetShortPathNameW(folder.c_str(), short_path.data(), MAX_PATH);
    short_path.resize(length < MAX_PATH ? length : 0);
    const fs::path short_name = fs::path(short_path).filename();
    // Without short names on the volume, this case cannot arise.
    if (short_name.empty() || short_name == folder.filename()) GTEST_SKIP() << "the volume gives no short names";
    shell_folders[CSIDL_COMMON_APPDATA] = data;
    // The first file names the folder by its short name and the second by its long one. The single
    // grant is recorded under the short spelling, which came first.
    ASSERT_TRUE(extract({{L"one.dat", L"<CommonData>\\" + short_name.wstring(), 3, "one"},
                         {L"two.dat", L"<CommonData>\\longfoldername", 3, "two"}}));
    const std::vector<grant> expected{{data / short_name, 0x1301BF, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE}};
    EXPECT_EQ(grants, expected);
}

TEST_F(ExtractPackage, LongIndexNotifiesItsProgressWhileItIsCheckedAndCanBeCancelledThere) {
    // The page handles its messages only at the engine's notifications.
    std::vector<tvx_test::package_file> files;
    // 600 empty entries, each in its own folder, make the index long. Every file_begin is answered
    // skip, so nothing is written.
    for (int n = 0; n < 600; ++n) files.push_back({L"f" + std::to_wstring(n) + L".dat", L"<InstallPath>\\d" + std::to_wstring(n), 0, ""});
    const std::string package = tvx_test::compress_package(tvx_test::package_image(files));
    ASSERT_TRUE(extract_bytes(package, [](const event& e, std::size_t) {
        return e.what == file_begin ? result::skip : result::proceed;
    }));
    const auto first_file = std::find_if(events.begin(), events.end(), [](const event& e) { return e.what == file_begin; });
    ASSERT_NE(first_file, events.end());
    const std::vector<event> index(events.begin(), first_file);
    ASSERT_EQ(index.size(), 4u);  // start, after 256 and 512 entries, and at the index's end
    EXPECT_EQ(index[0].what, start);
    // Every index progress carries the same numbers, so the bytes done do not advance while the
    // index is checked.
    for (std::size_t i = 1; i < index.size(); ++i) EXPECT_EQ(index[i], index.back());
    EXPECT_EQ(index.back().what, progress);

    events.clear();
    // A cancel at the first progress, sent after 256 entries, fails with interrupted (5) and no
    // path, and nothing is created.
    EXPECT_FALSE(extract_bytes(package, [](const event& e, std::size_t n) {
        return e.what == progress && n == 1 ? result::cancel : result::proceed;
    }));
    EXPECT_EQ(events.back(), (event{error, {}, 5}));
    EXPECT_FALSE(fs::exists(install));
}

TEST_F(ExtractPackage, SharedFolderThatIsALinkIsNotWidenedNorAnythingBelowIt) {
    // Another user created the product's data folder A beforehand as a link to elsewhere.
    // Wine creates no links, so the test says which folder is one; on Windows a junction
    // made with "mklink /J" is found the same way.
    const fs::path link = scratch / L"ProgramData" / L"A";
    // Only folder A is reported as a link.
    tvx::details::package_platform_hooks().is_link = [&](const std::wstring& folder) {
        return fs::path(folder) == link;
    };
    shell_folders[CSIDL_COMMON_APPDATA] = scratch / L"ProgramData";
    shell_folders[CSIDL_COMMON_DESKTOPDIRECTORY] = scratch / L"Public Desktop";
    samples = L"Samples";
    ASSERT_TRUE(extract(PKG_SHARED));
    // Neither A nor A\B below it is granted, though the Samples folder elsewhere still is, and
    // files are still written through the link.
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].folder, scratch / L"Public Desktop" / L"Samples");
    EXPECT_EQ(tvx_test::read_file(link / L"B" / L"one.dat"), "one");
}

TEST_F(ExtractPackage, SharedFolderWithoutShellFolderOrFallbackGivesUnexpectedError) {
    // Neither the common nor the user's application-data folder is known.
    shell_folders[CSIDL_COMMON_DESKTOPDIRECTORY] = scratch / L"Public Desktop";
    // With neither application-data folder set, expansion fails with unexpected_error (7) and no
    // path.
    EXPECT_FALSE(extract(PKG_SHARED));
    EXPECT_EQ(events.back(), (event{error, {}, 7}));
    EXPECT_EQ(error_code, tvx::make_compress_error_code(tvx::compress_error::unexpected_error));
}

// Holds first.txt open for reading without read sharing from the moment it is written, so
// the engine's read-back for its CRC meets a sharing violation.
class HeldFile : public ExtractPackage {
protected:
    // Answers notification 3, which in the basic sequence is the progress after first.txt's
    // file_begin. It opens first.txt for reading while sharing only writing, so any other read of
    // the file meets a sharing violation.
    std::function<result(const event&, std::size_t)> hold_first_file() {
        return [this](const event& e, std::size_t n) {
            if (n == 3) {
                EXPECT_EQ(e.what, progress);
                held.reset(CreateFileW((install / L"first.txt").c_str(), GENERIC_READ, FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
                EXPECT_TRUE(held) << GetLastError();
            }
            return result::proceed;
        };
    }
    // Closed by reset, or when the fixture goes.
    tvx::unique_file held;
};

TEST_F(HeldFile, ReadBackIsTriedFourTimesThenFailsWithSharingViolation) {
    // Four read attempts with a pause between each give three pauses, and the error names
    // first.txt with the system's code.
    EXPECT_FALSE(extract(PKG_BASIC, hold_first_file()));
    EXPECT_EQ(pauses, 3);
    EXPECT_EQ(events.back(), (event{error, install / L"first.txt", ERROR_SHARING_VIOLATION}));
    EXPECT_EQ(error_code, std::error_code(ERROR_SHARING_VIOLATION, std::system_category()));
}

TEST_F(HeldFile, ReadBackSucceedsOnceTheOtherHandleIsClosed) {
    // on_pause runs after pauses is counted, so closing at the second pause lets the third attempt
    // read. The sequence is then the same as if nothing had been held.
    on_pause = [this] {
        if (pauses == 2) held.reset();
    };
    EXPECT_TRUE(extract(PKG_BASIC, hold_first_file()));
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(events, basic_sequence());
}

TEST(TestPackage, AnswersWhetherTheWholeStreamDecompresses) {
    struct test_case {
        const char* what;
        std::string bytes;
        bool ok;
    };
    // The whole stream must decompress with nothing after it; 60 bytes of a package, no bytes at
    // all and trailing bytes each fail.
    const test_case cases[] = {
        {"sound package", std::string(package_bytes(PKG_BASIC)), true},
        {"corrupt compressed data", std::string(package_bytes(PKG_CORRUPT)), false},
        {"bytes after the compressed stream", std::string(package_bytes(PKG_BASIC)) + "xyz", false},
        {"cut compressed stream", std::string(package_bytes(PKG_TRAILING_EMPTY).substr(0, 60)), false},
        {"no bytes at all", std::string(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tvx::imemstream in(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(tvx::test_package(in), c.ok);
    }
}

TEST(TestPackage, LeavesTheStreamAtItsEndForTheCallerToRewind) {
    const std::string_view bytes = package_bytes(PKG_BASIC);
    tvx::imemstream in(bytes.data(), bytes.size());
    ASSERT_TRUE(tvx::test_package(in));
    // Reading to the end may set the end-of-file and failure flags, under which tellg answers -1
    // and seekg fails; clear() drops them.
    in.clear();
    EXPECT_EQ(static_cast<std::size_t>(in.tellg()), bytes.size());
    in.seekg(0);
    tvx_test::scratch_folder folder;
    tvx::extract_options options{folder.path(), {}, {}, [](notification) { return result::proceed; }};
    // After the rewind, the same stream extracts in full.
    EXPECT_TRUE(tvx::extract_package(in, options));
}

// Destination folders: the placeholders and the shared data folders they record.
TEST(ExpandDestinationFolder, PlaceholdersGiveTheirFoldersAndSharedFolders) {
    const std::map<int, std::wstring> shell{
        {CSIDL_COMMON_DESKTOPDIRECTORY, L"C:\\Public\\Desktop"}, {CSIDL_DESKTOPDIRECTORY, L"C:\\Me\\Desktop"},
        {CSIDL_COMMON_APPDATA, L"C:\\ProgramData"}, {CSIDL_APPDATA, L"C:\\Me\\AppData"},
        {CSIDL_PERSONAL, L"C:\\Me\\Documents"}, {CSIDL_PROGRAM_FILES, L"C:\\Program Files"},
        {CSIDL_SYSTEM, L"C:\\Windows\\System32"},
    };
    // Only the shell_folder hook is replaced, and only for this test's scope.
    const tvx_test::scoped_override shellFolder(tvx::details::package_platform_hooks().shell_folder, [&](int csidl) {
        auto found = shell.find(csidl);
        return found == shell.end() ? std::wstring() : found->second;
    });
    struct test_case {
        const wchar_t* folder;
        const wchar_t* samples;
        const wchar_t* temporary;
        fs::path expected;
        std::vector<fs::path> shared;
    };
    const fs::path install = L"D:\\Apps\\Verandel";
    // <Temporary> without a temporary folder gives the installation folder, and <SamplePath>
    // without samples gives the common desktop. A relative samples name lands below the desktop
    // and is recorded as shared; an absolute one is not. <CommonData>\A\B records A and B but
    // never the placeholder's own folder. CSIDL_COMMON_DOCUMENTS is absent from the table, so
    // <CommonDocuments> comes from the personal folder and is still recorded.
    const test_case cases[] = {
        {L"E:\\Fixed\\Folder", L"", L"", L"E:\\Fixed\\Folder", {}},
        {L"\\\\server\\share\\x", L"", L"", L"\\\\server\\share\\x", {}},
        {L"<InstallPath>\\Languages", L"", L"", install / L"Languages", {}},
        {L"<Temporary>", L"", L"", install, {}},
        {L"<Temporary>\\x", L"", L"C:\\Temp\\run", L"C:\\Temp\\run\\x", {}},
        {L"<SamplePath>", L"", L"", L"C:\\Public\\Desktop", {}},
        {L"<SamplePath>\\Sub", L"Samples", L"", L"C:\\Public\\Desktop\\Samples\\Sub", {L"C:\\Public\\Desktop\\Samples"}},
        {L"<SamplePath>\\Sub", L"F:\\Samples", L"", L"F:\\Samples\\Sub", {}},
        {L"<CommonData>\\A\\B", L"", L"", L"C:\\ProgramData\\A\\B", {L"C:\\ProgramData\\A", L"C:\\ProgramData\\A\\B"}},
        {L"<CommonData>", L"", L"", L"C:\\ProgramData", {}},
        {L"<CommonDocuments>\\P", L"", L"", L"C:\\Me\\Documents\\P", {L"C:\\Me\\Documents\\P"}},
        {L"<CommonDesktop>\\D", L"", L"", L"C:\\Public\\Desktop\\D", {L"C:\\Public\\Desktop\\D"}},
        {L"<UserData>\\U", L"", L"", L"C:\\Me\\AppData\\U", {}},
        {L"<ProgramFiles>\\Tarvex", L"", L"", L"C:\\Program Files\\Tarvex", {}},
        {L"<System>", L"", L"", L"C:\\Windows\\System32", {}},
        // ".." steps back within the placeholder's folder, which is never widened itself.
        {L"<CommonData>\\A\\..\\B", L"", L"", L"C:\\ProgramData\\B", {L"C:\\ProgramData\\B"}},
        {L"<InstallPath>\\.\\x\\", L"", L"", install / L"x", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fs::path(c.folder).string() + " samples " + fs::path(c.samples).string());
        const auto out = tvx::details::expand_destination_folder(c.folder, install, c.samples, c.temporary);
        EXPECT_EQ(out.folder, c.expected);
        EXPECT_EQ(out.shared, c.shared);
    }
}

TEST(ExpandDestinationFolder, RefusesWhatCouldLandOutsideItsFolder) {
    const tvx_test::scoped_override shellFolder(tvx::details::package_platform_hooks().shell_folder,
                                                [](int) { return std::wstring(L"C:\\Shell"); });
    const struct {
        const wchar_t* folder;
        const wchar_t* install;
    } cases[] = {
        {L"", L"D:\\Apps"},
        {L"A\\B", L"D:\\Apps"},
        {L"<commondata>\\A", L"D:\\Apps"},  // placeholders are compared exactly
        {L"<Elsewhere>\\A\\B", L"D:\\Apps"},
        {L"<InstallPath>\\..", L"D:\\Apps"},
        {L"<CommonData>\\A\\..\\..\\B", L"D:\\Apps"},
        {L"C:\\..\\x", L"D:\\Apps"},
        {L"<InstallPath>\\x", L"Apps"},  // not absolute after expansion
        {L"<InstallPath>\\x", L"\\\\?\\D:\\Apps"},
        {L"\\\\.\\pipe\\x", L"D:\\Apps"},
        {L"<InstallPath>\\LPT1\\x", L"D:\\Apps"},
        {L"<InstallPath>\\a|b", L"D:\\Apps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fs::path(c.folder).string() + " in " + fs::path(c.install).string());
        try {
            tvx::details::expand_destination_folder(c.folder, c.install, L"", L"");
            ADD_FAILURE() << "not refused";
        } catch (const fs::filesystem_error& e) {
            EXPECT_EQ(e.code(), tvx::make_compress_error_code(tvx::compress_error::unexpected_error));
            // path1 is the folder as given, before expansion.
            EXPECT_EQ(e.path1(), fs::path(c.folder));
        }
    }
}

TEST(ExpandDestinationFolder, EmptyShellFolderWithoutUsableFallbackGivesUnexpectedError) {
    const tvx_test::scoped_override shellFolder(tvx::details::package_platform_hooks().shell_folder,
                                                [](int) { return std::wstring(); });
    // With every shell folder unknown, these three placeholders have no fallback left.
    for (const wchar_t* folder : {L"<UserData>\\A", L"<CommonData>\\A", L"<SamplePath>"}) {
        SCOPED_TRACE(fs::path(folder).string());
        try {
            tvx::details::expand_destination_folder(folder, L"D:\\Apps", L"", L"");
            ADD_FAILURE() << "no error";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), tvx::make_compress_error_code(tvx::compress_error::unexpected_error));
        }
    }
}

TEST(CompressCategory, HasItsNameAndMessages) {
    const std::error_category& category = tvx::compress_category();
    EXPECT_STREQ(category.name(), "compress");
    EXPECT_EQ(&category, &tvx::make_compress_error_code(tvx::compress_error::interrupted).category());
    // Only values 3, 5, 6 and 7 have a message of their own; 4 shares the text of every value
    // outside them.
    const std::pair<int, const char*> messages[] = {
        {3, "invalid checksum"}, {4, "unknown error"}, {5, "interrupted"}, {6, "bzip2 error"},
        {7, "unexpected error"}, {0, "unknown error"}, {2, "unknown error"}, {8, "unknown error"},
        {-1, "unknown error"},
    };
    for (const auto& [value, text] : messages) EXPECT_EQ(category.message(value), text) << value;
}

TEST(ToPackageError, MapsEachKindOfFailure) {
    const auto system = [](int v) { return std::error_code(v, std::system_category()); };
    const auto generic = [](int v) { return std::error_code(v, std::generic_category()); };
    const auto compress = [](tvx::compress_error v) { return tvx::make_compress_error_code(v); };
    struct test_case {
        const char* what;
        std::function<void()> prepare;  // sets the C run time's error variables
        std::exception_ptr failure;
        std::error_code expected;
    };
    // Builds a step that sets _doserrno to DOS and errno to C.
    const auto crt = [](int dos, int c) {
        return [=] {
            _doserrno = dos;
            errno = c;
        };
    };
    const auto no_crt = crt(0, 0);
    const std::error_code io = std::make_error_code(std::io_errc::stream);
    // A stream failure takes a pending Win32 error first, then a C one, and otherwise the stream
    // code. Other kinds keep their own code and ignore stale C run-time values, and anything
    // unknown maps to unexpected_error.
    const test_case cases[] = {
        {"stream failure, Win32 error pending", crt(5, 13), std::make_exception_ptr(std::ios_base::failure("x")), system(5)},
        {"stream failure, C error pending", crt(0, 28), std::make_exception_ptr(std::ios_base::failure("x")), generic(28)},
        {"stream failure, nothing pending", no_crt, std::make_exception_ptr(std::ios_base::failure("x")), io},
        {"bzip2 error with a stale C error", crt(2, 2),
         std::make_exception_ptr(boost::iostreams::bzip2_error(boost::iostreams::bzip2::data_error)), compress(tvx::compress_error::bzip2_error)},
        {"system error", crt(5, 13), std::make_exception_ptr(std::system_error(system(112))), system(112)},
        {"file-system error", no_crt,
         std::make_exception_ptr(fs::filesystem_error("x", fs::path(L"C:\\f"), generic(17))), generic(17)},
        {"Boost generic error", no_crt,
         std::make_exception_ptr(boost::system::system_error(boost::system::error_code(2, boost::system::generic_category()))),
         generic(2)},
        {"Boost system error", no_crt,
         std::make_exception_ptr(boost::system::system_error(boost::system::error_code(32, boost::system::system_category()))),
         system(32)},
        {"anything else", no_crt, std::make_exception_ptr(std::runtime_error("x")), compress(tvx::compress_error::unexpected_error)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            std::rethrow_exception(c.failure);
        } catch (const std::exception& e) {
            // The values are set inside the catch, after the throw, so nothing runs between
            // setting them and the mapping that reads them.
            c.prepare();
            EXPECT_EQ(tvx::to_package_error(e), c.expected);
        }
    }
    // Both variables return to zero, so later tests do not meet these values.
    no_crt();
}

}  // namespace
