// The property grid's in-place editing: its start and end, the button's click and the
// notifications of the in-place controls.
#include "classlib/propgrid/grid.h"

#include <commctrl.h>

#include "classlib/propgrid/grid_internal.h"

namespace {

using classlib::details::WM_UPDATE_SPIN;

constexpr wchar_t refused_text_notice[] = L"The value is not valid. Press Esc to keep the previous value.";

}  // namespace

BOOL CMFCPropertyGridCtrl::EditItem(CMFCPropertyGridProperty* prop, LPPOINT clickPoint) {
    if (prop == nullptr || !prop->m_bEnabled) return FALSE;
    return StartEditItem(prop, clickPoint);
}

BOOL CMFCPropertyGridCtrl::StartEditItem(CMFCPropertyGridProperty* prop, LPPOINT clickPoint) {
    // The owner, told of the running edit's value or of the new selection, may take the grid
    // or PROP away.
    grid_watch grid(*this);
    property_watch next(prop);
    auto gone = [&] { return !grid.alive() || !next.alive(); };
    if (!EndEditItem(TRUE) || gone()) return FALSE;
    if (prop->IsPlainGroup()) return FALSE;
    m_strToldRefusal.reset();
    if (!prop->OnEdit(clickPoint)) return TRUE;
    prop->Redraw();
    SetCurSel(prop);
    if (gone()) return FALSE;
    SetCapture();
    return TRUE;
}

BOOL CMFCPropertyGridCtrl::EndEditItem(BOOL updateValue) {
    if (m_pSel == nullptr || !m_pSel->m_bInPlaceEdit) return TRUE;
    CMFCPropertyGridProperty* prop = m_pSel;
    if (updateValue) {
        if (!ValidateItemData(prop)) return FALSE;
        // A value taken is told to the owner, whose handler may delete the grid, destroy its
        // window or remove the property: the edit is then over with them (a removed
        // property's was ended by its removal), and nothing of theirs is touched.
        grid_watch grid(*this);
        property_watch edited(prop);
        BOOL taken = prop->OnUpdateValue();
        if (!grid.alive() || !edited.alive()) return TRUE;
        if (!taken) {
            TellRefusedText(prop);
            return FALSE;
        }
        // The handler may also have ended the edit itself and started that of another
        // property, which then goes on: ending this one again would take the mouse from it,
        // and a caller that went on would select past it and leave its control behind.
        if (!prop->m_bInPlaceEdit) return m_pSel == nullptr || !m_pSel->m_bInPlaceEdit;
    }
    if (!prop->OnEndEdit()) return FALSE;
    m_strToldRefusal.reset();
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    prop->Redraw();
    return TRUE;
}

void CMFCPropertyGridCtrl::TellRefusedText(CMFCPropertyGridProperty* prop) {
    if (prop->m_pWndInPlace == nullptr || prop->m_pWndInPlace->m_hWnd == nullptr) return;
    CString text;
    prop->m_pWndInPlace->GetWindowText(text);
    // Every way out of the edit asks again (Tab, then the focus that it moved away): the
    // user hears of one text once.
    if (m_strToldRefusal && *m_strToldRefusal == text) return;
    m_strToldRefusal = text;
    ::MessageBeep(MB_ICONWARNING);
    HWND edit = prop->m_pWndInPlace->m_hWnd;
    if (prop->m_pWndCombo) {
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        edit = ::GetComboBoxInfo(edit, &info) ? info.hwndItem : nullptr;
    }
    if (edit == nullptr) return;
    EDITBALLOONTIP tip{sizeof tip, L"", refused_text_notice, TTI_WARNING};
    ::SendMessageW(edit, EM_SHOWBALLOONTIP, 0, reinterpret_cast<LPARAM>(&tip));
}

void CMFCPropertyGridCtrl::OnPropertyChanged(CMFCPropertyGridProperty* prop) const {
    prop->SetModifiedFlag();
    if (CWnd* owner = GetOwner())
        owner->SendMessage(AFX_WM_PROPERTY_CHANGED, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(prop));
}

void CMFCPropertyGridCtrl::OnClickButton(CPoint point) {
    if (m_pSel == nullptr) return;
    HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    ClickSelectionButton(point);
    ::SetCursor(old);
}

void CMFCPropertyGridCtrl::ClickSelectionButton(CPoint point) {
    CMFCPropertyGridProperty* prop = m_pSel;
    if (prop == nullptr) return;
    // The value taken from the in-place control and the button's reaction (a colour picked)
    // may each be told to the owner, who may take the grid or the property away.
    grid_watch grid(*this);
    property_watch clicked(prop);
    auto goes_on = [&] { return grid.alive() && clicked.alive(); };
    if (!prop->OnUpdateValue() || !goes_on()) return;
    CString before = prop->FormatProperty();
    prop->OnClickButton(point);
    if (goes_on() && m_pSel == prop && prop->FormatProperty() != before) OnPropertyChanged(prop);
}

void CMFCPropertyGridCtrl::UpdateColor(COLORREF color) {
    if (auto* prop = DYNAMIC_DOWNCAST(CMFCPropertyGridColorProperty, m_pSel)) {
        COLORREF before = prop->GetColor();
        prop->SetColor(color);
        if (before != color) OnPropertyChanged(prop);
    }
}

void CMFCPropertyGridCtrl::OnComboKillFocus() {
    if (m_pSel == nullptr || m_pSel->m_pWndCombo == nullptr || !m_pSel->m_bEnabled) return;
    HWND focus = ::GetFocus();
    if (focus && ::IsChild(m_hWnd, focus)) return;
    grid_watch grid(*this);
    if (!EndEditItem(TRUE)) {
        if (m_pSel && m_pSel->m_pWndCombo) m_pSel->m_pWndCombo->SetFocus();
        return;
    }
    if (grid.alive()) OnKillFocus(CWnd::FromHandle(focus));
}

void CMFCPropertyGridCtrl::OnEditKillFocus() {
    if (m_pSel == nullptr || m_pSel->m_pWndInPlace == nullptr || m_pSel->m_pWndCombo) return;
    HWND focus = ::GetFocus();
    if (focus && (focus == m_hWnd || ::IsChild(m_hWnd, focus))) return;
    grid_watch grid(*this);
    if (!EndEditItem(TRUE)) {
        if (m_pSel && m_pSel->m_pWndInPlace) m_pSel->m_pWndInPlace->SetFocus();
        return;
    }
    if (grid.alive()) OnKillFocus(CWnd::FromHandle(focus));
}

void CMFCPropertyGridCtrl::OnSelectCombo() {
    if (m_pSel && m_pSel->m_bInPlaceEdit) m_pSel->OnSelectCombo();
}

void CMFCPropertyGridCtrl::OnComboCloseUp() {}

void CMFCPropertyGridCtrl::OnSpinDeltaPos(NMHDR*, LRESULT* result) {
    *result = 0;
    PostMessage(WM_UPDATE_SPIN);
}

LRESULT CMFCPropertyGridCtrl::OnUpdateSpin(WPARAM, LPARAM) {
    if (m_pSel && m_pSel->m_bInPlaceEdit) m_pSel->OnUpdateValue();
    return 0;
}

HBRUSH CMFCPropertyGridCtrl::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    HBRUSH brush = reinterpret_cast<HBRUSH>(Default());
    if (m_pSel && wnd && m_pSel->m_pWndInPlace && wnd->m_hWnd == m_pSel->m_pWndInPlace->m_hWnd)
        if (HBRUSH own = m_pSel->OnCtlColor(dc, ctlColor)) brush = own;
    return brush;
}

void CMFCPropertyGridCtrl::OnMeasureItem(int, LPMEASUREITEMSTRUCT) { Default(); }
