/*
 * Implements a toolbar button that owns a trackbar child window and keeps one range and position
 * for each command id. The button creates its tb_slider_ctrl when placed on a parent window in
 * OnChangeParentWnd, then sizes and places it through OnCalculateSize, OnMove and OnSize, and
 * draws only its label while the control is visible. The control hooks its parent through
 * subclass_manager, so the parent's scroll messages from it reach OnScroll. OnScroll copies the
 * new position to every button of the same command through SetPos and then sends WM_COMMAND to the
 * toolbar's owner. liveness watches guard each step where a sent message may delete the control or
 * the button.
 */
#include "controls/toolbar/slider_button.h"

#include <algorithm>
#include <utility>

#include "classlib/serialization/archive.h"
#include "classlib/toolbar/toolbar.h"
#include "classlib/toolbar/tooltip.h"
#include "controls/init_order.h"
#include "controls/subclass_manager.h"
#include "controls/toolbar/button_rules.h"

IMPLEMENT_SERIAL_AT(CTvxToolBarSliderButton, CMFCToolBarButton, VERSIONABLE_SCHEMA | 1, TVX_INIT_SLIDER_BUTTON_CLASS)

using tvx::details::subclass_manager;

namespace mfc::details {

BEGIN_MESSAGE_MAP(tb_slider_ctrl, CSliderCtrl)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_MOUSELEAVE, &tb_slider_ctrl::OnMouseLeave)
END_MESSAGE_MAP()

tb_slider_ctrl::~tb_slider_ctrl() { HookParent(false); }

// Removing swaps the id for 0 first, so a second removal (the destructor after OnDestroy) passes
// 0. Installing does nothing while an id is held, so two hooks are never stacked.
void tb_slider_ctrl::HookParent(bool install) {
    if (!install) {
        subclass_manager::remove(std::exchange(m_nParentHookId, 0));
        return;
    }
    if (m_nParentHookId != 0) return;
    // The hook sees every message of the parent and captures this, which is why both OnDestroy and
    // the destructor remove it.
    m_nParentHookId = subclass_manager::add<void>(::GetParent(m_hWnd), [this](subclass_manager::msg_record& record) {
        // A scroll message names its sending control in lParam; only this control's message, and
        // only while its window exists, is handled here, and every other message goes on through
        // do_default.
        if ((record.message == WM_HSCROLL || record.message == WM_VSCROLL) &&
            reinterpret_cast<HWND>(record.lparam) == m_hWnd && m_hWnd != nullptr) {
            // Consumed: the parent's own procedure does not see it. The owner, told of the
            // scroll, may have deleted the button and this control, which removes this hook
            // (the registry frees it once this call returns): neither is touched afterwards.
            m_pButton->OnScroll(LOWORD(record.wparam));
            return record.result;
        }
        return record.do_default();
    });
}

// The parent is hooked only when creation succeeded (-1 means failure), because ::GetParent needs
// a live m_hWnd.
int tb_slider_ctrl::OnCreate(LPCREATESTRUCTW cs) {
    int result = CSliderCtrl::OnCreate(cs);
    if (result != -1) HookParent(true);
    return result;
}

// Unhooks before the base destroys the window, while m_hWnd still identifies the child of the
// hooked parent.
void tb_slider_ctrl::OnDestroy() {
    HookParent(false);
    CSliderCtrl::OnDestroy();
}

void tb_slider_ctrl::OnMouseMove(UINT flags, CPoint point) {
    if (!m_bHovering) {
        // TME_LEAVE asks for one WM_MOUSELEAVE. If the request fails, m_bHovering stays false and
        // the next move tries again; OnMouseLeave clears the flag so tracking is renewed after
        // each leave.
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, m_hWnd, 0};
        m_bHovering = ::TrackMouseEvent(&track) != FALSE;
    }
    // Only on a class-library toolbar: the owner gets WM_SETMESSAGESTRING with this control's id
    // as its prompt.
    if (m_pButton && DYNAMIC_DOWNCAST(CMFCToolBar, m_pButton->m_pWndParent)) {
        if (CWnd* owner = tvx::details::toolbar_owner(*m_pButton)) {
            tvx::details::liveness::watch alive(m_life);
            owner->SendMessage(WM_SETMESSAGESTRING, static_cast<WPARAM>(GetDlgCtrlID()));
            // The owner may have destroyed this control while handling the prompt; the base
            // handler must then not run on the deleted object.
            if (!alive.alive()) return;
        }
    }
    CSliderCtrl::OnMouseMove(flags, point);
}

LRESULT tb_slider_ctrl::OnMouseLeave(WPARAM, LPARAM) {
    m_bHovering = false;
    // The idle message is restored unless the toolbar still counts this button as hot.
    auto* toolbar = m_pButton ? DYNAMIC_DOWNCAST(CMFCToolBar, m_pButton->m_pWndParent) : nullptr;
    CWnd* owner = toolbar ? toolbar->GetOwner() : nullptr;
    if (owner == nullptr) return 0;
    int index = toolbar->ButtonToIndex(m_pButton);
    if (index < 0) return 0;
    bool hot = false;
    // In customize mode on an unlocked toolbar, hot stays false. In menu mode only the highlighted
    // index counts; otherwise the button is hot when it is captured, or when it is highlighted and
    // nothing is captured. Example: index 3, highlighted 3, captured 5 gives not hot, so the idle
    // message is sent.
    if (!CMFCToolBar::IsCustomizeMode() || toolbar->IsLocked()) {
        int highlighted = toolbar->GetHighlightedButton();
        int captured = toolbar->GetCapturedButton();
        hot = toolbar->IsMenuMode() ? highlighted == index
                                    : captured == index || (highlighted == index && captured < 0);
    }
    if (!hot) owner->SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    return 0;
}

BOOL tb_slider_ctrl::PreTranslateMessage(MSG* msg) {
    // Acts only on Escape while the control is linked to a button; after the focus moves, the
    // message still goes to the base.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE && m_pButton) {
        if (CWnd* owner = tvx::details::toolbar_owner(*m_pButton)) {
            tvx::details::liveness::watch alive(m_life);
            owner->SetFocus();
            if (!alive.alive()) return FALSE;  // the key goes on, to a window that is gone
        }
    }
    return CSliderCtrl::PreTranslateMessage(msg);
}

}  // namespace mfc::details

// A negative width becomes 0. The style passes through AfxSafeChildStyle, and -1 is the base
// button's image index.
CTvxToolBarSliderButton::CTvxToolBarSliderButton(UINT id, int width, DWORD style)
    : CMFCToolBarButton(id, -1), m_nWidth(std::max(width, 0)), m_dwStyle(AfxSafeChildStyle(style)) {}

CTvxToolBarSliderButton::~CTvxToolBarSliderButton() { DestroySlider(); }

// The window is destroyed before the object is freed; its OnDestroy removes the parent hook first.
void CTvxToolBarSliderButton::DestroySlider() {
    if (!m_pSlider) return;
    if (m_pSlider->GetSafeHwnd()) m_pSlider->DestroyWindow();
    m_pSlider.reset();
}

// Clearing the cached size makes GetLabelSize measure the new text at the next layout.
void CTvxToolBarSliderButton::SetLabel(UINT id, const CString& text) {
    m_label.set(id, text);
    ResetLabelSize();
}

void CTvxToolBarSliderButton::Serialize(CArchive& ar) {
    CMFCToolBarButton::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_nWidth << static_cast<DWORD>(m_dwStyle);
        m_label.store(ar);
        return;
    }
    int width = 0;
    DWORD style = 0;
    // Reads in the same order that the storing branch writes: width, style, then the label.
    ar >> width >> style;
    m_label.load(ar);
    // What the archive says becomes a child control's style and a length, whatever it holds.
    m_nWidth = std::max(width, 0);
    m_dwStyle = AfxSafeChildStyle(style);
    m_nMin = m_nMax = m_nPos = 0;
}

BOOL CTvxToolBarSliderButton::CanBeDropped(CMFCToolBar* target) { return !tvx::details::is_popup_menu_bar(target); }

void CTvxToolBarSliderButton::CopyFrom(const CMFCToolBarButton& source) {
    CMFCToolBarButton::CopyFrom(source);
    const auto* slider = DYNAMIC_DOWNCAST(CTvxToolBarSliderButton, &source);
    // Copying from a button that is not a slider, or from itself, keeps this button's own fields
    // after the base copy. No control window is copied; OnChangeParentWnd creates one.
    if (slider == nullptr || slider == this) return;
    m_dwStyle = slider->m_dwStyle;
    m_nWidth = slider->m_nWidth;
    m_nMin = slider->m_nMin;
    m_nMax = slider->m_nMax;
    m_nPos = slider->m_nPos;
    m_label.copy_from(slider->m_label);
}

CSize CTvxToolBarSliderButton::GetLabelSize() {
    // A negative cx marks an unmeasured label. Once measured, the cached size is returned even on
    // a vertical toolbar.
    if (m_label.size.cx >= 0) return m_label.size;
    if (!m_bHorz) return CSize(0, 0);
    return m_label.measure();
}

CSize CTvxToolBarSliderButton::CalcTextSize(CDC* dc, const CSize& sizeDefault) {
    // The text below spans the slider plus the label; for example, width 150 and label 40 measure
    // across 190.
    return CalcTextBelowSize(dc, m_nWidth + GetLabelSize().cx, sizeDefault.cy);
}

SIZE CTvxToolBarSliderButton::OnCalculateSize(CDC* dc, const CSize& sizeDefault, BOOL horz) {
    // A button that is not visible hides its control and takes no room.
    if (!IsVisible()) {
        if (HasControlWindow()) m_pSlider->ShowWindow(SW_HIDE);
        return CSize(0, 0);
    }
    m_bHorz = horz;
    m_sizeText = CSize(0, 0);
    // For a hidden button only the size is computed; its control is left as it is.
    bool live = HasControlWindow() && !IsHidden();
    if (!horz) {
        if (live) {
            m_pSlider->ModifyStyle(0, TBS_VERT);
            m_pSlider->ShowWindow(SW_SHOWNOACTIVATE);
        }
        // Vertical: the slot is the default width across and m_nWidth long, with no label. For
        // example, default 23 and width 150 give a 21x148 slider in a 23x150 slot.
        m_sizeSlider = CSize(sizeDefault.cx - 2, m_nWidth - 2);
        return CSize(sizeDefault.cx, m_nWidth);
    }
    if (live) {
        m_pSlider->ModifyStyle(TBS_VERT, 0);
        m_pSlider->ShowWindow(SW_SHOWNOACTIVATE);
    }
    m_sizeSlider = CSize(m_nWidth - 2, sizeDefault.cy - 2);
    if (m_bTextBelow && !m_strText.IsEmpty()) m_sizeText = CalcTextSize(dc, sizeDefault);
    CSize label = GetLabelSize();
    // The label adds its width plus a 1-pixel gap. For example, width 150, label 40x16, default
    // height 22 and no text below give 191x22.
    int width = m_nWidth + (label.cx > 0 ? label.cx + 1 : 0);
    return CSize(width, std::max<int>(label.cy, sizeDefault.cy) + m_sizeText.cy);
}

void CTvxToolBarSliderButton::OnMove() {
    if (!HasControlWindow() || (m_pSlider->GetStyle() & WS_VISIBLE) == 0) return;
    int dx = 1, dy = 1;
    if (m_bHorz) {
        int label = GetLabelSize().cx;
        // The slider starts 2 pixels past a label, or 1 pixel in without one, and is centred above
        // the text below; a gap under 1 becomes 0. For example, height 22 and slider height 20
        // give dy 1.
        dx = label >= 1 ? label + 2 : 1;
        dy = (m_rect.Height() - m_sizeText.cy - m_sizeSlider.cy) / 2;
        if (dy < 1) dy = 0;
    }
    m_pSlider->SetWindowPos(nullptr, m_rect.left + dx, m_rect.top + dy, m_sizeSlider.cx, m_sizeSlider.cy,
                            SWP_NOZORDER | SWP_NOACTIVATE);
}

void CTvxToolBarSliderButton::OnSize(int size) {
    m_nWidth = size;
    // The rectangle is widened to label plus slider; OnMove repositions the control only when it
    // is visible.
    m_rect.right = m_rect.left + GetLabelSize().cx + m_nWidth;
    OnMove();
}

void CTvxToolBarSliderButton::OnShow(BOOL show) {
    if (!HasControlWindow()) return;
    if (!show) {
        m_pSlider->ShowWindow(SW_HIDE);
        return;
    }
    m_pSlider->ShowWindow(SW_SHOWNOACTIVATE);
    OnMove();
}

void CTvxToolBarSliderButton::OnDraw(CDC* dc, const CRect& rect, CMFCToolBarImages* images, BOOL horz,
                                     BOOL customizeMode, BOOL highlight, BOOL drawBorder, BOOL grayDisabledButtons) {
    // Without a visible control, the base draws the button as usual.
    if (!HasControlWindow() || (m_pSlider->GetStyle() & WS_VISIBLE) == 0) {
        CMFCToolBarButton::OnDraw(dc, rect, images, horz, customizeMode, highlight, drawBorder, grayDisabledButtons);
        return;
    }
    CSize label = GetLabelSize();
    // While the control is shown, only the label is drawn, and only on a horizontal toolbar.
    if (dc == nullptr || !m_bHorz || label.cx <= 0) return;
    CRect area(m_rect.left + 1, m_rect.top, m_rect.left + label.cx + 1, m_rect.bottom - m_sizeText.cy);
    // The label is centred vertically when it is shorter than the area above the text below.
    if (label.cy < area.Height()) area.top += (area.Height() - label.cy) / 2;
    m_label.draw(*dc, area);
}

void CTvxToolBarSliderButton::OnChangeParentWnd(CWnd* parent) {
    CMFCToolBarButton::OnChangeParentWnd(parent);
    // A control already in the new parent is kept; otherwise the old one is destroyed and a new
    // one is made there.
    if (IsControlIn(m_pSlider.get(), parent)) return;
    DestroySlider();
    if (parent == nullptr || parent->GetSafeHwnd() == nullptr) return;
    mfc::details::tb_slider_ctrl* slider = CreateSlider(parent, CRect());
    if (slider == nullptr) return;
    m_pSlider.reset(slider);
    OnMove();
    // The new control takes the stored range and position, so it matches the other buttons of the
    // command.
    m_pSlider->SetRange(m_nMin, m_nMax, FALSE);
    m_pSlider->SetPos(m_nPos, TRUE);
}

mfc::details::tb_slider_ctrl* CTvxToolBarSliderButton::CreateSlider(CWnd* parent, const CRect& rect) {
    auto slider = std::make_unique<mfc::details::tb_slider_ctrl>(this);
    // When Create fails, the unique_ptr deletes the control; on success the caller takes
    // ownership.
    if (!slider->Create(m_dwStyle, rect, parent, m_nID)) return nullptr;
    return slider.release();
}

void CTvxToolBarSliderButton::SetStyle(UINT style) {
    // Whether the control has the focus is read before the base applies the new style.
    tvx::details::move_focus_when_disabled(*this, style, tvx::details::has_focus(GetHwnd()));
    CMFCToolBarButton::SetStyle(style);
}

BOOL CTvxToolBarSliderButton::OnUpdateToolTip(CWnd* parent, int index, CToolTipCtrl& tooltip, CString&) {
    // The control gets its own callback tip, and the label area becomes a tool on the parent with
    // id index + 1.
    if (HasControlWindow() && ::IsWindow(m_pSlider->m_hWnd)) tooltip.AddTool(m_pSlider.get(), LPSTR_TEXTCALLBACKW);
    // An unmeasured label (negative cx) gives an area of zero width.
    int label = std::max<int>(m_label.size.cx, 0);
    CRect area(m_rect.left + 1, m_rect.top, m_rect.left + label + 1, m_rect.bottom - m_sizeText.cy);
    tooltip.AddTool(parent, LPSTR_TEXTCALLBACKW, &area, static_cast<UINT_PTR>(index) + 1);
    return TRUE;
}

void CTvxToolBarSliderButton::NotifyOwner() {
    if (!HasControlWindow()) return;
    // The control's owner is its toolbar, which passes commands on to its own owner.
    CWnd* toolbarOwner = tvx::details::toolbar_owner(*this);
    // Without a toolbar owner, the command goes to the control's parent window.
    HWND owner = toolbarOwner ? toolbarOwner->GetSafeHwnd() : ::GetParent(m_pSlider->m_hWnd);
    if (owner) ::SendMessageW(owner, WM_COMMAND, MAKEWPARAM(m_nID, 0), 0);
}

void CTvxToolBarSliderButton::OnScroll(int code) {
    // m_nScrollCode is -1 only outside OnScroll, so a scroll caused while notifying is ignored and
    // the owner hears of one change.
    if (m_nScrollCode != -1) return;  // a scroll that the notification's receiver caused
    m_nScrollCode = code;
    tvx::details::liveness::watch alive(m_life);
    struct restore {
        int& field;
        const tvx::details::liveness::watch& alive;
        // The code is reset only if the button still exists after the notification.
        ~restore() {
            if (alive.alive()) field = -1;
        }
    } guard{m_nScrollCode, alive};
    if (!HasControlWindow()) return;
    int pos = m_pSlider->GetPos();
    // A changed position is spread and notified; an unchanged position is notified only at
    // TB_ENDTRACK.
    if (pos != m_nPos) SetPos(pos, true);
    else if (code == TB_ENDTRACK) NotifyOwner();
}

void CTvxToolBarSliderButton::SetPos(int pos, bool notify) {
    m_nPos = pos;
    if (HasControlWindow()) m_pSlider->SetPos(pos, TRUE);
    // Every other button with the same command id takes the value, and the owner is notified only
    // once.
    for (auto* other : CMFCToolBar::GetCommandButtonsOf<CTvxToolBarSliderButton>(m_nID)) {
        if (other == this) continue;
        other->m_nPos = pos;
        if (other->HasControlWindow()) other->m_pSlider->SetPos(pos, TRUE);
    }
    if (notify) NotifyOwner();
}

void CTvxToolBarSliderButton::SetRange(int minimum, int maximum) {
    m_nMin = minimum;
    m_nMax = maximum;
    if (HasControlWindow()) m_pSlider->SetRange(minimum, maximum, TRUE);
    // Range changes are spread the same way but never notified.
    for (auto* other : CMFCToolBar::GetCommandButtonsOf<CTvxToolBarSliderButton>(m_nID)) {
        if (other == this) continue;
        other->m_nMin = minimum;
        other->m_nMax = maximum;
        if (other->HasControlWindow()) other->m_pSlider->SetRange(minimum, maximum, TRUE);
    }
}
