/*
 * Creates the tooltip window and adds or removes tools through the common control's messages. Each
 * TOOLINFOW is filled on the stack for a single message. AddTool registers either a client
 * rectangle or a whole window. SetTooltipText also hands the description to the toolbar's tooltip
 * class.
 */
#include "classlib/toolbar/tooltip.h"

#include <cstdlib>

#include "classlib/app.h"

// These registrations give DYNAMIC_DOWNCAST in SetTooltipText the run-time classes it tests
// against.
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CMFCToolTipCtrl, CToolTipCtrl)

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
    if (!CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX | style, CRect(),
                  parent, 0))
        return FALSE;
    // A maximum width makes the control wrap tips wider than 400 pixels onto several lines.
    SendMessage(TTM_SETMAXTIPWIDTH, 0, 400);
    return TRUE;
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCWSTR text, LPCRECT rect, UINT_PTR id) {
    if (m_hWnd == nullptr || wnd == nullptr || wnd->m_hWnd == nullptr) return FALSE;
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    // TTF_SUBCLASS lets the control watch the tool window's mouse messages itself, so no
    // RelayEvent is needed.
    ti.uFlags = TTF_SUBCLASS;
    ti.lpszText = const_cast<LPWSTR>(text);
    if (rect) {
        // A rectangle of WND's client area.
        ti.hwnd = wnd->m_hWnd;
        ti.uId = id;
        ti.rect = *rect;
    } else {
        // The whole window: named by its handle, owned by its parent.
        HWND parent = ::GetParent(wnd->m_hWnd);
        // A window with no parent is named as its own owner.
        ti.hwnd = parent ? parent : wnd->m_hWnd;
        ti.uId = reinterpret_cast<UINT_PTR>(wnd->m_hWnd);
        ti.uFlags |= TTF_IDISHWND;
    }
    return SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id) {
    if (m_hWnd == nullptr || wnd == nullptr) return;
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = wnd->m_hWnd;
    ti.uId = id;
    SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::RemoveAllTools() {
    if (m_hWnd == nullptr) return;
    // Always enumerates index 0, because each deletion shifts the rest down. The starting count
    // bounds the loop.
    for (int n = GetToolCount(); n > 0; --n) {
        TOOLINFOW ti{};
        ti.cbSize = sizeof ti;
        if (!SendMessage(TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&ti))) break;
        SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
}

void CTooltipManager::SetTooltipText(TOOLINFOW* info, CToolTipCtrl* tooltip, int type, const CString& text,
                                     LPCWSTR description) {
    (void)type;  // one look for every kind of tool here
    if (info == nullptr) return;
    // _wcsdup allocates with malloc, so the copy must be released with free.
    info->lpszText = _wcsdup(text);
    if (auto* mfc = DYNAMIC_DOWNCAST(CMFCToolTipCtrl, tooltip)) mfc->SetDescription(description ? description : L"");
}
