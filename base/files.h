#pragma once
// File-system functions: path identity, clearing the read-only mark, creating typed folders.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include <windows.h>

namespace tvx {

// Whether A and B name the same file-system object. Two existing objects are compared by
// volume and file identity; otherwise (as a rule because one does not exist yet) the
// absolute, lexically normalised forms are compared element by element, ignoring case by
// the rules of the user's locale. Links are not resolved in that case.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// A path with its volume and file identity and its normalised elements, for comparing one
// path with many as same_path does: reading an identity opens the object, which costs
// several system calls. Each identity is read once, by the first comparison that needs it:
// none for two equal paths, and only OTHER's when OTHER cannot be opened (the names decide
// then).
class path_identity {
public:
    explicit path_identity(std::filesystem::path path);
    // same_path(path(), other.path()) as it was when the identities were read.
    bool same_as(const path_identity& other) const;
    std::filesystem::path path() const { return path_; }
    // Whether the object could be opened, so that its file identity is known.
    bool has_file_identity() const { return id().has_value(); }

    // Orders for sorted containers, in which one path is found among many without being
    // compared with each: A.same_as(B) holds exactly when neither goes before the other
    // by_file (both having a file identity), or by_name (one of them having none).
    struct by_file {
        bool operator()(const path_identity& a, const path_identity& b) const;
    };
    struct by_name {
        bool operator()(const path_identity& a, const path_identity& b) const;
    };

private:
    using identity = std::optional<std::tuple<DWORD, DWORD, DWORD>>;  // nothing: not opened
    const identity& id() const;

    // The path as given: a std::filesystem::path would hold each of its elements beside it,
    // several times its bytes in a set of many paths.
    std::wstring path_;
    mutable std::optional<identity> id_;  // nothing: not read yet
    // The hash of the key in which the absolute, normalised elements are compared; the key
    // itself is made again from the path where two hashes agree, never trusted to a hash.
    std::uint64_t key_hash_ = 0;
};

// Whether PATH names one place whatever the current drive and folder: a drive letter with a
// separator ("C:\...") or a network or device path ("\\server\share\...", "\\?\C:\...").
bool is_fully_qualified(std::wstring_view path) noexcept;

// The length of PATH's root: "C:\", "\\server\share\", "\\?\C:\", "\\?\UNC\server\share\"
// (without a final separator when the path ends there); 0 for a path without one.
std::size_t root_length(std::wstring_view path) noexcept;

// PATH made absolute by the system's own rules, as the file functions resolve it (against the
// current folder, "." and ".." folded, separators made uniform, trailing dots and blanks of
// the last element dropped). Nothing when the system cannot, with its error in ERROR.
std::optional<std::wstring> full_path(const std::wstring& path, DWORD* error = nullptr);

// The calling thread's last error, or FALLBACK when a call failed without setting one: a
// failure is never reported as success.
DWORD last_error_or(DWORD fallback) noexcept;

// WriteFile of one piece (no overlapped structure); a test gives the answers of a full disk.
using write_file_call = std::function<BOOL(HANDLE file, const void* data, DWORD size, DWORD* written)>;

// Writes the SIZE bytes at DATA to FILE through WRITE (WriteFile when it is empty), offering
// the rest of a write the system took only in part again. 0, or the system's error: a write
// fault where a call failed without one, ERROR_DISK_FULL where a write took nothing (a disk
// file that takes nothing has no room left).
DWORD write_whole(HANDLE file, const void* data, std::size_t size, const write_file_call& write = nullptr);

// Whether PATH names an existing object that is not a folder.
bool is_existing_file(const wchar_t* path) noexcept;

// Clears the read-only attribute of the regular file PATH names, following symbolic links
// (a relative link target counts from the link's own folder). Folders, junctions, missing
// paths and anything that cannot be examined are left alone; nothing is reported.
void make_writable(const std::filesystem::path& path);

// Creates the folder PATH typed by a user, with every missing level: leading blanks and
// tabs and trailing blanks, tabs and full stops are trimmed, and a relative path counts
// from the current folder. S_OK when the folder exists afterwards; E_INVALIDARG for a null
// or blank text; HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) when a level is an existing
// non-folder; HRESULT_FROM_WIN32 of the system's error code; else 0xE8B0F109 ("Command
// failed." in the message layer).
HRESULT create_folders(const wchar_t* path);

namespace details {

// What make_writable learns of a path without following a final symbolic link.
enum class object_kind { unknown, regular, symlink, other };

// The platform calls of make_writable; a test replaces them to walk link chains that the
// test platform cannot create.
class file_calls {
public:
    virtual ~file_calls() = default;
    // The kind of PATH itself; unknown when it does not exist or cannot be examined.
    virtual object_kind symlink_status(const std::filesystem::path& path) const;
    // The target of the symbolic link PATH, exactly as the link stores it.
    virtual std::optional<std::filesystem::path> read_symlink(const std::filesystem::path& path) const;
    // Clears the read-only attribute of PATH, keeping its other attributes.
    virtual void clear_read_only(const std::filesystem::path& path) const;
};

// make_writable through CALLS.
void make_writable(const std::filesystem::path& path, const file_calls& calls);

// The target stored in a symbolic link's reparse data (as FSCTL_GET_REPARSE_POINT returns
// it): the print name, else the substitute name without its "\??\" prefix ("\??\UNC\"
// becomes "\\"). Nothing for data that is not a well-formed symbolic link, without reading
// outside [DATA, DATA+SIZE).
std::optional<std::filesystem::path> symlink_target_from_reparse_data(const void* data, std::size_t size);

// The target path a symbolic link at LINK that stores TARGET leads to: TARGET itself when
// it is absolute (a drive's or a network path), the root of LINK with TARGET when TARGET
// is rooted without a drive, else TARGET in LINK's folder.
std::filesystem::path link_target_path(std::wstring_view link, std::wstring_view target);

// The system calls of create_folders, replaceable by a test in its own process; null means
// the real call (tvx::call_or).
struct folder_platform {
    DWORD (WINAPI* attributes)(LPCWSTR path) = nullptr;                                    // GetFileAttributesW
    BOOL (WINAPI* create_directory)(LPCWSTR path, LPSECURITY_ATTRIBUTES security) = nullptr;  // CreateDirectoryW
};
folder_platform& folder_calls() noexcept;

// The HRESULT of create_folders for a failure with CODE.
HRESULT folder_error_hresult(const std::error_code& code) noexcept;

}  // namespace details
}  // namespace tvx
