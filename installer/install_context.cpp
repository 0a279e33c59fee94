#include "installer/install_context.h"

#include <filesystem>
#include <system_error>

InstallContext* g_pInstallContext = nullptr;

InstallContext::InstallContext(std::wstring folder) : folder(std::move(folder)) {
    g_pInstallContext = this;
}

InstallContext::~InstallContext() {
    std::error_code ignored;
    for (const std::wstring& file : files) std::filesystem::remove(file, ignored);
    files.clear();
    // The folders were made by the run with an access list of their own, so what the graphics
    // runtime's setup left in them goes too.
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    for (const BackupPlace& place : backupPlaces)
        if (!place.folder.empty()) std::filesystem::remove_all(place.folder, ignored);
    backupPlaces.clear();
    if (g_pInstallContext == this) g_pInstallContext = nullptr;
}
