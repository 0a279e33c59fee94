#include "base/files.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <shlwapi.h>
#include <winioctl.h>

#include "base/handles.h"

namespace fs = std::filesystem;

namespace tvx {
namespace {

// The publisher's string-id form of HRESULT (customer bit with bit 0x08000000): the message
// layer shows string resource 61705, "Command failed.".
constexpr HRESULT command_failed_hresult = static_cast<HRESULT>(0xE8B0F109);

// A chain of symbolic links longer than this (one that leads back to itself included) is
// left alone.
constexpr int max_links_followed = 32;

// The absolute (when that can be had), lexically normal form in which paths that do not
// exist yet are compared.
fs::path normal_form(const fs::path& path) {
    if (path.is_absolute()) return path.lexically_normal();
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal();
}

bool same_elements(const fs::path& a, const fs::path& b) {
    if (std::distance(a.begin(), a.end()) != std::distance(b.begin(), b.end())) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        const std::wstring& x = i->native();
        const std::wstring& y = j->native();
        if (x.size() != y.size()) return false;
        if (!x.empty() && !::StrIsIntlEqualW(FALSE, x.c_str(), y.c_str(), static_cast<int>(x.size()))) return false;
    }
    return true;
}

// Creates FOLDER (absolute) with every missing level; answers the error of the level that
// failed, or no error. Windows' own file-system library reports the system's Win32 code for
// a failed level; mingw's reports C run-time numbers and guesses of its own (ENAMETOOLONG for
// a drive that does not exist, ENOTDIR for a level that is a file), so the levels are
// created here to keep the code the user is told.
std::error_code create_folder_levels(const fs::path& folder) {
    const std::error_code level_is_not_folder = std::make_error_code(std::errc::file_exists);
    std::vector<fs::path> missing;
    for (fs::path level = folder;; level = level.parent_path()) {
        const DWORD attributes = ::GetFileAttributesW(level.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return level_is_not_folder;
            break;
        }
        // A root is never created: the first level below it reports why it cannot be.
        if (!level.has_relative_path()) break;
        missing.push_back(level);
    }
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
        if (::CreateDirectoryW(level->c_str(), nullptr)) continue;
        const DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS) {
            const DWORD attributes = ::GetFileAttributesW(level->c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            return level_is_not_folder;
        }
        return std::error_code(static_cast<int>(error), std::system_category());
    }
    return std::error_code();
}

}  // namespace

bool same_path(const fs::path& a, const fs::path& b) {
    if (a == b) return true;
    std::error_code ec;
    const bool equivalent = fs::equivalent(a, b, ec);
    if (!ec) return equivalent;
    return same_elements(normal_form(a), normal_form(b));
}

void make_writable(const fs::path& path) { details::make_writable(path, details::file_calls()); }

HRESULT create_folders(const wchar_t* path) {
    if (!path) return E_INVALIDARG;
    std::wstring text(path);
    boost::algorithm::trim_left_if(text, boost::algorithm::is_any_of(L" \t"));
    boost::algorithm::trim_right_if(text, boost::algorithm::is_any_of(L" \t."));
    if (text.empty()) return E_INVALIDARG;
    fs::path folder(text);
    if (!folder.is_absolute()) {
        std::error_code ec;
        fs::path absolute = fs::absolute(folder, ec);
        if (ec) return details::folder_error_hresult(ec);
        folder = std::move(absolute);
    }
    const std::error_code error = create_folder_levels(folder);
    return error ? details::folder_error_hresult(error) : S_OK;
}

namespace details {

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
            // The system resolves a relative target from the link's own folder, not from the
            // current one. Joining keeps an absolute target whole and gives a target rooted
            // without a drive ("\Data\x") the drive of the link.
            current = current.parent_path() / *target;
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
