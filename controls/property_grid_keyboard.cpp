// The grid's keyboard rules (ahead of the dialog's own keyboard handling) and its in-place
// tooltips.
#include <algorithm>
#include <functional>
#include <utility>

#include "base/window.h"
#include "controls/property_grid.h"

namespace {

bool key_down(int key) { return ::GetKeyState(key) < 0; }

int count_properties(const std::vector<CMFCPropertyGridProperty*>& list) {
    std::function<int(const CMFCPropertyGridProperty*)> count = [&](const CMFCPropertyGridProperty* prop) {
        int n = 1;
        for (int i = 0; i < prop->GetSubItemsCount(); ++i) n += count(prop->GetSubItem(i));
        return n;
    };
    int total = 0;
    for (auto* prop : list) total += count(prop);
    return total;
}

}  // namespace

BOOL CTvxPropertyGridCtrl::PreTranslateMessage(MSG* msg) {
    const UINT message = msg->message;
    const bool key_message = message >= WM_KEYFIRST && message <= WM_KEYLAST;
    // A rule's work may end an edit, take an option or move the selection, and the owner,
    // told of it, may take the grid or its properties away: a rule that finds the grid gone
    // afterwards has handled the message and touches nothing more.
    grid_watch grid(*this);
    auto handled = [&] { return grid.alive() ? RelayToolTipEvent(msg) : TRUE; };

    // 1. Enter stays with a multi-line edit; the grid's accelerators.
    if (key_message) {
        if (message == WM_KEYDOWN && msg->wParam == VK_RETURN && m_pSel && m_pSel->IsEnabled() &&
            m_pSel->IsInPlaceEditing()) {
            CWnd* control = m_pSel->GetInPlaceWnd();
            constexpr DWORD multi_line = ES_MULTILINE | ES_WANTRETURN;
            if (control && tvx::is_window_class(control->m_hWnd, L"Edit") && (control->GetStyle() & multi_line) == multi_line) {
                RelayToolTipEvent(msg);
                return FALSE;
            }
        }
        if (m_hAccel && ::TranslateAcceleratorW(m_hWnd, m_hAccel, msg)) return handled();
    }

    // 2. A dropped-down in-place list takes its keys and the wheel at once.
    if ((key_message || message == WM_MOUSEWHEEL) && m_pSel && m_pSel->GetComboWnd()) {
        CComboBox* combo = m_pSel->GetComboWnd();
        bool addressed = msg->hwnd == combo->m_hWnd || ::IsChild(combo->m_hWnd, msg->hwnd);
        if (addressed && combo->SendMessage(CB_GETDROPPEDSTATE)) {
            if (!combo->PreTranslateMessage(msg)) {
                ::TranslateMessage(msg);
                ::DispatchMessageW(msg);
            }
            return handled();
        }
    }

    // 3. F4 and Alt+Down open the list of a property with options.
    if (m_bEditable && m_bWndEnabled && m_pSel && (m_pSel->GetFlags() & AFX_PROP_HAS_LIST) &&
        ((message == WM_SYSKEYDOWN && msg->wParam == VK_DOWN) || (message == WM_KEYDOWN && msg->wParam == VK_F4)) &&
        m_pSel->IsEnabled()) {
        CMFCPropertyGridProperty* prop = m_pSel;
        // TRUE from EditItem: the grid and PROP are still there.
        if (prop->IsInPlaceEditing() || (EditItem(prop) && prop->IsInPlaceEditing())) {
            CComboBox* combo = prop->GetComboWnd();
            if (!(combo && combo->SendMessage(CB_GETDROPPEDSTATE))) prop->OnClickButton(CPoint(-1, -1));
            return handled();
        }
        if (!grid.alive()) return TRUE;
    }

    // 4. Tab and Shift+Tab walk from property to property and out of the grid.
    if (message == WM_KEYDOWN && msg->wParam == VK_TAB && !key_down(VK_CONTROL) && !key_down(VK_MENU)) {
        bool backward = key_down(VK_SHIFT) && m_pSel != nullptr;
        if (WalkByTab(backward, grid)) return handled();
        return CMFCPropertyGridCtrl::PreTranslateMessage(msg);
    }

    // 5. Navigation keys from whatever child of the grid has the focus.
    if (message == WM_KEYDOWN && !key_down(VK_SHIFT) && !key_down(VK_CONTROL) && !key_down(VK_MENU) &&
        !(m_pSel && m_pSel->IsInPlaceEditing())) {
        WPARAM key = msg->wParam;
        bool navigation = key >= VK_PRIOR && key <= VK_DOWN;
        bool expand = (key == VK_ADD || key == VK_SUBTRACT) && m_pSel && m_pSel->IsGroup();
        if (navigation || expand) {
            ::SendMessageW(m_hWnd, WM_KEYDOWN, msg->wParam, msg->lParam);
            return handled();
        }
    }

    // 6. The class library's rules.
    return CMFCPropertyGridCtrl::PreTranslateMessage(msg);
}

bool CTvxPropertyGridCtrl::WalkByTab(bool backward, const grid_watch& grid) {
    // Activating, ending the edit and selecting may each tell the owner of a change, who may
    // take the grid or its properties away: the walk ends where the grid is gone.
    auto gone = [&grid] { return !grid.alive(); };
    // A group here is any group, a value list too: Tab neither activates one nor walks past
    // one without stopping on it.
    if (!backward && m_pSel && !m_pSel->IsGroup() && !m_pSel->IsInPlaceEditing()) {
        auto* button = DYNAMIC_DOWNCAST(CTvxPropertyGridButtonProperty, m_pSel);
        if (!(button && button->IsButtonFocused()) && ActivateSelectedProperty()) return true;
        if (gone()) return true;
    }
    // Refused, the edit goes on and the Tab goes on to the class library. When the owner, told
    // of the value, started the edit of another property instead, that edit goes on and the
    // Tab has been handled.
    CMFCPropertyGridProperty* edited = m_pSel;
    if (!EndEditItem(TRUE)) return m_pSel != edited;
    if (gone()) return true;

    CMFCPropertyGridProperty* remembered = m_pSel;
    property_watch remembered_kept(remembered);
    const int offset = m_nVertScrollOffset;
    SetRedraw(FALSE);
    auto redraw = [this] {
        SetRedraw(TRUE);
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    };

    // Each step moves the selection on by one row, so the walk ends within the number of
    // properties; a step that finds no new row ends it at once.
    const auto& list = DisplayedList();
    const int bound = count_properties(list) + 1;
    bool ended = false;
    for (int step = 0; step < bound && !ended; ++step) {
        // Rows scrolled out of view count too.
        CMFCPropertyGridProperty* found = nullptr;
        if (m_pSel) {
            CRect row = m_pSel->GetRect();
            found = ShownRowAt(CPoint(row.right - 1, backward ? row.top - 2 : row.bottom + 2));
        } else if (!ShownRows().empty()) {
            found = ShownRows().front();
        }
        if (found == nullptr || found == m_pSel) break;
        SetCurSel(found);
        if (gone()) return true;
        if (m_pSel != found) break;
        if (found->IsEnabled()) {
            // Scrolling ends an edit that the owner may have started on the new selection;
            // told of its value, the owner may take that property away as well.
            property_watch found_kept(found);
            EnsureVisible(found, FALSE);
            if (gone()) return true;
            if (!found_kept.alive()) break;
            ended = found->IsGroup() || ActivateSelectedProperty();
            if (gone()) return true;
        }
    }
    if (ended) {
        redraw();
        return true;
    }

    if (remembered == nullptr || remembered_kept.alive()) SetCurSel(remembered);
    if (gone()) return true;
    SetVertScrollOffset(offset);
    if (gone()) return true;
    redraw();
    HWND parent = ::GetParent(m_hWnd);
    if (parent && (::GetWindowLongPtrW(parent, GWL_EXSTYLE) & WS_EX_CONTROLPARENT)) {
        ::PostMessageW(parent, WM_NEXTDLGCTL, backward ? 1 : 0, 0);
        // Consumed: the dialog's own Tab handling would move the focus a second time.
        return true;
    }
    return false;
}

BOOL CTvxPropertyGridCtrl::RelayToolTipEvent(const MSG* msg) {
    switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONUP:
        if (m_ToolTip.m_hWnd) m_ToolTip.SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
        if (m_IPToolTip.m_hWnd) m_IPToolTip.Deactivate();
        break;
    case WM_MOUSEMOVE:
        if (m_ToolTip.m_hWnd) m_ToolTip.SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
        if (msg->wParam == 0) {
            POINT cursor{};
            ::GetCursorPos(&cursor);
            ScreenToClient(&cursor);
            TrackToolTip(cursor);
        }
        break;
    default: break;
    }
    return TRUE;
}

BOOL CTvxPropertyGridCtrl::ActivateSelectedProperty() {
    CMFCPropertyGridProperty* prop = m_pSel;
    if (prop == nullptr) return FALSE;
    if (prop->IsKindOf(RUNTIME_CLASS(CTvxPropertyGridProperty)) || prop->IsKindOf(RUNTIME_CLASS(CTvxPropertyGridGroupProperty)) ||
        prop->IsKindOf(RUNTIME_CLASS(CTvxPropertyGridColorProperty)))
        return prop->OnActivateByTab();
    if (prop->IsInPlaceEditing()) {
        if (!(prop->GetFlags() & AFX_PROP_HAS_BUTTON)) return FALSE;
        prop->SetButtonFocused(!prop->IsButtonFocused());
        CRect button = prop->GetButtonRect();
        RedrawWindow(&button, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        return TRUE;
    }
    if (!prop->IsEnabled() || !EditItem(prop) || !prop->IsInPlaceEditing()) return FALSE;
    CWnd* control = prop->GetInPlaceWnd();
    if (control && ::IsWindow(control->m_hWnd) && tvx::is_window_class(control->m_hWnd, L"Edit")) {
        control->SendMessage(EM_SETSEL, 0, -1);
        control->SendMessage(EM_SCROLLCARET);
    }
    return TRUE;
}

void CTvxPropertyGridCtrl::SetVertScrollOffset(int offset) {
    if (m_nVertScrollTotal == 0) return;
    m_IPToolTip.Deactivate();
    {
        grid_watch grid(*this);  // the owner, told of the edit's value, may take the grid away
        EndEditItem(TRUE);
        if (!grid.alive()) return;
    }
    offset = std::max(offset, 0);
    offset = std::min(offset, m_nVertScrollTotal - m_nVertScrollPage + 1);
    if (offset == m_nVertScrollOffset) return;
    int old = std::exchange(m_nVertScrollOffset, offset);
    m_wndScrollVert.SetScrollPos(SB_CTL, offset, TRUE);
    ReposProperties();
    ::ScrollWindowEx(m_hWnd, 0, (old - offset) * m_nRowHeight, &m_rectList, &m_rectList, nullptr, nullptr,
                     SW_INVALIDATE | SW_ERASE);
    if (m_pSel) {
        CRect button = m_pSel->GetButtonRect();
        RedrawWindow(&button, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
}

void CTvxPropertyGridCtrl::TrackToolTip(CPoint point) {
    in_place_tip tip = InPlaceTipAt(point);
    if (auto* own = DYNAMIC_DOWNCAST(CTvxPropertyGridProperty, tip.prop)) {
        using namespace tvx::details::prop_flags;
        if (tip.name) {
            if (own->m_dwExFlags & row_icon) tip.rect.left = own->m_nIconRight + 1;
            else if (own->m_dwExFlags & small_icon) tip.rect.left = own->m_nImageRight + 1;
        } else if (own->m_dwExFlags & bold_value_tip) {
            tip.bold = true;
        }
    }
    ShowInPlaceTip(tip);
}
