#include "installer/install_context.h"

#include <filesystem>
#include <system_error>

#include <windows.h>

#include "base/files.h"

InstallContext* g_pInstallContext = nullptr;

namespace {

namespace fs = std::filesystem;

// Removes FOLDER with everything below it but the kept backups of KEEP (a backup is made in
// its folder, never below), going on past what cannot be removed; a folder that keeps one
// stays. With TAKEAWAY, a file that cannot be removed is handed to it, which may move it out
// of FOLDER, so that the folders that held it go too. A link is removed or handed over
// itself, never followed. True when FOLDER is gone. A failure leaves more behind, never less.
bool RemoveAllBut(const fs::path& folder, const std::vector<std::wstring>& keep,
                  const InstallContext::TakeAwayCall& takeAway) noexcept {
    try {
        std::error_code error;
        std::vector<fs::path> children;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            children.push_back(it->path());
        bool keeps = false;
        for (const fs::path& child : children) {
            bool kept = false;
            for (const std::wstring& backup : keep) kept = kept || tvx::same_path(child, backup);
            const DWORD attributes = GetFileAttributesW(child.c_str());
            if (kept) keeps = true;
            else if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                     !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                keeps = !RemoveAllBut(child, keep, takeAway) || keeps;
            else if (!fs::remove(child, error) && error && takeAway)
                takeAway(child.wstring());
        }
        return !keeps && (fs::remove(folder, error) || !error);
    } catch (...) {
        return false;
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

void InstallContext::Remove(const TakeAwayCall& takeAway) noexcept {
    std::error_code ignored;
    for (const std::wstring& file : files) fs::remove(file, ignored);
    files.clear();
    // A folder held open cannot be removed, not even by the run itself.
    heldFolders.clear();
    // The folders were made by the run with an access list of their own, so what the graphics
    // runtime's setup left in them goes too.
    if (!folder.empty()) RemoveAllBut(folder, keptBackups, takeAway);
    for (const BackupPlace& place : backupPlaces)
        if (!place.folder.empty()) RemoveAllBut(place.folder, keptBackups, takeAway);
    backupPlaces.clear();
}
