// The installation page: its controls, the options summary, the run's log and the handlers
// of the package engine's notifications. The run's steps are in dlg_install_run.cpp.
#include "installer/dlg_install.h"

#include <string_view>
#include <system_error>
#include <utility>

#include <shlwapi.h>

#include "base/files.h"
#include "base/handles.h"
#include "installer/install_app.h"
#include "installer/install_context.h"
#include "installer/install_run.h"
#include "installer/wizard_pages.h"

BEGIN_MESSAGE_MAP(CDlgInstall, CDialog)
    ON_WM_QUERYENDSESSION()
    ON_WM_ENDSESSION()
END_MESSAGE_MAP()

namespace {

constexpr wchar_t kLineEnd[] = L"\r\n";

// Whether the full path PATH (as the package engine gives it) lies below FOLDER, as the system
// resolves that.
bool IsBelow(std::wstring_view path, const std::wstring& folderPath) {
    const std::wstring full = tvx::full_path(folderPath).value_or(folderPath);
    std::wstring_view folder = full;
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.remove_suffix(1);
    return path.size() > folder.size() + 1 && (path[folder.size()] == L'\\' || path[folder.size()] == L'/') &&
           ::CompareStringOrdinal(path.data(), static_cast<int>(folder.size()), folder.data(),
                                  static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

CDlgInstall::CDlgInstall(CWnd* parent) : CDialog(IDD, parent) {}

BOOL CDlgInstall::OnInitDialog() {
    CDialog::OnInitDialog();
    // The log holds a line per file: an edit takes 30,000 characters unless told otherwise,
    // and drops what goes past them without a word. Zero lifts the limit.
    m_editLog.SetLimitText(0);
    m_progress.SetRange32(0, 100);
    m_progress.ShowWindow(SW_HIDE);
    return TRUE;
}

void CDlgInstall::ApplyLanguage() {
    SetStatus(CString::Message(LoadTextString(IDS_CLICK_TO_INSTALL), LoadTextString(IDS_INSTALL)));
}

void CDlgInstall::AdjustLayout(int dx, int dy) {
    MoveDlgItem(*this, IDC_LOG, 0, 0, dx, dy);
    MoveDlgItem(*this, IDC_PROGRESS, 0, dy, dx, 0);
    MoveDlgItem(*this, IDC_STATUS, 0, dy, dx, 0);
}

void CDlgInstall::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LOG, m_editLog);
    DDX_Control(dx, IDC_PROGRESS, m_progress);
    if (!dx->m_bSaveAndValidate && !GetInstallApp().m_bDone) ShowOptionsSummary();
}

void CDlgInstall::ShowOptionsSummary() {
    const CInstallApp& app = GetInstallApp();
    m_editLog.SetWindowText(L"");
    AppendLogText(CString::Message(LoadTextString(IDS_INSTALLATION_OF), GetProductName(false)) + kLineEnd, false);
    AppendLogText(LoadTextString(IDS_INSTALL_OPTIONS), true);
    AppendLogText(CString::Message(LoadTextString(IDS_OPTION_FOLDER), QuoteIfBlank(app.m_strInstallPath)) + kLineEnd,
                  false);
    if (app.m_bMenuShortcut)
        AppendLogText(
            CString::Message(LoadTextString(IDS_OPTION_MENU_SHORTCUT), QuoteIfBlank(app.m_strShortcutPath)) + kLineEnd,
            false);
    if (app.m_bDesktopShortcut) AppendLogText(LoadTextString(IDS_OPTION_DESKTOP_SHORTCUT) + kLineEnd, false);
    // Back to the first line; the box answers 0 once it is there, or when it cannot scroll.
    for (int first = m_editLog.GetFirstVisibleLine(), last = first + 1; first > 0 && first < last;
         last = first, first = m_editLog.GetFirstVisibleLine())
        m_editLog.LineScroll(-1);
}

void CDlgInstall::AppendLogText(CString text, bool heading) {
    if (text.IsEmpty() || heading) {
        RECT client{};
        m_editLog.GetClientRect(&client);
        const DWORD margins = m_editLog.GetMargins();
        const int usable = client.right - client.left - LOWORD(margins) - HIWORD(margins) - 2;
        const CString framed = text.IsEmpty() ? CString() : L" " + text + L" ";

        HDC dc = ::GetDC(m_editLog.m_hWnd);
        const tvx::scope_exit release([&] { ::ReleaseDC(m_editLog.m_hWnd, dc); });
        const HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
        SIZE dash{}, extent{};
        ::GetTextExtentPoint32W(dc, L"-", 1, &dash);
        if (!framed.IsEmpty()) ::GetTextExtentPoint32W(dc, framed, framed.GetLength(), &extent);
        ::SelectObject(dc, previous);
        text = DashLine(framed, DashCount(usable, extent.cx, dash.cx));
    }
    if (m_bHoldDisplay) m_strHeldLog += text;
    else InsertLogText(text);
}

void CDlgInstall::InsertLogText(const CString& text) {
    const int end = m_editLog.GetWindowTextLength();
    m_editLog.SetSel(end, end);
    m_editLog.ReplaceSel(text, FALSE);
    m_editLog.LineScroll(1);
}

void CDlgInstall::HoldDisplay(bool hold) {
    m_bHoldDisplay = hold;
    if (!hold) ShowHeldDisplay();
}

void CDlgInstall::ShowHeldDisplay() {
    const bool hold = std::exchange(m_bHoldDisplay, false);
    const tvx::scope_exit restore([&] { m_bHoldDisplay = hold; });
    if (std::exchange(m_bStatusHeld, false)) SetStatus(m_strHeldStatus, m_bHeldStatusIsPath);
    if (std::exchange(m_bProgressHeld, false)) SetProgress(m_nProgressShown);
    if (!m_strHeldLog.IsEmpty()) {
        const CString text = m_strHeldLog;
        m_strHeldLog.Empty();
        InsertLogText(text);
    }
}

void CDlgInstall::SetStatus(const CString& text, bool path) {
    if (m_bHoldDisplay) {
        m_strHeldStatus = text;
        m_bHeldStatusIsPath = path;
        m_bStatusHeld = true;
    } else if (path) {
        ::PathSetDlgItemPathW(m_hWnd, IDC_STATUS, text);
    } else {
        SetDlgItemText(IDC_STATUS, text);
    }
}

CString CDlgInstall::CurrentStatus() const {
    if (m_bStatusHeld) return m_strHeldStatus;
    CString text;
    GetDlgItemText(IDC_STATUS, text);
    return text;
}

void CDlgInstall::RepaintNow() {
    ::RedrawWindow(::GetAncestor(m_hWnd, GA_ROOT), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void CDlgInstall::SetProgress(int percent) {
    m_nProgressShown = percent;
    if (m_bHoldDisplay) m_bProgressHeld = true;
    else m_progress.SetPos(percent);
}

void CDlgInstall::EndLogLine(bool succeeded) {
    AppendLogText(LoadTextString(succeeded ? IDS_LOG_OK : IDS_LOG_FAILED) + kLineEnd, false);
}

void CDlgInstall::ShowFailure(const CString& codeText) {
    SetStatus(CString::Message(LoadTextString(IDS_INSTALL_FAILED), codeText));
}

bool CDlgInstall::FailBeforeChanges(const CString& codeText) {
    ShowFailure(codeText);
    AppendLogText(CString::Message(LoadTextString(IDS_INSTALL_FAILED), codeText) + kLineEnd, false);
    return false;
}

CString CDlgInstall::BeginLogLine(UINT textId) {
    const CString text = LoadTextString(textId);
    SetStatus(text);
    AppendLogText(text, false);
    return text;
}

tvx::notification::result CDlgInstall::OnPackageStart(std::istream& package) {
    BeginLogLine(IDS_PREPARING);
    // The test takes as long as a decompression: its line is shown, and painted, before it.
    // Painting handles no other message, so nothing can re-enter the run here.
    ShowHeldDisplay();
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (!tvx::test_package(package))
        throw std::system_error(tvx::make_compress_error_code(tvx::compress_error::package_test_failed));
    package.clear();
    package.seekg(0, std::ios_base::beg);
    EndLogLine(true);
    return tvx::notification::result::proceed;
}

tvx::notification::result CDlgInstall::OnPackageFileBegin(const tvx::package_entry& entry) {
    CInstallApp& app = GetInstallApp();
    const CString destination(entry.destination.wstring());
    const bool userData = entry.type == tvx::package_file_type::user_data;
    const bool exists = userData && tvx::is_existing_file(destination);
    const bool known = userData && app.m_log.IsKnownFile(destination);

    switch (DecideFile(entry.type, app.m_nInstallState, exists, known)) {
    case FileDecision::Skip:
        return tvx::notification::result::skip;
    case FileDecision::KeepExisting:
        app.m_log.AddFile(destination, static_cast<int>(entry.type), true);
        app.m_log.SetResult(true, nullptr);
        [[fallthrough]];
    case FileDecision::KeepKnown:
        RunGrantAccess(destination.str(), kUserDataAccess, 0);
        return tvx::notification::result::skip;
    case FileDecision::WriteTemporary:
        if (g_pInstallContext) {
            // A temporary file is not journalled and goes with the run's temporary folder: one
            // elsewhere would replace a file that nothing puts back, and leave the folders it
            // needed. A package that places one there is refused like a damaged one.
            if (!IsBelow(destination.str(), g_pInstallContext->folder))
                throw std::system_error(tvx::make_compress_error_code(tvx::compress_error::unexpected_error));
            g_pInstallContext->files.push_back(destination.str());
        }
        break;
    case FileDecision::Write:
        if (entry.type == tvx::package_file_type::main_program) m_strMainProgram = destination;
        if (entry.type == tvx::package_file_type::uninstaller) m_strUninstaller = destination;
        app.m_log.AddFile(destination, static_cast<int>(entry.type), userData);
        break;
    }
    const CString text = CString::Message(LoadTextString(IDS_COPYING_FILE), QuoteIfBlank(destination));
    SetStatus(text, true);
    AppendLogText(text, false);
    return tvx::notification::result::proceed;
}

tvx::notification::result CDlgInstall::OnPackageFileEnd(const tvx::package_entry& entry) {
    if (entry.type == tvx::package_file_type::user_data) RunGrantAccess(entry.destination.wstring(), kUserDataAccess, 0);
    if (entry.type != tvx::package_file_type::temporary) GetInstallApp().m_log.SetResult(true, nullptr);
    EndLogLine(true);
    return tvx::notification::result::proceed;
}

tvx::notification::result CDlgInstall::OnPackageProgress(std::uint64_t done, std::uint64_t total) {
    // The bar is changed only when its position moves.
    const int percent = ProgressPercent(done, total);
    if (percent != m_nProgressShown) SetProgress(percent);
    return tvx::notification::result::proceed;
}

tvx::notification::result CDlgInstall::OnPackageError(const std::error_code& code, const std::filesystem::path&) {
    // The end of the session stopped the extraction after the run was rolled back: its line
    // and status are written.
    if (m_bSessionEnded) return tvx::notification::result::cancel;
    GetInstallApp().m_log.SetResult(false, nullptr);
    EndLogLine(false);
    ShowFailure(FormatErrorCode(code));
    return tvx::notification::result::cancel;
}
