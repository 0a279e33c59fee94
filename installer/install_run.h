#pragma once
// The pieces of the installation run that stand apart from the installation page: the rule
// by which each file of the package is written, kept or skipped, the texts of the run's log,
// the product's entry in the list of installed programs, the product's path value, the
// registration run of the installed program, and the platform calls that tests replace.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <windows.h>

#include "base/streams.h"
#include "base/synchronization.h"
#include "classlib/cstring.h"
#include "installer/install_context.h"
#include "installer/install_log.h"
#include "installer/package.h"
#include "installer/uninstall_entry.h"

// What the run does with a file when the package engine begins it.
enum class FileDecision {
    Write,           // written and journalled
    WriteTemporary,  // written into the run's temporary folder and listed there; not journalled
    Skip,            // left alone: no journal entry, no log line (a sample file on an update)
    KeepKnown,       // user data that the previous installation wrote: access widened, skipped,
                     // not journalled
    KeepExisting,    // user data found in place: journalled as a kept file whose backup is a
                     // copy, successful at once, access widened, skipped
};

// The rule by package file type and installed state (an InstallState): EXISTS is whether a
// file is at the destination, KNOWN whether the previous uninstall log lists the destination
// as a file it wrote successfully. A user-data file is never overwritten; a sample file is
// not touched on an update.
FileDecision DecideFile(tvx::package_file_type type, int installState, bool exists, bool known);

// How many characters the longest path that the package writes below the installation
// folder adds to that folder, its separator included: a file of ENTRIES (the package's index,
// destinations as stored) in a folder that begins with "<InstallPath>", and the uninstall log
// beside an uninstaller there. A folder that the run creates there counts with room for a
// short file name (12 characters) after it, since the system creates no folder whose path
// leaves less than that below MAX_PATH. 0 when nothing goes there; an entry that the engine
// would refuse is not counted, since the run then fails on it whatever the folder.
std::size_t LongestPathBelowInstallFolder(const std::vector<tvx::package_entry>& entries);
// The same for the setup's own package; 0 when its index cannot be read.
std::size_t LongestPathBelowInstallFolder();

// Whether every path the run makes below the installation folder FOLDER (a fully qualified
// path), LONGEST characters at most beyond it, stays below MAX_PATH, the engine's limit of a
// destination.
bool InstallFolderFits(const std::wstring& folder, std::size_t longest);

// The error code as the run's failure text shows it: "1:%08X" for a system error, "2:%08X"
// for a C run-time error, the plain number for the package engine's own, "7" for any other.
CString FormatErrorCode(const std::error_code& code);

// The progress bar's position for DONE of TOTAL bytes, rounded; never 100 before the end.
int ProgressPercent(std::uint64_t done, std::uint64_t total);

// A dash line for the run's log, ending in CR LF: DASHES dashes split in two halves around
// FRAMED (the heading with a blank on each side), or DASHES dashes for an empty heading.
CString DashLine(const CString& framed, int dashes);
// How many dashes fill USABLE pixels beside a heading TEXT_WIDTH pixels wide, each dash
// DASH_WIDTH wide; never negative, also for a heading wider than the box.
int DashCount(int usable, int textWidth, int dashWidth);

// PATH in double quotes when it holds a blank, as a command line or a summary shows it.
CString QuoteIfBlank(const CString& path);

// The registration run's command line: the main program (quoted when it holds a blank)
// followed by " /Register /Background", and after an update " /update=" with the previous
// version as 16 lower-case hexadecimal digits.
CString RegistrationCommandLine(const CString& mainProgram, std::uint64_t installedVersion);

// The values of the product's entry in the list of installed programs that come from the
// run; the rest are fixed.
struct UninstallEntry {
    CString displayName;      // the product name with its version
    CString uninstallString;  // the uninstaller's path, quoted
    CString displayIcon;      // the main program's path followed by ",0"
    DWORD language = 0;       // "TvxLanguage"
};

// Writes the product's entry below ROOT\Software\...\Uninstall and journals it (an entry that
// existed is saved for the rollback). True when "DisplayName" and "UninstallString" were
// written; false, with nothing journalled, when the parent key cannot be opened or the
// product's key cannot be created.
bool WriteUninstallEntry(InstallLog& log, HKEY root, const UninstallEntry& entry);

// Writes the product's path value below ROOT\Software\Tarvex; false when the key cannot be
// created or the value written. Not journalled: SaveProductPath keeps what a rollback puts
// back.
bool WriteProductPath(HKEY root, const CString& mainProgram);

// The product's path value as it stood before the run: whether the publisher's key and the
// value existed, and the value's type and bytes, whatever they hold; or that the key or the
// value could not be read for another reason than their absence, so that nobody knows.
struct SavedProductPath {
    bool keyExisted = false;
    bool valueExisted = false;
    bool unknown = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};
// Reads the product's path value below ROOT\Software\Tarvex as it stands.
SavedProductPath SaveProductPath(HKEY root);
// Puts the value back as SAVED holds it: removed when there was none, and the publisher's
// key with it when the run created the key and nothing else is in it; left alone when it was
// unknown, since a value that merely could not be read may well exist. Failures are ignored.
void RestoreProductPath(HKEY root, const SavedProductPath& saved);

// Runs the installed main program once with the registration command line in its own
// folder, without the setup's mutex, and journals the run. The program is waited for without
// time-out, the thread's messages handled meanwhile; RUNNING (may be null) holds its process
// while it is waited for, for a handler of those messages, and null again afterwards.
// Returns the program's exit code, or nothing when it could not be started.
struct RegistrationResult {
    bool started = false;
    DWORD exitCode = 0;
    bool Succeeded() const noexcept;  // started and answered -10
};
RegistrationResult RunRegistration(InstallLog& log, tvx::named_mutex& installerMutex, const CString& mainProgram,
                                   std::uint64_t installedVersion, HANDLE* running = nullptr);

// The access that a user-data file gets for the built-in Users group: read, write and delete.
inline constexpr DWORD kUserDataAccess = 0x13019F;

// The platform calls of the installation run that tests replace in-process; an empty
// function means the real call (tvx::call_or). The shell folders and the access grants are
// the package engine's hooks (tvx::details::package_platform_hooks), which the run asks too,
// so that one replacement redirects both; the journal's rollback works below the same
// uninstall root.
struct InstallPlatform {
    // The roots below which the run writes the product's uninstall entry (kUninstallKey) and
    // its path value (below "Software\Tarvex"); a test points them at a scratch key.
    HKEY uninstallRoot = HKEY_LOCAL_MACHINE;
    HKEY publisherRoot = HKEY_LOCAL_MACHINE;
    // The package: the executable's resource 260/134.
    std::function<tvx::imemstream()> openPackage;
    // CreateDirectoryW, given the access list of the run's private folders: a test sees the
    // descriptor that Windows would apply, which Wine does not store.
    std::function<BOOL(const wchar_t* folder, SECURITY_ATTRIBUTES* attributes)> createDirectory;
    // GetVolumePathNameW: the root of the volume that holds PATH; empty when unknown.
    std::function<std::wstring(const std::wstring& path)> volumeOf;
    // GetDriveTypeW of a volume's root.
    std::function<UINT(const std::wstring& root)> driveTypeOf;
    // The folder from which the graphics runtime's setup library is loaded, given the run's
    // temporary folder: that folder itself.
    std::function<std::wstring(const std::wstring& temporaryFolder)> directXFolder;
    // Tells the shell that file associations changed (SHChangeNotify).
    std::function<void()> notifyAssociationsChanged;
    // ShutdownBlockReasonCreate and ShutdownBlockReasonDestroy of the wizard's window: a test
    // sees the reason the system would show.
    std::function<BOOL(HWND window, const wchar_t* reason)> blockShutdown;
    std::function<BOOL(HWND window)> unblockShutdown;
    // MoveFileExW of PATH with no new name and MOVEFILE_DELAY_UNTIL_REBOOT: the system
    // removes PATH when it starts next (an elevated process may ask it); a test sees what
    // would be removed then.
    std::function<BOOL(const wchar_t* path)> removeAtRestart;
    // The system's own temporary folder: GetSystemWindowsDirectoryW followed by "\Temp".
    std::function<std::wstring()> systemTemporaryFolder;
};

InstallPlatform& GetInstallPlatform() noexcept;

// The platform calls, each falling back to the real one.
tvx::imemstream OpenInstallPackage();
// Creates FOLDER, which must not exist yet, with an access list that only Administrators and
// SYSTEM are on, inherited by everything below it; false with the last error on failure.
bool CreatePrivateFolder(const std::wstring& folder);
// CreatePrivateFolder, then the folder held open by CONTEXT for the rest of the run
// (InstallContext::Hold); a folder that cannot be held is removed again. False with the last
// error on failure.
bool CreateHeldPrivateFolder(InstallContext& context, const std::wstring& folder);
// Where the journal makes the backup of the file PATH (null: the saved uninstall entry)
// during the run of CONTEXT: the run's private temporary folder. A file on another local
// fixed disk is backed up in a private folder of the same name at the root of its own
// volume, made on first need, so that its backup is a rename, as for a program in use,
// which a copy to another volume is not; on any other volume, or when that folder cannot be
// made, in the run's folder (the move then copies). A run's folder too long for the names of
// backups gives way to the same folder at the root of its own volume, when that is a local
// fixed disk, else to a private folder of a short name beside it. Every folder made is
// private like the run's, held open and remembered by CONTEXT, which removes it; the run's
// volume is looked up once. Empty only when not even the folder beside the run's can be made.
std::wstring BackupFolder(InstallContext& context, const wchar_t* path);
// SHGetSpecialFolderPathW for OWNER, without creating the folder; empty when it fails.
std::wstring RunShellFolder(HWND owner, int csidl);
// Gives the system REASON to wait with the end of the session for WINDOW (a top-level
// window), and takes it back.
void BlockShutdown(HWND window, const CString& reason);
void UnblockShutdown(HWND window);
// Removes what CONTEXT holds (InstallContext::Remove) at the end of the session, when what
// is in use cannot wait for the process to end. The system removes that when it starts
// next, as SYSTEM, by its path: a path in the user's temporary folder, which every program
// of the user may rename away and replace by a link, could then lead it to any file. So each
// file in use is moved (a loaded library may be renamed) into a private folder of the run's
// name made in the system's temporary folder, where only administrators can rename or
// replace anything, and the system removes it there, then that folder. A file that cannot be
// moved there (another volume, a file held without sharing) stays where it is, and so does
// its folder: nothing outside that folder is left for the system to remove.
void RemoveAtEndOfSession(InstallContext& context);
std::wstring RunDirectXFolder(const std::wstring& temporaryFolder);
bool RunGrantAccess(const std::wstring& path, DWORD accessMask, DWORD entryFlags);
