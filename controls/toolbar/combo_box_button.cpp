/*
 * Extends the class library's combo-box button with a label left of the combo box and a wheel
 * mode. The label's cached width feeds OnCalculateSize, AdjustComboRect and LabelRect, so each
 * change of label or font resets it. The wheel runs through two subclass_manager hooks that both
 * capture this: one on the toolbar steps the selection, one on the combo box removes the first
 * when the combo box is destroyed.
 */
#include "controls/toolbar/combo_box_button.h"

#include <algorithm>

#include "classlib/global_data.h"
#include "classlib/serialization/archive.h"
#include "classlib/toolbar/toolbar.h"
#include "classlib/toolbar/tooltip.h"
#include "controls/init_order.h"
#include "controls/subclass_manager.h"
#include "controls/toolbar/button_rules.h"

// Registers the class for serialization with schema 1, marked versionable, at its level of the
// static-initialiser table.
IMPLEMENT_SERIAL_AT(CTvxToolBarComboBoxButton, CMFCToolBarComboBoxButton, VERSIONABLE_SCHEMA | 1,
                    TVX_INIT_COMBO_BOX_BUTTON_CLASS)

using tvx::details::subclass_manager;

CTvxToolBarComboBoxButton::~CTvxToolBarComboBoxButton() { remove_wheel_hooks(); }

void CTvxToolBarComboBoxButton::SetLabel(UINT id, const CString& text) {
    m_label.set(id, text);
    ResetLabelSize();
}

void CTvxToolBarComboBoxButton::Serialize(CArchive& ar) {
    CMFCToolBarComboBoxButton::Serialize(ar);
    if (ar.IsStoring()) m_label.store(ar);
    else m_label.load(ar);
}

BOOL CTvxToolBarComboBoxButton::CanBeDropped(CMFCToolBar* target) { return !tvx::details::is_popup_menu_bar(target); }

void CTvxToolBarComboBoxButton::CopyFrom(const CMFCToolBarButton& source) {
    CMFCToolBarComboBoxButton::CopyFrom(source);
    const auto* combo = DYNAMIC_DOWNCAST(CTvxToolBarComboBoxButton, &source);
    // A source of another class keeps this button's label and wheel mode, and a copy from itself
    // changes nothing.
    if (combo == nullptr || combo == this) return;
    m_label.copy_from(combo->m_label);
    m_nWheelMode = combo->m_nWheelMode;
}

void CTvxToolBarComboBoxButton::AdjustComboRect() {
    // Without a created combo box, a button rectangle or a horizontal layout, both rectangles are
    // cleared.
    if (m_pWndCombo == nullptr || m_pWndCombo->GetSafeHwnd() == nullptr || m_rect.IsRectEmpty() || !m_bHorz) {
        m_rectCombo = CRect();
        m_rectButton = CRect();
        return;
    }
    int label = GetLabelSize().cx;
    // With m_rect.left 100, width 200 and a 40-pixel label, the combo box goes at 141 and is 158
    // wide.
    PlaceCombo(m_rect.left + label + 1, m_rect.Width() - label - 2);
    m_pWndCombo->SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(-1, 0));
    if (!m_bFlat) return;
    if (CEdit* edit = GetEditCtrl(); edit && edit->GetSafeHwnd()) {
        // In the flat style the edit is inset 3 pixels; combo 141 to 299 and drop button 280 to
        // 299 give a width of 280 - 141 - 6 + 0 = 133.
        edit->SetWindowPos(nullptr, m_rectCombo.left, m_rectCombo.top + 3,
                           m_rectButton.left - m_rectCombo.left - 6 + (m_rectCombo.right - m_rectButton.right),
                           m_rectCombo.Height() - 6, SWP_NOZORDER | SWP_NOACTIVATE);
        edit->SetSel(-1, 0);
    }
}

SIZE CTvxToolBarComboBoxButton::OnCalculateSize(CDC* dc, const CSize& sizeDefault, BOOL horz) {
    SIZE size = CMFCToolBarComboBoxButton::OnCalculateSize(dc, sizeDefault, horz);
    if (!IsVisible() || !horz) return size;
    // The base height less the text below, never under the default: base 30, text 12 and default
    // 22 give 22.
    int core = std::max<int>(size.cy - m_sizeText.cy, sizeDefault.cy);
    if (m_bTextBelow && !m_strText.IsEmpty()) m_sizeText = CalcTextSize(dc, sizeDefault);
    int height = std::max<int>(GetGlobalData()->GetTextHeight(), core);
    // The width adds the label to the combo width; the height is the larger of the core and the
    // global text height, plus the text below.
    return CSize(m_iWidth + GetLabelSize().cx, height + m_sizeText.cy);
}

CSize CTvxToolBarComboBoxButton::CalcTextSize(CDC* dc, const CSize& sizeDefault) {
    return CalcTextBelowSize(dc, m_iWidth + GetLabelSize().cx, sizeDefault.cy);
}

CRect CTvxToolBarComboBoxButton::LabelRect(bool centred) {
    CSize label = GetLabelSize();
    CRect rect = m_rectCombo;
    rect.InflateRect(1, 0);
    rect.right = rect.left;
    rect.left -= label.cx;
    // Only the top moves: a 24-pixel combo box and a 16-pixel label put it 4 pixels lower.
    if (centred && rect.Height() > label.cy) rect.top += (rect.Height() - label.cy) / 2;
    return rect;
}

void CTvxToolBarComboBoxButton::OnDraw(CDC* dc, const CRect& rect, CMFCToolBarImages* images, BOOL horz,
                                       BOOL customizeMode, BOOL highlight, BOOL drawBorder, BOOL grayDisabledButtons) {
    CMFCToolBarComboBoxButton::OnDraw(dc, rect, images, horz, customizeMode, highlight, drawBorder, grayDisabledButtons);
    if (dc == nullptr || m_pWndCombo == nullptr || m_pWndCombo->GetSafeHwnd() == nullptr || !m_bHorz ||
        GetLabelSize().cx <= 0)
        return;
    m_label.draw(*dc, LabelRect(true));
}

BOOL CTvxToolBarComboBoxButton::OnUpdateToolTip(CWnd* parent, int index, CToolTipCtrl& tooltip, CString&) {
    CWnd* tool = m_pWndCombo;
    if (m_bFlat) {
        // The low two style bits hold the combo box's type; only CBS_DROPDOWN has an edit control
        // for a tool of its own.
        bool dropDown = m_pWndCombo && m_pWndCombo->GetSafeHwnd() && (m_pWndCombo->GetStyle() & 3) == CBS_DROPDOWN;
        if (!dropDown) {
            CRect whole = m_rect;
            tooltip.AddTool(parent, LPSTR_TEXTCALLBACKW, &whole, static_cast<UINT_PTR>(index) + 1);
            return TRUE;
        }
        tool = GetEditCtrl();
    }
    // Otherwise the combo box, or the flat drop-down's edit, gets its own tool and the label area
    // another on the parent.
    if (tool && ::IsWindow(tool->GetSafeHwnd())) tooltip.AddTool(tool, LPSTR_TEXTCALLBACKW);
    CRect label = LabelRect(false);
    tooltip.AddTool(parent, LPSTR_TEXTCALLBACKW, &label, static_cast<UINT_PTR>(index) + 1);
    return TRUE;
}

void CTvxToolBarComboBoxButton::OnMove() {
    if (m_pWndCombo && m_pWndCombo->GetSafeHwnd()) AdjustComboRect();
}

void CTvxToolBarComboBoxButton::InvalidateFlatCombo() {
    if (!m_bFlat || m_pWndCombo == nullptr || m_pWndCombo->GetSafeHwnd() == nullptr) return;
    if (HWND parent = ::GetParent(m_pWndCombo->m_hWnd)) ::InvalidateRect(parent, &m_rectCombo, TRUE);
}

INT_PTR CTvxToolBarComboBoxButton::AddItem(LPCWSTR text, DWORD_PTR data) {
    INT_PTR result = CMFCToolBarComboBoxButton::AddItem(text, data);
    InvalidateFlatCombo();
    return result;
}

INT_PTR CTvxToolBarComboBoxButton::AddSortedItem(LPCWSTR text, DWORD_PTR data) {
    INT_PTR result = CMFCToolBarComboBoxButton::AddSortedItem(text, data);
    InvalidateFlatCombo();
    return result;
}

void CTvxToolBarComboBoxButton::SetStyle(UINT style) {
    tvx::details::move_focus_when_disabled(*this, style, HasFocus() != FALSE);
    CMFCToolBarComboBoxButton::SetStyle(style);
}

void CTvxToolBarComboBoxButton::OnGlobalFontsChanged() {
    ResetLabelSize();
    CMFCToolBarComboBoxButton::OnGlobalFontsChanged();
}

void CTvxToolBarComboBoxButton::OnChangeParentWnd(CWnd* parent) {
    // The wheel hook sits on the old toolbar, so it comes off before the base moves the combo box
    // and goes onto the new parent afterwards.
    if (m_nWheelHookId != 0) subclass_manager::remove(m_nWheelHookId);
    CMFCToolBarComboBoxButton::OnChangeParentWnd(parent);
    if (m_nWheelMode != wheel_off) subclass_mouse_wheel();
}

CComboBox* CTvxToolBarComboBoxButton::CreateCombo(CWnd* parent, const CRect& rect) {
    CComboBox* combo = CMFCToolBarComboBoxButton::CreateCombo(parent, rect);
    // The button does not hold the new combo box yet: this installs nothing, the hooks come
    // with the parent change that asked for the combo box.
    if (m_nWheelMode != wheel_off) subclass_mouse_wheel();
    return combo;
}

void CTvxToolBarComboBoxButton::remove_wheel_hooks() noexcept {
    subclass_manager::remove(std::exchange(m_nWheelHookId, 0));
    subclass_manager::remove(std::exchange(m_nDestroyHookId, 0));
}

void CTvxToolBarComboBoxButton::subclass_mouse_wheel() {
    if (m_pWndCombo == nullptr || m_pWndCombo->GetSafeHwnd() == nullptr) return;
    // Hooks left from an earlier installation would step the selection twice.
    remove_wheel_hooks();
    HWND combo = m_pWndCombo->m_hWnd;
    HWND toolbar = ::GetParent(combo);
    m_nWheelHookId = subclass_manager::add<tvx::msg_traits<WM_MOUSEWHEEL>>(
        toolbar, [this](subclass_manager::msg_record& record) {
            int next = wheel_step(record.wparam, record.lparam, record.hwnd);
            if (next >= 0) {
                // The item is selected as if chosen, the flat combo box repainted and the toolbar
                // sent a posted CBN_SELENDOK carrying the combo box's handle.
                SelectItem(next, TRUE);
                InvalidateFlatCombo();
                if (m_pWndParent && m_pWndCombo)
                    m_pWndParent->PostMessage(WM_COMMAND, MAKEWPARAM(m_nID, CBN_SELENDOK),
                                              reinterpret_cast<LPARAM>(m_pWndCombo->GetSafeHwnd()));
            }
            return record.get_result();
        });
    if (m_nWheelHookId == 0) return;
    m_nDestroyHookId = subclass_manager::add<tvx::msg_traits<WM_DESTROY>>(
        combo, [this](subclass_manager::msg_record& record) {
            subclass_manager::remove(std::exchange(m_nWheelHookId, 0));
            m_nDestroyHookId = 0;  // the hook itself goes with the window
            return record.get_result();
        });
}

int CTvxToolBarComboBoxButton::wheel_step(WPARAM wParam, LPARAM lParam, HWND toolbar) const {
    UINT keys = LOWORD(wParam);
    auto delta = static_cast<short>(HIWORD(wParam));
    POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    // Any key or mouse button held with the wheel, a disabled button, fewer than two items or no
    // combo box steps nothing.
    if (keys != 0 || (m_nStyle & TBBS_DISABLED) || GetCount() < 2 || m_pWndCombo == nullptr) return -1;
    ::ScreenToClient(toolbar, &point);
    if (!m_rectCombo.PtInRect(point)) return -1;
    if (m_pWndCombo->SendMessage(CB_GETDROPPEDSTATE) || m_iSelIndex < 0) return -1;
    int count = static_cast<int>(GetCount());
    // A negative delta steps forward: with 3 items and selection 2 it gives -1, or 0 in wrap mode.
    if (delta < 0) {
        int next = m_iSelIndex + 1;
        if (next < count) return next;
        return m_nWheelMode == wheel_wrap ? 0 : -1;
    }
    // A positive delta steps back: from selection 0 it gives -1, or count - 1 in wrap mode.
    int next = m_iSelIndex - 1;
    if (next >= 0) return next;
    return m_nWheelMode == wheel_wrap ? count - 1 : -1;
}
