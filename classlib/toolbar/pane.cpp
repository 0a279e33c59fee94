/*
 * Saves and restores a pane's visibility in the registry under a key built from a profile path, an
 * index and an optional extra id. GetPaneStateKey builds that key, and SaveState and LoadState
 * each open it through CSettingsStore. GetPaneId lets the key be built after the window is gone,
 * using the id that KeepPaneId recorded.
 */
#include "classlib/toolbar/pane.h"

#include "classlib/app.h"
#include "classlib/frame/settings_store.h"
#include "classlib/frame/winapp_ex.h"
#include "classlib/serialization/exceptions.h"

IMPLEMENT_DYNAMIC(CBasePane, CWnd)
IMPLEMENT_DYNAMIC(CPane, CBasePane)
IMPLEMENT_DYNAMIC(CMFCBaseToolBar, CPane)

namespace {

constexpr wchar_t pane_key_format[] = L"%sPane-%d";
constexpr wchar_t pane_key_format_extra[] = L"%sPane-%d%x";
constexpr wchar_t visible_value[] = L"IsVisible";

}  // namespace

CWnd* CBasePane::GetOwner() const {
    // A recorded owner that is no longer a window falls back to the parent. A pane with no window
    // of its own has no owner.
    if (m_hWndOwner && ::IsWindow(m_hWndOwner)) return CWnd::FromHandle(m_hWndOwner);
    return m_hWnd ? GetParent() : nullptr;
}

CString CPane::GetPaneStateKey(LPCWSTR profileName, int index, UINT extraId) const {
    CString path;
    if (profileName && *profileName) {
        path = profileName;
    } else {
        auto* app = DYNAMIC_DOWNCAST(CWinAppEx, AfxGetApp());
        // With no profile given, the path comes from the application. An application that is not a
        // CWinAppEx makes this throw rather than build a key.
        if (app == nullptr) AfxThrowInvalidArgException();
        path = app->GetRegSectionPath();
    }
    if (index == -1) index = static_cast<int>(GetPaneId());
    CString key;
    // With path "App\\" and index 5, the key is "App\\Pane-5". With extra id 0x1A it is
    // "App\\Pane-51a", because %x writes lowercase hex.
    if (extraId == static_cast<UINT>(-1)) key.Format(pane_key_format, path.GetString(), index);
    else key.Format(pane_key_format_extra, path.GetString(), index, extraId);
    return key;
}

UINT CPane::GetPaneId() const {
    return m_hWnd && ::IsWindow(m_hWnd) ? static_cast<UINT>(GetDlgCtrlID()) : m_nPaneId;
}

void CPane::KeepPaneId() noexcept {
    if (m_hWnd) m_nPaneId = static_cast<UINT>(::GetDlgCtrlID(m_hWnd));
}

BOOL CPane::SaveState(LPCWSTR profileName, int index, UINT extraId) {
    CString key = GetPaneStateKey(profileName, index, extraId);
    CSettingsStore store(FALSE, FALSE);
    if (!store.CreateKey(key)) return FALSE;
    // A pane without a window is saved as hidden (0).
    DWORD visible = m_hWnd && (GetStyle() & WS_VISIBLE) ? 1 : 0;
    return store.Write(visible_value, visible);
}

BOOL CPane::LoadState(LPCWSTR profileName, int index, UINT extraId) {
    CString key = GetPaneStateKey(profileName, index, extraId);
    CSettingsStore store(FALSE, TRUE);
    DWORD visible = 0;
    if (!store.Open(key) || !store.Read(visible_value, visible)) return FALSE;
    // Any nonzero value shows the pane, and SW_SHOWNOACTIVATE keeps the focus where it is. If the
    // key or value is missing, FALSE is returned and the window is left unchanged.
    if (m_hWnd) ShowWindow(visible ? SW_SHOWNOACTIVATE : SW_HIDE);
    return TRUE;
}
