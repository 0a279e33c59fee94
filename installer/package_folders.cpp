// Destination folders of the package engine: the placeholders a folder may begin with, and
// the shared data folders whose access is widened for all users.
#include "installer/package.h"

#include <algorithm>
#include <optional>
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
    for (fs::path at = folder; at.native().size() > base.native().size() && !same_path(at, base);) {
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

}  // namespace

namespace details {

package_platform& package_platform_hooks() noexcept {
    static package_platform hooks;
    return hooks;
}

expanded_folder expand_destination_folder(const fs::path& folder, const fs::path& install_folder,
                                          const fs::path& samples_folder, const fs::path& temporary_folder) {
    expanded_folder out;
    auto element = folder.begin();
    const std::wstring_view first = folder.empty() ? std::wstring_view() : element->native();
    if (first.size() < 2 || first.front() != L'<' || first.back() != L'>') {
        out.folder = folder;
        return out;
    }
    const placeholder* known = nullptr;
    for (const auto& p : placeholders) {
        if (p.name == first) known = &p;
    }
    fs::path& base = out.folder;
    shared_rule rule = shared_rule::none;
    if (known) {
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
    }
    // An unknown placeholder stands for nothing: the remaining elements form a relative path.
    if (rule == shared_rule::relative_base) out.shared.push_back(base);
    for (++element; element != folder.end(); ++element) {
        if (element->empty()) continue;
        base /= *element;
        if (rule == shared_rule::each_level) out.shared.push_back(base);
    }
    return out;
}

}  // namespace details

fs::path package_extractor::expand_folder(const fs::path& folder) {
    auto expanded = details::expand_destination_folder(folder, install_folder_, samples_folder_, temporary_folder_);
    for (const auto& shared : expanded.shared) record_shared(shared, expanded.base);
    return std::move(expanded.folder);
}

void package_extractor::record_shared(const fs::path& folder, const fs::path& base) {
    for (const auto& shared : shared_folders_) {
        if (same_path(shared.folder, folder)) return;
    }
    shared_folders_.push_back({folder, false, base});
}

void package_extractor::widen_shared_folders(const fs::path& folder) {
    // Most files share their folder with the file before them. A folder walked in full for
    // an earlier file leads to no shared folder still waiting: what that walk found is
    // widened and marked.
    if (std::find(walked_folders_.begin(), walked_folders_.end(), folder) != walked_folders_.end()) return;
    // One walk up from the file's folder serves every shared folder still waiting, and each
    // identity is read once: the first file written at or below a shared folder widens it.
    struct waiting {
        shared_folder* shared;
        path_identity identity;
        std::optional<fs::path> found;  // the level that is the shared folder
    };
    std::vector<waiting> waiting_folders;
    for (auto& shared : shared_folders_)
        if (!shared.widened) waiting_folders.push_back({&shared, path_identity(shared.folder), std::nullopt});
    bool walked_in_full = true;
    std::size_t unmatched = waiting_folders.size();
    for (fs::path at = folder; unmatched > 0;) {
        std::error_code ec;
        const fs::file_status status = fs::status(at, ec);
        if (ec && status.type() != fs::file_type::not_found) walked_in_full = false;
        if (!fs::is_directory(status)) break;
        const path_identity level(at);
        for (auto& w : waiting_folders) {
            if (w.found || !level.same_as(w.identity)) continue;
            w.found = at;
            --unmatched;
        }
        if (!step_up(at)) break;
    }
    for (auto& w : waiting_folders) {
        if (!w.found) continue;
        w.shared->widened = true;
        widen(*w.found, w.shared->base);
    }
    if (walked_in_full) walked_folders_.push_back(folder);
}

}  // namespace tvx
