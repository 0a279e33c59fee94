/*
 * Extends the class library's toolbar in four ways. Resource loading is retried with the program's
 * instance handle. Edit-box notifications are kept from the owner while the program sets the text.
 * The toolbar has its own tooltip hit test. Its tooltip's right-to-left layout is matched to the
 * toolbar's at creation and on each extended-style change.
 */
#include "controls/toolbar/tvx_toolbar.h"

#include "classlib/serialization/exceptions.h"
#include "controls/init_order.h"
#include "controls/toolbar/edit_box_button.h"
#include "controls/toolbar/menu_button.h"

IMPLEMENT_SERIAL_AT(CTvxToolBar, CMFCToolBar, VERSIONABLE_SCHEMA | 1, TVX_INIT_TOOLBAR_CLASS)

BEGIN_MESSAGE_MAP(CTvxToolBar, CMFCToolBar)
    ON_WM_CREATE()
    ON_WM_STYLECHANGED()
END_MESSAGE_MAP()

BOOL CTvxToolBar::LoadBitmapEx(CMFCToolBarInfo& params, BOOL locked) {
    return tvx::details::load_with_instance_fallback([&] { return CMFCToolBar::LoadBitmapEx(params, locked); });
}

BOOL CTvxToolBar::LoadToolBarEx(UINT resId, CMFCToolBarInfo& params, BOOL locked) {
    return tvx::details::load_with_instance_fallback([&] { return CMFCToolBar::LoadToolBarEx(resId, params, locked); });
}

BOOL CTvxToolBar::NotifyControlCommand(CMFCToolBarButton* button, BOOL accelerator, int notifyCode, WPARAM wParam,
                                       LPARAM lParam) {
    // The program is writing the text itself: the button hears of it, the owner does not.
    if (auto* edit = DYNAMIC_DOWNCAST(CTvxToolBarEditBoxButton, button); edit && edit->m_bChangingText) {
        edit->NotifyCommand(notifyCode);
        return TRUE;
    }
    return CMFCToolBar::NotifyControlCommand(button, accelerator, notifyCode, wParam, lParam);
}

INT_PTR CTvxToolBar::OnToolHitTest(CPoint point, TOOLINFOW* info) const {
    // With tooltips off there is no tool; a point on no button falls back to the window's own hit
    // test.
    if (!m_bShowTooltips) return -1;
    int index = const_cast<CTvxToolBar*>(this)->HitTest(point);
    if (index < 0 || m_Buttons.FindIndex(index) == nullptr) return CWnd::OnToolHitTest(point, info);
    CMFCToolBarButton* button = GetButton(index);
    // An index inside m_Buttons that yields no button is treated as an invalid argument.
    if (button == nullptr) AfxThrowInvalidArgException();
    const UINT id = button->m_nID;
    // Without info only the id is reported, and a button without a command reports 0.
    if (info == nullptr) return id == static_cast<UINT>(-1) ? 0 : static_cast<INT_PTR>(id);
    UINT tipId = id;
    if (id == static_cast<UINT>(-1))
        if (auto* menu = DYNAMIC_DOWNCAST(CTvxToolBarMenuButton, button)) tipId = menu->m_nTooltipCmdId;
    CString text = GetButtonTipText(*button, tipId, 0);
    // An empty tip text means no tool at this point.
    if (text.IsEmpty()) return -1;
    return FinishToolHitTest(index, tipId, text, info);
}

namespace {

// The tooltip window when it is the toolbars' own class, else null.
HWND own_tooltip(CToolTipCtrl* tooltip) {
    // A tooltip of any other class is left alone.
    auto* own = DYNAMIC_DOWNCAST(CMFCToolTipCtrl, tooltip);
    return own && own->m_hWnd ? own->m_hWnd : nullptr;
}

DWORD ex_style(HWND wnd) { return static_cast<DWORD>(::GetWindowLongPtrW(wnd, GWL_EXSTYLE)); }

void set_layout_rtl(HWND tooltip, bool rtl) {
    DWORD style = ex_style(tooltip);
    ::SetWindowLongPtrW(tooltip, GWL_EXSTYLE,
                        static_cast<LONG_PTR>(rtl ? (style | WS_EX_LAYOUTRTL) : (style & ~WS_EX_LAYOUTRTL)));
    ::InvalidateRect(tooltip, nullptr, TRUE);
}

}  // namespace

int CTvxToolBar::OnCreate(LPCREATESTRUCTW cs) {
    if (CMFCToolBar::OnCreate(cs) == -1) return -1;
    // At creation the tooltip is only ever switched to right-to-left; a left-to-right toolbar
    // leaves it as created.
    if (HWND tooltip = own_tooltip(m_pToolTip))
        if ((ex_style(m_hWnd) & WS_EX_LAYOUTRTL) && !(ex_style(tooltip) & WS_EX_LAYOUTRTL)) set_layout_rtl(tooltip, true);
    return 0;
}

void CTvxToolBar::OnStyleChanged(int type, LPSTYLESTRUCT style) {
    CMFCToolBar::OnStyleChanged(type, style);
    if (type != GWL_EXSTYLE || style == nullptr) return;
    // Only a change of the WS_EX_LAYOUTRTL bit in the extended style matters; every other style
    // change returns early.
    const DWORD now = style->styleNew & WS_EX_LAYOUTRTL;
    if ((style->styleOld & WS_EX_LAYOUTRTL) == now) return;
    if (HWND tooltip = own_tooltip(m_pToolTip))
        if ((ex_style(tooltip) & WS_EX_LAYOUTRTL) != now) set_layout_rtl(tooltip, now != 0);
}
