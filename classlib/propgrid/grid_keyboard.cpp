// The property grid's keyboard: moving the selection, expanding, and the in-place edit's
// Enter and Escape.
#include <algorithm>

#include "classlib/propgrid/grid.h"

// Moves the selection by its place among the shown rows, collapses or expands the selection, or
// starts its edit; any other key goes to Default.
void CMFCPropertyGridCtrl::OnKeyDown(UINT key, UINT, UINT) {
    const auto& rows = ShownRows();
    if (rows.empty()) {
        Default();
        return;
    }
    // This is -1 when there is no selection or its row is not shown, so Up and Down both pick row
    // 0.
    int index = ShownRowIndex(m_pSel);
    int last = static_cast<int>(rows.size()) - 1;
    auto select = [&](int i) {
        // Clamped to the shown rows: from row 2 with a page of 10, Page Down asks for row 2 + 9 =
        // 11 and gets the last row when there are only 8 rows.
        CMFCPropertyGridProperty* target = rows[static_cast<size_t>(std::clamp(i, 0, last))];
        // The owner, told of the running edit's value or of the new selection, may take the
        // grid or TARGET away.
        grid_watch grid(*this);
        property_watch next(target);
        auto gone = [&] { return !grid.alive() || !next.alive(); };
        // A refused value keeps the edit running and the selection where it is.
        if (!EndEditItem(TRUE) || gone()) return;
        SetCurSel(target);
        if (!gone()) EnsureVisible(target);
    };
    switch (key) {
    case VK_UP: select(index < 0 ? 0 : index - 1); break;
    case VK_DOWN: select(index + 1); break;
    case VK_HOME: select(0); break;
    case VK_END: select(last); break;
    // Stepping one row less than a page keeps one row of the old view in sight; with no scroll bar
    // the page is 0, so the step is 1.
    case VK_PRIOR: select(index - std::max(1, m_nVertScrollPage - 1)); break;
    case VK_NEXT: select(index + std::max(1, m_nVertScrollPage - 1)); break;
    case VK_LEFT:
    case VK_SUBTRACT:
        // An expanded parent collapses first; otherwise Left moves to the parent, as long as the
        // parent has a row.
        if (m_pSel && !m_pSel->m_lstSubItems.empty() && m_pSel->m_bExpanded) m_pSel->Expand(FALSE);
        else if (key == VK_LEFT && m_pSel && m_pSel->m_pParent && !m_pSel->m_pParent->m_Rect.IsRectEmpty())
            select(ShownRowIndex(m_pSel->m_pParent));
        break;
    case VK_RIGHT:
    case VK_ADD:
        if (m_pSel && !m_pSel->m_lstSubItems.empty() && !m_pSel->m_bExpanded) m_pSel->Expand(TRUE);
        break;
    case VK_RETURN:
        if (m_pSel && m_pSel->IsPlainGroup()) m_pSel->Expand(!m_pSel->m_bExpanded);
        else if (m_pSel) EditItem(m_pSel);
        break;
    case VK_F4:
        // EditItem's TRUE means the grid and the selection are still there; the button is clicked
        // only when an in-place edit is actually running.
        if (m_pSel && EditItem(m_pSel) && m_pSel && m_pSel->m_bInPlaceEdit) OnClickButton(CPoint(-1, -1));
        break;
    default: Default(); break;
    }
}

BOOL CMFCPropertyGridCtrl::PreTranslateMessage(MSG* msg) {
    switch (msg->message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_MOUSEMOVE:
        if (m_ToolTip.m_hWnd) m_ToolTip.SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
        break;
    default: break;
    }
    if (msg->message == WM_KEYDOWN && m_pSel && m_pSel->m_bInPlaceEdit && m_pSel->m_pWndInPlace) {
        HWND in_place = m_pSel->m_pWndInPlace->m_hWnd;
        bool from_in_place = msg->hwnd == in_place || ::IsChild(in_place, msg->hwnd);
        if (from_in_place && msg->wParam == VK_RETURN) {
            // While the combo's list is dropped down, Enter and Escape are left to the combo.
            if (m_pSel->m_pWndCombo && m_pSel->m_pWndCombo->SendMessage(CB_GETDROPPEDSTATE)) return FALSE;
            grid_watch grid(*this);
            // A refused value keeps the focus in the control; the focus moves back to the grid
            // only once the edit has ended and the grid is still alive.
            if (EndEditItem(TRUE) && grid.alive()) SetFocus();
            return TRUE;
        }
        if (from_in_place && msg->wParam == VK_ESCAPE) {
            if (m_pSel->m_pWndCombo && m_pSel->m_pWndCombo->SendMessage(CB_GETDROPPEDSTATE)) return FALSE;
            EndEditItem(FALSE);
            SetFocus();
            return TRUE;
        }
    }
    return CWnd::PreTranslateMessage(msg);
}
