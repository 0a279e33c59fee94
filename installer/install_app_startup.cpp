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

// A drive path ("C:\...") or a UNC path ("\\server\..."): a path that names the same file
// whatever the current folder.
bool IsFullyQualified(std::wstring_view path) {
    const bool drive = path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' &&
                       (path[2] == L'\\' || path[2] == L'/');
    const bool unc = path.size() >= 3 && (path[0] == L'\\' || path[0] == L'/') &&
                     (path[1] == L'\\' || path[1] == L'/');
    return drive || unc;
}

// The "UninstallString" of the product's entry; nothing when the key or the value is
// missing or cannot be read.
std::optional<std::wstring> ReadUninstallString() {
    try {
        const tvx::reg_key key = tvx::reg_key::open(HKEY_LOCAL_MACHINE, ProductUninstallKey());
        std::wstring value;
        if (key && key.query_string(kUninstallStringValue, value)) return value;
    } catch (const std::system_error&) {
    }
    return std::nullopt;
}

// The folder that holds PATH: PATH without its last element.
std::wstring ParentFolder(const std::wstring& path) {
    return std::filesystem::path(path).parent_path().wstring();
}

}  // namespace

std::wstring GetInstalledExePath() {
    static const std::wstring path = [] {
        std::wstring stored = tvx::installed_product_path(kSetupProductCode);
        return IsFullyQualified(stored) ? stored : std::wstring();
    }();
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
    if (stored && IsAcceptedLanguage(*stored)) language = static_cast<tvx::language>(*stored);
    if (IsInstallerLanguage(static_cast<unsigned>(language))) return {language, -1};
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
    return IsFullyQualified(text) ? text : std::wstring();
}

std::vector<std::wstring> OldUninstallLogCandidates(const std::wstring* uninstallString,
                                                   const std::wstring& installedExe) {
    std::vector<std::wstring> candidates;
    auto add_beside = [&](const std::wstring& file) {
        if (!IsFullyQualified(file)) return;
        const std::filesystem::path folder = std::filesystem::path(file).parent_path();
        if (!folder.empty()) candidates.push_back((folder / kUninstallLogName).wstring());
    };
    if (uninstallString) add_beside(UninstallerFromCommand(*uninstallString));
    add_beside(installedExe);
    return candidates;
}

std::wstring PublisherProductFolder(const std::wstring& root) {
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
    if (!fromLog.empty()) return fromLog;
    if ((state == SameVersion || state == Update) && IsFullyQualified(installedExe)) {
        std::wstring folder = ParentFolder(installedExe);
        if (!folder.empty()) return folder;
    }
    return PublisherProductFolder(programFiles);
}

