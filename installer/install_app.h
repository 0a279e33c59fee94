#pragma once
// The setup's application object: all installation state of one run, the installer's text
// scheme (one string-table block per language, with fallbacks for untranslated entries),
// the product titles, the setup's two language sets and the run's temporary folder name.
//
// The object itself, theApp, is defined by the setup executable's own source; the
// installer's code reaches it through GetInstallApp, so that a test program can define an
// application object of its own.
#include <cstdint>
#include <functional>
#include <string>

#include <windows.h>

#include "base/synchronization.h"
#include "classlib/classlib.h"
#include "installer/install_log.h"
#include "installer/setup_version.h"

// What the start-up found installed.
enum InstallState : int {
    NewInstall = 0,       // no installed copy of the product
    SameVersion = 1,      // the setup's version, or a main executable without version information
    Update = 2,           // an older version
    NewerInstalled = -1,  // a newer version
};

// The compiled-in product texts and the setup's own version, against which an installed
// copy is compared.
inline constexpr wchar_t kProductName[] = L"" SETUP_PRODUCT_NAME;
inline constexpr wchar_t kProductVersionText[] = L"" SETUP_VERSION_TEXT;
inline constexpr int kSetupProductCode = 0x0407;
// Major, minor, build and revision in 16 bits each, major highest.
inline constexpr std::uint64_t kSetupFileVersion =
    std::uint64_t{SETUP_VERSION_MAJOR} << 48 | std::uint64_t{SETUP_VERSION_MINOR} << 32 |
    std::uint64_t{SETUP_VERSION_BUILD} << 16 | std::uint64_t{SETUP_VERSION_REVISION};

class CInstallApp : public CWinApp {
    DECLARE_DYNAMIC(CInstallApp)
public:
    CInstallApp();
    ~CInstallApp() override;

    // The setup's whole run: the checks, then the wizard as one modal dialog. Always FALSE,
    // so that the process ends when the wizard closes.
    BOOL InitInstance() override;
    // The process's exit code (exit_codes.h): whether an installation completed in this run,
    // its last run failed, or the user left before anything was installed.
    int ExitInstance() override;

    // The installed state; for Update and NewerInstalled the installed version's text is
    // also copied into VERSION when it is not null.
    InstallState GetInstallState(CString* version) const;
    // Sets m_strTempFolder to a new folder name "tarvex_{<guid>}" under the user's temporary
    // folder (the folder is not created). On failure ERROR (may be null) receives the error
    // text, "%08x (%s)" of the system code and the failing call, and m_strTempFolder is left
    // as it was.
    bool MakeTempFolderName(CString* error);
    // Makes GetAppTitle with the product, in the language in force, the class library's
    // application name: the caption of AfxMessageBox from here on.
    void UpdateAppName();

    int m_nInstallState = NewInstall;   // an InstallState
    CString m_strInstalledVersion;      // display text of the installed version (Update, NewerInstalled)
    tvx::named_mutex m_installerMutex;  // held by the running setup (not owned at construction)
    CString m_strInstallPath;           // the installation folder
    CString m_strShortcutPath;          // the Start-menu folder of the shortcuts
    CString m_strTempFolder;            // the run's temporary folder
    bool m_bMenuShortcut = false;
    bool m_bDesktopShortcut = false;
    bool m_bAdvanced = false;           // the advanced installation method was chosen
    InstallLog m_log;                   // the installation journal
    bool m_bDone = false;               // the installation finished successfully
    bool m_bRunFailed = false;          // the last installation run failed
    // The file version of the installed main executable for Update (as kSetupFileVersion);
    // 0 otherwise.
    std::uint64_t m_nInstalledVersion = 0;
    // The language the user chose on the first page when the setup fell back to English for
    // want of texts in it; -1 when there is none. The uninstall entry's "TvxLanguage" stores
    // it instead of the language in force, so that the product runs in the chosen language.
    int m_nChosenLanguage = -1;

protected:
    DECLARE_MESSAGE_MAP()
};

// The application object of this process. Terminates the process when the application
// object is not a CInstallApp: every installer function needs it.
CInstallApp& GetInstallApp();

// The string-table id of the text whose French entry is FRENCH_ID (1000 + its base id) in
// the language in force, as a resource identifier: a CString built from it loads the text,
// AfxMessageBox takes it as its prompt. An untranslated entry ("#") falls back to English,
// then to French.
LPCWSTR LoadText(UINT frenchId);
// The text itself.
CString LoadTextString(UINT frenchId);

// Text 0 of the language in force ("Installer"), followed by " " and the product name with
// its version when WITH_PRODUCT.
CString GetAppTitle(bool withProduct);
// "Verandel", followed by " 7.17b" unless WITHOUT_VERSION.
std::wstring GetProductName(bool withoutVersion);

// The system folder CSIDL (SHGetSpecialFolderPathW for OWNER, not created); empty when the
// system has none.
std::wstring ShellFolder(int csidl, HWND owner = nullptr);

// The languages the setup offers (bit 1 << language index).
inline constexpr std::uint32_t kAcceptedLanguages = 0xC52BF;
bool IsAcceptedLanguage(unsigned language);
// The languages the setup has texts of its own for; the others run in English.
bool IsInstallerLanguage(unsigned language);
// The string-table block of LANGUAGE (French 1, English 2, ...); 0 outside 0-20.
unsigned TextBlock(unsigned language);

// Set by CheckCpuSupport when the processor can run the setup.
extern bool g_bCpuSupported;

// The platform calls of the processor check; an empty function means the real call
// (tvx::call_or).
struct ProcessorCheckCalls {
    std::function<BOOL(DWORD feature)> isProcessorFeaturePresent;
    std::function<int(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)> messageBox;
};
ProcessorCheckCalls& GetProcessorCheckCalls();

// The processor check, the first of the setup's static initialisers: without SSE2 it shows
// the message in English, French and German and ends the process with exit code 1.
void CheckCpuSupport();
// The check's message.
extern const wchar_t kCpuNotSupportedMessage[];
