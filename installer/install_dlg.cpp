/*
 * Runs the installation wizard's frame and its pages. OnInitDialog creates the six page dialogs as
 * children and lays them out right of the picture frame, growing the window so that the largest
 * page fits, then shows the start page. ShowPage moves between pages and saves the shown page's
 * data first; OnOK and Back step through it, and on the installation page OnOK calls Install.
 * m_bInstalling is set while RunInstallation pumps messages, and the OK, Back, cancel, close and
 * system menu handlers refuse to leave during that time. Query and end of session messages are
 * passed on to the installation page while it has a window.
 */
#include "installer/install_dlg.h"

#include <cstdlib>
#include <exception>

#include <windows.h>
#include <commctrl.h>

#include "base/handles.h"
#include "base/language.h"
#include "base/messages.h"
#include "installer/about_dlg.h"
#include "installer/install_app.h"

namespace {

// The control's rectangle in PARENT's client coordinates, mapped from the screen; all zero when
// the dialog has no control ID.
RECT ChildRect(const CWnd& parent, int id) {
    RECT rect{};
    if (HWND item = ::GetDlgItem(parent, id)) {
        ::GetWindowRect(item, &rect);
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    }
    return rect;
}

RECT ChildRect(const CWnd& parent, const CWnd& child) {
    RECT rect{};
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

void EnableItem(CWnd& dialog, int id, BOOL enable) {
    if (HWND item = ::GetDlgItem(dialog, id)) ::EnableWindow(item, enable);
}

bool ItemEnabled(const CWnd& dialog, int id) {
    HWND item = ::GetDlgItem(dialog, id);
    return item && ::IsWindowEnabled(item);
}

}  // namespace

CString AboutItemText() {
    CString text = WizardMessage(IDS_ABOUT, GetAppTitle(false));
    if (text.IsEmpty()) return text;
    if (tvx::current_language().right_to_left) return L"..." + text;
    return L"&" + text + L"...";
}

// Only a language replaced by English is stored in m_nChosenLanguage; any other choice resets it
// to -1.
void OnLanguageChanged(int language) {
    CInstallApp& app = GetInstallApp();
    tvx::set_language(static_cast<tvx::language>(language));
    if (!IsInstallerLanguage(static_cast<unsigned>(language))) {
        AfxMessageBox(WizardMessage(IDS_NOT_TRANSLATED, GetProductName(true)), MB_ICONINFORMATION);
        tvx::set_language(tvx::language::english);
        // Text 129 promised the product in this language: the installation stores it.
        app.m_nChosenLanguage = language;
    } else {
        app.m_nChosenLanguage = -1;
    }
    app.UpdateAppName();
    // The cast fails unless the wizard is already the main window; then only the application name
    // changes.
    if (auto* wizard = dynamic_cast<CInstallDlg*>(AfxGetMainWnd())) wizard->ApplyLanguage();
}

// ---------------------------------------------------------------------------------------
// CInstallDlg

BEGIN_MESSAGE_MAP(CInstallDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_GETMINMAXINFO()
    ON_WM_INITMENUPOPUP()
    ON_WM_DESTROY()
    ON_WM_QUERYENDSESSION()
    ON_WM_ENDSESSION()
    ON_BN_CLICKED(IDC_BACK, &CInstallDlg::OnBnClickedBack)
END_MESSAGE_MAP()

CInstallDlg::CInstallDlg(CWnd* parent) : CDialog(IDD_INSTALL_DIALOG, parent) {}

// A window still open at this point is destroyed while the page members are still alive, so
// OnDestroy can destroy their windows before those objects go.
CInstallDlg::~CInstallDlg() {
    if (m_hWnd) DestroyWindow();
}

BOOL CInstallDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(GetAppTitle(true));

    // Maximize and Size are removed because the frame's size comes from its pages' layout.
    if (CMenu* menu = GetSystemMenu(FALSE)) {
        const CString about = AboutItemText();
        if (!about.IsEmpty()) {
            menu->AppendMenu(MF_SEPARATOR);
            menu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
        }
        menu->RemoveMenu(SC_MAXIMIZE, MF_BYCOMMAND);
        menu->RemoveMenu(SC_SIZE, MF_BYCOMMAND);
    }
    if (HICON icon = tvx::ui_icon()) SetIcon(icon, TRUE);

    // The language list is an extended combo box, a class of the common controls that the
    // process start-up does not register.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_USEREX_CLASSES};
    ::InitCommonControlsEx(&controls);
    // Every page is recorded in m_pages, even after a creation has failed. Because of the
    // short-circuit, no page after the first failure is created, and OnDestroy's m_hWnd check
    // skips those pages.
    int index = 0;
    bool created = true;
    ForEachPage([&](CDialog& page) {
        created = created && page.Create(page.m_lpszTemplateName, this);
        m_pages[index++] = &page;
    });
    // A page that cannot be created ends the modal loop with -1.
    if (!created) {
        EndDialog(-1);
        return TRUE;
    }
    LayOutPages();

    ApplyLanguage();
    ShowPage(StartPage);
    // With a newer version installed, Next is disabled and Exit replaces the default button and
    // focus that ShowPage gave to Next.
    if (GetInstallApp().m_nInstallState == NewerInstalled) {
        EnableItem(*this, IDOK, FALSE);
        SetDefID(IDCANCEL);
        GotoDlgCtrl(GetDlgItem(IDCANCEL));
    }
    return TRUE;
}

void CInstallDlg::LayOutPages() {
    // The pages' place: right of the picture frame, above the separator.
    RECT client{};
    GetClientRect(&client);
    const RECT frame = ChildRect(*this, IDC_PICTURE_FRAME);
    const RECT separator = ChildRect(*this, IDC_SEPARATOR);
    // Example: an area of 300x200 whose largest page is 340x210 gives dx 40 and dy 10. The union
    // starts from the area itself, so neither value is ever negative.
    const RECT area{frame.right, client.top, client.right, separator.top};

    RECT united = area;
    ForEachPage([&](CDialog& page) {
        page.SetWindowPos(nullptr, united.left, united.top, 0, 0,
                          SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        const RECT placed = ChildRect(*this, page);
        ::UnionRect(&united, &united, &placed);
    });
    const int dx = Width(united) - Width(area);
    const int dy = Height(united) - Height(area);

    RECT window{};
    GetWindowRect(&window);
    SetWindowPos(nullptr, 0, 0, Width(window) + dx, Height(window) + dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    // Each page gets the common size, and AdjustLayout receives that page's own growth from its
    // size before the move.
    ForEachPage([&](auto& page) {
        const RECT before = ChildRect(*this, page);
        page.MoveWindow(&united, FALSE);
        page.AdjustLayout(Width(united) - Width(before), Height(united) - Height(before));
    });
    // The picture frame, the separator and the three buttons follow the pages' growth by dx and
    // dy.
    MoveDlgItem(*this, IDC_PICTURE_FRAME, 0, 0, 0, dy);
    MoveDlgItem(*this, IDC_SEPARATOR, 0, dy, dx, 0);
    for (int id : {IDC_BACK, IDOK, IDCANCEL}) MoveDlgItem(*this, id, dx, dy, 0, 0);
}

void CInstallDlg::ApplyLanguage() {
    SetWindowText(GetAppTitle(true));
    if (CMenu* menu = GetSystemMenu(FALSE)) {
        const CString about = AboutItemText();
        if (!about.IsEmpty()) menu->ModifyMenu(IDM_ABOUTBOX, MF_BYCOMMAND | MF_STRING, IDM_ABOUTBOX, about);
    }
    UpdateButtons();
    // Pages without a window are skipped. This covers a call made before they are created or after
    // a creation has failed.
    ForEachPage([](auto& page) {
        if (page.m_hWnd) page.ApplyLanguage();
    });
}

void CInstallDlg::UpdateButtons() {
    const bool done = GetInstallApp().m_bDone;
    const bool install = m_nCurrentPage == InstallPage && !done;
    // Next reads Install only on the installation page before a completed run; after the run it
    // reads Next again, and Cancel becomes Exit.
    SetDlgItemText(IDOK, install ? LoadTextString(IDS_INSTALL) : LoadTextString(IDS_NEXT) + L"  >");
    SetDlgItemText(IDC_BACK, L"<  " + LoadTextString(IDS_BACK));
    SetDlgItemText(IDCANCEL, done ? LoadTextString(IDS_EXIT) : LoadTextString(IDS_CANCEL));
}

void CInstallDlg::ShowPage(int page) {
    if (page < 0 || page >= page_count) return;
    const CInstallApp& app = GetInstallApp();
    if (m_nCurrentPage != -1) {
        CDialog* shown = m_pages[m_nCurrentPage];
        // If the shown page's validation fails, that page stays and nothing else changes.
        if (!shown->UpdateData(TRUE)) return;
        shown->ShowWindow(SW_HIDE);
    }
    // Quick mode steps over the folder and shortcut pages. From ModePage (1), forward goes 2, 3,
    // then lands on 4; from InstallPage, back goes 3, 2, then lands on 1. The first call starts
    // from -1, so it goes forward.
    if (!app.m_bAdvanced && page != m_nCurrentPage) {
        while (page == PathPage || page == ShortcutPage) page += page > m_nCurrentPage ? 1 : -1;
    }
    // Showing the page already shown, as Install does, keeps what that page shows.
    if (page != m_nCurrentPage) m_pages[page]->UpdateData(FALSE);
    m_nCurrentPage = page;
    m_pages[page]->ShowWindow(SW_SHOW);
    UpdateButtons();

    // Back is enabled past the start page until a run completes; after that, only on the end page.
    // Example: done on page 4 gives false, and on page 5 gives true.
    const bool back = (page > StartPage && !app.m_bDone) || page > InstallPage;
    const bool next = page < EndPage;
    EnableItem(*this, IDC_BACK, back);
    EnableItem(*this, IDOK, next);
    const int focus = next ? IDOK : IDCANCEL;
    SetDefID(focus);
    GotoDlgCtrl(GetDlgItem(focus));
}

void CInstallDlg::OnBnClickedBack() {
    // The system may deliver the command of a disabled button (a keyboard shortcut, a
    // posted click): only an enabled Back goes back.
    if (m_bInstalling || !ItemEnabled(*this, IDC_BACK)) return;
    ShowPage(m_nCurrentPage - 1);
}

void CInstallDlg::OnOK() {
    // Enter reaches this also while Next is disabled (a newer version installed, the end
    // page, the installation running).
    if (m_bInstalling || !ItemEnabled(*this, IDOK)) return;
    if (m_nCurrentPage == InstallPage && !GetInstallApp().m_bDone) Install();
    else ShowPage(m_nCurrentPage + 1);
}

bool CInstallDlg::RunInstallation() { return m_dlgInstall.DoInstall(); }

void CInstallDlg::Install() {
    CInstallApp& app = GetInstallApp();
    // While the run lasts, no button and no Close command can end the wizard. The scope_exit
    // enables Close and Exit again on every way out, including the rethrow.
    for (int id : {IDC_BACK, IDOK, IDCANCEL}) EnableItem(*this, id, FALSE);
    CMenu* menu = GetSystemMenu(FALSE);
    if (menu) menu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    m_bInstalling = true;
    // The run pumps messages: whatever ends it, the wizard can be closed again.
    tvx::scope_exit finished([&] {
        m_bInstalling = false;
        if (CMenu* current = GetSystemMenu(FALSE)) current->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
        EnableItem(*this, IDCANCEL, TRUE);
    });
    // The exception is held until m_bDone, m_bRunFailed and the buttons reflect the failed run.
    std::exception_ptr failure;
    bool done = false;
    try {
        done = RunInstallation();
    } catch (...) {
        failure = std::current_exception();
    }
    app.m_bDone = done;
    app.m_bRunFailed = !done;
    m_bInstalling = false;
    // Showing the installation page again re-texts the buttons and sets Back and Next for the
    // outcome, without reloading the page.
    ShowPage(InstallPage);
    // An exception is a failed run; it is reported where the window's messages end.
    if (failure) std::rethrow_exception(failure);
}

void CInstallDlg::OnCancel() {
    // Escape, Alt+F4 and the Close command arrive here even with Exit disabled.
    if (m_bInstalling) return;
    const CInstallApp& app = GetInstallApp();
    const int state = app.m_nInstallState;
    // No confirmation is asked after a completed run, with a newer version installed, or on the
    // start page when the same version is installed.
    const bool ask = !app.m_bDone && state != NewerInstalled && !(state == SameVersion && m_nCurrentPage == StartPage);
    if (ask && AfxMessageBox(LoadTextString(IDS_CONFIRM_EXIT), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
    // IDOK tells the caller that the installation completed.
    EndDialog(app.m_bDone ? IDOK : IDCANCEL);
}

void CInstallDlg::OnSysCommand(UINT id, LPARAM lParam) {
    // The system uses the low four bits of system command IDs, so the ID is masked before it is
    // compared.
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about(this);
        about.DoModal();
        return;
    }
    if ((id & 0xFFF0) == SC_CLOSE && m_bInstalling) return;
    CDialog::OnSysCommand(id, lParam);
}

void CInstallDlg::OnInitMenuPopup(CMenu* menu, UINT index, BOOL sysMenu) {
    CDialog::OnInitMenuPopup(menu, index, sysMenu);
    if (!sysMenu || menu == nullptr) return;
    const bool minimized = IsIconic();
    // Minimize and Restore follow the iconic state. Close is greyed again during the run, since
    // the system can enable it when the menu opens.
    menu->EnableMenuItem(SC_MINIMIZE, MF_BYCOMMAND | (minimized ? MF_GRAYED : MF_ENABLED));
    menu->EnableMenuItem(SC_RESTORE, MF_BYCOMMAND | (minimized ? MF_ENABLED : MF_GRAYED));
    if (m_bInstalling) menu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
}

void CInstallDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
    CDialog::OnGetMinMaxInfo(info);
    WINDOWPLACEMENT placement{};
    if (!GetWindowPlacement(&placement)) return;
    const RECT& normal = placement.rcNormalPosition;
    // Maximizing keeps the window at its normal size and place.
    info->ptMaxSize = {Width(normal), Height(normal)};
    info->ptMaxPosition = {normal.left, normal.top};
}

BOOL CInstallDlg::OnQueryEndSession() {
    if (!m_dlgInstall.m_hWnd) return CDialog::OnQueryEndSession();
    // The original lParam is passed on so the installation page sees the same end-of-session
    // reasons.
    return static_cast<BOOL>(m_dlgInstall.SendMessage(WM_QUERYENDSESSION, 0, GetCurrentMessage()->lParam));
}

void CInstallDlg::OnEndSession(BOOL ending) {
    if (m_dlgInstall.m_hWnd) m_dlgInstall.SendMessage(WM_ENDSESSION, ending, GetCurrentMessage()->lParam);
    CDialog::OnEndSession(ending);
}

void CInstallDlg::OnDestroy() {
    // Pages are destroyed in reverse creation order before the frame itself. The null check covers
    // a wizard whose OnInitDialog never filled m_pages.
    for (int i = page_count - 1; i >= 0; --i)
        if (m_pages[i] && m_pages[i]->m_hWnd) m_pages[i]->DestroyWindow();
    CDialog::OnDestroy();
}
