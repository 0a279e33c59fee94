/*
 * Implements the labelled, spin-capable toolbar edit-box button and its edit control. Keys typed
 * into the focused edit control are turned by the shared accelerator table into commands sent back
 * to the control. Each command is offered to the toolbar's owner before the control's own default
 * runs. The button measures itself as edit width plus label width and places the edit window right
 * of the label. It creates the spin window alongside each new edit window and keeps it beside the
 * edit on every move. The spin range lives in a heap object that exists between EnableSpin and
 * RemoveSpin, but its window only exists between CreateEdit and DestroySpinWindow.
 */
#include "controls/toolbar/edit_box_button.h"

#include <algorithm>

#include "classlib/global_data.h"
#include "classlib/serialization/archive.h"
#include "classlib/toolbar/toolbar.h"
#include "classlib/toolbar/tooltip.h"
#include "controls/init_order.h"
#include "controls/toolbar/button_rules.h"

IMPLEMENT_SERIAL_AT(CTvxToolBarEditBoxButton, CMFCToolBarEditBoxButton, VERSIONABLE_SCHEMA | 1,
                    TVX_INIT_EDIT_BOX_BUTTON_CLASS)

namespace mfc::details {

BEGIN_MESSAGE_MAP(tb_edit_ctrl, CMFCToolBarEditCtrl)
    ON_MESSAGE(WM_SETTEXT, &tb_edit_ctrl::OnSetText)
    ON_MESSAGE(WM_CANCELMODE, &tb_edit_ctrl::OnCancelMode)
END_MESSAGE_MAP()

LRESULT tb_edit_ctrl::OnSetText(WPARAM, LPARAM) {
    // The default handler runs first so the new text is already in place. When the control has the
    // focus, all of it is then selected, so typing replaces text set by the program.
    LRESULT result = Default();
    if (::GetFocus() == m_hWnd) SetSel(0, -1);
    return result;
}

LRESULT tb_edit_ctrl::OnCancelMode(WPARAM, LPARAM) {
    // The base handler runs first. All three browse-button state flags are then cleared whether or
    // not a capture was held.
    LRESULT result = Default();
    // Only a capture of its own browse button is released, never another window's.
    if (m_bIsButtonCaptured && IsWindowEnabled()) ::ReleaseCapture();
    m_bIsButtonPressed = FALSE;
    m_bIsButtonHighlighted = FALSE;
    m_bIsButtonCaptured = FALSE;
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    return result;
}

BEGIN_MESSAGE_MAP(tb_edit_ctrl_ex, tb_edit_ctrl)
    ON_COMMAND_RANGE(ID_TBEDIT_FIRST, ID_TBEDIT_LAST, &tb_edit_ctrl_ex::OnAccelCommand)
END_MESSAGE_MAP()

tb_edit_ctrl_ex::tb_edit_ctrl_ex(CMFCToolBarEditBoxButton& edit) : tb_edit_ctrl(edit) {
    // Each control holds one reference to the shared table from construction to destruction. This
    // holds even when CreateEdit deletes a control whose window failed.
    tvx::details::create_tbedit_accelerators();
}

tb_edit_ctrl_ex::~tb_edit_ctrl_ex() { tvx::details::release_tbedit_accelerators(); }

BOOL tb_edit_ctrl_ex::PreTranslateMessage(MSG* msg) {
    // Only key messages addressed to this control while it holds the focus are handled here.
    // TranslateAcceleratorW sends a matching key as WM_COMMAND to this window, which reaches
    // OnAccelCommand through the message map.
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && msg->hwnd == m_hWnd && ::GetFocus() == m_hWnd) {
        HACCEL table = tvx::details::tbedit_accel;
        if (table == nullptr || !::TranslateAcceleratorW(m_hWnd, table, msg)) {
            ::TranslateMessage(msg);
            ::DispatchMessageW(msg);
        }
        // Returning TRUE tells the message loop the message is finished, since it was already
        // translated or dispatched above.
        return TRUE;
    }
    // The browse control's and the toolbar edit's own key handling are left out.
    return CWnd::PreTranslateMessage(msg);
}

void tb_edit_ctrl_ex::OnAccelCommand(UINT id) {
    // The owner is offered the command first, with the button's command id and the accelerator id.
    // A non-zero answer ends the handling.
    CWnd* target = tvx::details::toolbar_owner(m_buttonEdit);
    if (target) {
        // The watch records whether this control survives the SendMessage. If the owner deleted
        // it, the method returns before touching any member.
        tvx::details::liveness::watch alive(m_life);
        if (target->SendMessage(WM_TBEDIT_COMMAND, m_buttonEdit.m_nID, id) != 0 || !alive.alive()) return;
    }
    switch (id) {
    case ID_TBEDIT_ESCAPE:
        // Without an owner handler, Escape hands the focus to the owner window, which leaves the
        // edit box.
        if (target) target->SetFocus();
        break;
    case ID_TBEDIT_COPY: SendMessage(WM_COPY); break;
    case ID_TBEDIT_CUT: SendMessage(WM_CUT); break;
    case ID_TBEDIT_PASTE: SendMessage(WM_PASTE); break;
    case ID_TBEDIT_CLEAR: SendMessage(WM_CLEAR); break;
    case ID_TBEDIT_UNDO: SendMessage(EM_UNDO); break;
    // SetSel(0, -1) selects the whole text.
    case ID_TBEDIT_SELECT_ALL: SetSel(0, -1); break;
    default: break;  // Enter, Tab and Shift+Tab are the owner's to handle
    }
}

}  // namespace mfc::details

namespace {
// UDS_SETBUDDYINT makes the spin write its position into the buddy edit as text, without thousands
// separators. UDS_ALIGNRIGHT places it against the buddy's right edge.
constexpr DWORD spin_style = WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS | UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_NOTHOUSANDS;
}  // namespace

// Destroys the spin window while the spin object holding it still exists.
CTvxToolBarEditBoxButton::~CTvxToolBarEditBoxButton() { DestroySpinWindow(); }

void CTvxToolBarEditBoxButton::DestroySpinWindow() {
    if (SpinHasWindow()) m_pSpin->ctrl.DestroyWindow();
}

void CTvxToolBarEditBoxButton::SetLabel(UINT id, const CString& text) {
    // The label size is reset after the label changes, so the next measurement uses the new text.
    m_label.set(id, text);
    ResetLabelSize();
}

void CTvxToolBarEditBoxButton::EnableSpin(int minimum, int maximum) {
    // Any old spin window goes first. The new spin object has no window until the next CreateEdit,
    // and the range is stored unchecked.
    DestroySpinWindow();
    m_pSpin = std::make_unique<spin_object>();
    m_pSpin->minimum = minimum;
    m_pSpin->maximum = maximum;
}

void CTvxToolBarEditBoxButton::RemoveSpin() {
    DestroySpinWindow();
    m_pSpin.reset();
}

void CTvxToolBarEditBoxButton::Serialize(CArchive& ar) {
    CMFCToolBarEditBoxButton::Serialize(ar);
    if (ar.IsStoring()) {
        // The order of writes here must match the order of reads in the loading branch below.
        m_label.store(ar);
        ar << static_cast<BYTE>(m_pSpin ? 1 : 0);
        if (m_pSpin) ar << m_pSpin->minimum << m_pSpin->maximum;
        return;
    }
    m_label.load(ar);
    BYTE hasSpin = 0;
    ar >> hasSpin;
    if (hasSpin) {
        int minimum = 0, maximum = 0;
        ar >> minimum >> maximum;
        // The spin settings are restored through EnableSpin or RemoveSpin, so a spin window left
        // from before loading is destroyed either way.
        EnableSpin(minimum, maximum);
    } else {
        RemoveSpin();
    }
    ResetLabelSize();
    // The loaded button starts with empty contents after the base has read its part.
    m_strContents.Empty();
}

BOOL CTvxToolBarEditBoxButton::CanBeDropped(CMFCToolBar* target) { return !tvx::details::is_popup_menu_bar(target); }

void CTvxToolBarEditBoxButton::CopyFrom(const CMFCToolBarButton& source) {
    CMFCToolBarEditBoxButton::CopyFrom(source);
    const auto* edit = DYNAMIC_DOWNCAST(CTvxToolBarEditBoxButton, &source);
    // Non-matching sources get only the base copy. Copying from itself is skipped.
    if (edit == nullptr || edit == this) return;
    m_label.copy_from(edit->m_label);
    if (edit->m_pSpin) EnableSpin(edit->m_pSpin->minimum, edit->m_pSpin->maximum);
    else RemoveSpin();
}

// The label rectangle has the edit border's vertical extent and sits just left of it. For example,
// with a border starting at x=100 and a label 40 wide, it runs from 60 to 100.
CRect CTvxToolBarEditBoxButton::LabelRect() const {
    // The const_cast is needed because GetEditBorder and GetLabelSize are not const.
    auto* self = const_cast<CTvxToolBarEditBoxButton*>(this);
    CRect rect;
    self->GetEditBorder(rect);
    rect.right = rect.left;
    rect.left -= self->GetLabelSize().cx;
    return rect;
}

void CTvxToolBarEditBoxButton::OnDraw(CDC* dc, const CRect& rect, CMFCToolBarImages* images, BOOL horz,
                                      BOOL customizeMode, BOOL highlight, BOOL drawBorder, BOOL grayDisabledButtons) {
    CMFCToolBarEditBoxButton::OnDraw(dc, rect, images, horz, customizeMode, highlight, drawBorder, grayDisabledButtons);
    // The label is drawn only while the edit window exists and is visible.
    if (dc == nullptr || m_pWndEdit == nullptr || m_pWndEdit->GetSafeHwnd() == nullptr ||
        (m_pWndEdit->GetStyle() & WS_VISIBLE) == 0)
        return;
    CSize label = GetLabelSize();
    if (label.cx <= 0) return;
    CRect area = LabelRect();
    // A label area taller than the text is moved down by one pixel.
    if (area.Height() > label.cy) area.top += 1;
    m_label.draw(*dc, area);
}

CSize CTvxToolBarEditBoxButton::CalcTextSize(CDC* dc, const CSize& sizeDefault) {
    // Text below the button is measured across the edit width plus the label width.
    return CalcTextBelowSize(dc, m_iWidth + GetLabelSize().cx, sizeDefault.cy);
}

SIZE CTvxToolBarEditBoxButton::OnCalculateSize(CDC* dc, const CSize& sizeDefault, BOOL horz) {
    SIZE size = CMFCToolBarEditBoxButton::OnCalculateSize(dc, sizeDefault, horz);
    // Hidden buttons and vertical layouts keep the base size.
    if (!IsVisible() || !horz) return size;
    if (m_bTextBelow && !m_strText.IsEmpty()) m_sizeText = CalcTextSize(dc, sizeDefault);
    int height = std::max<int>(GetGlobalData()->GetTextHeight(), sizeDefault.cy);
    // For example, a width of 150 with a label 40 wide, a text height of 16 and a default height
    // of 22 gives 190×22 when there is no text below.
    return CSize(m_iWidth + GetLabelSize().cx, height + m_sizeText.cy);
}

void CTvxToolBarEditBoxButton::OnMove() {
    if (m_pWndEdit == nullptr || m_pWndEdit->GetSafeHwnd() == nullptr || (m_pWndEdit->GetStyle() & WS_VISIBLE) == 0)
        return;
    int height = GetGlobalData()->GetTextHeight();
    int label = GetLabelSize().cx;
    // The edit is centred in the height left above the text below, with the offset clamped at 0.
    // For example, a height of 40 with nothing below and a text height of 16 gives an offset of
    // 12.
    int offset = (m_rect.Height() - m_sizeText.cy - height) / 2;
    if (offset < 0) offset = 0;
    // The edit starts 3 pixels right of the label and ends 3 pixels before the button's right
    // edge.
    m_pWndEdit->SetWindowPos(nullptr, m_rect.left + label + 3, m_rect.top + offset, m_rect.Width() - label - 6, height,
                             SWP_NOZORDER | SWP_NOACTIVATE);
    // A start of -1 removes the selection after the move.
    m_pWndEdit->SetSel(-1, 0);
    if (SpinHasWindow()) m_pSpin->ctrl.SetBuddy(m_pWndEdit);  // puts the spin back at the edit's right edge
}

BOOL CTvxToolBarEditBoxButton::NotifyCommand(int code) {
    BOOL result = CMFCToolBarEditBoxButton::NotifyCommand(code);
    // OnTextUpdated is called only while m_bChangingText is clear.
    if (code == EN_UPDATE && !m_bChangingText) OnTextUpdated();
    return result;
}

void CTvxToolBarEditBoxButton::OnGlobalFontsChanged() {
    // The cached label size is dropped before the base reacts, so any later measurement uses the
    // new fonts.
    ResetLabelSize();
    CMFCToolBarEditBoxButton::OnGlobalFontsChanged();
}

const CRect CTvxToolBarEditBoxButton::GetInvalidateRect() const {
    // The rectangle depends on the layout. Without a label it is the base rectangle. With text
    // shown below in a horizontal layout it is the whole button. Otherwise it is only the label
    // area.
    if (!m_label.present()) return CMFCToolBarEditBoxButton::GetInvalidateRect();
    if (m_bTextBelow && m_bHorz && !m_strText.IsEmpty()) return m_rect;
    return LabelRect();
}

void CTvxToolBarEditBoxButton::SetStyle(UINT style) {
    // The focus state is read before the base applies the new style.
    tvx::details::move_focus_when_disabled(*this, style, tvx::details::has_focus(m_pWndEdit ? m_pWndEdit->GetSafeHwnd() : nullptr));
    CMFCToolBarEditBoxButton::SetStyle(style);
}

BOOL CTvxToolBarEditBoxButton::OnUpdateToolTip(CWnd* parent, int index, CToolTipCtrl& tooltip, CString&) {
    // Each tool uses LPSTR_TEXTCALLBACKW, so its text is asked for when the tip shows. The label
    // area is registered on the parent under the id index + 1.
    if (m_pWndEdit && ::IsWindow(m_pWndEdit->GetSafeHwnd())) tooltip.AddTool(m_pWndEdit, LPSTR_TEXTCALLBACKW);
    if (SpinHasWindow()) tooltip.AddTool(&m_pSpin->ctrl, LPSTR_TEXTCALLBACKW);
    CRect label = LabelRect();
    tooltip.AddTool(parent, LPSTR_TEXTCALLBACKW, &label, static_cast<UINT_PTR>(index) + 1);
    return TRUE;
}

CEdit* CTvxToolBarEditBoxButton::CreateEdit(CWnd* parent, const CRect& rect) {
    auto* edit = new mfc::details::tb_edit_ctrl_ex(*this);
    // On failure the control is deleted, which also gives back its reference to the accelerator
    // table, and null is returned.
    if (!edit->CreateEx(0, L"EDIT", L"", m_dwStyle, rect, parent, m_nID)) {
        delete edit;
        return nullptr;
    }
    if (m_bBrowseButton) edit->EnableBrowseButton(TRUE, m_strBrowseText);
    if (m_pSpin) {
        DestroySpinWindow();
        // The spin gets the button's command id. If its creation fails, the edit is still returned
        // without a spin.
        if (m_pSpin->ctrl.Create(spin_style, rect, parent, m_nID)) {
            m_pSpin->ctrl.SetBuddy(edit);
            m_pSpin->ctrl.SetRange32(m_pSpin->minimum, m_pSpin->maximum);
        }
    }
    return edit;
}

void CTvxToolBarEditBoxButton::GetEditBorder(CRect& rect) {
    // Without an edit window the border is the whole button rectangle.
    if (m_pWndEdit == nullptr || m_pWndEdit->GetSafeHwnd() == nullptr) {
        rect = m_rect;
        return;
    }
    HWND parent = ::GetParent(m_pWndEdit->m_hWnd);
    m_pWndEdit->GetWindowRect(&rect);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&rect), 2);
    if (SpinHasWindow()) {
        CRect spin;
        m_pSpin->ctrl.GetWindowRect(&spin);
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&spin), 2);
        rect.right = spin.right;
    }
    rect.InflateRect(1, 1);
}

void CTvxToolBarEditBoxButton::OnShowEditbox(BOOL show) {
    CMFCToolBarEditBoxButton::OnShowEditbox(show);
    // SW_SHOWNOACTIVATE shows the spin with the edit box without activating it.
    if (SpinHasWindow()) m_pSpin->ctrl.ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
}
