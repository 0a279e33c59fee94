#include "installer/install_log.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <shlobj.h>
#include <shlwapi.h>

#include "base/application.h"
#include "base/files.h"
#include "base/handles.h"
#include "base/security.h"
#include "installer/setup_version.h"

namespace {

constexpr wchar_t kDefaultProductName[] = L"" SETUP_PRODUCT_TITLE;

constexpr wchar_t kRegistrationText[] = L"HKEY_CLASSES_ROOT\\...";
constexpr wchar_t kBackupPrivilege[] = L"SeBackupPrivilege";
constexpr wchar_t kRestorePrivilege[] = L"SeRestorePrivilege";

// Whether one of the levels of PATH (separated by either slash) is "." or "..".
bool HasDotLevel(std::wstring_view path) {
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = path.find_first_of(L"\\/", at);
        if (end == std::wstring_view::npos) end = path.size();
        const std::wstring_view level = path.substr(at, end - at);
        if (level == L"." || level == L"..") return true;
        at = end + 1;
    }
    return false;
}

constexpr wchar_t kBackupPrefix[] = L"tvx";
constexpr wchar_t kShortcutExtension[] = L".lnk";
constexpr DWORD kLogAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

const wchar_t* OrEmpty(const wchar_t* text) noexcept { return text ? text : L""; }

// What a log names stands for one place only when it is fully qualified: a relative path
// would be looked for from whatever the current folder is, by this setup and by the
// uninstaller alike, and counts as absent.
bool IsExistingFolder(const std::wstring& path) {
    return tvx::is_fully_qualified(path) && PathIsDirectoryW(path.c_str());
}

// Whether PATH lies below FOLDER (or, with ITSELF, is FOLDER), by the full paths the system
// makes of both ("." and ".." folded, separators made uniform), ignoring case.
bool IsInside(const std::wstring& path, const std::wstring& folder, bool itself) {
    if (!tvx::is_fully_qualified(path) || !tvx::is_fully_qualified(folder)) return false;
    std::optional<std::wstring> fullPath = tvx::full_path(path);
    std::optional<std::wstring> fullFolder = tvx::full_path(folder);
    if (!fullPath || !fullFolder) return false;
    for (std::wstring* full : {&*fullPath, &*fullFolder})
        while (full->size() > tvx::root_length(*full) && full->back() == L'\\') full->pop_back();
    const std::wstring_view inner(*fullPath);
    if (inner.size() < fullFolder->size()) return false;
    const auto same = [](std::wstring_view a, std::wstring_view b) {
        return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
               CSTR_EQUAL;
    };
    if (!same(inner.substr(0, fullFolder->size()), *fullFolder)) return false;
    const std::wstring_view rest = inner.substr(fullFolder->size());
    if (rest.empty()) return itself;
    // A root keeps its separator ("C:\"), any other folder has none left.
    return fullFolder->back() == L'\\' || rest.front() == L'\\';
}

// The folders where this setup puts its shortcuts: the Start menu's programs folders for
// the menu's shortcuts, the desktops for the desktop's, each the common and the user's, as
// the services name them (the run asks the same). A previous log is outside input, and
// whoever can write the installation folder can write one: the elevated setup moves away,
// deletes and creates only what lies inside these.
class ShortcutFolders {
public:
    explicit ShortcutFolders(const InstallLogServices& services)
        : m_programs(Known(services, CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS)),
          m_desktops(Known(services, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY)) {}

    // Whether PATH names a link file inside the folders of shortcuts of KIND.
    bool HoldsShortcut(InstallLogKind kind, const std::wstring& path) const {
        if (_wcsicmp(PathFindExtensionW(path.c_str()), kShortcutExtension) != 0) return false;
        return Holds(kind == InstallLogKind::DesktopShortcut ? m_desktops : m_programs, path, false);
    }
    // Whether FOLDER is one of the programs folders or lies inside one.
    bool HoldsMenuFolder(const std::wstring& folder) const { return Holds(m_programs, folder, true); }

private:
    using Folders = std::vector<std::wstring>;
    static bool Holds(const Folders& folders, const std::wstring& path, bool itself) {
        for (const std::wstring& folder : folders)
            if (IsInside(path, folder, itself)) return true;
        return false;
    }
    static Folders Known(const InstallLogServices& services, int common, int user) {
        Folders folders;
        for (const int csidl : {common, user}) {
            std::wstring folder = services.shellFolder ? services.shellFolder(csidl) : SystemFolder(csidl);
            if (!folder.empty()) folders.push_back(std::move(folder));
        }
        return folders;
    }
    static std::wstring SystemFolder(int csidl) {
        wchar_t folder[MAX_PATH] = {};
        if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder))) return {};
        return folder;
    }

    Folders m_programs;
    Folders m_desktops;
};

// Whether an entry read from a log may stand in the journal: one that names a path names it
// fully qualified, and a shortcut a link file where this setup puts its shortcuts of that
// kind. A shortcut that could not be created has no path, and a graphics-runtime entry's
// text is no path.
bool NamesAPlace(const InstallLogEntry& entry, const ShortcutFolders& shortcuts) {
    switch (entry.kind) {
    case InstallLogKind::Folder:
    case InstallLogKind::File:
        return tvx::is_fully_qualified(entry.text);
    case InstallLogKind::MenuShortcut:
    case InstallLogKind::UninstallShortcut:
    case InstallLogKind::DesktopShortcut:
        return entry.text.empty() || shortcuts.HoldsShortcut(entry.kind, entry.text);
    default:
        return true;
    }
}

// A previous shortcut is named by the previous log, which is outside input: only an existing
// link file where this setup puts shortcuts of its kind is ever moved away (and deleted with
// the backups once the new log is written).
bool IsShortcutFile(InstallLogKind kind, const std::wstring& path, const InstallLogServices& services) {
    return tvx::is_existing_file(path.c_str()) && ShortcutFolders(services).HoldsShortcut(kind, path);
}

void DeleteFileForce(const std::wstring& path) noexcept {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
}

// The product's uninstall entry as the log names it.
std::wstring UninstallEntryText() {
    return std::wstring(kUninstallRootName) + L"\\" + ProductUninstallKey();
}

void LinkLast(InstallLogEntry*& first, InstallLogEntry*& last, InstallLogEntry* entry) noexcept {
    entry->prev = last;
    entry->next = nullptr;
    (last ? last->next : first) = entry;
    last = entry;
}

void LinkFirst(InstallLogEntry*& first, InstallLogEntry*& last, InstallLogEntry* entry) noexcept {
    entry->prev = nullptr;
    entry->next = first;
    (first ? first->prev : last) = entry;
    first = entry;
}

// Takes the last entry out of its list; the caller owns it.
std::unique_ptr<InstallLogEntry> UnlinkLast(InstallLogEntry*& first, InstallLogEntry*& last) noexcept {
    std::unique_ptr<InstallLogEntry> entry(last);
    last = entry->prev;
    (last ? last->next : first) = nullptr;
    entry->prev = nullptr;
    return entry;
}

void FreeList(InstallLogEntry*& first, InstallLogEntry*& last) noexcept {
    while (last) UnlinkLast(first, last);
}

// The entries that the merged list holds so far, for finding an entry that one of them
// matches: a folder or file entry matches one of its kind whose text tvx::same_path finds to
// name the same path, any other entry one of its kind. Each path's identity is read once
// (reading it opens the path), held once and found through sorted sets of pointers to it, so
// that a merge grows by its number of entries times their logarithm, not by their square,
// and an entry costs its path's bytes and a few set nodes.
class MergedEntries {
public:
    // True when an entry that ENTRY matches is held; otherwise ENTRY is held from now on.
    bool MatchOrHold(const InstallLogEntry& entry) {
        if (entry.kind != InstallLogKind::Folder && entry.kind != InstallLogKind::File) {
            bool& held = m_kinds[static_cast<std::size_t>(entry.kind) % kKindCount];
            return std::exchange(held, true);
        }
        Paths& paths = m_paths[entry.kind == InstallLogKind::File ? 1 : 0];
        const tvx::path_identity* identity = &m_identities.emplace_back(entry.text);
        // Two paths of which one has no file identity (it does not exist, as a rule) are
        // compared by their names; two that both have one, by it.
        const bool held = identity->has_file_identity()
                              ? paths.byFile.count(identity) > 0 || paths.byNameWithoutFile.count(identity) > 0
                              : paths.byName.count(identity) > 0;
        if (held) {
            m_identities.pop_back();
            return true;
        }
        if (identity->has_file_identity()) {
            paths.byFile.insert(identity);
        } else {
            paths.byNameWithoutFile.insert(identity);
        }
        paths.byName.insert(identity);
        return false;
    }

private:
    static constexpr std::size_t kKindCount = 8;
    template <class Order>
    struct Indirect {
        bool operator()(const tvx::path_identity* a, const tvx::path_identity* b) const { return Order()(*a, *b); }
    };
    using ByFile = std::set<const tvx::path_identity*, Indirect<tvx::path_identity::by_file>>;
    using ByName = std::set<const tvx::path_identity*, Indirect<tvx::path_identity::by_name>>;
    struct Paths {
        ByFile byFile;  // those with a file identity
        ByName byName;  // all
        ByName byNameWithoutFile;
    };
    std::deque<tvx::path_identity> m_identities;  // what the sets point to
    Paths m_paths[2];  // folders, files
    bool m_kinds[kKindCount] = {};
};

// VALUE in lower-case hexadecimal or decimal, at least four digits.
std::wstring FourDigits(unsigned value, unsigned base) {
    std::wstring digits;
    do {
        digits.insert(digits.begin(), L"0123456789abcdef"[value % base]);
        value /= base;
    } while (value);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), L'0');
    return digits;
}

std::wstring EntryLine(unsigned index, const InstallLogEntry& entry) {
    const unsigned code = ((static_cast<unsigned>(entry.kind) & 0xFF) << 8) |
                          (static_cast<unsigned>(entry.fileType) & 0xFF);
    return FourDigits(index, 10) + L':' + FourDigits(code, 16) + L':' +
           (entry.success ? L'1' : L'0') + L" -- " + entry.text;
}

std::wstring TitleLine(const std::wstring& productName, const std::wstring& oldTitle) {
    std::wstring line = L"Install " + productName;
    if (!oldTitle.empty()) line += L" -- Update (" + oldTitle + L")";
    return line;
}

constexpr DWORD kBackupMove = MOVEFILE_COPY_ALLOWED;
constexpr DWORD kRestoreMove = MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED;

BOOL MoveWith(const InstallLogServices& services, const wchar_t* from, const wchar_t* to, DWORD flags) {
    return services.moveFile ? services.moveFile(from, to, flags) : MoveFileExW(from, to, flags);
}
// Undoes a file or shortcut entry: what the run's file replaced comes back from its backup,
// moved over the run's file, so that the place is never empty (a backup that cannot be moved
// back leaves the run's file, not nothing). A run's file that replaced nothing goes; a file
// that was there before the run and could not be backed up stays. False when a backup stays
// where it is, with its own attributes.
bool UndoFile(const InstallLogEntry& entry, const InstallLogServices& services) {
    const std::wstring& target = entry.original.empty() ? entry.text : entry.original;
    const bool unsaved = entry.backup.empty() && !entry.original.empty() && !entry.text.empty() &&
                         tvx::same_path(entry.text, entry.original);
    const bool restoredOver = !entry.backup.empty() && !entry.text.empty() && tvx::same_path(entry.text, target);
    if (!entry.text.empty() && !unsaved && !restoredOver) DeleteFileForce(entry.text);
    if (entry.backup.empty()) return true;
    const DWORD attributes = GetFileAttributesW(entry.backup.c_str());
    const bool known = attributes != INVALID_FILE_ATTRIBUTES;
    SetFileAttributesW(entry.backup.c_str(), FILE_ATTRIBUTE_NORMAL);
    // A read-only file is not replaced.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    const bool restored = MoveWith(services, entry.backup.c_str(), target.c_str(), kRestoreMove) != FALSE;
    if (known) SetFileAttributesW((restored ? target : entry.backup).c_str(), attributes);
    return restored;
}

// The name of the new log while it is written, in the log's own folder: GetTempFileNameW
// makes "ulgXXXX.tmp".
constexpr wchar_t kNewLogPrefix[] = L"ulg";

// Writes TEXT (UTF-16) as the log LOGPATH so that a reader finds either the old log whole or
// the new one whole, never a part: under a new name in the same folder, flushed to the disk,
// then moved in place of the old log in one step, which keeps the old one until the new one
// is complete. A log that cannot be written leaves the old one as it was, or none where
// there was none. The new log is marked read-only before it takes the old one's place. The
// system's error code on failure (a write fault where a call failed without one), 0 on
// success.
DWORD ReplaceLogFile(const std::wstring& logPath, const std::wstring& text, const InstallLogServices& services) {
    wchar_t folder[MAX_PATH];
    if (logPath.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
    logPath.copy(folder, logPath.size());
    folder[logPath.size()] = L'\0';
    if (!PathRemoveFileSpecW(folder)) return ERROR_INVALID_NAME;
    wchar_t newLog[MAX_PATH];
    if (!GetTempFileNameW(folder, kNewLogPrefix, 0, newLog)) return tvx::last_error_or(ERROR_WRITE_FAULT);
    bool placed = false;
    const tvx::scope_exit remove_new([&] {
        if (!placed) DeleteFileForce(newLog);
    });

    tvx::unique_file file(CreateFileW(newLog, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return tvx::last_error_or(ERROR_WRITE_FAULT);
    if (const DWORD error = tvx::write_whole(file.get(), text.data(), text.size() * sizeof(wchar_t), services.writeFile))
        return error;
    if (!FlushFileBuffers(file.get())) return tvx::last_error_or(ERROR_WRITE_FAULT);
    if (!CloseHandle(file.release())) return tvx::last_error_or(ERROR_WRITE_FAULT);
    SetFileAttributesW(newLog, kLogAttributes);

    // A read-only file is not replaced: the old log loses its mark just before, and gets it
    // back when it stays.
    const DWORD oldAttributes = GetFileAttributesW(logPath.c_str());
    if (oldAttributes != INVALID_FILE_ATTRIBUTES && (oldAttributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(logPath.c_str(), oldAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    if (!MoveFileExW(newLog, logPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = tvx::last_error_or(ERROR_WRITE_FAULT);
        if (oldAttributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(logPath.c_str(), oldAttributes);
        return code;
    }
    placed = true;
    return ERROR_SUCCESS;
}

}  // namespace

InstallLogServices DefaultInstallLogServices() {
    InstallLogServices services;
    services.productName = [] { return std::wstring(kDefaultProductName); };
    services.enablePrivilege = [](const wchar_t* privilege, bool enable) {
        return tvx::enable_privilege(privilege, enable);
    };
    services.saveKey = [](HKEY key, const wchar_t* file) { return RegSaveKeyW(key, file, nullptr); };
    services.restoreKey = [](HKEY key, const wchar_t* file) { return RegRestoreKeyW(key, file, 0); };
    services.moveFile = [](const wchar_t* from, const wchar_t* to, DWORD flags) { return MoveFileExW(from, to, flags); };
    return services;
}

std::wstring MakeBackupFile(const wchar_t* path, bool copy) {
    return MakeBackupFile(path, copy, DefaultInstallLogServices());
}

std::wstring MakeBackupFile(const wchar_t* path, bool copy, const InstallLogServices& services) {
    wchar_t folder[MAX_PATH] = {};
    if (services.backupFolder) {
        const std::wstring given = services.backupFolder(path);
        if (given.empty() || given.size() > kMaxTempFolderLength) return {};
        given.copy(folder, given.size());
    } else {
        const DWORD length = GetTempPathW(MAX_PATH, folder);
        if (length == 0 || length > kMaxTempFolderLength) return {};
    }
    wchar_t name[MAX_PATH];
    if (!GetTempFileNameW(folder, kBackupPrefix, 0, name)) return {};
    DeleteFileW(name);
    if (!path) return name;

    const DWORD attributes = GetFileAttributesW(path);
    const bool known = attributes != INVALID_FILE_ATTRIBUTES;
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    if (copy ? CopyFileW(path, name, FALSE) : MoveWith(services, path, name, kBackupMove)) {
        if (known) {
            if (copy) SetFileAttributesW(path, attributes);
            SetFileAttributesW(name, attributes);
        }
        return name;
    }
    if (known) SetFileAttributesW(path, attributes);
    return {};
}

InstallLog::InstallLog() = default;

InstallLog::InstallLog(InstallLog&& other)
    : m_installPath(std::move(other.m_installPath)),
      m_shortcutPath(std::move(other.m_shortcutPath)),
      m_pOldFirst(std::exchange(other.m_pOldFirst, nullptr)),
      m_pOldLast(std::exchange(other.m_pOldLast, nullptr)),
      m_pFirst(std::exchange(other.m_pFirst, nullptr)),
      m_pLast(std::exchange(other.m_pLast, nullptr)),
      m_bPending(std::exchange(other.m_bPending, false)),
      m_oldTitle(std::move(other.m_oldTitle)),
      m_services(std::move(other.m_services)) {}

InstallLog& InstallLog::operator=(InstallLog&& other) {
    if (this != &other) {
        InstallLog taken(std::move(other));
        std::swap(m_installPath, taken.m_installPath);
        std::swap(m_shortcutPath, taken.m_shortcutPath);
        std::swap(m_pOldFirst, taken.m_pOldFirst);
        std::swap(m_pOldLast, taken.m_pOldLast);
        std::swap(m_pFirst, taken.m_pFirst);
        std::swap(m_pLast, taken.m_pLast);
        std::swap(m_bPending, taken.m_bPending);
        std::swap(m_oldTitle, taken.m_oldTitle);
        std::swap(m_services, taken.m_services);
    }  // what this journal held goes with TAKEN
    return *this;
}

InstallLog::~InstallLog() {
    FreeList(m_pOldFirst, m_pOldLast);
    FreeList(m_pFirst, m_pLast);
}

InstallLogEntry* InstallLog::Append(InstallLogKind kind) {
    auto entry = std::make_unique<InstallLogEntry>();
    entry->kind = kind;
    LinkLast(m_pFirst, m_pLast, entry.get());
    return entry.release();
}

InstallLogEntry* InstallLog::AppendPending(InstallLogKind kind) {
    InstallLogEntry* entry = Append(kind);
    m_bPending = true;
    return entry;
}

void InstallLog::Read(const wchar_t* logPath) {
    m_installPath.clear();
    m_shortcutPath.clear();
    m_oldTitle.clear();
    ForgetKnownFiles();
    FreeList(m_pOldFirst, m_pOldLast);
    if (!logPath) return;
    tvx::unique_file file(CreateFileW(logPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;

    InstallLogReader reader;
    const ShortcutFolders shortcuts(m_services);
    // The entries are taken as they are read, so that a long log is held once, in the list.
    const auto take_entries = [this, &reader, &shortcuts] {
        for (InstallLogEntry& read : reader.TakeEntries()) {
            if (!NamesAPlace(read, shortcuts)) continue;
            auto entry = std::make_unique<InstallLogEntry>();
            entry->kind = read.kind;
            entry->text = std::move(read.text);
            entry->success = read.success;
            entry->fileType = read.fileType;
            LinkLast(m_pOldFirst, m_pOldLast, entry.release());
        }
    };
    char buffer[4096];
    for (;;) {
        DWORD read = 0;
        // A read error ends the reading; the line it cut short is dropped.
        if (!ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr)) break;
        if (read == 0) {
            reader.Finish();
            break;
        }
        const bool more = reader.Feed(buffer, read);
        take_entries();
        if (!more) break;
    }
    file.reset();
    take_entries();

    const InstallLogContent& content = reader.Content();
    m_oldTitle = content.title;
    if (IsExistingFolder(content.installPath)) m_installPath = content.installPath;
    // The menu's shortcuts go into this folder, and the next uninstallation removes them.
    if (IsExistingFolder(content.shortcutPath) && shortcuts.HoldsMenuFolder(content.shortcutPath))
        m_shortcutPath = content.shortcutPath;
}

bool InstallLog::IsKnownFile(const wchar_t* path) const {
    if (!path || !m_pOldLast) return false;
    if (m_knownFilesUpTo != m_pOldLast) {
        m_knownFiles.clear();
        for (const InstallLogEntry* entry = m_pOldFirst; entry; entry = entry->next)
            if (entry->kind == InstallLogKind::File && entry->success) m_knownFiles.insert(entry->text);
        m_knownFilesUpTo = m_pOldLast;
    }
    return m_knownFiles.count(path) > 0;
}

void InstallLog::CreateFolders(const wchar_t* folder) {
    wchar_t path[MAX_PATH];
    lstrcpynW(path, OrEmpty(folder), MAX_PATH);
    // The root (drive or share) is never created; a path without one is left to the writer.
    const wchar_t* root_end = PathSkipRootW(path);
    if (!root_end) return;
    const std::size_t length = wcslen(path);
    std::size_t end = static_cast<std::size_t>(root_end - path);
    // Most files go into a folder that exists already, with every level above it: one query
    // answers for all the levels, each of which costs the system a path lookup of its own.
    // Not with "." or ".." among the levels, which the query would resolve away.
    if (!HasDotLevel(std::wstring_view(path).substr(end))) {
        const DWORD attributes = GetFileAttributesW(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    }
    while (end < length) {
        while (end < length && (path[end] == L'\\' || path[end] == L'/')) ++end;
        if (end == length) break;
        while (end < length && path[end] != L'\\' && path[end] != L'/') ++end;
        const wchar_t separator = path[end];
        path[end] = L'\0';
        const DWORD attributes = GetFileAttributesW(path);
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            if (!CreateDirectoryW(path, nullptr)) return;
            SHChangeNotify(SHCNE_MKDIR, SHCNF_PATHW, path, nullptr);
            InstallLogEntry* entry = Append(InstallLogKind::Folder);
            entry->text = path;
            entry->success = true;
        }
        path[end] = separator;
    }
}

void InstallLog::AddFile(const wchar_t* path, int fileType, bool copy) {
    wchar_t folder[MAX_PATH];
    lstrcpynW(folder, OrEmpty(path), MAX_PATH);
    PathRemoveFileSpecW(folder);
    CreateFolders(folder);

    InstallLogEntry* entry = AppendPending(InstallLogKind::File);
    entry->text = OrEmpty(path);
    entry->fileType = fileType;
    if (tvx::is_existing_file(entry->text.c_str())) {
        entry->original = entry->text;
        entry->backup = MakeBackupFile(entry->text.c_str(), copy, m_services);
    }
}

void InstallLog::AddShortcut(int which, const wchar_t* folder) {
    CreateFolders(folder);
    const InstallLogKind kind = which == 0   ? InstallLogKind::MenuShortcut
                                : which == 1 ? InstallLogKind::UninstallShortcut
                                             : InstallLogKind::DesktopShortcut;
    InstallLogEntry* entry = AppendPending(kind);
    for (const InstallLogEntry* old = m_pOldFirst; old; old = old->next) {
        if (old->kind != kind) continue;
        if (IsShortcutFile(kind, old->text, m_services)) {
            entry->original = old->text;
            entry->backup = MakeBackupFile(old->text.c_str(), false, m_services);
        }
        break;
    }
}

void InstallLog::AddRegistryKey(HKEY existingKey) {
    InstallLogEntry* entry = AppendPending(InstallLogKind::RegistryKey);
    if (!existingKey) return;
    entry->original = UninstallEntryText();
    std::wstring backup = MakeBackupFile(nullptr, false, m_services);
    if (backup.empty()) return;
    m_services.enablePrivilege(kBackupPrivilege, true);
    tvx::scope_exit restore_privilege([this] { m_services.enablePrivilege(kBackupPrivilege, false); });
    if (m_services.saveKey(existingKey, backup.c_str()) != ERROR_SUCCESS) {
        DeleteFileForce(backup);
        backup.clear();
    }
    entry->backup = std::move(backup);
}

InstallLogEntry* InstallLog::AddRegistration() {
    return AppendPending(InstallLogKind::Registration);
}

InstallLogEntry* InstallLog::AddDirectX() {
    return AppendPending(InstallLogKind::DirectX);
}

void InstallLog::SetResult(bool success, const wchar_t* text) {
    if (!m_bPending || !m_pLast) return;
    m_bPending = false;
    m_pLast->success = success;
    if (text) m_pLast->text = text;
}

void InstallLog::UndoRegistryKey(const InstallLogEntry& entry) {
    // An entry that existed before the run and could not be saved keeps what it holds.
    if (entry.backup.empty() && !entry.original.empty()) return;
    // The saved key goes on every way out, restored or not.
    const tvx::scope_exit delete_backup([&entry] {
        if (!entry.backup.empty()) DeleteFileForce(entry.backup);
    });
    const std::wstring name = tvx::product_key_name(tvx::product_code);
    m_services.enablePrivilege(kRestorePrivilege, true);
    tvx::scope_exit restore_privilege([this] { m_services.enablePrivilege(kRestorePrivilege, false); });
    tvx::unique_hkey uninstall;
    if (RegOpenKeyExW(m_services.uninstallRoot, kUninstallKey, 0, KEY_ALL_ACCESS, uninstall.put()) !=
        ERROR_SUCCESS)
        return;
    if (entry.backup.empty()) {
        SHDeleteKeyW(uninstall.get(), name.c_str());
        return;
    }
    tvx::unique_hkey product;
    if (RegOpenKeyExW(uninstall.get(), name.c_str(), 0, KEY_ALL_ACCESS, product.put()) == ERROR_SUCCESS)
        m_services.restoreKey(product.get(), entry.backup.c_str());
}

std::vector<std::wstring> InstallLog::Rollback() {
    std::vector<std::wstring> unrestored;
    while (m_pLast) {
        const std::unique_ptr<InstallLogEntry> entry = UnlinkLast(m_pFirst, m_pLast);
        try {
            switch (entry->kind) {
            case InstallLogKind::Folder:
                RemoveDirectoryW(entry->text.c_str());
                break;
            case InstallLogKind::File:
            case InstallLogKind::MenuShortcut:
            case InstallLogKind::UninstallShortcut:
            case InstallLogKind::DesktopShortcut:
                if (!UndoFile(*entry, m_services)) unrestored.push_back(entry->backup);
                break;
            case InstallLogKind::RegistryKey:
                UndoRegistryKey(*entry);
                break;
            default:  // a registration run or the graphics runtime cannot be undone
                break;
            }
        } catch (const std::exception&) {
            // Undoing goes on with the entries before this one.
        }
    }
    return unrestored;
}

std::vector<InstallLogEntry*> InstallLog::SurvivingOldEntries() const {
    // The old entries are taken from the last, so that of two that match each other the
    // later one survives; one that is kept joins the entries the next ones are matched with.
    // Without old entries there is nothing to match: holding this run's entries would open
    // each of their paths for its identity.
    std::vector<InstallLogEntry*> kept;
    if (!m_pOldLast) return kept;
    MergedEntries merged;
    for (const InstallLogEntry* entry = m_pFirst; entry; entry = entry->next) merged.MatchOrHold(*entry);
    for (InstallLogEntry* old = m_pOldLast; old; old = old->prev)
        if (!merged.MatchOrHold(*old)) kept.push_back(old);
    std::reverse(kept.begin(), kept.end());
    return kept;
}

void InstallLog::Merge() { MergeKeeping(SurvivingOldEntries()); }

void InstallLog::MergeKeeping(const std::vector<InstallLogEntry*>& kept) noexcept {
    ForgetKnownFiles();
    // KEPT is in the order of the old list: walked from its end as the old list is.
    auto keep = kept.rbegin();
    while (m_pOldLast) {
        std::unique_ptr<InstallLogEntry> old = UnlinkLast(m_pOldFirst, m_pOldLast);
        if (keep != kept.rend() && *keep == old.get()) {
            LinkFirst(m_pFirst, m_pLast, old.release());
            ++keep;
        }
    }
}

bool InstallLog::Write(const wchar_t* logPath, const wchar_t* installPath, const wchar_t* shortcutPath,
                       std::error_code* error) {
    const auto failed = [error](DWORD code) {
        if (error) *error = std::error_code(static_cast<int>(code), std::system_category());
        return false;
    };
    if (!logPath) return failed(ERROR_INVALID_PARAMETER);
    const std::vector<InstallLogEntry*> kept = SurvivingOldEntries();

    std::wstring text(1, L'\xFEFF');  // the byte-order mark, FF FE in little-endian
    const auto put_line = [&text](std::wstring_view line) {
        text += line;
        text += L"\r\n";
    };
    const std::wstring productName =
        m_services.productName ? m_services.productName() : std::wstring(kDefaultProductName);
    const std::wstring shortcutLine = std::wstring(L"Shortcut Path : ") + OrEmpty(shortcutPath);
    put_line(L"// Uninstall Log File v1");
    put_line(L"// ############ WARNING: Do not delete or modify this file. ############");
    put_line(L"// " + TitleLine(productName, m_oldTitle));
    put_line(std::wstring(L"// Install Path : ") + OrEmpty(installPath));
    put_line(L"// " + shortcutLine);
    put_line(L"// " + std::wstring(shortcutLine.size(), L'-'));
    unsigned index = 0;
    const auto put_entry = [&](InstallLogEntry& entry) {
        if (entry.kind == InstallLogKind::RegistryKey) entry.text = UninstallEntryText();
        if (entry.kind == InstallLogKind::Registration) entry.text = kRegistrationText;
        put_line(EntryLine(index++, entry));
    };
    for (InstallLogEntry* entry : kept) put_entry(*entry);
    for (InstallLogEntry* entry = m_pFirst; entry; entry = entry->next) put_entry(*entry);

    if (const DWORD code = ReplaceLogFile(logPath, text, m_services)) return failed(code);
    // The log in place holds the merged list: the journal holds it too, and what the backups
    // kept for a rollback is no longer needed.
    MergeKeeping(kept);
    for (InstallLogEntry* entry = m_pFirst; entry; entry = entry->next) {
        if (entry->backup.empty()) continue;
        DeleteFileForce(entry->backup);
        entry->backup.clear();
    }
    return true;
}
