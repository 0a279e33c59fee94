#pragma once
// The installation journal: every change that one installation run makes to the machine,
// in the order it is made, with a backup of what each change replaced. A failed run rolls
// the journal back; a successful run merges it with the previous installation's entries
// and writes both as the uninstall log "Uninstall.ulog", which the product's uninstaller
// and the next setup run read.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include <windows.h>

#include "base/files.h"
#include "installer/uninstall_entry.h"

// The uninstall log's file name; the log lies beside the product's uninstaller.
inline constexpr wchar_t kUninstallLogName[] = L"Uninstall.ulog";
// The longest user's temporary folder (GetTempPathW's answer) that the setup works in:
// GetTempFileNameW appends "tvxXXXX.tmp" (up to 13 characters) to it for the journal's
// backups and must stay within MAX_PATH, and the run's own temporary folder is named inside it.
inline constexpr DWORD kMaxTempFolderLength = 246;

// The kind of a journal entry (the high byte of its code in the uninstall log). Scoped:
// the shell's headers declare a type named Folder.
enum class InstallLogKind : int {
    Folder = 0,             // a folder created by the run; text: its path
    File = 1,               // a file written by the run, or a user-data file kept in place
    MenuShortcut = 2,       // the Start-menu shortcut to the product
    UninstallShortcut = 3,  // the Start-menu shortcut to the uninstaller
    DesktopShortcut = 4,    // the desktop shortcut to the product
    RegistryKey = 5,        // the product's entry in the list of installed programs
    Registration = 6,       // the registration run of the installed program
    DirectX = 7,            // the setup of the graphics runtime
};

// One journal entry. Entries are allocated one by one and owned by the list that holds them.
struct InstallLogEntry {
    InstallLogKind kind = InstallLogKind::Folder;
    std::wstring text;
    // The temporary file that holds what the change replaced (the previous file or shortcut,
    // or the saved registry key); empty when nothing was replaced or no backup could be
    // made. Never written to the log.
    std::wstring backup;
    bool success = false;
    // The package file type of a File entry; -1 for every other kind.
    int fileType = -1;
    InstallLogEntry* prev = nullptr;
    InstallLogEntry* next = nullptr;
    // Where the thing that the change replaced lives: the file's own path, the previous
    // shortcut's path, or the product's uninstall key; empty when nothing was there. A
    // rollback puts the backup back there; without a backup it leaves that place alone,
    // so that nothing the machine held before the run is removed.
    std::wstring original;
};

// What the journal needs from its surroundings. The application supplies the product name
// of the log's header; the registry calls can be replaced to watch which key, which file
// and which privilege the journal uses.
struct InstallLogServices {
    // The product name with its version, for the header's "Install" line.
    std::function<std::wstring()> productName;
    // The root under which kUninstallKey holds the product's entry in the list of installed
    // programs.
    HKEY uninstallRoot = HKEY_LOCAL_MACHINE;
    std::function<bool(const wchar_t* privilege, bool enable)> enablePrivilege;
    std::function<LSTATUS(HKEY key, const wchar_t* file)> saveKey;     // RegSaveKeyW
    std::function<LSTATUS(HKEY key, const wchar_t* file)> restoreKey;  // RegRestoreKeyW
    // MoveFileExW, for the moves of files to and from their backups. A backup may be on
    // another volume than its file, so every move allows a copy.
    std::function<BOOL(const wchar_t* from, const wchar_t* to, DWORD flags)> moveFile;
    // The folder in which the backup of the file PATH is made (PATH null: the saved uninstall
    // entry). An installation run gives a folder that only the elevated setup can write to,
    // since what a backup holds goes back into the installation or into HKEY_LOCAL_MACHINE;
    // an empty answer makes no backup. Without the function: the user's temporary folder.
    std::function<std::wstring(const wchar_t* path)> backupFolder;
    // WriteFile of a piece of the new uninstall log (no overlapped structure): a test gives
    // the answers of a full disk.
    tvx::write_file_call writeFile;
    // The well-known folder CSIDL, as the run asks it for the shortcuts it makes (the setup
    // gives its run's): a previous log's shortcuts count only inside the programs folders and
    // the desktops it names. Without the function: the system's.
    std::function<std::wstring(int csidl)> shellFolder;
};

// The system's own services: the fixed product name "Verandel 7.17b", HKEY_LOCAL_MACHINE,
// tvx::enable_privilege, RegSaveKeyW, RegRestoreKeyW and MoveFileExW.
InstallLogServices DefaultInstallLogServices();

class InstallLog {
public:
    InstallLog();
    // The entries, the paths, the title and the services go with the journal; the one
    // moved from is empty. An assignment frees the entries the journal held before.
    InstallLog(InstallLog&& other);
    InstallLog& operator=(InstallLog&& other);
    ~InstallLog();

    // Empties the journal's paths, old list and title, then reads the previous uninstall log
    // LOGPATH (may be null) into them. A missing file or one whose first line is not the
    // version-1 line leaves them empty; a malformed line ends the reading and keeps what
    // came before it. A path that is not fully qualified counts as absent: such a folder
    // is not taken, and an entry that names such a path is left out. So is a shortcut entry
    // that names anything but a link file inside the folders of its kind (the Start menu's
    // programs folders or the desktops, common and the user's), and a Start-menu folder
    // outside the programs folders.
    void Read(const wchar_t* logPath);
    // True when the previous log records PATH, exactly as given, as a successfully written
    // file.
    bool IsKnownFile(const wchar_t* path) const;

    // Creates each missing folder of FOLDER, recording each one. Stops silently at the first
    // folder that cannot be created: the later write of a file into it reports the error.
    void CreateFolders(const wchar_t* folder);
    // Records a file about to be written (or, with COPY, a user-data file that stays in
    // place), moving (copying) an existing file to a backup.
    void AddFile(const wchar_t* path, int fileType, bool copy);
    // Records a shortcut about to be created in FOLDER: WHICH 0 the Start-menu shortcut, 1 the
    // uninstaller's, any other the desktop shortcut. The previous installation's shortcut of
    // that kind is moved away when it is a link file inside the folders of its kind (see
    // Read). SetResult gives the new shortcut's path.
    void AddShortcut(int which, const wchar_t* folder);
    // Records the product's uninstall entry; EXISTINGKEY is the open key when the entry
    // existed before the run (it is saved for the rollback), null when the run created it.
    void AddRegistryKey(HKEY existingKey);
    InstallLogEntry* AddRegistration();
    InstallLogEntry* AddDirectX();
    // Gives the result of the entry the last recorder made and, when TEXT is not null,
    // replaces its text. Does nothing when no entry awaits its result.
    void SetResult(bool success, const wchar_t* text);

    // Undoes this run's entries, the last first, and empties the new list. Ignores failures,
    // but answers the backups it could not put back (the run's file in their place could not
    // be replaced): each is the only copy of what the run replaced, which the caller keeps.
    std::vector<std::wstring> Rollback();
    // Writes the merged lists as the uninstall log LOGPATH, which takes the place of the old
    // log in one step once it is whole and on the disk; then merges the lists and deletes
    // every backup. True when the log is in place. On failure ERROR (may be null) receives
    // the system's code, the old log (or its absence) and the journal stay as they were, and
    // the caller rolls the run back, which the backups are still there for.
    bool Write(const wchar_t* logPath, const wchar_t* installPath, const wchar_t* shortcutPath,
               std::error_code* error = nullptr);
    // The merge step of Write: each old entry that this run recorded again (a folder or file
    // of the same path, any other kind by its kind alone) is dropped, the others go, in
    // their order, before this run's entries. Afterwards the old list is empty.
    void Merge();

    std::wstring m_installPath;   // installation folder named by the previous log, if it exists
    std::wstring m_shortcutPath;  // Start-menu folder named by the previous log, if it exists in a programs folder
    InstallLogEntry* m_pOldFirst = nullptr;  // the previous log's entries
    InstallLogEntry* m_pOldLast = nullptr;
    InstallLogEntry* m_pFirst = nullptr;  // this run's entries; m_pLast is the current one
    InstallLogEntry* m_pLast = nullptr;
    bool m_bPending = false;   // the current entry awaits its result
    std::wstring m_oldTitle;   // product title of the installation that wrote the previous log
    InstallLogServices m_services = DefaultInstallLogServices();

private:
    // The old entries that a merge keeps, in their order.
    std::vector<InstallLogEntry*> SurvivingOldEntries() const;
    // Moves KEPT (SurvivingOldEntries) before this run's entries and frees the other old ones.
    void MergeKeeping(const std::vector<InstallLogEntry*>& kept) noexcept;
    // The texts of the previous log's successful file entries, for IsKnownFile, which a
    // package of many user-data files asks once per file: made when the old list's last entry
    // is another than the one they were made up to, and forgotten when the old list goes.
    mutable std::unordered_set<std::wstring_view> m_knownFiles;
    mutable const InstallLogEntry* m_knownFilesUpTo = nullptr;
    void ForgetKnownFiles() noexcept {
        m_knownFiles.clear();
        m_knownFilesUpTo = nullptr;
    }
    InstallLogEntry* Append(InstallLogKind kind);
    // Appends an entry that awaits its result from SetResult.
    InstallLogEntry* AppendPending(InstallLogKind kind);
    void UndoRegistryKey(const InstallLogEntry& entry);
};

// Moves (with COPY, copies) the file PATH to a new temporary file name and returns that
// name; with a null PATH only reserves a free name. Empty on failure, also when the user's
// temporary folder is longer than kMaxTempFolderLength.
std::wstring MakeBackupFile(const wchar_t* path, bool copy);
// The same, in the services' backup folder, moving through their moveFile.
std::wstring MakeBackupFile(const wchar_t* path, bool copy, const InstallLogServices& services);

// What the lines of an uninstall log hold, as read; the entries' links are unused.
struct InstallLogContent {
    std::vector<InstallLogEntry> entries;
    std::wstring title;
    std::wstring installPath;   // as written; Read keeps it only when it names a folder
    std::wstring shortcutPath;  // likewise
};

// Reads an uninstall log from its bytes, fed in pieces of any size. The first two bytes
// decide the encoding: FF FE is UTF-16 little-endian, anything else narrow text in the
// thread's ANSI code page. The first bad line ends the reading; so does a line longer than
// any the system writes (a value longer than the longest path there is, 32,767 characters, or
// a line longer than 32,831), before it is held whole.
class InstallLogReader {
public:
    // Takes the next bytes of the file; false once the reading has ended.
    bool Feed(const char* data, std::size_t size);
    // The end of the file ends the last line.
    void Finish();
    const InstallLogContent& Content() const noexcept { return m_content; }
    // The entries read so far, taken out of the reader, whose content holds none afterwards.
    std::vector<InstallLogEntry> TakeEntries() noexcept { return std::exchange(m_content.entries, {}); }

private:
    bool FeedPiece(const char* data, std::size_t size);
    // Ends the reading as at a malformed line; answers false.
    bool End();
    bool Line(std::wstring line);
    bool HeaderLine(std::wstring_view line, int number);
    bool EntryLine(std::wstring_view line);
    bool LineBytes(const char* first, const char* last);

    InstallLogContent m_content;
    std::string m_pending;     // bytes of lines not yet complete
    std::size_t m_scanned = 0;  // bytes of m_pending known to hold no line end
    bool m_decided = false;
    bool m_wide = false;
    bool m_ended = false;
    bool m_versionRead = false;
    int m_lineCount = 0;
};

// The reader over a whole file's bytes.
InstallLogContent ParseInstallLog(std::string_view bytes);
