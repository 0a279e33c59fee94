#pragma once
// The package engine: turns the installation package (one bzip2 stream) into files.
//
// Decompressed, a package is an index followed by the contents of its entries (all integers
// little-endian, no padding):
//   u64 index size (bytes from the start to the end of the index, this field included),
//   u32 entry count, then per entry: u32 source length, UTF-16LE source path, u32
//   destination length, UTF-16LE destination folder, u32 file type, u64 size, u32 CRC-32;
//   then every entry's contents in index order, nothing after the last.
//
// extract_package reports everything through one callback, by which the caller decides file
// by file whether it is written or skipped. Every failure reaches the caller as one
// notification::error and the result false; files written so far stay on disk.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <windows.h>

#include "base/files.h"
#include "base/streams.h"

namespace tvx {

enum class package_file_type : std::uint32_t {
    normal = 0,
    main_program = 1,
    uninstaller = 2,
    user_data = 3,
    sample_data = 4,
    temporary = 5,
};

struct package_entry {
    std::filesystem::path source;       // the path on the machine that built the package
    std::filesystem::path destination;  // the folder as stored; the full file path once read
    package_file_type type = package_file_type::normal;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

// What the engine reports; holds exactly one of six alternatives, in this order.
class notification {
public:
    enum class result { proceed = 0, cancel = 1, skip = 2 };

    struct start {};
    struct finished {
        std::uint64_t compressed_read;
        std::uint64_t total;
    };
    struct file_begin {
        const package_entry* entry;
    };
    struct file_end {
        const package_entry* entry;
    };
    struct progress {
        std::uint64_t done;
        std::uint64_t total;
    };
    struct error {
        std::error_code code;
        std::filesystem::path path;  // the failing file, possibly empty
    };

    using value_type = std::variant<start, finished, file_begin, file_end, progress, error>;

    template <class Alternative>
        requires std::is_constructible_v<value_type, Alternative>
    notification(Alternative value) : value_(std::move(value)) {}

    const value_type& value() const noexcept { return value_; }
    std::size_t index() const noexcept { return value_.index(); }
    template <class Alternative>
    const Alternative* get_if() const noexcept { return std::get_if<Alternative>(&value_); }

private:
    value_type value_;
};

using package_callback = std::function<notification::result(notification)>;

struct extract_options {
    std::filesystem::path install_folder;
    std::filesystem::path samples_folder;    // may be empty
    std::filesystem::path temporary_folder;  // may be empty: the installation folder then
    package_callback callback;               // must be set
};

enum class compress_error {
    invalid_checksum = 3,
    package_test_failed = 4,
    interrupted = 5,
    bzip2_error = 6,
    unexpected_error = 7,
};

// The engine's error category, "compress".
const std::error_category& compress_category() noexcept;
std::error_code make_compress_error_code(compress_error value) noexcept;

// Extracts the package read from PACKAGE (positioned at its first compressed byte). True
// when every entry was handled and the byte counts add up; false after the error
// notification. No exception leaves it.
bool extract_package(std::istream& package, const extract_options& options);

// The entries of the index of the package read from PACKAGE (positioned at its first
// compressed byte), their destination folders as stored (placeholders not expanded), the
// stream decompressed only as far as the index's end. Throws what extract_package would
// report for a damaged stream or index (to_package_error gives its code); the caller
// rewinds the stream.
std::vector<package_entry> read_package_index(std::istream& package);

// Decompresses PACKAGE from its position to its end into nothing: true when that succeeded
// and nothing is left. Leaves the stream at its end; the caller rewinds it.
bool test_package(std::istream& package);

// The error code the engine reports for a caught exception.
std::error_code to_package_error(const std::exception& e) noexcept;

// The CRC-32 of a file on disk, with up to four attempts 1 second apart while another
// process holds the file open without read sharing. Throws what the last attempt threw.
std::uint32_t package_file_crc(const std::filesystem::path& file);
// One attempt: throws std::filesystem::filesystem_error carrying the path on failure.
std::uint32_t file_crc32(const std::filesystem::path& file);

// The sink that receives the decompressed bytes.
class package_extractor {
public:
    explicit package_extractor(const extract_options& options);
    ~package_extractor();
    package_extractor(const package_extractor&) = delete;
    package_extractor& operator=(const package_extractor&) = delete;

    // Takes at most N bytes and returns how many it consumed; the producer offers the rest
    // again. The index is taken up to its end and read; the bytes after it are gathered in
    // an area, and the entries they belong to are written, verified and reported, in stream
    // order, when the area is full, before the decompressor reads and at finish().
    std::int64_t write(const char* s, std::int64_t n);

    // The decompressor is about to read compressed data, which it does only while it
    // decodes a block, before it walks the decoded block's table to produce its output: the
    // bytes gathered so far are handled now, so that their system calls come between two
    // walks instead of during one.
    void before_decompressor_reads();

    // The decompressed stream has ended: handles the bytes still gathered, then completes
    // the zero-size entries still waiting after the last byte.
    void finish();

    std::uint64_t bytes_done() const noexcept { return done_; }
    std::uint64_t total() const noexcept { return total_; }
    // The entry being written or skipped when a failure left write, before_decompressor_reads
    // or finish; null outside one.
    const package_entry* entry_in_progress() const noexcept;

private:
    class output_file;
    struct shared_folder {
        std::filesystem::path folder;
        std::size_t base = 0;   // in shared_bases_: the placeholder's folder it was formed below
        std::size_t order = 0;  // the order in which the index named it first
        bool widened = false;
        bool identified = false;  // its identity is among shared_identities_
    };

    void read_index(const char* data, std::size_t size);
    std::filesystem::path expand_folder(const std::filesystem::path& folder);
    void record_shared(const std::filesystem::path& folder, const std::filesystem::path& base);
    void read_shared_identities();
    void open_output(const std::filesystem::path& file);
    bool is_written_file(const path_identity& file);
    void widen_shared_folders(const std::filesystem::path& folder);
    void notify(notification n);
    // Runs STEP; a failure it throws latches the extractor.
    template <typename Step>
    auto latching(Step step) -> decltype(step());
    std::int64_t write_index(const char* s, std::int64_t n);
    std::int64_t gather(const char* s, std::int64_t n);
    void drain();
    // Takes at most N bytes of the current entry; a zero-size entry is begun and completed
    // by a call that consumes nothing.
    std::int64_t write_entry(const char* s, std::int64_t n);

    std::filesystem::path install_folder_;
    std::filesystem::path samples_folder_;
    std::filesystem::path temporary_folder_;
    std::vector<package_entry> entries_;
    std::uint64_t index_size_ = 0;
    std::uint64_t done_ = 0;
    std::uint64_t total_ = 0;
    tvx::memstream index_;                 // the index as it arrives
    std::unique_ptr<output_file> output_;  // the file being written; null between files
    // The decompressed bytes after the index, gathered so that the files' system calls, the
    // callback's work and the read-back come between two blocks of the decompressor: in the
    // middle of a block's output they would evict the table it walks, and each wait for the
    // system slows the rest of that walk too.
    std::unique_ptr<char[]> area_;
    std::size_t area_used_ = 0;
    package_callback callback_;
    int entry_number_ = 0;
    std::uint64_t remaining_ = 0;
    bool in_progress_ = false;
    bool skip_ = false;
    bool error_latch_ = false;
    // The shared data folders by their keys (destination_key), each once, the first recorded,
    // so that the walk up from a file's folder finds a level among them by one search instead
    // of comparing it with each, and examines every folder once whatever the number of files
    // and folders.
    std::map<std::wstring, shared_folder> shared_folders_;
    std::vector<std::filesystem::path> shared_bases_;
    std::size_t shared_waiting_ = 0;
    // The identities of the shared folders that existed when the first file was written, read
    // once and sorted: a level of another name that is one of them (a short name, a link) is
    // found by one search too. A shared folder that did not exist then is found by its name.
    bool shared_identities_read_ = false;
    std::vector<std::pair<path_identity, shared_folder*>> shared_identities_;
    std::size_t identified_waiting_ = 0;
    // The keys of the levels the walks have examined: everything above one of them was
    // examined with it.
    std::unordered_set<std::wstring> examined_folders_;
    // The files this extraction has written. Two names the index check takes for different
    // files can still be one file (a short 8.3 name, a short folder name, a link): opening
    // the second for writing would truncate the first. Only a destination that exists
    // already can be one of them, so their identities are read when the first such
    // destination comes: reading one costs the system a query of the file's volume, and a
    // new installation never needs them.
    std::vector<path_identity> unread_written_files_;
    std::set<path_identity, path_identity::by_file> written_files_;
};

namespace details {

// The platform calls of the engine that tests replace in-process (Wine keeps no access
// lists, and its shell folders are fixed). An empty function means the real call
// (tvx::call_or).
struct package_platform {
    // SHGetFolderPathW for a CSIDL; empty when the system gives nothing.
    std::function<std::wstring(int csidl)> shell_folder;
    // tvx::grant_access for a shared data folder.
    std::function<bool(const std::wstring& folder, DWORD access_mask, DWORD entry_flags)> grant_access;
    // Whether a folder is a junction or a symbolic link.
    std::function<bool(const std::wstring& folder)> is_link;
    // The pause between two attempts to read a file held open by another process.
    std::function<void()> retry_pause;
    // WriteFile of a piece of a file being written (no overlapped structure): a test gives
    // the answers of a full disk, which a machine of the tests cannot be made to have.
    write_file_call write_file;
};

package_platform& package_platform_hooks() noexcept;

// The folder a destination folder stands for (placeholder expanded), as the system's full
// path, and the shared data folders it adds for widening. Throws unexpected_error when a
// shell folder and its fallback are both empty, and refuses (a file-system error of
// unexpected_error naming the folder) what could land outside the folder the format allows:
// a folder that holds a NUL, that is not absolute after expansion, that begins with an
// unknown placeholder or with a device form ("\\?\", "\\.\"), or whose ".." elements climb
// above the placeholder's folder (or the root of an absolute one); every further element
// must be a name (is_allowed_name) that the system resolves to one level below the last.
struct expanded_folder {
    std::filesystem::path folder;
    std::vector<std::filesystem::path> shared;
    std::filesystem::path base;  // the shell folder the placeholder stands for, if any
};
expanded_folder expand_destination_folder(const std::filesystem::path& folder,
                                          const std::filesystem::path& install_folder,
                                          const std::filesystem::path& samples_folder,
                                          const std::filesystem::path& temporary_folder);

// The full path of the file NAME in FOLDER (an expanded folder): refused like a folder
// element that is no name of its own, and when it is MAX_PATH characters or longer.
std::filesystem::path destination_file(const std::filesystem::path& folder, std::wstring_view name);

// Whether NAME may stand as a file's or folder's name: not empty, "." or "..", without the
// characters that no name may hold (control characters, < > : " / \ | ? *; a colon would
// name a stream of another file) and without a reserved device name (CON, PRN, AUX, NUL,
// CONIN$, CONOUT$, COM0-COM9, LPT0-LPT9 and their superscript-digit forms), with or without
// an extension.
bool is_allowed_name(std::wstring_view name) noexcept;

// What two full destination paths share when they name one file: the text in upper case.
std::wstring destination_key(const std::filesystem::path& file);

// Refuses a destination: a file-system error of unexpected_error naming it.
[[noreturn]] void refuse_destination(const std::filesystem::path& destination);

// The extractor's area for the decompressed bytes after the index: room for the output of
// one bzip2 block, at most 900,000 bytes unless long runs of one byte expand it.
inline constexpr std::size_t gather_area_size = 1024 * 1024;

// What a shared data folder gets: Users may read, write, execute and delete below it,
// but not change its permissions or take it over; inherited by files and subfolders.
inline constexpr DWORD shared_folder_access = 0x1301BF;
inline constexpr DWORD shared_folder_inheritance = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

}  // namespace details
}  // namespace tvx

template <>
struct std::is_error_code_enum<tvx::compress_error> : std::true_type {};

namespace tvx {
inline std::error_code make_error_code(compress_error value) noexcept {
    return make_compress_error_code(value);
}
}  // namespace tvx
