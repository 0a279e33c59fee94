#pragma once
// The setup's start-up sequence (CInstallApp::InitInstance): the machine checks, the
// language, what is installed, the previous uninstall log and the default folders, then
// the wizard. The decisions are pure functions of what the start-up read, so that a table
// of cases tests them; InitInstance gathers the facts and applies them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include "base/language.h"
#include "base/version_info.h"
#include "installer/install_app.h"
#include "installer/uninstall_entry.h"

// The start-up's readers of what earlier runs left in the registry, below ROOT
// (HKEY_LOCAL_MACHINE; a test gives a scratch key of its own):
// - the stored "TvxLanguage" of the product's entry, when it is a DWORD;
std::optional<DWORD> ReadStoredLanguage(HKEY root = HKEY_LOCAL_MACHINE);
// - the "UninstallString" of the product's entry; nothing when the key or the value is
//   missing or cannot be read;
std::optional<std::wstring> ReadUninstallString(HKEY root = HKEY_LOCAL_MACHINE);
// - the installed main executable as the previous setup stored it, or empty: a stored path
//   that is not fully qualified (it would be looked for relative to the folder the setup
//   was started from), or that names no file (a folder such as "C:\"), is no installed
//   program.
std::wstring ReadInstalledExePath(HKEY root = HKEY_LOCAL_MACHINE);

// ReadInstalledExePath of HKEY_LOCAL_MACHINE, asked once per process.
std::wstring GetInstalledExePath();

// The full path of the previous installation's "Uninstall.ulog", or empty: the first file
// that exists among OldUninstallLogCandidates.
std::wstring FindOldUninstallLog();

// What is installed, from the installed main executable: none (INSTALLED false), one without
// version information, or one of FILE_VERSION compared with the setup's own.
InstallState InstallStateOf(bool installed, bool hasVersionInfo, std::uint64_t fileVersion);
// The same from the installed main executable's version information, null when nothing is
// installed: a version resource with its fixed part gives its version, whatever the number;
// only a file without one (or without the fixed part) has no version information.
InstallState InstallStateOf(const tvx::version_info* installed);

// The language the setup starts in: the user's default, replaced by a stored "TvxLanguage"
// that the setup offers; when that language has no setup texts, English is in force and
// the language stays the product's choice (CInstallApp::m_nChosenLanguage), else -1.
struct StartupLanguage {
    tvx::language inForce;
    int chosen;
};
StartupLanguage ChooseStartupLanguage(tvx::language userDefault, std::optional<DWORD> stored);

// The uninstaller's path in an "UninstallString": the text in its leading quotes when it
// starts with one (arguments after them are dropped), else the whole text; blanks around it
// are trimmed. Empty when that is not a fully qualified path (a drive or UNC path).
std::wstring UninstallerFromCommand(std::wstring_view command);

// Where the previous uninstall log may be, in the order to try: beside the registered
// uninstaller (UNINSTALL_STRING, null when the value is absent), then beside the installed
// main executable (INSTALLED_EXE, may be empty). Only places that administrator-written
// values name: never the folder the setup was started from, which any program of the user
// can write to.
std::vector<std::wstring> OldUninstallLogCandidates(const std::wstring* uninstallString,
                                                   const std::wstring& installedExe);

// The installation folder: for an installed copy (SameVersion, Update) the folder of its main
// executable, since the folder page is read-only then, spelt as the previous log's folder
// FROM_LOG (may be empty) when that is the same folder; a log that names another folder is
// not followed. Otherwise PROGRAM_FILES\Tarvex\<product key name>. Empty when the path
// would not fit in MAX_PATH.
std::wstring DefaultInstallFolder(InstallState state, const std::wstring& fromLog,
                                  const std::wstring& installedExe, const std::wstring& programFiles);

// ROOT\Tarvex\<product key name> in a buffer of MAX_PATH characters; empty when it does not
// fit or ROOT is empty.
std::wstring PublisherProductFolder(const std::wstring& root);
