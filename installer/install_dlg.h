#pragma once
// The wizard frame: one modal dialog that shows its six pages one at a time between the
// side picture and the separator, with Back, Next and Exit below. Next runs the
// installation on the installation page; the system menu opens the about box; the first
// page's language list re-texts the frame and every page (OnLanguageChanged).
#include <array>

#include "classlib/classlib.h"
#include "installer/dlg_install.h"
#include "installer/wizard_pages.h"
#include "resources/resource.h"

class CInstallDlg : public CDialog {
public:
    static constexpr int page_count = 6;
    enum Page : int { StartPage = 0, ModePage = 1, PathPage = 2, ShortcutPage = 3, InstallPage = 4, EndPage = 5 };

    explicit CInstallDlg(CWnd* parent = nullptr);
    ~CInstallDlg() override;

    // Texts of the frame, of its about item and buttons, then of every page, in the language
    // in force.
    void ApplyLanguage();
    // Texts of Back, Next and Exit for the page shown and the installation's outcome.
    void UpdateButtons();
    // Leaves the page shown (when its data can be saved) for page PAGE; in quick mode the
    // folder and shortcut pages are skipped in the direction of travel.
    void ShowPage(int page);

    int GetCurrentPage() const noexcept { return m_nCurrentPage; }
    CDialog* GetPage(int page) const noexcept { return page >= 0 && page < page_count ? m_pages[page] : nullptr; }
    // True while the installation runs inside Next.
    bool IsInstalling() const noexcept { return m_bInstalling; }

    CDlgStart m_dlgStart;
    CDlgMode m_dlgMode;
    CDlgPath m_dlgPath;
    CDlgShortcut m_dlgShortcut;
    CDlgInstall m_dlgInstall;
    CDlgEnd m_dlgEnd;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // The installation run of the installation page; true when it completed.
    virtual bool RunInstallation();

    void OnSysCommand(UINT id, LPARAM lParam);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    void OnInitMenuPopup(CMenu* menu, UINT index, BOOL sysMenu);
    void OnDestroy();
    void OnBnClickedBack();
    // The end of the session comes to the top-level window; the installation page answers
    // it, since only its run has something to refuse it for or to undo.
    BOOL OnQueryEndSession();
    void OnEndSession(BOOL ending);

    std::array<CDialog*, page_count> m_pages{};
    int m_nCurrentPage = -1;

    DECLARE_MESSAGE_MAP()

private:
    // Calls F with each page object, in page order.
    template <typename F> void ForEachPage(F&& f) {
        f(m_dlgStart);
        f(m_dlgMode);
        f(m_dlgPath);
        f(m_dlgShortcut);
        f(m_dlgInstall);
        f(m_dlgEnd);
    }
    void LayOutPages();
    void Install();

    bool m_bInstalling = false;
};

// The about item of the frame's system menu in the language in force: text 3 with an
// access key and "..." after it in a left-to-right language ("&About 'Installer'..."), with
// "..." before it and no access key in a right-to-left one; empty when the text is empty.
CString AboutItemText();

// Makes LANGUAGE (a language index) the language in force, as chosen on the first page: a
// language without setup texts is announced and replaced by English, and remembered as the
// user's choice. Renames the application and re-texts the wizard.
void OnLanguageChanged(int language);
