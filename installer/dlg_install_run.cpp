// The installation run: CDlgInstall::DoInstall and its steps.
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include <shlobj.h>
#include <shlwapi.h>

#include "base/handles.h"
#include "base/language.h"
#include "base/seams.h"
#include "base/shell.h"
#include "installer/dlg_install.h"
#include "installer/directx_setup.h"
#include "installer/install_app.h"
#include "installer/install_context.h"
#include "installer/install_run.h"

namespace {

// How long the end of the session waits for the registration program to end once it is
// stopped: the installed files it runs from are removed after it.
constexpr DWORD kRegistrationEndWait = 10000;  // milliseconds

// How often the window is updated and its messages handled while the package streams by.
// The engine's notifications come in bursts between the decompressor's blocks, and each
// call of the window system in a burst slows the decompression that follows it.
constexpr ULONGLONG kPumpInterval = 50;  // milliseconds

// What the package engine calls for each notification: the page's handler, then, at most
// every kPumpInterval and at the end, what the page held back and the window's waiting
// messages, so that the wizard stays painted during the extraction. While the engine holds a
// file open (from a written file's begin to its end) the window is only painted: a message
// handled then may be the end of the session, whose rollback could neither remove nor put
// back a file that is open. After the end of the session every notification is answered
// with cancel, before the engine writes anything more.
struct PackageCallback {
    CDlgInstall* page;
    std::istream* package;
    ULONGLONG* lastPump;  // when the messages were last handled
    bool* fileOpen;       // the engine writes a file

    tvx::notification::result operator()(tvx::notification n) const {
        using tvx::notification;
        struct dispatch {
            CDlgInstall* page;
            std::istream* package;
            notification::result operator()(const notification::start&) const { return page->OnPackageStart(*package); }
            notification::result operator()(const notification::finished&) const { return notification::result::proceed; }
            notification::result operator()(const notification::file_begin& f) const { return page->OnPackageFileBegin(*f.entry); }
            notification::result operator()(const notification::file_end& f) const { return page->OnPackageFileEnd(*f.entry); }
            notification::result operator()(const notification::progress& p) const {
                return page->OnPackageProgress(p.done, p.total);
            }
            notification::result operator()(const notification::error& e) const { return page->OnPackageError(e.code, e.path); }
        };
        const notification::result answer = std::visit(dispatch{page, package}, n.value());
        // A file is opened after its begin was answered, and closed before its end (or the
        // error) is sent.
        const bool open = *fileOpen && n.get_if<notification::progress>();
        if (n.get_if<notification::file_begin>()) *fileOpen = answer == notification::result::proceed;
        else if (!n.get_if<notification::progress>()) *fileOpen = false;

        const ULONGLONG now = GetTickCount64();
        const bool last = n.get_if<notification::finished>() || n.get_if<notification::error>();
        if (last || now - *lastPump >= kPumpInterval) {
            page->ShowHeldDisplay();
            if (open) page->RepaintNow();
            else tvx::pump_messages();
            *lastPump = now;
        }
        return page->SessionEnded() ? notification::result::cancel : answer;
    }
};

bool HasSucceededDirectX(const InstallLog& log) {
    for (const InstallLogEntry* entry = log.m_pOldFirst; entry; entry = entry->next)
        if (entry->kind == InstallLogKind::DirectX && entry->success) return true;
    return false;
}

void AddReadOnly(const CString& path) {
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(path, attributes | FILE_ATTRIBUTE_READONLY);
}

// Creates one shortcut recorded just before and gives the journal its result.
bool MakeShortcut(InstallLog& log, const CString& target, const CString& folder, const CString& name) {
    CString link;
    const bool made = tvx::create_shortcut(target, folder, name, &link);
    log.SetResult(made, made ? link.GetString() : nullptr);
    return made;
}

}  // namespace

bool CDlgInstall::DoInstall() {
    m_bRunning = true;
    m_bSessionEnded = false;
    const tvx::scope_exit ended([this] {
        m_bRunning = false;
        if (std::exchange(m_bShutdownBlocked, false)) UnblockShutdown(::GetAncestor(m_hWnd, GA_ROOT));
    });
    // Nothing escapes the run: it is called from the wizard's button handler.
    try {
        return RunSteps() && !m_bSessionEnded;
    } catch (...) {
        if (m_bSessionEnded) return false;
        try {
            // What the extraction held back comes first, before the failure's own line.
            HoldDisplay(false);
            EndLogLine(false);
            ShowFailure(FormatErrorCode(tvx::make_compress_error_code(tvx::compress_error::unexpected_error)));
        } catch (...) {
        }
        return false;
    }
}

bool CDlgInstall::RunSteps() {
    CInstallApp& app = GetInstallApp();
    const InstallPlatform& platform = GetInstallPlatform();
    app.m_log.m_services.uninstallRoot = platform.uninstallRoot;

    m_strMainProgram.Empty();
    m_strUninstaller.Empty();
    m_bProductPathTouched = false;
    AppendLogText(CString(), false);
    CWaitCursor wait;
    SetStatus(LoadTextString(IDS_PREPARING));

    // The folder page refuses such a folder, but an installed copy's folder reaches the run
    // without it: the engine would refuse the first file beyond MAX_PATH only after the
    // files before it were written.
    if (!InstallFolderFits(app.m_strInstallPath.str(), LongestPathBelowInstallFolder()))
        return FailBeforeChanges(FormatErrorCode(std::error_code(ERROR_FILENAME_EXCED_RANGE, std::system_category())));

    CString error;
    if (!app.MakeTempFolderName(&error)) return FailBeforeChanges(error);
    const CString samples = CString::Message(LoadTextString(IDS_EXAMPLES_FOLDER), GetProductName(true));

    InstallContext context(app.m_strTempFolder.str());
    // Created before the first file is written into it, with an access list of its own: the
    // graphics runtime's setup library is loaded from it by this elevated process. It lies in
    // the user's temporary folder: held open for the run, so that nobody renames it away.
    if (!CreateHeldPrivateFolder(context, context.folder))
        return FailBeforeChanges(
            FormatErrorCode(std::error_code(static_cast<int>(GetLastError()), std::system_category())));

    // The journal's backups go back into the installation and into HKEY_LOCAL_MACHINE: they
    // are made inside the run's private folders, which end with the context.
    app.m_log.m_services.backupFolder = [&context](const wchar_t* path) { return BackupFolder(context, path); };
    const tvx::scope_exit forgetFolders([&app] { app.m_log.m_services.backupFolder = nullptr; });

    // Whatever escapes a step is rolled back here, before the context ends.
    bool mayRollBack = true;
    try {
        return RunChanges(samples, mayRollBack);
    } catch (...) {
        if (mayRollBack) RollBack();
        throw;
    }
}

bool CDlgInstall::RunChanges(const CString& samples, bool& mayRollBack) {
    CInstallApp& app = GetInstallApp();
    SetProgress(0);
    m_progress.ShowWindow(SW_SHOW);

    tvx::imemstream package = OpenInstallPackage();
    ULONGLONG lastPump = 0;
    bool fileOpen = false;
    const tvx::extract_options options{app.m_strInstallPath.str(), samples.str(), app.m_strTempFolder.str(),
                                       PackageCallback{this, &package, &lastPump, &fileOpen}};
    HoldDisplay(true);
    const bool extracted = tvx::extract_package(package, options);
    HoldDisplay(false);
    if (!extracted || m_bSessionEnded) {
        RollBack();
        return false;
    }
    // A package that installs no main program or no uninstaller leaves nothing to register
    // or to uninstall with: it is refused like a damaged one.
    if (m_strMainProgram.IsEmpty() || m_strUninstaller.IsEmpty()) {
        OnPackageError(tvx::make_compress_error_code(tvx::compress_error::unexpected_error), {});
        RollBack();
        return false;
    }

    AddReadOnly(m_strMainProgram);
    AddReadOnly(m_strUninstaller);
    if (app.m_bMenuShortcut || app.m_bDesktopShortcut) CreateShortcuts();
    // The graphics runtime's setup and the registration run handle the window's messages,
    // among them the end of the session, which rolls the run back.
    SetUpGraphicsRuntime();
    if (m_bSessionEnded || !WriteRegistryData() || m_bSessionEnded || !WriteUninstallLog()) return false;

    // The journal has merged the previous installation's entries into its list with the log:
    // from here on a rollback would undo them too.
    mayRollBack = false;
    SetStatus(CString::Message(LoadTextString(IDS_CLICK_TO_CONTINUE), LoadTextString(IDS_NEXT)));
    return true;
}

BOOL CDlgInstall::OnQueryEndSession() {
    if (!m_bRunning || m_bSessionEnded) return CDialog::OnQueryEndSession();
    // The status line says what the run is doing; the system shows it as the reason to wait.
    BlockShutdown(::GetAncestor(m_hWnd, GA_ROOT), CurrentStatus());
    m_bShutdownBlocked = true;
    return FALSE;
}

void CDlgInstall::OnEndSession(BOOL ending) {
    if (!ending || !m_bRunning || m_bSessionEnded) return CDialog::OnEndSession(ending);
    // The process may end as soon as this returns: the run is undone now, not when the steps
    // on the stack below come back.
    m_bSessionEnded = true;
    // The registration program runs the installed main program, which the rollback removes.
    if (m_hRegistration) {
        ::TerminateProcess(m_hRegistration, ERROR_SHUTDOWN_IN_PROGRESS);
        ::WaitForSingleObject(m_hRegistration, kRegistrationEndWait);
    }
    RollBack();
    HoldDisplay(false);
    // The step under way fails; between two steps (or two files) no line awaits a result.
    if (m_bLogLineOpen) EndLogLine(false);
    ShowFailure(FormatErrorCode(std::error_code(ERROR_SHUTDOWN_IN_PROGRESS, std::system_category())));
    // When the session ends during the graphics runtime's setup, this handler runs inside
    // the library's call (its progress callback handles the messages), so the library cannot
    // be freed, nor removed now: the system removes it when it starts next.
    if (g_pInstallContext) RemoveAtEndOfSession(*g_pInstallContext);
}

void CDlgInstall::RollBack() {
    const std::vector<std::wstring> unrestored = GetInstallApp().m_log.Rollback();
    // What the rollback could not put back survives the run's clean-up, where it is.
    if (g_pInstallContext)
        g_pInstallContext->keptBackups.insert(g_pInstallContext->keptBackups.end(), unrestored.begin(),
                                              unrestored.end());
    if (m_bProductPathTouched) RestoreProductPath(GetInstallPlatform().publisherRoot, m_savedProductPath);
    m_bProductPathTouched = false;
}

bool CDlgInstall::CreateShortcuts() {
    CInstallApp& app = GetInstallApp();
    BeginLogLine(IDS_CREATING_SHORTCUTS);
    const CString versioned(GetProductName(false));
    bool made = true;
    if (app.m_bMenuShortcut) {
        app.m_log.AddShortcut(0, app.m_strShortcutPath);
        made = MakeShortcut(app.m_log, m_strMainProgram, app.m_strShortcutPath, versioned) && made;
        app.m_log.AddShortcut(1, app.m_strShortcutPath);
        const CString uninstall = CString::Message(LoadTextString(IDS_UNINSTALL_NAME), GetProductName(true));
        made = MakeShortcut(app.m_log, m_strUninstaller, app.m_strShortcutPath, uninstall) && made;
    }
    if (app.m_bDesktopShortcut) {
        std::wstring folder = RunShellFolder(m_hWnd, CSIDL_COMMON_DESKTOPDIRECTORY);
        if (folder.empty()) folder = RunShellFolder(m_hWnd, CSIDL_DESKTOPDIRECTORY);
        app.m_log.AddShortcut(2, folder.c_str());
        made = MakeShortcut(app.m_log, m_strMainProgram, CString(folder), versioned) && made;
    }
    EndLogLine(made);
    return made;
}

void CDlgInstall::SetUpGraphicsRuntime() {
    CInstallApp& app = GetInstallApp();
    DirectXSetup setup(RunDirectXFolder(app.m_strTempFolder.str()));
    if (!setup.IsAvailable()) return;
    if (app.m_nInstallState != SameVersion && HasSucceededDirectX(app.m_log)) return;
    app.m_log.AddDirectX();
    const CString text = BeginLogLine(IDS_DIRECTX_SETUP);
    const bool succeeded = setup.Run(m_hWnd);
    if (m_bSessionEnded) return;
    app.m_log.SetResult(succeeded, text);
    EndLogLine(succeeded);
}

bool CDlgInstall::WriteRegistryData() {
    CInstallApp& app = GetInstallApp();
    const InstallPlatform& platform = GetInstallPlatform();
    BeginLogLine(IDS_WRITING_REGISTRY);

    UninstallEntry entry;
    entry.displayName = GetProductName(false);
    // Quoted: unquoted, a path with blanks is a command line that may start another program.
    entry.uninstallString = L"\"" + m_strUninstaller + L"\"";
    entry.displayIcon = m_strMainProgram + L",0";
    entry.language = static_cast<DWORD>(app.m_nChosenLanguage >= 0 ? app.m_nChosenLanguage
                                                                   : static_cast<int>(tvx::current_language().index));
    const bool entryWritten = WriteUninstallEntry(app.m_log, platform.uninstallRoot, entry);

    // Not journalled: the value as it was comes back with a rollback of this run.
    m_savedProductPath = SaveProductPath(platform.publisherRoot);
    m_bProductPathTouched = true;
    if (!WriteProductPath(platform.publisherRoot, m_strMainProgram)) {
        RollBack();
        EndLogLine(false);
        ShowFailure(L"-1");
        return false;
    }
    const RegistrationResult registration =
        RunRegistration(app.m_log, app.m_installerMutex, m_strMainProgram, app.m_nInstalledVersion, &m_hRegistration);
    if (m_bSessionEnded) return false;
    if (registration.Succeeded())
        tvx::call_or(platform.notifyAssociationsChanged,
                     [] { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_FLUSH, nullptr, nullptr); });
    EndLogLine(entryWritten && registration.Succeeded());
    return true;
}

bool CDlgInstall::WriteUninstallLog() {
    CInstallApp& app = GetInstallApp();
    BeginLogLine(IDS_WRITING_INSTALL_DATA);
    wchar_t path[MAX_PATH] = {};
    bool placed = m_strUninstaller.GetLength() < MAX_PATH;
    if (placed) {
        lstrcpynW(path, m_strUninstaller, MAX_PATH);
        placed = PathRemoveFileSpecW(path) && PathAppendW(path, kUninstallLogName);
    }
    std::error_code error(ERROR_FILENAME_EXCED_RANGE, std::system_category());
    if (placed && app.m_log.Write(path, app.m_strInstallPath, app.m_strShortcutPath, &error)) {
        EndLogLine(true);
        return true;
    }
    // An installation without its log is one that nothing can remove, and the next setup
    // would take it for none: it is undone as a failed path value is.
    RollBack();
    EndLogLine(false);
    ShowFailure(FormatErrorCode(error));
    return false;
}
