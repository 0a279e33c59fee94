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
    // The folder was made by the run with an access list of its own, so what the graphics
    // runtime's setup left in it goes too.
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    for (const std::wstring& backups : backupFolders) std::filesystem::remove_all(backups, ignored);
    backupFolders.clear();
    if (g_pInstallContext == this) g_pInstallContext = nullptr;
}
