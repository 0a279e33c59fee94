#include "installer/install_run.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include <shlobj.h>
#include <sddl.h>

#include <boost/format.hpp>

#include "base/application.h"
#include "base/files.h"
#include "base/handles.h"
#include "base/language.h"
#include "base/registry.h"
#include "base/seams.h"
#include "base/security.h"
#include "base/shell.h"
#include "installer/install_app.h"
#include "installer/setup_config.h"
#include "installer/setup_version.h"

namespace {

constexpr wchar_t kRegistrationArguments[] = L" /Register /Background";
constexpr wchar_t kUpdateFormat[] = L" /update=%|1$016x|";
// Success of the registration run, as the product answers it.
constexpr DWORD kRegistrationSuccess = static_cast<DWORD>(-10);
// Only Administrators and SYSTEM, inherited by everything below, nothing from the parent:
// an elevated process loads a library from this folder.
constexpr wchar_t kPrivateFolderSecurity[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

constexpr wchar_t kDisplayVersion[] = L"" SETUP_FILE_VERSION_TEXT;
// The prefix of the name of a private folder for backups beside the run's own.
constexpr wchar_t kBackupFolderPrefix[] = L"tvx";

// Whether WRITE wrote its value: of the uninstall entry's values, the run only asks whether
// the first two were written, and a value that cannot be written is not an error of the run.
template <typename Write>
bool Written(Write write) noexcept {
    try {
        write();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The root of the volume that holds PATH (GetVolumePathNameW); empty when it is unknown.
std::wstring VolumeOf(const std::wstring& path) {
    return tvx::call_or(GetInstallPlatform().volumeOf, [](const std::wstring& file) {
        std::wstring volume(file.size() + MAX_PATH, L'\0');
        if (!GetVolumePathNameW(file.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) return std::wstring();
        volume.resize(std::wcslen(volume.c_str()));
        return volume;
    }, path);
}

// GetDriveTypeW of the volume root ROOT.
UINT DriveTypeOf(const std::wstring& root) {
    return tvx::call_or(GetInstallPlatform().driveTypeOf, [](const std::wstring& volume) {
        return GetDriveTypeW(volume.c_str());
    }, root);
}

// Has the system remove PATH when it next starts; failures are ignored.
void RemoveAtRestart(const std::wstring& path) {
    tvx::call_or(
        GetInstallPlatform().removeAtRestart,
        [](const wchar_t* file) { return ::MoveFileExW(file, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT); }, path.c_str());
}

// The system's own temporary folder; empty when it is unknown.
std::wstring SystemTemporaryFolder() {
    return tvx::call_or(GetInstallPlatform().systemTemporaryFolder, [] {
        wchar_t folder[MAX_PATH];
        const UINT length = GetSystemWindowsDirectoryW(folder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return std::wstring();
        return (std::filesystem::path(folder) / L"Temp").wstring();
    });
}

// Whether FOLDER leaves room for the names of the journal's backups.
bool HoldsBackupNames(const std::wstring& folder) {
    return !folder.empty() && folder.size() <= kMaxTempFolderLength;
}

// The private folder that CONTEXT's run made in IN, found by IN; null when none was asked for.
const InstallContext::BackupPlace* FindPlace(const InstallContext& context, const std::wstring& in) {
    for (const InstallContext::BackupPlace& place : context.backupPlaces)
        if (place.in == in) return &place;
    return nullptr;
}

// The run's private folder at the root of VOLUME, of the same name as the run's folder, made
// on first need; empty when VOLUME is not a local fixed disk or the folder cannot be made.
// A volume that a path of the previous uninstall log names may be a share or a removable
// disk, which is no place for a folder of the setup's own.
std::wstring VolumeRootFolder(InstallContext& context, const std::wstring& volume) {
    if (const InstallContext::BackupPlace* place = FindPlace(context, volume)) return place->folder;
    std::wstring folder;
    if (DriveTypeOf(volume) == DRIVE_FIXED) {
        folder = (std::filesystem::path(volume) / std::filesystem::path(context.folder).filename()).wstring();
        if (!HoldsBackupNames(folder) || !CreateHeldPrivateFolder(context, folder)) folder.clear();
    }
    context.backupPlaces.push_back({volume, folder});
    return folder;
}

// A private folder of a short free name beside the run's folder, made on first need, where
// the run's folder itself is made: so it can be made when nothing else can. Empty when even
// that fails.
std::wstring FolderBesideRun(InstallContext& context) {
    const std::wstring parent = std::filesystem::path(context.folder).parent_path().wstring();
    if (const InstallContext::BackupPlace* place = FindPlace(context, parent)) return place->folder;
    std::wstring folder;
    wchar_t name[MAX_PATH];
    if (!parent.empty() && GetTempFileNameW(parent.c_str(), kBackupFolderPrefix, 0, name)) {
        // Only the name is taken: the folder must be new, with the run's access list.
        DeleteFileW(name);
        if (HoldsBackupNames(name) && CreateHeldPrivateFolder(context, name)) folder = name;
    }
    context.backupPlaces.push_back({parent, folder});
    return folder;
}

}  // namespace

FileDecision DecideFile(tvx::package_file_type type, int installState, bool exists, bool known) {
    switch (type) {
    case tvx::package_file_type::user_data:
        if (installState != NewInstall && known) return FileDecision::KeepKnown;
        return exists ? FileDecision::KeepExisting : FileDecision::Write;
    case tvx::package_file_type::sample_data:
        return installState == Update ? FileDecision::Skip : FileDecision::Write;
    case tvx::package_file_type::temporary:
        return FileDecision::WriteTemporary;
    default:
        return FileDecision::Write;
    }
}

// What a folder's path must leave below MAX_PATH for CreateDirectoryW: a short file name.
constexpr std::size_t kShortNameRoom = 12;

std::size_t LongestPathBelowInstallFolder(const std::vector<tvx::package_entry>& entries) {
    // The engine's own expansion below a folder of known length: what it adds is what the
    // destination adds to any installation folder.
    const std::wstring root = L"C:\\";
    constexpr std::wstring_view placeholder = L"<InstallPath>";
    std::size_t longest = 0;
    for (const tvx::package_entry& entry : entries) {
        const std::wstring& folder = entry.destination.native();
        if (!folder.starts_with(placeholder) ||
            (folder.size() > placeholder.size() && folder[placeholder.size()] != L'\\' &&
             folder[placeholder.size()] != L'/'))
            continue;
        try {
            const std::filesystem::path expanded = tvx::details::expand_destination_folder(folder, root, {}, {}).folder;
            const std::filesystem::path file = tvx::details::destination_file(expanded, entry.source.filename().native());
            // The root's separator stands for the one after the installation folder.
            longest = std::max(longest, file.native().size() - (root.size() - 1));
            // CreateDirectoryW refuses a folder of MAX_PATH - 12 characters or more, whatever
            // the files in it.
            const std::size_t folderBelow =
                expanded.native().size() > root.size() ? expanded.native().size() - (root.size() - 1) : 0;
            longest = std::max(longest, folderBelow + kShortNameRoom);
            if (entry.type == tvx::package_file_type::uninstaller)
                longest = std::max(longest, (file.parent_path() / kUninstallLogName).native().size() - (root.size() - 1));
        } catch (const std::exception&) {
        }
    }
    return longest;
}

std::size_t LongestPathBelowInstallFolder() {
    try {
        tvx::imemstream package = OpenInstallPackage();
        return LongestPathBelowInstallFolder(tvx::read_package_index(package));
    } catch (const std::exception&) {
        return 0;
    }
}

bool InstallFolderFits(const std::wstring& folder, std::size_t longest) {
    // The engine joins the files to the folder's full path, without a separator of its own
    // after a root.
    std::wstring full = tvx::full_path(folder).value_or(folder);
    if (!full.empty() && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    return full.size() + longest < MAX_PATH;
}

CString FormatErrorCode(const std::error_code& code) {
    CString text;
    if (code.category() == std::system_category())
        text.Format(L"1:%08X", static_cast<unsigned>(code.value()));
    else if (code.category() == std::generic_category())
        text.Format(L"2:%08X", static_cast<unsigned>(code.value()));
    else if (code.category() == tvx::compress_category())
        text.Format(L"%d", code.value());
    else
        text.Format(L"%d", static_cast<int>(tvx::compress_error::unexpected_error));
    return text;
}

int ProgressPercent(std::uint64_t done, std::uint64_t total) {
    if (total == 0) return 0;
    const int percent = static_cast<int>(std::floor(static_cast<double>(done) * 100.0 / static_cast<double>(total) + 0.5));
    return percent >= 100 && done < total ? 99 : percent;
}

int DashCount(int usable, int textWidth, int dashWidth) {
    if (dashWidth <= 0) return 0;
    const int room = usable - textWidth;
    return room > 0 ? room / dashWidth : 0;
}

CString DashLine(const CString& framed, int dashes) {
    if (framed.IsEmpty()) return CString(L'-', dashes) + L"\r\n";
    return CString(L'-', dashes / 2) + framed + CString(L'-', (dashes + 1) / 2) + L"\r\n";
}

CString QuoteIfBlank(const CString& path) {
    if (path.Find(L' ') < 0) return path;
    return L"\"" + path + L"\"";
}

CString RegistrationCommandLine(const CString& mainProgram, std::uint64_t installedVersion) {
    CString line = QuoteIfBlank(mainProgram) + kRegistrationArguments;
    if (installedVersion != 0)
        line += CString((boost::wformat(kUpdateFormat) % installedVersion).str());
    return line;
}

bool WriteUninstallEntry(InstallLog& log, HKEY root, const UninstallEntry& entry) {
    tvx::reg_key uninstall;
    if (RegOpenKeyExW(root, kUninstallKey, 0, KEY_ALL_ACCESS, uninstall.put()) != ERROR_SUCCESS) return false;
    const std::wstring name = tvx::product_key_name(tvx::product_code);
    tvx::reg_key product;
    DWORD disposition = 0;
    if (RegCreateKeyExW(uninstall.get(), name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        product.put(), &disposition) != ERROR_SUCCESS)
        return false;
    log.AddRegistryKey(disposition == REG_OPENED_EXISTING_KEY ? product.get() : nullptr);

    const auto set = [&product](const wchar_t* value, std::wstring_view text) {
        return Written([&] { product.set_string(value, text); });
    };
    const auto setNumber = [&product](const wchar_t* value, DWORD number) {
        return Written([&] { product.set_dword(value, number); });
    };
    const bool nameWritten = set(kDisplayNameValue, entry.displayName);
    const bool written = set(kUninstallStringValue, entry.uninstallString) && nameWritten;
    set(kDisplayIconValue, entry.displayIcon);
    set(kDisplayVersionValue, kDisplayVersion);
    set(kPublisherValue, setup_config::kPublisher);
    set(kUrlInfoAboutValue, setup_config::kWebAddress);
    set(kHelpLinkValue, setup_config::kWebAddress);
    set(kUrlUpdateInfoValue, setup_config::kWebAddress);
    set(kHelpTelephoneValue, setup_config::kSupportTelephone);
    setNumber(kNoModifyValue, 1);
    setNumber(kNoRepairValue, 1);
    setNumber(kStoredLanguageValue, entry.language);
    product.reset();
    log.SetResult(written, nullptr);
    return written;
}

bool WriteProductPath(HKEY root, const CString& mainProgram) {
    try {
        const tvx::reg_key publisher = tvx::reg_key::create(root, tvx::publisher_key);
        if (!publisher) return false;
        publisher.set_string(tvx::product_path_value_name(tvx::product_code), mainProgram.str());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

SavedProductPath SaveProductPath(HKEY root) {
    SavedProductPath saved;
    tvx::unique_hkey publisher;
    const LSTATUS opened = RegOpenKeyExW(root, tvx::publisher_key, 0, KEY_QUERY_VALUE, publisher.put());
    if (opened != ERROR_SUCCESS) {
        saved.unknown = opened != ERROR_FILE_NOT_FOUND;
        return saved;
    }
    saved.keyExisted = true;
    const std::wstring name = tvx::product_path_value_name(tvx::product_code);
    // The value may change size between the two calls: asked again until it fits.
    for (DWORD size = 0;;) {
        saved.data.resize(size);
        DWORD type = REG_NONE;
        const LSTATUS status =
            RegQueryValueExW(publisher.get(), name.c_str(), nullptr, &type, size ? saved.data.data() : nullptr, &size);
        if (status == ERROR_MORE_DATA || (status == ERROR_SUCCESS && size > saved.data.size())) continue;
        if (status != ERROR_SUCCESS) {
            saved.unknown = status != ERROR_FILE_NOT_FOUND;
            saved.data.clear();
            return saved;
        }
        saved.valueExisted = true;
        saved.type = type;
        saved.data.resize(size);
        return saved;
    }
}

void RestoreProductPath(HKEY root, const SavedProductPath& saved) {
    if (saved.unknown) return;
    tvx::reg_key publisher;
    if (RegOpenKeyExW(root, tvx::publisher_key, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, publisher.put()) != ERROR_SUCCESS)
        return;
    const std::wstring name = tvx::product_path_value_name(tvx::product_code);
    if (saved.valueExisted) {
        Written([&] { publisher.set_value(name, saved.type, saved.data.data(), saved.data.size()); });
        return;
    }
    RegDeleteValueW(publisher.get(), name.c_str());
    if (saved.keyExisted) return;
    DWORD subkeys = 0, values = 0;
    const bool empty = RegQueryInfoKeyW(publisher.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                        nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                       subkeys == 0 && values == 0;
    publisher.reset();
    if (empty) RegDeleteKeyW(root, tvx::publisher_key);
}

bool RegistrationResult::Succeeded() const noexcept {
    return started && exitCode == kRegistrationSuccess;
}

RegistrationResult RunRegistration(InstallLog& log, tvx::named_mutex& installerMutex, const CString& mainProgram,
                                   std::uint64_t installedVersion, HANDLE* running) {
    log.AddRegistration();
    // CreateProcessW may write into the command line; the program is named separately, so
    // that a path with blanks can never be read as another program.
    std::wstring commandLine = RegistrationCommandLine(mainProgram, installedVersion).str();
    const std::wstring folder = std::filesystem::path(mainProgram.str()).parent_path().wstring();

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNOACTIVATE;
    tvx::unique_process_information process;

    installerMutex.unlock();
    RegistrationResult result;
    result.started = CreateProcessW(mainProgram, commandLine.data(), nullptr, nullptr, FALSE, HIGH_PRIORITY_CLASS,
                                    nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, process.put()) != FALSE;
    if (result.started) {
        // The program may send to every top-level window before it ends (a broadcast after
        // it registered its associations): the wizard's messages are handled while it runs,
        // or each would wait for the other. The wizard's buttons are disabled meanwhile.
        if (running) *running = process.process();
        const tvx::scope_exit waited([running] {
            if (running) *running = nullptr;
        });
        tvx::wait_pumping_messages(process.process());
        if (!GetExitCodeProcess(process.process(), &result.exitCode)) result.exitCode = 0;
        process.reset();
    }
    installerMutex.try_lock();
    log.SetResult(result.Succeeded(), nullptr);
    return result;
}

InstallPlatform& GetInstallPlatform() noexcept {
    static InstallPlatform platform;
    return platform;
}

tvx::imemstream OpenInstallPackage() {
    return tvx::call_or(GetInstallPlatform().openPackage,
                        [] { return tvx::load_resource(MAKEINTRESOURCEW(260), MAKEINTRESOURCEW(134)); });
}

bool CreatePrivateFolder(const std::wstring& folder) {
    // The descriptor's owner frees it on the way out without changing the last error.
    tvx::unique_hlocal descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kPrivateFolderSecurity, SDDL_REVISION_1,
                                                              descriptor.put(), nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    return tvx::call_or(GetInstallPlatform().createDirectory, CreateDirectoryW, folder.c_str(), &attributes) != FALSE;
}

bool CreateHeldPrivateFolder(InstallContext& context, const std::wstring& folder) {
    if (!CreatePrivateFolder(folder)) return false;
    if (context.Hold(folder)) return true;
    const DWORD error = GetLastError();
    RemoveDirectoryW(folder.c_str());
    SetLastError(error);
    return false;
}

std::wstring BackupFolder(InstallContext& context, const wchar_t* path) {
    if (!context.volume) context.volume = VolumeOf(context.folder);
    const std::wstring& runVolume = *context.volume;
    if (path) {
        const std::wstring volume = VolumeOf(path);
        if (!volume.empty() && !tvx::same_path(volume, runVolume)) {
            std::wstring folder = VolumeRootFolder(context, volume);
            if (!folder.empty()) return folder;
        }
    }
    if (HoldsBackupNames(context.folder)) return context.folder;
    // A temporary path near its limit leaves no room in the run's folder for a backup's name;
    // without a backup a rollback could not give back what the run replaced.
    if (!runVolume.empty()) {
        std::wstring folder = VolumeRootFolder(context, runVolume);
        if (!folder.empty()) return folder;
    }
    return FolderBesideRun(context);
}

std::wstring RunShellFolder(HWND owner, int csidl) {
    return tvx::call_or(tvx::details::package_platform_hooks().shell_folder,
                        [owner](int folder) { return ShellFolder(folder, owner); }, csidl);
}

void BlockShutdown(HWND window, const CString& reason) {
    tvx::call_or(GetInstallPlatform().blockShutdown, ::ShutdownBlockReasonCreate, window, reason.GetString());
}

void UnblockShutdown(HWND window) {
    tvx::call_or(GetInstallPlatform().unblockShutdown, ::ShutdownBlockReasonDestroy, window);
}

void RemoveAtEndOfSession(InstallContext& context) {
    std::wstring aside;  // made on first need
    bool asked = false;
    int moved = 0;
    context.Remove([&](const std::wstring& file) {
        if (!asked) {
            asked = true;
            const std::wstring system = SystemTemporaryFolder();
            const std::wstring name = std::filesystem::path(context.folder).filename().wstring();
            if (!system.empty() && !name.empty()) aside = (std::filesystem::path(system) / name).wstring();
            // The folder must be new: one of that name that exists already is not the run's.
            if (!aside.empty() && !CreatePrivateFolder(aside)) aside.clear();
        }
        if (aside.empty()) return;
        const std::wstring target = (std::filesystem::path(aside) / std::to_wstring(moved + 1)).wstring();
        // Without MOVEFILE_COPY_ALLOWED: a copy would leave the file in use where it is.
        if (!MoveFileExW(file.c_str(), target.c_str(), 0)) return;
        ++moved;
        RemoveAtRestart(target);
    });
    if (aside.empty()) return;
    if (moved > 0) RemoveAtRestart(aside);
    else RemoveDirectoryW(aside.c_str());
}

std::wstring RunDirectXFolder(const std::wstring& temporaryFolder) {
    return tvx::call_or(GetInstallPlatform().directXFolder, [](const std::wstring& folder) { return folder; },
                        temporaryFolder);
}

bool RunGrantAccess(const std::wstring& path, DWORD accessMask, DWORD entryFlags) {
    return tvx::call_or(tvx::details::package_platform_hooks().grant_access, tvx::grant_access, path, accessMask,
                        entryFlags);
}
