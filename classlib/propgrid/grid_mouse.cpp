// The property grid's mouse: hit tests, clicks, the divider's drag and the tips' tracking.
#include <algorithm>
#include <cstdlib>

#include "classlib/propgrid/grid.h"

CMFCPropertyGridProperty* CMFCPropertyGridCtrl::HitTest(CPoint point, CMFCPropertyGridProperty::ClickArea* area) const {
    if (!m_rectList.PtInRect(point)) return nullptr;
    if (CMFCPropertyGridProperty* prop = ShownRowAt(point)) {
        if (area) {
            int indent = IndentOf(prop);
            if (!prop->m_lstSubItems.empty() && point.x >= prop->m_Rect.left + indent - m_nRowHeight &&
                point.x < prop->m_Rect.left + indent)
                *area = CMFCPropertyGridProperty::ClickExpandBox;
            else if (prop->IsPlainGroup() || point.x < m_rectList.left + m_nLeftColumnWidth)
                *area = CMFCPropertyGridProperty::ClickName;
            else
                *area = CMFCPropertyGridProperty::ClickValue;
        }
        return prop;
    }
    return nullptr;
}

void CMFCPropertyGridCtrl::OnCancelMode() {
    Default();
    if (m_bTracking) {
        m_bTracking = FALSE;
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    }
    m_IPToolTip.Deactivate();
}

void CMFCPropertyGridCtrl::OnCaptureChanged(CWnd* next) {
    // A drag of the divider whose capture another window took (a message box, a popup, the
    // task switch) is over: without the capture no button-up would come to end it.
    if (m_bTracking && (next == nullptr || next->m_hWnd != m_hWnd)) m_bTracking = FALSE;
    Default();
}

void CMFCPropertyGridCtrl::OnLButtonDown(UINT, CPoint point) {
    if (::GetFocus() != m_hWnd && !(m_pSel && m_pSel->m_bInPlaceEdit)) SetFocus();
    m_IPToolTip.Deactivate();
    if (m_pSel && m_pSel->m_bInPlaceEdit && m_pSel->m_pWndInPlace) {
        CRect in_place;
        m_pSel->m_pWndInPlace->GetWindowRect(in_place);
        ScreenToClient(in_place);
        if (in_place.PtInRect(point)) {
            // A click on the in-place control while the grid holds the mouse goes to it.
            if (::GetCapture() == m_hWnd) ::ReleaseCapture();
            CPoint local = point;
            ::MapWindowPoints(m_hWnd, m_pSel->m_pWndInPlace->m_hWnd, &local, 1);
            m_pSel->m_pWndInPlace->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(local.x, local.y));
            return;
        }
        if (m_pSel->m_rectButton.PtInRect(point)) {
            OnClickButton(point);
            return;
        }
        grid_watch grid(*this);
        if (!EndEditItem(TRUE) || !grid.alive()) return;
    }
    if (m_rectList.PtInRect(point) && std::abs(point.x - (m_rectList.left + m_nLeftColumnWidth)) <= 2) {
        m_bTracking = TRUE;
        SetCapture();
        return;
    }
    CMFCPropertyGridProperty::ClickArea area = CMFCPropertyGridProperty::ClickName;
    CMFCPropertyGridProperty* prop = HitTest(point, &area);
    if (prop == nullptr) return;
    if (area == CMFCPropertyGridProperty::ClickExpandBox) {
        prop->Expand(!prop->m_bExpanded);
        return;
    }
    {
        // The owner, told of the new selection, may take the grid or PROP away.
        grid_watch grid(*this);
        property_watch clicked(prop);
        SetCurSel(prop);
        if (!grid.alive() || !clicked.alive()) return;
    }
    // TRUE from EditItem: the grid and PROP are still there.
    if (area == CMFCPropertyGridProperty::ClickValue && prop->m_bEnabled && EditItem(prop, &point) &&
        prop->m_bInPlaceEdit && prop->m_rectButton.PtInRect(point))
        OnClickButton(point);
}

void CMFCPropertyGridCtrl::OnLButtonUp(UINT, CPoint point) {
    if (!m_bTracking) {
        Default();
        return;
    }
    m_bTracking = FALSE;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    int width = std::clamp<int>(point.x - m_rectList.left, m_nRowHeight + 5, std::max(m_nRowHeight + 5, m_rectList.Width() - 5));
    SetLeftColumnWidth(width);
}

void CMFCPropertyGridCtrl::OnLButtonDblClk(UINT, CPoint point) {
    CMFCPropertyGridProperty::ClickArea area = CMFCPropertyGridProperty::ClickName;
    CMFCPropertyGridProperty* prop = HitTest(point, &area);
    if (prop == nullptr) return;
    if (!prop->m_lstSubItems.empty() && area != CMFCPropertyGridProperty::ClickValue) {
        prop->Expand(!prop->m_bExpanded);
    } else if ((prop->m_dwFlags & AFX_PROP_HAS_LIST) && !prop->m_bInPlaceEdit && prop->m_bEnabled &&
               prop->GetOptionCount() > 0) {
        // The next option, as a shortcut for the list.
        CString current = prop->FormatProperty();
        int index = 0;
        for (int i = 0; i < prop->GetOptionCount(); ++i)
            if (current == prop->GetOption(i)) index = (i + 1) % prop->GetOptionCount();
        COleVariant before = prop->m_varValue;
        if (prop->TextToVar(prop->GetOption(index)) && prop->m_varValue != before) {
            prop->Redraw();
            OnPropertyChanged(prop);
        }
    }
}

void CMFCPropertyGridCtrl::OnRButtonDown(UINT, CPoint point) {
    if (CMFCPropertyGridProperty* prop = HitTest(point)) {
        // The owner, told of the running edit's value or of the new selection, may take the
        // grid or PROP away.
        grid_watch grid(*this);
        property_watch clicked(prop);
        if (!EndEditItem(TRUE) || !grid.alive()) return;
        if (clicked.alive()) SetCurSel(prop);
        if (!grid.alive()) return;
    }
    Default();
}

void CMFCPropertyGridCtrl::OnMouseMove(UINT flags, CPoint point) {
    if (m_bTracking) {
        int width = std::clamp<int>(point.x - m_rectList.left, m_nRowHeight + 5,
                                    std::max(m_nRowHeight + 5, m_rectList.Width() - 5));
        if (width != m_nLeftColumnWidth) SetLeftColumnWidth(width);
        return;
    }
    if (flags == 0) TrackToolTip(point);
}
