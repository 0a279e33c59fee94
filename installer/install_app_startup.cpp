/*
 * Implements the start-up's registry readers and its pure decisions: what is installed, the
 * starting language, where the previous uninstall log may be and the default folders. The readers
 * go through the registry and file-system helpers; the decisions take only what the readers
 * returned, so InitInstance calls the readers and feeds their results to the decisions. Paths from
 * the registry or the log are used only when fully qualified.
 */
#include "installer/install_app_init.h"

#include <cwchar>
#include <filesystem>
#include <system_error>

#include <shlobj.h>
#include <shlwapi.h>

#include <boost/algorithm/string/trim.hpp>

#include "base/application.h"
#include "base/files.h"
#include "base/registry.h"

namespace {

constexpr wchar_t kPublisherFolder[] = L"Tarvex";

// The folder that holds PATH: PATH without its last element.
std::wstring ParentFolder(const std::wstring& path) {
    return std::filesystem::path(path).parent_path().wstring();
}

}  // namespace

std::optional<DWORD> ReadStoredLanguage(HKEY root) {
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    // A value of another type or another length is ignored, so only a 4-byte REG_DWORD counts as a
    // stored language.
    if (::SHGetValueW(root, ProductUninstallKey().c_str(), kStoredLanguageValue, &type, &value, &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return std::nullopt;
    return value;
}

std::optional<std::wstring> ReadUninstallString(HKEY root) {
    try {
        // A std::system_error from opening or reading the key is treated like a missing value, so
        // the start-up goes on without the uninstaller's folder.
        const tvx::reg_key key = tvx::reg_key::open(root, ProductUninstallKey());
        std::wstring value;
        if (key && key.query_string(kUninstallStringValue, value)) return value;
    } catch (const std::system_error&) {
    }
    return std::nullopt;
}

std::wstring ReadInstalledExePath(HKEY root) {
    std::wstring stored = tvx::details::installed_product_path(root, kSetupProductCode);
    // The value names a file: an existing folder ("C:\") is no installed program.
    return tvx::is_fully_qualified(stored) && tvx::is_existing_file(stored.c_str()) ? stored : std::wstring();
}

std::wstring GetInstalledExePath() {
    // The registry is read on the first call only; a value that this run writes later is not seen
    // by later calls.
    static const std::wstring path = ReadInstalledExePath();
    return path;
}

std::wstring FindOldUninstallLog() {
    const std::optional<std::wstring> uninstallString = ReadUninstallString();
    for (const std::wstring& candidate :
         OldUninstallLogCandidates(uninstallString ? &*uninstallString : nullptr, GetInstalledExePath()))
        if (tvx::is_existing_file(candidate.c_str())) return candidate;
    return {};
}

InstallState InstallStateOf(bool installed, bool hasVersionInfo, std::uint64_t fileVersion) {
    if (!installed) return NewInstall;
    if (!hasVersionInfo || fileVersion == kSetupFileVersion) return SameVersion;
    return fileVersion > kSetupFileVersion ? NewerInstalled : Update;
}

InstallState InstallStateOf(const tvx::version_info* installed) {
    if (!installed) return NewInstall;
    return InstallStateOf(true, installed->has_file_version(), installed->file_version());
}

StartupLanguage ChooseStartupLanguage(tvx::language userDefault, std::optional<DWORD> stored) {
    tvx::language language = userDefault;
    // IsAcceptedLanguage bounds the index below language_count before the cast, and a stored value
    // the setup does not offer leaves the user's default.
    if (stored && IsAcceptedLanguage(*stored)) language = static_cast<tvx::language>(*stored);
    if (IsInstallerLanguage(static_cast<unsigned>(language))) return {language, -1};
    // For example, a stored language that is accepted but has no setup texts gives English in
    // force, with chosen holding that language's index.
    return {tvx::language::english, static_cast<int>(language)};
}

std::wstring UninstallerFromCommand(std::wstring_view command) {
    std::wstring text(command);
    boost::algorithm::trim(text);
    if (!text.empty() && text.front() == L'"') {
        const size_t closing = text.find(L'"', 1);
        if (closing == std::wstring::npos) return {};
        text = text.substr(1, closing - 1);
        boost::algorithm::trim(text);
    }
    return tvx::is_fully_qualified(text) ? text : std::wstring();
}

std::vector<std::wstring> OldUninstallLogCandidates(const std::wstring* uninstallString,
                                                   const std::wstring& installedExe) {
    std::vector<std::wstring> candidates;
    auto add_beside = [&](const std::wstring& file) {
        // Empty and relative paths add nothing, and neither does a path whose parent is empty.
        if (!tvx::is_fully_qualified(file)) return;
        const std::filesystem::path folder = std::filesystem::path(file).parent_path();
        if (!folder.empty()) candidates.push_back((folder / kUninstallLogName).wstring());
    };
    // The uninstaller's folder comes first, so FindOldUninstallLog prefers a log found there over
    // one beside the executable.
    if (uninstallString) add_beside(UninstallerFromCommand(*uninstallString));
    add_beside(installedExe);
    return candidates;
}

std::wstring PublisherProductFolder(const std::wstring& root) {
    // Checking the length first keeps the wcscpy, with its terminator, inside the MAX_PATH buffer.
    if (root.empty() || root.size() >= MAX_PATH) return {};
    wchar_t folder[MAX_PATH] = {};
    std::wcscpy(folder, root.c_str());
    // PathAppendW empties the buffer when the result would not fit.
    if (!::PathAppendW(folder, kPublisherFolder) ||
        !::PathAppendW(folder, tvx::product_key_name(tvx::product_code).c_str()))
        return {};
    return folder;
}

std::wstring DefaultInstallFolder(InstallState state, const std::wstring& fromLog,
                                  const std::wstring& installedExe, const std::wstring& programFiles) {
    if ((state == SameVersion || state == Update) && tvx::is_fully_qualified(installedExe)) {
        std::wstring folder = ParentFolder(installedExe);
        // The log is a file in a folder the user may be able to write to: its folder is
        // taken only where the installed program is, so that a changed log cannot steer the
        // elevated setup into another folder. A relative spelling names that folder only
        // from where the setup happens to be started, and the run refuses it.
        if (tvx::is_fully_qualified(fromLog) && tvx::same_path(fromLog, folder)) return fromLog;
        if (!folder.empty()) return folder;
    }
    // Also reached when an installed copy's executable path is not fully qualified, so such a copy
    // gets the default folder under Program Files.
    return PublisherProductFolder(programFiles);
}

