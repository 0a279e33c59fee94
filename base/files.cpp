#include "base/files.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <winioctl.h>

#include "base/handles.h"
#include "base/seams.h"

namespace fs = std::filesystem;

namespace tvx {
namespace {

// The publisher's string-id form of HRESULT (customer bit with bit 0x08000000): the message
// layer shows string resource 61705, "Command failed.".
constexpr HRESULT command_failed_hresult = static_cast<HRESULT>(0xE8B0F109);

// A chain of symbolic links longer than this (one that leads back to itself included) is
// left alone.
constexpr int max_links_followed = 32;

bool is_separator(wchar_t c) noexcept { return c == L'\\' || c == L'/'; }

}  // namespace

// The standard library here knows drive letters only and takes "\\server\share" for a folder
// of the current drive.
std::size_t root_length(std::wstring_view path) noexcept {
    auto after_elements = [&](std::size_t at, int count) {
        for (; count > 0; --count) {
            while (at < path.size() && !is_separator(path[at])) ++at;
            if (count > 1 && at < path.size()) ++at;
        }
        return at < path.size() ? at + 1 : at;
    };
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
        if (path.size() >= 4 && (path[2] == L'?' || path[2] == L'.') && is_separator(path[3])) {
            const std::wstring_view rest = path.substr(4);
            if (rest.size() >= 4 && ::CompareStringOrdinal(rest.data(), 3, L"UNC", 3, TRUE) == CSTR_EQUAL &&
                is_separator(rest[3]))
                return after_elements(8, 2);
            return after_elements(4, 1);
        }
        return after_elements(2, 2);
    }
    if (path.size() >= 2 && path[1] == L':') return path.size() >= 3 && is_separator(path[2]) ? 3 : 2;
    return 0;
}

DWORD last_error_or(DWORD fallback) noexcept {
    const DWORD error = ::GetLastError();
    return error ? error : fallback;
}

DWORD write_whole(HANDLE file, const void* data, std::size_t size, const write_file_call& write) {
    constexpr std::size_t largest_write = 1u << 30;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD piece = static_cast<DWORD>(std::min(size, largest_write));
        DWORD written = 0;
        const BOOL wrote = write ? write(file, bytes, piece, &written) : ::WriteFile(file, bytes, piece, &written, nullptr);
        if (!wrote) return last_error_or(ERROR_WRITE_FAULT);
        if (written == 0 || written > piece) return ERROR_DISK_FULL;
        bytes += written;
        size -= written;
    }
    return 0;
}

namespace {

// PATH made absolute by the system's own rules (against the current folder, ".." folded,
// separators made uniform), network and extended-length paths included.
std::optional<std::wstring> system_full_path(const std::wstring& path, DWORD& error) {
    std::wstring out(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(out.size()), out.data(), nullptr);
        if (n == 0) {
            error = ::GetLastError();
            return std::nullopt;
        }
        if (n < out.size()) {
            out.resize(n);
            return out;
        }
        out.resize(n);
    }
}

// The key in which two paths are compared: the root's kind (a network root is not a folder
// of a drive), then every name; empty elements and "." are not elements. Two keys are equal
// exactly when the paths have as many elements, each of the same length and equal but for
// letter case by the thread locale's rules (as StrIsIntlEqualW compares them): each element
// is held as its length and its sort key, which compares as CompareStringW compares the
// element, so that a comparison is one comparison of bytes instead of a call per element.
void append_size(std::string& key, std::size_t size) {
    const auto value = static_cast<std::uint32_t>(size);
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void append_element(std::string& key, std::wstring_view element) {
    append_size(key, element.size());
    const LCID locale = ::GetThreadLocale();
    constexpr DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
    const int length = static_cast<int>(element.size());
    char small[256];
    int bytes = ::LCMapStringW(locale, flags, element.data(), length, reinterpret_cast<wchar_t*>(small), sizeof small);
    std::string large;
    if (bytes == 0 && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        large.resize(static_cast<std::size_t>(::LCMapStringW(locale, flags, element.data(), length, nullptr, 0)));
        bytes = large.empty() ? 0
                              : ::LCMapStringW(locale, flags, element.data(), length,
                                               reinterpret_cast<wchar_t*>(large.data()), static_cast<int>(large.size()));
    }
    const char* sort_key = large.empty() ? small : large.data();
    if (bytes > 0) {
        append_size(key, static_cast<std::size_t>(bytes));
        key.append(sort_key, static_cast<std::size_t>(bytes));
        return;
    }
    // Without a sort key the element is compared as it is written, after every sort key.
    append_size(key, std::numeric_limits<std::uint32_t>::max());
    key.append(reinterpret_cast<const char*>(element.data()), element.size() * sizeof(wchar_t));
}

std::string normal_key(const fs::path& path) {
    DWORD error = 0;
    const std::optional<std::wstring> full = system_full_path(path.native(), error);
    const std::wstring text = full ? *full : path.lexically_normal().native();
    std::vector<std::wstring_view> elements;
    if (text.size() >= 2 && is_separator(text[0]) && is_separator(text[1])) elements.emplace_back(L"\\\\");
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && !is_separator(text[end])) ++end;
        const std::wstring_view element = std::wstring_view(text).substr(at, end - at);
        if (!element.empty() && element != L".") elements.push_back(element);
        at = end + 1;
    }
    std::string key;
    append_size(key, elements.size());
    for (std::wstring_view element : elements) append_element(key, element);
    return key;
}

// The volume and file identity of an existing object; nothing when it cannot be opened.
std::optional<std::tuple<DWORD, DWORD, DWORD>> file_identity(const fs::path& path) {
    unique_file file(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file || !::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    return std::make_tuple(info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
}

// The folder that holds PATH's last element, never above its root; PATH itself at the root.
std::wstring parent_folder(std::wstring_view path) {
    const std::size_t root = root_length(path);
    std::size_t end = path.size();
    while (end > root && is_separator(path[end - 1])) --end;
    while (end > root && !is_separator(path[end - 1])) --end;
    while (end > root && is_separator(path[end - 1])) --end;
    return std::wstring(path.substr(0, std::max(end, root)));
}

// Creates FOLDER (absolute) with every missing level; answers the error of the level that
// failed, or no error. Windows' own file-system library reports the system's Win32 code for
// a failed level; mingw's reports C run-time numbers and guesses of its own (ENAMETOOLONG for
// a drive that does not exist, ENOTDIR for a level that is a file), so the levels are
// created here to keep the code the user is told.
std::error_code create_folder_levels(const std::wstring& folder) {
    const details::folder_platform& calls = details::folder_calls();
    const auto attributes_of = [&calls](const std::wstring& path) {
        return call_or(calls.attributes, ::GetFileAttributesW, path.c_str());
    };
    const std::error_code level_is_not_folder = std::make_error_code(std::errc::file_exists);
    const auto system_error = [](DWORD code) { return std::error_code(static_cast<int>(code), std::system_category()); };
    std::vector<std::wstring> missing;
    for (std::wstring level = folder;;) {
        const DWORD attributes = attributes_of(level);
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return level_is_not_folder;
            break;
        }
        // A root is never created: the first level below it reports why it cannot be.
        std::wstring parent = parent_folder(level);
        if (parent.size() >= level.size()) break;
        missing.push_back(std::move(level));
        level = std::move(parent);
    }
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
        if (call_or(calls.create_directory, ::CreateDirectoryW, level->c_str(), nullptr)) continue;
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS) return system_error(error);
        const DWORD attributes = attributes_of(*level);
        // A level that exists but cannot be examined: the reason it cannot, not a guess.
        if (attributes == INVALID_FILE_ATTRIBUTES) return system_error(last_error_or(ERROR_ALREADY_EXISTS));
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return level_is_not_folder;
    }
    // Only a folder that is there now is a success (a drive root that does not exist is not).
    const DWORD attributes = attributes_of(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES) return system_error(last_error_or(ERROR_PATH_NOT_FOUND));
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return level_is_not_folder;
    return std::error_code();
}

}  // namespace

bool is_existing_file(const wchar_t* path) noexcept {
    const DWORD attributes = ::GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool same_path(const fs::path& a, const fs::path& b) {
    // Not the library's path comparison: it takes "\\server\share" and "\server\share" for
    // the same path.
    if (a.native() == b.native()) return true;
    return path_identity(a).same_as(path_identity(b));
}

namespace {

// FNV-1a of a key: the sets of many paths hold it instead of the key, which takes several
// times the path's own bytes, and compare the keys themselves only where two hashes agree.
std::uint64_t key_hash(std::string_view key) noexcept {
    std::uint64_t hash = 0xcbf29ce484222325;
    for (unsigned char c : key) hash = (hash ^ c) * 0x100000001b3;
    return hash;
}

}  // namespace

path_identity::path_identity(fs::path path) : path_(path.native()), key_hash_(key_hash(normal_key(path_))) {}

const path_identity::identity& path_identity::id() const {
    if (!id_) id_ = file_identity(path_);
    return *id_;
}

bool path_identity::same_as(const path_identity& other) const {
    if (path_ == other.path_) return true;
    // The system's identity of two existing objects; the library's equivalence test here
    // cannot examine a folder spelled with a final separator and answers false for it.
    if (other.id() && id()) return *id() == *other.id();
    return key_hash_ == other.key_hash_ && normal_key(path_) == normal_key(other.path_);
}

bool path_identity::by_file::operator()(const path_identity& a, const path_identity& b) const {
    return a.id() < b.id();
}

bool path_identity::by_name::operator()(const path_identity& a, const path_identity& b) const {
    if (a.key_hash_ != b.key_hash_) return a.key_hash_ < b.key_hash_;
    return normal_key(a.path_) < normal_key(b.path_);
}

bool is_fully_qualified(std::wstring_view path) noexcept {
    const auto letter = [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); };
    const bool drive = path.size() >= 3 && letter(path[0]) && path[1] == L':' && is_separator(path[2]);
    const bool network = path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]);
    return drive || network;
}

std::optional<std::wstring> full_path(const std::wstring& path, DWORD* error) {
    DWORD ignored = 0;
    return system_full_path(path, error ? *error : ignored);
}

void make_writable(const fs::path& path) { details::make_writable(path, details::file_calls()); }

HRESULT create_folders(const wchar_t* path) {
    if (!path) return E_INVALIDARG;
    std::wstring text(path);
    boost::algorithm::trim_left_if(text, boost::algorithm::is_any_of(L" \t"));
    boost::algorithm::trim_right_if(text, boost::algorithm::is_any_of(L" \t."));
    if (text.empty()) return E_INVALIDARG;
    DWORD absolute_error = 0;
    const std::optional<std::wstring> folder = system_full_path(text, absolute_error);
    if (!folder)
        return details::folder_error_hresult(std::error_code(static_cast<int>(absolute_error), std::system_category()));
    const std::error_code error = create_folder_levels(*folder);
    return error ? details::folder_error_hresult(error) : S_OK;
}

namespace details {

folder_platform& folder_calls() noexcept {
    static folder_platform calls;
    return calls;
}

fs::path link_target_path(std::wstring_view link, std::wstring_view target) {
    // The system resolves a relative target from the link's own folder, not from the
    // current one; an absolute target (a drive's or a network path) stands whole, and a
    // target rooted without a drive ("\Data\x") takes the root of the link.
    if (root_length(target) > 0) return fs::path(target);
    if (!target.empty() && is_separator(target.front())) {
        std::wstring_view root = link.substr(0, root_length(link));
        while (!root.empty() && is_separator(root.back())) root.remove_suffix(1);
        return fs::path(std::wstring(root) + std::wstring(target));
    }
    std::wstring joined = parent_folder(link);
    if (!joined.empty() && !is_separator(joined.back())) joined += L'\\';
    return fs::path(joined + std::wstring(target));
}

object_kind file_calls::symlink_status(const fs::path& path) const {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return object_kind::unknown;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        WIN32_FIND_DATAW data{};
        unique_find find(::FindFirstFileW(path.c_str(), &data));
        if (!find) return object_kind::unknown;
        if (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK) return object_kind::symlink;
        if (data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT) return object_kind::other;
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return object_kind::other;
    return object_kind::regular;
}

std::optional<fs::path> file_calls::read_symlink(const fs::path& path) const {
    unique_file link(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!link) return std::nullopt;
    std::vector<BYTE> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD size = 0;
    if (!::DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                           static_cast<DWORD>(data.size()), &size, nullptr))
        return std::nullopt;
    return symlink_target_from_reparse_data(data.data(), size);
}

void file_calls::clear_read_only(const fs::path& path) const {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return;
    const DWORD rest = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    ::SetFileAttributesW(path.c_str(), rest ? rest : FILE_ATTRIBUTE_NORMAL);
}

void make_writable(const fs::path& path, const file_calls& calls) {
    fs::path current = path;
    for (int links = 0; links <= max_links_followed; ++links) {
        switch (calls.symlink_status(current)) {
        case object_kind::regular:
            calls.clear_read_only(current);
            return;
        case object_kind::symlink: {
            std::optional<fs::path> target = calls.read_symlink(current);
            if (!target) return;
            current = link_target_path(current.native(), target->native());
            break;
        }
        default:
            return;
        }
    }
}

std::optional<fs::path> symlink_target_from_reparse_data(const void* data, std::size_t size) {
    // The symbolic-link form of the reparse data buffer, up to its name buffer.
    struct symlink_header {
        ULONG tag;
        USHORT data_length;  // bytes after the first eight
        USHORT reserved;
        USHORT substitute_offset;  // the names: byte offsets and lengths into the name buffer
        USHORT substitute_length;
        USHORT print_offset;
        USHORT print_length;
        ULONG flags;
    };
    constexpr std::size_t counted_from = offsetof(symlink_header, substitute_offset);
    if (!data || size < sizeof(symlink_header)) return std::nullopt;
    symlink_header header;
    std::memcpy(&header, data, sizeof header);
    if (header.tag != IO_REPARSE_TAG_SYMLINK) return std::nullopt;
    const std::size_t end = std::min(size, counted_from + header.data_length);
    if (end < sizeof(symlink_header)) return std::nullopt;
    const BYTE* names = static_cast<const BYTE*>(data) + sizeof(symlink_header);
    const std::size_t names_size = end - sizeof(symlink_header);

    const auto name = [&](USHORT offset, USHORT length) -> std::optional<std::wstring> {
        if (offset % sizeof(wchar_t) != 0 || length % sizeof(wchar_t) != 0 ||
            std::size_t{offset} + length > names_size)
            return std::nullopt;
        std::wstring text(length / sizeof(wchar_t), L'\0');
        std::memcpy(text.data(), names + offset, length);
        return text;
    };
    std::optional<std::wstring> print = name(header.print_offset, header.print_length);
    std::optional<std::wstring> substitute = name(header.substitute_offset, header.substitute_length);
    if (!print || !substitute) return std::nullopt;
    if (!print->empty()) return fs::path(*print);
    if (substitute->empty()) return std::nullopt;
    if (substitute->starts_with(L"\\??\\UNC\\"))
        substitute->replace(0, 8, L"\\\\");
    else if (substitute->starts_with(L"\\??\\"))
        substitute->erase(0, 4);
    return fs::path(*substitute);
}

HRESULT folder_error_hresult(const std::error_code& code) noexcept {
    if (code.category() == std::system_category()) return HRESULT_FROM_WIN32(static_cast<unsigned long>(code.value()));
    if (code.category() == std::generic_category() && code.value() == EEXIST)
        return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    return command_failed_hresult;
}

}  // namespace details
}  // namespace tvx
