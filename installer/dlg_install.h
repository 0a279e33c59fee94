#pragma once
// The fifth wizard page, the installation page: its log box, progress bar and status line,
// the options summary shown before the run, and the installation run itself (DoInstall),
// which the wizard's Next handler calls when the user clicks Install.
#include <cstdint>
#include <filesystem>
#include <istream>
#include <system_error>

#include "classlib/controls.h"
#include "classlib/dialog.h"
#include "installer/install_run.h"
#include "installer/package.h"
#include "resources/resource.h"

class CDlgInstall : public CDialog {
public:
    enum { IDD = IDD_INSTALL };

    explicit CDlgInstall(CWnd* parent = nullptr);

    // Installs the product: extracts the package into place, creates the shortcuts, sets up
    // the graphics runtime, writes the uninstall entry and the product's path value, runs
    // the product's registration and writes the uninstall log. True when the run completed
    // (a step that only ends its log line with "Failed" does not make it false); a failed
    // extraction or product path value is rolled back. Never throws.
    bool DoInstall();

    // Appends TEXT to the log. An empty TEXT, or a HEADING, becomes a line of dashes as wide
    // as the log box with the heading in its middle.
    void AppendLogText(CString text, bool heading);

    // While HOLD is set, the log's new texts, the status line and the progress bar are kept
    // back until ShowHeldDisplay (clearing HOLD shows them): every change of a control is a
    // call of the window system, and while the package streams by each such call stalls
    // the decompressor for longer than the change is worth.
    void HoldDisplay(bool hold);
    void ShowHeldDisplay();

    BOOL OnInitDialog() override;
    // Re-texts the page in the language in force.
    void ApplyLanguage();
    // The wizard's frame grew by DX and DY pixels: the log box grows, the progress bar and
    // the status line grow in width and move down.
    void AdjustLayout(int dx, int dy);

    // The package engine's notifications, one handler each.
    tvx::notification::result OnPackageStart(std::istream& package);
    tvx::notification::result OnPackageFileBegin(const tvx::package_entry& entry);
    tvx::notification::result OnPackageFileEnd(const tvx::package_entry& entry);
    tvx::notification::result OnPackageProgress(std::uint64_t done, std::uint64_t total);
    tvx::notification::result OnPackageError(const std::error_code& code, const std::filesystem::path& path);

    // True from Install until the run's last step has ended.
    bool IsRunning() const noexcept { return m_bRunning; }
    // The session ended during the run, which was rolled back then: the rest of the run
    // changes nothing more.
    bool SessionEnded() const noexcept { return m_bSessionEnded; }
    // Paints the wizard now, without handling any other message: for the times the run must
    // not answer one, while the package engine holds a file open.
    void RepaintNow();

    CEdit m_editLog;
    CProgressCtrl m_progress;
    CString m_strMainProgram;  // the installed main program, from the package during a run
    CString m_strUninstaller;  // the installed uninstaller, likewise

protected:
    // Binds the controls; loading the page before a successful run rebuilds the log as the
    // summary of the chosen options.
    void DoDataExchange(CDataExchange* dx) override;
    // While the run goes on, the session may not end: the answer is no, and the system
    // hears why in the status line's words. A session that ends all the same (a forced
    // shutdown) rolls the run back before the answer, as a failed step does: the journal,
    // the product's path value, the run's temporary folder, and the registration program
    // first when it runs. Outside the run, the default answers.
    BOOL OnQueryEndSession();
    void OnEndSession(BOOL ending);

    DECLARE_MESSAGE_MAP()

private:
    bool RunSteps();
    // The steps that change the machine, inside the run's temporary folder; MAY_ROLL_BACK
    // turns false once the uninstall log is written and the journal holds the merged list.
    bool RunChanges(const CString& samples, bool& mayRollBack);
    // Undoes the run: the journal's entries, and the product's path value when the run
    // wrote it.
    void RollBack();
    // Shows TEXT in the status line; a PATH text is shortened to fit the control.
    void SetStatus(const CString& text, bool path = false);
    void InsertLogText(const CString& text);
    // Shows text TEXT_ID (a French id, see LoadText) in the status line and begins a log
    // line with it; answers the text.
    CString BeginLogLine(UINT textId);
    // Appends text 11 ("OK") or 12 ("Failed") and CR LF, ending the log line.
    void EndLogLine(bool succeeded);
    // Ends the run with text 121 of CODE_TEXT in the status line.
    void ShowFailure(const CString& codeText);
    // A failure before anything was changed: text 121 of CODE_TEXT in the status line and as
    // the log's line, ended by CR LF. Answers false, the run's result.
    bool FailBeforeChanges(const CString& codeText);
    // The status line's text, also while it is held back.
    CString CurrentStatus() const;
    bool CreateShortcuts();
    void SetUpGraphicsRuntime();
    bool WriteRegistryData();
    // The installation-data step; a log that cannot be written rolls the run back, which
    // then fails with the log's error.
    bool WriteUninstallLog();
    void ShowOptionsSummary();
    void SetProgress(int percent);

    // The progress bar's position as last set or held back: the bar is changed only when it
    // moves, since asking the bar for its position costs a call of the window system.
    int m_nProgressShown = 0;
    // The product's path value before this run wrote it, and whether it did.
    SavedProductPath m_savedProductPath;
    bool m_bProductPathTouched = false;

    bool m_bRunning = false;
    bool m_bSessionEnded = false;
    bool m_bShutdownBlocked = false;  // the system was given a reason to wait for the run
    // The registration program while the run waits for it; null at other times.
    HANDLE m_hRegistration = nullptr;

    bool m_bHoldDisplay = false;
    CString m_strHeldLog;     // text for the log box
    CString m_strHeldStatus;  // text for the status line
    bool m_bStatusHeld = false;
    bool m_bHeldStatusIsPath = false;
    bool m_bProgressHeld = false;  // m_nProgressShown is not on the bar yet
};
