#include "installer/install_context.h"

#include <filesystem>
#include <system_error>

#include <windows.h>

#include "base/files.h"

InstallContext* g_pInstallContext = nullptr;

namespace {

namespace fs = std::filesystem;

// Removes FOLDER with everything in it but the files of KEEP that lie directly in it (a
// backup is made in its folder, never below); a folder that keeps one stays. A failure
// leaves more behind, never less.
void RemoveAllBut(const std::wstring& folder, const std::vector<std::wstring>& keep) noexcept {
    std::error_code ignored;
    if (keep.empty()) {
        fs::remove_all(folder, ignored);
        return;
    }
    try {
        std::vector<fs::path> children;
        for (fs::directory_iterator it(folder, ignored), end; !ignored && it != end; it.increment(ignored))
            children.push_back(it->path());
        for (const fs::path& child : children) {
            bool kept = false;
            for (const std::wstring& backup : keep) kept = kept || tvx::same_path(child, backup);
            if (!kept) fs::remove_all(child, ignored);
        }
        fs::remove(folder, ignored);
    } catch (...) {
    }
}

}  // namespace

InstallContext::InstallContext(std::wstring folder) : folder(std::move(folder)) {
    g_pInstallContext = this;
}

bool InstallContext::Hold(const std::wstring& folder) {
    // Reading the folder's list is an access whose sharing the system checks; an open for
    // the folder's attributes alone takes no part in the sharing and would hold nothing.
    tvx::unique_file handle(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return false;
    heldFolders.push_back(std::move(handle));
    return true;
}

InstallContext::~InstallContext() {
    Remove();
    if (g_pInstallContext == this) g_pInstallContext = nullptr;
}

void InstallContext::Remove() noexcept {
    std::error_code ignored;
    for (const std::wstring& file : files) fs::remove(file, ignored);
    files.clear();
    // A folder held open cannot be removed, not even by the run itself.
    heldFolders.clear();
    // The folders were made by the run with an access list of their own, so what the graphics
    // runtime's setup left in them goes too.
    if (!folder.empty()) RemoveAllBut(folder, keptBackups);
    for (const BackupPlace& place : backupPlaces)
        if (!place.folder.empty()) RemoveAllBut(place.folder, keptBackups);
    backupPlaces.clear();
}
