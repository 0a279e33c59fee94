/*
 * Runs the setup's start-up in a fixed order: the processor flag, the installer mutex, the
 * language and application name, administrator rights, the product's running instances, then the
 * installed copy's state, the previous log and the default folders, and last the modal wizard.
 * Every path returns FALSE, so the process always ends here and ExitInstance gives the exit code
 * from m_bDone and m_bRunFailed.
 */
#include "installer/install_app_init.h"

#include <optional>

#include <shlobj.h>
#include <shlwapi.h>

#include "base/application.h"
#include "base/messages.h"
#include "base/security.h"
#include "base/startup.h"
#include "base/version_info.h"
#include "installer/install_dlg.h"
#include "resources/resource.h"

BOOL CInstallApp::InitInstance() {
    // CheckCpuSupport ends the process itself when SSE2 is missing, so a flag still false here
    // means that check never ran.
    if (!g_bCpuSupported) {
        tvx::error_box(E_UNEXPECTED);
        return FALSE;
    }
    // Held from here to the end of the process, but for the installed program's registration.
    if (!m_installerMutex.try_lock()) {
        tvx::error_box(ERROR_BUSY);
        return FALSE;
    }
    CWinApp::InitInstance();

    const StartupLanguage language =
        ChooseStartupLanguage(tvx::default_language(kAcceptedLanguages), ReadStoredLanguage());
    // The language must be in force, and UpdateAppName called, before any message below, so that
    // the administrator and close-product boxes use its texts and caption.
    tvx::set_language(language.inForce);
    m_nChosenLanguage = language.chosen;
    UpdateAppName();

    if (!tvx::is_admin()) {
        AfxMessageBox(LoadText(IDS_NEED_ADMIN), MB_ICONEXCLAMATION);
        return FALSE;
    }
    // The setup itself holds one unit of the product's running-instance semaphore.
    while (tvx::instance_count() > 1) {
        CString text;
        text.FormatMessage(LoadText(IDS_CLOSE_PRODUCT), GetProductName(true));
        // Retry counts the instances again; any other answer ends the run, and with m_bDone and
        // m_bRunFailed both false the exit code is 1602.
        if (AfxMessageBox(text, MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY) return FALSE;
    }

    const std::wstring installedExe = GetInstalledExePath();
    std::optional<tvx::version_info> installed;
    if (!installedExe.empty()) installed.emplace(installedExe);
    const std::uint64_t installedVersion = installed ? installed->file_version() : 0;
    const InstallState state = InstallStateOf(installed ? &*installed : nullptr);
    m_nInstallState = state;
    // installed is engaged here, because InstallStateOf gives NewerInstalled or Update only for a
    // non-null version_info.
    if (state == NewerInstalled || state == Update) m_strInstalledVersion = installed->full_name();
    if (state == Update) m_nInstalledVersion = installedVersion;

    if (state == SameVersion || state == Update) {
        const std::wstring oldLog = FindOldUninstallLog();
        if (!oldLog.empty()) {
            m_log.Read(oldLog.c_str());
            m_strShortcutPath = m_log.m_shortcutPath;
        }
    } else {
        m_log.Read(nullptr);
    }

    m_strInstallPath = DefaultInstallFolder(state, m_log.m_installPath, installedExe, ShellFolder(CSIDL_PROGRAM_FILES));
    // A shortcut folder from the previous log wins; otherwise the all-users Programs menu, or the
    // user's own when the system has none.
    if (m_strShortcutPath.IsEmpty()) {
        std::wstring programs = ShellFolder(CSIDL_COMMON_PROGRAMS);
        if (programs.empty()) programs = ShellFolder(CSIDL_PROGRAMS);
        m_strShortcutPath = PublisherProductFolder(programs);
    }

    // The wizard's choices start from these defaults on each run, whatever the previous log held.
    m_bMenuShortcut = true;
    m_bDesktopShortcut = true;
    m_bAdvanced = false;

    CInstallDlg wizard;
    m_pMainWnd = &wizard;
    wizard.DoModal();
    // The wizard's window is gone; the pointer must not outlive the object.
    m_pMainWnd = nullptr;
    return FALSE;
}
