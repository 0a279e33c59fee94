/*
 * Moves values between a dialog's controls and its members, and runs dialogs modally or modeless.
 * Each DDX_ function prepares its control through CDataExchange, which remembers it, then either
 * loads the control or reads and checks it. A DDV_ check that follows works on that remembered
 * control. A failing check shows a message and throws CUserException through Fail. DoModal
 * disables the owner, creates the dialog through the creation hook and AfxDlgProc, and runs its
 * own loop until EndDialog sets m_bEndModal; a scope guard restores the owner and destroys the
 * window on every way out.
 */
#include "classlib/dialog.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>

#include "classlib/app.h"
#include "classlib/controls.h"
#include "classlib/internal.h"
#include "classlib/thread_state.h"

using classlib::details::this_thread;

// ---------------------------------------------------------------------------------------
// Data exchange

HWND CDataExchange::PrepareCtrl(int id) {
    HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
    if (control == nullptr) throw std::invalid_argument("dialog data exchange: no control " + std::to_string(id));
    // Remembered so that a DDV_ check called right after this DDX_ call, and Fail, act on this
    // control.
    m_idLastControl = control;
    return control;
}

void CDataExchange::Fail() {
    // While loading the controls there is no typed value to return to, so the focus is left alone.
    if (!m_bSaveAndValidate) throw CUserException();
    if (m_idLastControl) {
        ::SetFocus(m_idLastControl);
        // Selecting the whole text of an edit lets the user retype the refused value at once.
        if (classlib::details::is_window_class(m_idLastControl, L"Edit")) ::SendMessageW(m_idLastControl, EM_SETSEL, 0, -1);
    }
    throw CUserException();
}

namespace {

// The message is shown before Fail throws, because Fail never returns.
void fail_with(CDataExchange* dx, const CString& message) {
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    dx->Fail();
}

CString window_text(HWND wnd) {
    CString text;
    CWnd::FromHandle(wnd)->GetWindowText(text);
    return text;
}

bool is_radio_button(HWND wnd) {
    // A control may call itself a radio button through its dialog code, or only through its button
    // style; either counts.
    if (::SendMessageW(wnd, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) return true;
    auto kind = ::GetWindowLongPtrW(wnd, GWL_STYLE) & BS_TYPEMASK;
    return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}

}  // namespace

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    if (control.m_hWnd != nullptr) return;  // bound by an earlier exchange
    HWND wnd = dx->PrepareCtrl(id);
    if (!control.SubclassWindow(wnd))
        throw std::invalid_argument("dialog data exchange: control " + std::to_string(id) + " is bound already");
}

// The text goes over unchanged in both directions; no check is made here.
void DDX_Text(CDataExchange* dx, int id, CString& value) {
    HWND wnd = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) value = window_text(wnd);
    else ::SetWindowTextW(wnd, value);
}

namespace {

// A number typed into an edit, within [MINIMUM, MAXIMUM]; the check fails with MESSAGE
// otherwise.
template <typename T>
void exchange_number(CDataExchange* dx, int id, T& value, long long minimum, long long maximum, const wchar_t* message) {
    HWND wnd = dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        ::SetWindowTextW(wnd, std::to_wstring(value).c_str());
        return;
    }
    // Trim lets " 42 " pass. A text such as "12x" leaves END at 'x' and fails.
    CString text = window_text(wnd).Trim();
    wchar_t* end = nullptr;
    // wcstoll reports overflow only by setting errno, so an earlier ERANGE must not linger.
    errno = 0;
    long long parsed = wcstoll(text, &end, 10);
    // The range is checked in long long: for int, "3000000000" parses fine but exceeds INT_MAX and
    // is refused, so the cast below never truncates.
    if (text.IsEmpty() || *end != L'\0' || errno == ERANGE || parsed < minimum || parsed > maximum) fail_with(dx, message);
    value = static_cast<T>(parsed);
}

}  // namespace

void DDX_Text(CDataExchange* dx, int id, int& value) {
    exchange_number(dx, id, value, INT_MIN, INT_MAX, L"Enter an integer.");
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
    exchange_number(dx, id, value, 0, UINT_MAX, L"Enter a positive integer.");
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    HWND wnd = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) value = static_cast<int>(::SendMessageW(wnd, BM_GETCHECK, 0, 0));
    else ::SendMessageW(wnd, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
    HWND wnd = dx->PrepareCtrl(id);
    // Stays -1 when no button of the group is checked.
    if (dx->m_bSaveAndValidate) value = -1;
    int index = 0;
    // Walks the following siblings until one with WS_GROUP starts the next group. Controls that
    // are not radio buttons are skipped without taking an index. With buttons A, B, C and B
    // checked, VALUE becomes 1.
    do {
        if (is_radio_button(wnd)) {
            if (dx->m_bSaveAndValidate) {
                if (::SendMessageW(wnd, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
            } else {
                ::SendMessageW(wnd, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
            }
            ++index;
        }
        wnd = ::GetWindow(wnd, GW_HWNDNEXT);
    } while (wnd && !(::GetWindowLongPtrW(wnd, GWL_STYLE) & WS_GROUP));
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
    HWND wnd = dx->PrepareCtrl(id);
    // CB_GETCURSEL answers CB_ERR (-1) when nothing is selected.
    if (dx->m_bSaveAndValidate) index = static_cast<int>(::SendMessageW(wnd, CB_GETCURSEL, 0, 0));
    else ::SendMessageW(wnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDV_MaxChars(CDataExchange* dx, const CString& value, int count) {
    if (!dx->m_bSaveAndValidate) {
        // Relies on being called right after the DDX_Text of the same edit, which set
        // m_idLastControl.
        if (dx->m_idLastControl) ::SendMessageW(dx->m_idLastControl, EM_LIMITTEXT, static_cast<WPARAM>(count), 0);
        return;
    }
    // Example: with COUNT 5, "abcdef" (6 characters) is refused.
    if (value.GetLength() > count)
        fail_with(dx, CString::Message(L"Enter no more than %1!d! characters.", count));
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum) {
    // Only checked on saving; on loading the member is trusted as it is.
    if (dx->m_bSaveAndValidate && (value < minimum || value > maximum))
        fail_with(dx, CString::Message(L"Enter an integer between %1!d! and %2!d!.", minimum, maximum));
}

// ---------------------------------------------------------------------------------------
// CDialog

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCEW(templateId)), m_nIDHelp(templateId), m_pParentWnd(parent) {}

// A named template leaves m_nIDHelp at 0.
CDialog::CDialog(LPCWSTR templateName, CWnd* parent) : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

namespace {

// Whether a template gives its dialog a place of its own: the system centres it (DS_CENTER,
// DS_CENTERMOUSE), or the template names a position other than 0, 0.
bool template_places_dialog(const DLGTEMPLATE* dialog_template) {
    const auto* bytes = reinterpret_cast<const BYTE*>(dialog_template);
    WORD version = 0, signature = 0;
    std::memcpy(&version, bytes, sizeof version);
    std::memcpy(&signature, bytes + 2, sizeof signature);
    // The extended form: version 1, signature 0xFFFF, help id, extended style, style, item
    // count, x, y; the plain one: style, extended style, item count, x, y.
    const bool extended = version == 1 && signature == 0xFFFF;
    DWORD style = 0;
    short x = 0, y = 0;
    std::memcpy(&style, bytes + (extended ? 12 : 0), sizeof style);
    std::memcpy(&x, bytes + (extended ? 18 : 10), sizeof x);
    std::memcpy(&y, bytes + (extended ? 20 : 12), sizeof y);
    return (style & (DS_CENTER | DS_CENTERMOUSE)) != 0 || x != 0 || y != 0;
}

}  // namespace

const DLGTEMPLATE* CDialog::LoadTemplate(LPCWSTR name) const {
    // A null name yields no template, so DoModal and Create fail with -1 or FALSE.
    if (name == nullptr) return nullptr;
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC found = ::FindResourceW(module, name, RT_DIALOG);
    HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
    return loaded ? static_cast<const DLGTEMPLATE*>(::LockResource(loaded)) : nullptr;
}

INT_PTR CDialog::DoModal() {
    const DLGTEMPLATE* dialogTemplate = LoadTemplate(m_lpszTemplateName);
    // A dialog whose window already exists cannot be run again.
    if (dialogTemplate == nullptr || m_hWnd != nullptr) return -1;

    CWinApp* app = AfxGetApp();
    HWND top = nullptr;
    // TOP is filled in by GetSafeOwner_ and enabled again by the guard below.
    HWND owner = CWnd::GetSafeOwner_(m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, &top);
    // Modeless windows of the application stay disabled while this loop runs.
    if (app) app->DoEnableModeless(FALSE);
    bool enableOwner = false;
    // The desktop is never disabled, and an owner that was already disabled is not enabled
    // afterwards.
    if (owner && owner != ::GetDesktopWindow() && ::IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);
        enableOwner = true;
    }
    // Whatever ends the dialog, the windows it disabled are usable again afterwards.
    classlib::details::scope_exit restore([&] {
        if (enableOwner) ::EnableWindow(owner, TRUE);
        // The owner is activated before the dialog is destroyed, so activation does not go to
        // another application.
        if (owner && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(owner);
        if (m_hWnd) DestroyWindow();
        if (top) ::EnableWindow(top, TRUE);
        if (app) app->DoEnableModeless(TRUE);
    });

    // Reset on each run, so a dialog object can be shown again after an earlier run ended.
    m_nModalResult = -1;
    m_bEndModal = false;
    m_bInModalLoop = true;
    // Taken now so that AfxDlgProc, running inside CreateDialogIndirectParamW, knows whether to
    // centre.
    m_bTemplatePlaces = template_places_dialog(dialogTemplate);
    // The hook binds this object to the window during creation, so AfxDlgProc finds it with
    // FromHandlePermanent.
    AfxHookWindowCreate(this);
    HWND hWnd = ::CreateDialogIndirectParamW(AfxGetResourceHandle(), dialogTemplate, owner, &AfxDlgProc, 0);
    AfxUnhookWindowCreate();
    if (hWnd == nullptr) {
        m_bInModalLoop = false;
        return -1;
    }
    // EndDialog may already have been called from OnInitDialog (a failed data load), and then no
    // loop runs.
    if (!m_bEndModal) RunModalLoop();
    m_bInModalLoop = false;
    // Hidden before the guard re-enables the owner, so the dialog does not linger visible while
    // activation moves.
    if (m_hWnd) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                               SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    return m_nModalResult;
}

void CDialog::RunModalLoop() {
    auto& state = this_thread();
    // The depth lets the loop tell whether it is the outermost modal loop of the thread.
    ++state.modal_depth;
    classlib::details::scope_exit leave([&] { --state.modal_depth; });
    // The dialog shows itself here unless its template made it visible already.
    if (m_hWnd && !::IsWindowVisible(m_hWnd)) ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
    while (!m_bEndModal && m_hWnd) {
        MSG msg{};
        BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        // GetMessageW answers -1 on error; the loop ends and DoModal answers the current result.
        if (got == -1) break;
        if (got == 0) {
            // WM_QUIT ends the dialog; posted again, it also ends every loop outside it.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        classlib::details::dispatch_message(msg);
        // No handler of the class library is running: the temporary wrappers can go.
        if (state.dispatch_depth == 0 && state.modal_depth == 1) AfxDeleteTempMap();
    }
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) { return Create(MAKEINTRESOURCEW(templateId), parent); }

BOOL CDialog::Create(LPCWSTR templateName, CWnd* parent) {
    m_lpszTemplateName = templateName;
    // Only a numeric template id can serve as the help id.
    if (IS_INTRESOURCE(templateName)) m_nIDHelp = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(templateName));
    m_pParentWnd = parent;
    const DLGTEMPLATE* dialogTemplate = LoadTemplate(templateName);
    // Unlike DoModal, the owner is not disabled and no loop runs; the caller's own loop serves the
    // dialog.
    if (dialogTemplate == nullptr || m_hWnd != nullptr) return FALSE;
    m_bTemplatePlaces = template_places_dialog(dialogTemplate);
    AfxHookWindowCreate(this);
    HWND hWnd = ::CreateDialogIndirectParamW(AfxGetResourceHandle(), dialogTemplate,
                                             parent ? parent->m_hWnd : nullptr, &AfxDlgProc, 0);
    AfxUnhookWindowCreate();
    return hWnd != nullptr;
}

void CDialog::EndDialog(int result) {
    m_nModalResult = result;
    // Inside DoModal the flag ends RunModalLoop; the WM_NULL makes a blocked GetMessageW return so
    // the flag is seen.
    if (m_bInModalLoop) {
        m_bEndModal = true;
        if (m_hWnd) ::PostMessageW(m_hWnd, WM_NULL, 0, 0);  // wakes the loop
    } else if (m_hWnd) {
        ::EndDialog(m_hWnd, result);
    }
}

BOOL CDialog::OnInitDialog() {
    // A dialog whose controls cannot take its data does not run; an exception of the
    // exchange (a control that is missing) goes on to the barrier.
    BOOL loaded = FALSE;
    try {
        loaded = UpdateData(FALSE);
    } catch (...) {
        // The dialog is ended before rethrowing, so DoModal does not enter its loop.
        EndDialog(-1);
        throw;
    }
    // UpdateData answers FALSE when a check failed.
    if (!loaded) EndDialog(-1);
    return loaded;
}

void CDialog::CenterUnlessPlaced(const RECT& before) {
    if (m_hWnd == nullptr || m_bTemplatePlaces || (GetStyle() & WS_CHILD)) return;
    RECT now{};
    GetWindowRect(&now);
    // Centred only if the window is still where the system first put it.
    if (now.left == before.left && now.top == before.top) CenterWindow();
}

bool CDialog::PassToHolder(UINT id) {
    // Inside a modal loop the dialog ends itself even when it has WS_CHILD.
    if (m_hWnd == nullptr || m_bInModalLoop || !(GetStyle() & WS_CHILD)) return false;
    HWND holder = ::GetParent(m_hWnd);
    if (holder == nullptr) return false;
    ::SendMessageW(holder, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return true;
}

void CDialog::OnOK() {
    if (PassToHolder(IDOK)) return;
    // A failed check keeps the dialog open with the focus on the refused control.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    if (PassToHolder(IDCANCEL)) return;
    EndDialog(IDCANCEL);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
    // A child page leaves the keys to the dialog that holds it: that one owns the default
    // button and the tab order through its pages.
    if (GetStyle() & WS_CHILD) return FALSE;
    // Keys for other windows, such as the owner, are not handled as dialog navigation.
    if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return FALSE;
    return ::IsDialogMessageW(m_hWnd, msg);
}

void CDialog::GotoDlgCtrl(CWnd* control) {
    // An lParam of TRUE makes WM_NEXTDLGCTL take wParam as the handle of the control to focus.
    if (control && control->m_hWnd) ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->m_hWnd), TRUE);
}

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM) {
    // FALSE lets the system's default dialog handling act on every other message.
    if (message != WM_INITDIALOG) return FALSE;
    auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hWnd));
    // A window without a bound CDialog still gets the system's default focus.
    if (dialog == nullptr) return TRUE;
    try {
        RECT before{};
        ::GetWindowRect(hWnd, &before);
        // TRUE asks the system to give the focus to the first control; FALSE means OnInitDialog
        // placed it.
        const BOOL focus = dialog->OnInitDialog();
        // Not once the dialog is gone: OnInitDialog may have ended a modeless one.
        if (CWnd::FromHandlePermanent(hWnd) == dialog) dialog->CenterUnlessPlaced(before);
        return focus;
    } catch (...) {
        // Only the window and message are known here; the parameters are passed as zero.
        MSG msg{hWnd, message, 0, 0, 0, {}};
        AfxProcessWndProcException(std::current_exception(), &msg);
        // Answered after an exception so the system sets the focus and creation goes on.
        return TRUE;
    }
}
