// Destination folders of the package engine: the placeholders a folder may begin with, the
// checks that keep every destination a file of its own inside its folder, and the shared
// data folders whose access is widened for all users.
#include "installer/package.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include <shlobj.h>

#include "base/files.h"
#include "base/handles.h"
#include "base/seams.h"
#include "base/security.h"
#include "base/window.h"

namespace tvx {
namespace {

namespace fs = std::filesystem;

// Which folders of a placeholder's expansion are shared data folders.
enum class shared_rule {
    none,
    relative_base,  // the base folder, when it was built from a relative samples folder
    each_level,     // every folder formed by appending a further element
};

struct placeholder {
    std::wstring_view name;
    int csidl;     // the shell folder; 0 for the folders that come from the options
    int fallback;  // asked for when the shell folder is empty; 0 for none
    shared_rule rule;
};

// Compared exactly: "<commondata>" is not a placeholder.
constexpr placeholder placeholders[] = {
    {L"<InstallPath>", 0, 0, shared_rule::none},
    {L"<SamplePath>", CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY, shared_rule::relative_base},
    {L"<ProgramFiles>", CSIDL_PROGRAM_FILES, 0, shared_rule::none},
    {L"<ProgramCommon>", CSIDL_PROGRAM_FILES_COMMON, 0, shared_rule::none},
    {L"<CommonData>", CSIDL_COMMON_APPDATA, CSIDL_APPDATA, shared_rule::each_level},
    {L"<UserData>", CSIDL_APPDATA, 0, shared_rule::none},
    {L"<CommonDocuments>", CSIDL_COMMON_DOCUMENTS, CSIDL_PERSONAL, shared_rule::each_level},
    {L"<Documents>", CSIDL_PERSONAL, 0, shared_rule::none},
    {L"<CommonDesktop>", CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY, shared_rule::each_level},
    {L"<Desktop>", CSIDL_DESKTOPDIRECTORY, 0, shared_rule::none},
    {L"<WinDir>", CSIDL_WINDOWS, 0, shared_rule::none},
    {L"<System>", CSIDL_SYSTEM, 0, shared_rule::none},
    {L"<Temporary>", 0, 0, shared_rule::none},
};

std::wstring system_shell_folder(int csidl) {
    // Cleared first: the result code is not examined, so a failing call must leave nothing.
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(active_owner_window(), csidl, nullptr, SHGFP_TYPE_CURRENT, folder);
    folder[MAX_PATH - 1] = L'\0';
    return folder;
}

std::wstring shell_folder(int csidl) {
    return call_or(details::package_platform_hooks().shell_folder, system_shell_folder, csidl);
}

fs::path shell_folder_or_fallback(const placeholder& p) {
    std::wstring folder = shell_folder(p.csidl);
    if (folder.empty() && p.fallback != 0) folder = shell_folder(p.fallback);
    if (folder.empty()) throw std::system_error(make_compress_error_code(compress_error::unexpected_error));
    return folder;
}

// Moves AT up to its parent folder; false at a root, which is its own parent.
bool step_up(fs::path& at) {
    fs::path parent = at.parent_path();
    if (parent.native().size() >= at.native().size()) return false;
    at = std::move(parent);
    return true;
}

bool system_is_link(const std::wstring& folder) {
    // The attributes first: a search names the reparse tag, but looks the name up among all
    // of its folder's entries under Wine.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    WIN32_FIND_DATAW data;
    unique_find find(FindFirstFileW(folder.c_str(), &data));
    if (!find) return false;
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        && (data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT || data.dwReserved0 == IO_REPARSE_TAG_SYMLINK);
}

bool is_link(const fs::path& folder) {
    return call_or(details::package_platform_hooks().is_link, system_is_link, folder.wstring());
}

// Users may create folders in the shared data folders' bases, so a folder of the package
// may exist already as a junction or symbolic link that another user created: widening it,
// or anything reached through it, would hand out rights over whatever it points to.
bool reached_through_link(const fs::path& folder, const fs::path& base) {
    // The levels and the base are full paths from one expansion: their names tell them apart
    // without opening either.
    const std::wstring base_key = details::destination_key(base);
    for (fs::path at = folder;
         at.native().size() > base.native().size() && details::destination_key(at) != base_key;) {
        if (is_link(at)) return true;
        if (!step_up(at)) break;
    }
    return false;
}

void widen(const fs::path& folder, const fs::path& base) {
    if (reached_through_link(folder, base)) return;
    try {
        call_or(details::package_platform_hooks().grant_access, grant_access, folder.wstring(),
                details::shared_folder_access, details::shared_folder_inheritance);
    } catch (const std::exception&) {
        // Widening is a convenience for other users; the installation goes on without it.
    }
}

bool is_separator(wchar_t c) noexcept { return c == L'\\' || c == L'/'; }

bool equal_ignoring_case(std::wstring_view a, std::wstring_view b) noexcept {
    return a.size() == b.size() &&
           ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
               CSTR_EQUAL;
}

// "\\?\" and "\\.\" (either slash): the system hands such a path to a device or a volume
// without the checks that an ordinary path gets.
bool is_device_form(std::wstring_view path) noexcept {
    return path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) && (path[2] == L'?' || path[2] == L'.') &&
           is_separator(path[3]);
}

// The elements of PATH between its separators, empty ones left out.
std::vector<std::wstring_view> split_elements(std::wstring_view path) {
    std::vector<std::wstring_view> elements;
    for (std::size_t at = 0; at < path.size();) {
        std::size_t end = at;
        while (end < path.size() && !is_separator(path[end])) ++end;
        if (end > at) elements.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return elements;
}

// The full path of the base folder FOLDER, which must be absolute and of no device form;
// WHAT names the destination in the refusal.
std::wstring checked_full_path(const fs::path& folder, const fs::path& what) {
    const std::wstring& text = folder.native();
    if (!is_fully_qualified(text) || is_device_form(text)) details::refuse_destination(what);
    std::optional<std::wstring> full = full_path(text);
    if (!full || is_device_form(*full)) details::refuse_destination(what);
    return std::move(*full);
}

// The full path of NAME in the folder PARENT (a full path), when the system resolves it to
// exactly one level below PARENT; refused otherwise (WHAT names the destination).
std::wstring child_path(const std::wstring& parent, std::wstring_view name, const fs::path& what) {
    if (!details::is_allowed_name(name)) details::refuse_destination(what);
    const bool separated = !parent.empty() && is_separator(parent.back());
    std::wstring joined = parent;
    if (!separated) joined += L'\\';
    joined += name;
    const std::optional<std::wstring> full = full_path(joined);
    const std::wstring_view resolved = full ? std::wstring_view(*full) : std::wstring_view();
    if (resolved.size() <= parent.size() || !equal_ignoring_case(resolved.substr(0, parent.size()), parent))
        details::refuse_destination(what);
    std::wstring_view below = resolved.substr(parent.size());
    if (!separated) {
        if (!is_separator(below.front())) details::refuse_destination(what);
        below.remove_prefix(1);
    }
    const bool one_level = std::find_if(below.begin(), below.end(), is_separator) == below.end();
    if (below.empty() || below == L"." || below == L".." || !one_level) details::refuse_destination(what);
    return *full;
}

}  // namespace

namespace details {

void refuse_destination(const fs::path& destination) {
    throw fs::filesystem_error("destination refused", destination,
                               make_compress_error_code(compress_error::unexpected_error));
}

package_platform& package_platform_hooks() noexcept {
    static package_platform hooks;
    return hooks;
}

expanded_folder expand_destination_folder(const fs::path& folder, const fs::path& install_folder,
                                          const fs::path& samples_folder, const fs::path& temporary_folder) {
    const std::wstring_view text = folder.native();
    // The system's calls end a path at its first NUL: what follows would be dropped unseen.
    if (text.find(L'\0') != std::wstring_view::npos) details::refuse_destination(folder);
    const std::size_t first_end = std::min(text.find_first_of(L"\\/"), text.size());
    const std::wstring_view first = text.substr(0, first_end);
    expanded_folder out;
    fs::path base;
    std::wstring_view rest;
    shared_rule rule = shared_rule::none;
    if (first.size() < 2 || first.front() != L'<' || first.back() != L'>') {
        // Used as it stands, but only as an absolute folder: a relative one ("", "rel\sub",
        // "D:x", "\x") would land wherever the process's current drive and folder are.
        if (!is_fully_qualified(text)) details::refuse_destination(folder);
        const std::size_t root = root_length(text);
        base = std::wstring(text.substr(0, root));
        rest = text.substr(root);
    } else {
        const placeholder* known = nullptr;
        for (const auto& p : placeholders) {
            if (p.name == first) known = &p;
        }
        // A placeholder damaged by one flipped bit must not become a folder relative to the
        // current one.
        if (!known) details::refuse_destination(folder);
        rule = known->rule;
        if (known->name == L"<InstallPath>") {
            base = install_folder;
        } else if (known->name == L"<Temporary>") {
            base = temporary_folder.empty() ? install_folder : temporary_folder;
        } else if (known->name == L"<SamplePath>" && samples_folder.is_absolute()) {
            base = samples_folder;
            rule = shared_rule::none;
        } else {
            base = shell_folder_or_fallback(*known);
            out.base = base;
            if (known->name == L"<SamplePath>") {
                if (samples_folder.empty()) rule = shared_rule::none;
                else base /= samples_folder;
            }
        }
        rest = text.substr(first_end);
    }
    std::wstring at = checked_full_path(base, folder);
    if (!out.base.empty()) out.base = full_path(out.base.native()).value_or(out.base.native());
    if (rule == shared_rule::relative_base) out.shared.push_back(at);
    // Each further element is one level below the one before, as the system resolves it:
    // ".." steps back within the placeholder's folder (never above it), and a name that the
    // system would read as something else (a device, "...", trailing dots) is refused.
    std::vector<std::wstring_view> names;
    for (std::wstring_view name : split_elements(rest)) {
        if (name == L".") continue;
        if (name == L"..") {
            if (names.empty()) details::refuse_destination(folder);
            names.pop_back();
            continue;
        }
        names.push_back(name);
    }
    for (std::wstring_view name : names) {
        at = child_path(at, name, folder);
        if (rule == shared_rule::each_level) out.shared.push_back(at);
    }
    out.folder = at;
    return out;
}

fs::path destination_file(const fs::path& folder, std::wstring_view name) {
    const std::wstring file = child_path(folder.native(), name, folder / std::wstring(name));
    // The journal's recorders hold a path in MAX_PATH characters; a longer one would be
    // recorded cut, so that a rollback would leave its folders behind.
    if (file.size() >= MAX_PATH) details::refuse_destination(file);
    return file;
}

bool is_allowed_name(std::wstring_view name) noexcept {
    if (name.empty() || name == L"." || name == L"..") return false;
    for (wchar_t c : name) {
        // A colon names a stream of another file; the rest are no part of a name.
        if (c < 32 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos) return false;
    }
    // A device name, with or without an extension, opens the device instead of a file.
    std::wstring_view stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') stem.remove_suffix(1);
    static constexpr std::wstring_view devices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (std::wstring_view device : devices)
        if (equal_ignoring_case(stem, device)) return false;
    const bool port = stem.size() == 4 && (equal_ignoring_case(stem.substr(0, 3), L"COM") ||
                                           equal_ignoring_case(stem.substr(0, 3), L"LPT"));
    return !port || std::wstring_view(L"0123456789\u00b9\u00b2\u00b3").find(stem[3]) == std::wstring_view::npos;
}

std::wstring destination_key(const fs::path& file) {
    const std::wstring& text = file.native();
    std::wstring key(text.size(), L'\0');
    const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()),
                                  key.data(), static_cast<int>(key.size()), nullptr, nullptr, 0);
    key.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return n > 0 ? key : text;
}

}  // namespace details

fs::path package_extractor::expand_folder(const fs::path& folder) {
    auto expanded = details::expand_destination_folder(folder, install_folder_, samples_folder_, temporary_folder_);
    for (const auto& shared : expanded.shared) record_shared(shared, expanded.base);
    return std::move(expanded.folder);
}

void package_extractor::record_shared(const fs::path& folder, const fs::path& base) {
    auto known = std::find(shared_bases_.begin(), shared_bases_.end(), base);
    if (known == shared_bases_.end()) known = shared_bases_.insert(known, base);
    const auto [at, recorded] = shared_folders_.try_emplace(
        details::destination_key(folder),
        shared_folder{folder, static_cast<std::size_t>(known - shared_bases_.begin()), shared_folders_.size()});
    if (recorded) ++shared_waiting_;
}

void package_extractor::read_shared_identities() {
    shared_identities_read_ = true;
    for (auto& [key, shared] : shared_folders_) {
        path_identity identity(shared.folder);
        if (!identity.has_file_identity()) continue;
        shared.identified = true;
        shared_identities_.emplace_back(std::move(identity), &shared);
    }
    identified_waiting_ = shared_identities_.size();
    std::sort(shared_identities_.begin(), shared_identities_.end(), [](const auto& a, const auto& b) {
        return path_identity::by_file()(a.first, b.first);
    });
}

void package_extractor::widen_shared_folders(const fs::path& folder) {
    if (shared_waiting_ == 0) return;
    if (!shared_identities_read_) read_shared_identities();
    // One walk up from the file's folder, which ends at the first level an earlier walk
    // examined (what lies above it was examined with it): the first file written at or below
    // a shared folder widens it.
    std::vector<std::pair<shared_folder*, fs::path>> found;
    const auto take = [&](shared_folder& shared, const fs::path& level) {
        if (shared.widened) return;
        shared.widened = true;
        --shared_waiting_;
        if (shared.identified) --identified_waiting_;
        // Two names of one folder (its short name and its own) are widened once.
        if (found.empty() || found.back().second != level) found.emplace_back(&shared, level);
    };
    for (fs::path at = folder; shared_waiting_ > 0;) {
        std::wstring key = details::destination_key(at);
        if (examined_folders_.count(key) > 0) break;
        std::error_code ec;
        // A level that is not there (yet) is examined by a later walk.
        if (!fs::is_directory(fs::status(at, ec))) break;
        if (const auto named = shared_folders_.find(key); named != shared_folders_.end()) take(named->second, at);
        if (identified_waiting_ > 0) {
            const std::pair<path_identity, shared_folder*> level(path_identity(at), nullptr);
            if (level.first.has_file_identity()) {
                const auto [first, last] = std::equal_range(
                    shared_identities_.begin(), shared_identities_.end(), level,
                    [](const auto& a, const auto& b) { return path_identity::by_file()(a.first, b.first); });
                for (auto same = first; same != last; ++same) take(*same->second, at);
            }
        }
        examined_folders_.insert(std::move(key));
        if (!step_up(at)) break;
    }
    // Widened in the order the index named them.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first->order < b.first->order; });
    for (const auto& [shared, level] : found) widen(level, shared_bases_[shared->base]);
}

}  // namespace tvx
