#include "installer/package.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <share.h>
#include <string_view>

#include <ext/stdio_filebuf.h>

#include <boost/crc.hpp>
#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/device/null.hpp>
#include <boost/iostreams/filter/bzip2.hpp>
#include <boost/iostreams/filtering_streambuf.hpp>
#include <boost/iostreams/copy.hpp>
#include <boost/system/system_error.hpp>

#include "base/errors.h"
#include "base/files.h"
#include "base/handles.h"
#include "base/seams.h"
#include "base/streams.h"

namespace tvx {
namespace {

namespace fs = std::filesystem;
namespace io = boost::iostreams;

// The package is read, decompressed and its files read back in pieces of this size.
constexpr std::size_t piece_size = 4096;
// The stream buffer over a file read back.
constexpr std::size_t file_buffer_size = 64 * 1024;
// The sharing violation another process causes by holding a file open without read sharing.
constexpr int sharing_violation = ERROR_SHARING_VIOLATION;
constexpr int crc_attempts = 4;

class compress_category_impl final : public std::error_category {
public:
    const char* name() const noexcept override { return "compress"; }
    std::string message(int value) const override {
        switch (static_cast<compress_error>(value)) {
        case compress_error::invalid_checksum: return "invalid checksum";
        case compress_error::interrupted: return "interrupted";
        case compress_error::bzip2_error: return "bzip2 error";
        case compress_error::unexpected_error: return "unexpected error";
        default: return "unknown error";
        }
    }
};

[[noreturn]] void fail(compress_error value) {
    throw std::system_error(make_compress_error_code(value));
}

// A file opened with _wfsopen, so that it has the sharing asked for (std::fstream cannot
// set it), and a standard stream over it, for reading a written file back. The C run time's
// error variables explain a failure to open or read it.
class stdio_file {
protected:
    stdio_file(const fs::path& path, const wchar_t* mode, std::ios_base::openmode open_mode,
               std::size_t buffer_size = file_buffer_size)
        : file_(open(path, mode)), buf_(file_, open_mode, buffer_size) {}
    ~stdio_file() { close_quietly(); }
    stdio_file(const stdio_file&) = delete;
    stdio_file& operator=(const stdio_file&) = delete;

    std::FILE* file_;
    __gnu_cxx::stdio_filebuf<char> buf_;

private:
    // Others may read the file while it is open, but not write it.
    static std::FILE* open(const fs::path& path, const wchar_t* mode) {
        details::clear_crt_error();
        return _wfsopen(path.c_str(), mode, _SH_DENYWR);
    }
    void close_quietly() noexcept {
        if (file_) {
            buf_.close();
            std::fclose(std::exchange(file_, nullptr));
        }
    }
};

class input_file final : private stdio_file, public std::istream {
public:
    explicit input_file(const fs::path& path)
        : stdio_file(path, L"rb", std::ios_base::in | std::ios_base::binary), std::istream(&buf_) {
        if (!file_) setstate(std::ios_base::badbit);
    }
};

// The package stream as the decompressor's source, counting the compressed bytes read.
// It reads the stream's buffer directly, so the stream's own state stays as it was.
// BEFORE_READ, when set, runs before each read: the decompressor reads only while it
// decodes a block, never while it walks a decoded block's table to produce its output.
class counting_source {
public:
    using char_type = char;
    using category = io::source_tag;

    counting_source(std::istream& stream, std::uint64_t& count, std::function<void()> before_read)
        : stream_(&stream), count_(&count), before_read_(std::move(before_read)) {}
    std::streamsize read(char* s, std::streamsize n) {
        if (before_read_) before_read_();
        std::streambuf* buf = stream_->rdbuf();
        std::streamsize got = buf ? buf->sgetn(s, n) : 0;
        if (got <= 0) return -1;
        *count_ += static_cast<std::uint64_t>(got);
        return got;
    }

private:
    std::istream* stream_;
    std::uint64_t* count_;
    std::function<void()> before_read_;
};

// Puts the bzip2 decompressor over PACKAGE into IN, reading pieces of the package and
// counting the compressed bytes read into READ.
void push_decompressor(io::filtering_streambuf<io::input>& in, std::istream& package, std::uint64_t& read,
                       std::function<void()> before_read = {}) {
    in.push(io::bzip2_decompressor(false, piece_size), piece_size);
    in.push(counting_source(package, read, std::move(before_read)), piece_size);
}

// Reads the index fields in place, never past its end: a forged length or count ends the
// extraction instead of reading or allocating by it.
class index_reader {
public:
    explicit index_reader(std::string_view data) : data_(data) {}

    template <class T>
    T number() {
        T value;
        take(&value, sizeof value);
        return value;
    }
    std::wstring text() {
        const auto length = number<std::uint32_t>();
        if (length > left() / sizeof(wchar_t)) fail(compress_error::unexpected_error);
        std::wstring value(length, L'\0');
        take(value.data(), length * sizeof(wchar_t));
        return value;
    }
    std::size_t left() const noexcept { return data_.size() - at_; }

private:
    void take(void* out, std::size_t n) {
        if (n > left()) fail(compress_error::unexpected_error);
        std::memcpy(out, data_.data() + at_, n);
        at_ += n;
    }

    std::string_view data_;
    std::size_t at_ = 0;
};

// The smallest entry: two empty paths with their lengths, type, size and CRC-32.
constexpr std::uint64_t smallest_entry = 4 + 4 + 4 + 8 + 4;
constexpr std::uint64_t index_head = 8 + 4;
// The index is collected in memory before it is read. The shipped one takes 14 kB; a damaged
// size field must not make the engine hold whatever it announces.
constexpr std::uint64_t largest_index = 4 * 1024 * 1024;
// How many entries of the index are checked between two notifications.
constexpr std::size_t index_entries_per_progress = 256;

// The index size that the first 8 bytes HEAD announce, refused when no index can have it.
std::uint64_t announced_index_size(std::string_view head) {
    const auto size = index_reader(head).number<std::uint64_t>();
    if (size < index_head || size > largest_index) fail(compress_error::unexpected_error);
    return size;
}

// The entries of the whole index INDEX, their destinations as stored, and the byte count of
// the package they announce (the index and every entry's contents).
struct parsed_index {
    std::vector<package_entry> entries;
    std::uint64_t total = 0;
};

parsed_index parse_index(std::string_view data) {
    index_reader index(data);
    parsed_index parsed;
    parsed.total = index.number<std::uint64_t>();
    const auto count = index.number<std::uint32_t>();
    if (count > index.left() / smallest_entry) fail(compress_error::unexpected_error);
    parsed.entries.resize(count);
    for (auto& entry : parsed.entries) {
        entry.source = index.text();
        entry.destination = index.text();
        entry.type = static_cast<package_file_type>(index.number<std::uint32_t>());
        entry.size = index.number<std::uint64_t>();
        entry.crc = index.number<std::uint32_t>();
        if (entry.size > std::numeric_limits<std::uint64_t>::max() - parsed.total) fail(compress_error::unexpected_error);
        parsed.total += entry.size;
    }
    // The entries fill the index exactly; anything else is a damaged index.
    if (index.left() != 0) fail(compress_error::unexpected_error);
    return parsed;
}

}  // namespace

// The file being written, opened and written through the system's own calls, so that a
// failure carries the system's code: the C run time under Wine reports a write that the disk
// takes only in part as an invalid argument (errno 22, no system code), which hides a full
// disk. A write the system takes in part is continued with the rest, whose failure gives the
// cause (ERROR_DISK_FULL). Others may read the file while it is written, not write it. Each
// write is one call of the system with the bytes of the file gathered in the extractor's area.
class package_extractor::output_file {
public:
    explicit output_file(const fs::path& path)
        : path_(path),
          file_(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {
        if (!file_) fail("open", last_error_or(ERROR_OPEN_FAILED));
    }

    void write(const char* data, std::size_t size) {
        if (const DWORD error = write_whole(file_.get(), data, size, details::package_platform_hooks().write_file))
            fail("write", error);
    }

    // Closes the file; a close that fails throws like a write.
    void close() {
        if (!::CloseHandle(file_.release())) fail("close", last_error_or(ERROR_WRITE_FAULT));
    }

private:
    [[noreturn]] void fail(const char* what, DWORD code) const {
        throw fs::filesystem_error(what, path_, std::error_code(static_cast<int>(code), std::system_category()));
    }

    fs::path path_;
    unique_file file_;
};

const std::error_category& compress_category() noexcept {
    static const compress_category_impl category;
    return category;
}

std::error_code make_compress_error_code(compress_error value) noexcept {
    return {static_cast<int>(value), compress_category()};
}

std::error_code to_package_error(const std::exception& e) noexcept {
    // A bzip2 error is also a stream failure; it is told apart first, so that a C run-time
    // error left over from an earlier file operation cannot pass for its cause.
    if (dynamic_cast<const io::bzip2_error*>(&e)) return make_compress_error_code(compress_error::bzip2_error);
    if (dynamic_cast<const std::ios_base::failure*>(&e) && details::has_crt_error())
        return details::crt_error_code();
    if (auto s = dynamic_cast<const std::system_error*>(&e)) return s->code();
    if (auto b = dynamic_cast<const boost::system::system_error*>(&e)) {
        const auto& category = b->code().category();
        if (category == boost::system::generic_category()) return {b->code().value(), std::generic_category()};
        if (category == boost::system::system_category()) return {b->code().value(), std::system_category()};
    }
    return make_compress_error_code(compress_error::unexpected_error);
}

std::uint32_t file_crc32(const fs::path& file) {
    details::clear_crt_error();
    input_file in(file);
    try {
        boost::crc_32_type crc;
        std::array<char, piece_size> block;
        while (in) {
            in.read(block.data(), block.size());
            crc.process_bytes(block.data(), static_cast<std::size_t>(in.gcount()));
        }
        if (in.eof() && !in.bad() && !details::has_crt_error()) return crc.checksum();
        in.exceptions(std::ios_base::failbit | std::ios_base::badbit);
        // Only a stream that is bad without having failed gets here.
        throw std::ios_base::failure("cannot read the file");
    } catch (const std::exception& e) {
        details::rethrow_as_filesystem_error(e, file, {});
    }
}

std::uint32_t package_file_crc(const fs::path& file) {
    for (int attempt = 1;; ++attempt) {
        try {
            return file_crc32(file);
        } catch (const std::exception& e) {
            const bool held = to_package_error(e) == std::error_code(sharing_violation, std::system_category());
            if (attempt == crc_attempts || !held) throw;
        }
        call_or(details::package_platform_hooks().retry_pause, [] { Sleep(1000); });
    }
}

package_extractor::package_extractor(const extract_options& options)
    : install_folder_(options.install_folder),
      samples_folder_(options.samples_folder),
      temporary_folder_(options.temporary_folder),
      callback_(options.callback) {
    index_.exceptions(std::ios_base::failbit | std::ios_base::badbit);
}

package_extractor::~package_extractor() = default;

const package_entry* package_extractor::entry_in_progress() const noexcept {
    if (!in_progress_ || entry_number_ < 1 || static_cast<std::size_t>(entry_number_) > entries_.size())
        return nullptr;
    return &entries_[static_cast<std::size_t>(entry_number_) - 1];
}

void package_extractor::notify(notification n) {
    if (callback_(std::move(n)) == notification::result::cancel) fail(compress_error::interrupted);
}

template <typename Step>
auto package_extractor::latching(Step step) -> decltype(step()) {
    try {
        return step();
    } catch (...) {
        error_latch_ = true;
        throw;
    }
}

std::int64_t package_extractor::write(const char* s, std::int64_t n) {
    // Whatever the decompressor still delivers after a failure is dropped.
    if (error_latch_) return n;
    return latching([&] { return entry_number_ > 0 ? gather(s, n) : write_index(s, n); });
}

std::int64_t package_extractor::write_index(const char* s, std::int64_t n) {
    // The first 8 bytes give the index size, then the index is collected up to that size
    // and read in one go.
    const std::uint64_t buffered = index_.rdbuf()->view().size();
    const std::uint64_t wanted = buffered < 8 ? 8 : index_size_;
    const auto take = static_cast<std::int64_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(n), wanted - buffered));
    index_.write(s, take);
    const std::string_view view = index_.rdbuf()->view();
    if (buffered < 8) {
        if (view.size() == 8) index_size_ = announced_index_size(view);
    } else if (view.size() == index_size_) {
        read_index(view.data(), view.size());
    }
    return take;
}

void package_extractor::read_index(const char* data, std::size_t size) {
    parsed_index parsed = parse_index(std::string_view(data, size));
    entries_ = std::move(parsed.entries);
    // Every destination is checked before the first file is begun: a package that would
    // write outside its folders, or one file twice, changes nothing.
    // The page handles its messages at the engine's notifications, so a long index reports
    // its progress as it is checked: the bytes done stay those of the index.
    std::set<std::wstring> files;
    std::size_t checked = 0;
    for (auto& entry : entries_) {
        if (++checked % index_entries_per_progress == 0) notify(notification::progress{index_size_, parsed.total});
        const fs::path folder = expand_folder(entry.destination);
        entry.destination = details::destination_file(folder, entry.source.filename().native());
        // The second of two entries that name one file would replace the first's contents,
        // and both would be reported written.
        if (!files.insert(details::destination_key(entry.destination)).second)
            details::refuse_destination(entry.destination);
    }
    done_ = index_size_;
    total_ = parsed.total;
    notify(notification::progress{done_, total_});
    entry_number_ = 1;
}

std::int64_t package_extractor::gather(const char* s, std::int64_t n) {
    if (!area_) area_ = std::make_unique_for_overwrite<char[]>(details::gather_area_size);
    const std::size_t take = std::min(static_cast<std::size_t>(n), details::gather_area_size - area_used_);
    std::memcpy(area_.get() + area_used_, s, take);
    area_used_ += take;
    if (area_used_ == details::gather_area_size) drain();
    return static_cast<std::int64_t>(take);
}

void package_extractor::drain() {
    const char* at = area_.get();
    const char* const end = at + area_used_;
    area_used_ = 0;
    // Each call consumes bytes, completes a zero-size entry or throws.
    while (at < end) at += write_entry(at, end - at);
}

std::int64_t package_extractor::write_entry(const char* s, std::int64_t n) {
    if (static_cast<std::size_t>(entry_number_ - 1) >= entries_.size()) fail(compress_error::unexpected_error);
    package_entry& entry = entries_[static_cast<std::size_t>(entry_number_) - 1];
    if (!in_progress_) {
        const auto answer = callback_(notification::file_begin{&entry});
        if (answer == notification::result::cancel) fail(compress_error::interrupted);
        remaining_ = entry.size;
        in_progress_ = true;
        skip_ = answer == notification::result::skip;
        if (!skip_) open_output(entry.destination);
    }
    const auto take = static_cast<std::int64_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(n), remaining_));
    if (!skip_ && take > 0) output_->write(s, static_cast<std::size_t>(take));
    remaining_ -= static_cast<std::uint64_t>(take);
    done_ += static_cast<std::uint64_t>(take);
    notify(notification::progress{done_, total_});
    if (remaining_ > 0) return take;
    if (!skip_) {
        output_->close();
        output_.reset();
        if (package_file_crc(entry.destination) != entry.crc) fail(compress_error::invalid_checksum);
        unread_written_files_.emplace_back(entry.destination);
        notify(notification::file_end{&entry});
    }
    ++entry_number_;
    in_progress_ = false;
    skip_ = false;
    return take;
}

void package_extractor::before_decompressor_reads() {
    if (error_latch_ || area_used_ == 0) return;
    latching([&] { drain(); });
}

void package_extractor::finish() {
    if (error_latch_) return;
    latching([&] {
        drain();
        while (entry_number_ > 0 && !in_progress_ && static_cast<std::size_t>(entry_number_ - 1) < entries_.size()
               && entries_[static_cast<std::size_t>(entry_number_) - 1].size == 0) {
            write_entry(nullptr, 0);
        }
    });
}

namespace {

// Creates FOLDER with every missing level; a failure throws a file-system error naming the
// folder, with the system's own code (the library's own creation would give C run-time
// numbers instead).
void create_destination_folder(const fs::path& folder) {
    const HRESULT result = create_folders(folder.c_str());
    if (SUCCEEDED(result)) return;
    const int code = HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result) : static_cast<int>(result);
    throw fs::filesystem_error("create_directories", folder, std::error_code(code, std::system_category()));
}

}  // namespace

void package_extractor::open_output(const fs::path& file) {
    std::error_code ec;
    if (fs::exists(file, ec)) {
        // Refused before it is opened, so that the file written earlier keeps its contents.
        const path_identity existing(file);
        if (existing.has_file_identity() && is_written_file(existing)) details::refuse_destination(file);
        make_writable(file);
    } else {
        const fs::path parent = file.parent_path();
        // Also when something that is not a folder stands in the folder's place: the error
        // then names the folder, not the file that could not be opened below it.
        if (!parent.empty() && !fs::is_directory(parent, ec)) create_destination_folder(parent);
    }
    widen_shared_folders(file.parent_path());
    output_ = std::make_unique<output_file>(file);
}

bool package_extractor::is_written_file(const path_identity& file) {
    for (path_identity& written : unread_written_files_)
        if (written.has_file_identity()) written_files_.insert(std::move(written));
    unread_written_files_.clear();
    return written_files_.count(file) > 0;
}

bool extract_package(std::istream& package, const extract_options& options) {
    if (!options.callback) return false;
    std::optional<package_extractor> extractor;
    std::error_code code;
    fs::path path;
    auto failed_path = [&](const std::exception* e) {
        if (const package_entry* entry = extractor ? extractor->entry_in_progress() : nullptr)
            return entry->destination;
        if (auto f = dynamic_cast<const fs::filesystem_error*>(e)) return f->path1();
        return fs::path();
    };
    try {
        options.callback(notification::start{});
        extractor.emplace(options);
        std::uint64_t read = 0;
        {
            io::filtering_streambuf<io::input> in;
            push_decompressor(in, package, read, [&] { extractor->before_decompressor_reads(); });
            std::array<char, piece_size> piece;
            for (std::streamsize got; (got = in.sgetn(piece.data(), piece.size())) > 0;) {
                for (const char *p = piece.data(), *end = p + got; p < end;) p += extractor->write(p, end - p);
            }
        }
        extractor->finish();
        if (extractor->total() == 0 || extractor->bytes_done() != extractor->total())
            fail(compress_error::unexpected_error);
        options.callback(notification::finished{read, extractor->total()});
        return true;
    } catch (const std::exception& e) {
        code = to_package_error(e);
        path = failed_path(&e);
    } catch (...) {
        code = make_compress_error_code(compress_error::unexpected_error);
        path = failed_path(nullptr);
    }
    // The file being written is closed before the caller hears of the failure.
    extractor.reset();
    try {
        options.callback(notification::error{code, std::move(path)});
    } catch (...) {
    }
    return false;
}

std::vector<package_entry> read_package_index(std::istream& package) {
    std::uint64_t read = 0;
    io::filtering_streambuf<io::input> in;
    push_decompressor(in, package, read);
    std::string index(8, '\0');
    if (in.sgetn(index.data(), 8) != 8) fail(compress_error::unexpected_error);
    const std::uint64_t size = announced_index_size(index);
    index.resize(static_cast<std::size_t>(size));
    const auto rest = static_cast<std::streamsize>(size - 8);
    if (in.sgetn(index.data() + 8, rest) != rest) fail(compress_error::unexpected_error);
    return parse_index(index).entries;
}

bool test_package(std::istream& package) {
    try {
        std::uint64_t read = 0;
        io::filtering_streambuf<io::input> in;
        push_decompressor(in, package, read);
        io::copy(in, io::null_sink(), piece_size);
    } catch (const std::exception&) {
        return false;
    }
    if (!package.good()) return false;
    return std::istream::traits_type::eq_int_type(package.peek(), std::istream::traits_type::eof());
}

}  // namespace tvx
