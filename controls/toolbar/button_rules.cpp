/*
 * Checks shared by the publisher's toolbar buttons: the drop rule during customisation and the
 * focus hand-off when a focused button becomes disabled.
 */
#include "controls/toolbar/button_rules.h"

#include "classlib/toolbar/menu_button.h"
#include "classlib/toolbar/toolbar.h"

namespace tvx::details {

bool is_popup_menu_bar(const CMFCToolBar* target) noexcept {
    return target && target->IsKindOf(RUNTIME_CLASS(CMFCPopupMenuBar));
}

bool has_focus(HWND window) noexcept { return window != nullptr && ::GetFocus() == window; }

CWnd* toolbar_owner(const CMFCToolBarButton& button) {
    auto* toolbar = DYNAMIC_DOWNCAST(CMFCToolBar, button.m_pWndParent);
    return toolbar ? toolbar->GetOwner() : nullptr;
}

void move_focus_when_disabled(const CMFCToolBarButton& button, UINT style, bool focused) {
    // The caller samples the focus before it applies the style; nothing moves unless TBBS_DISABLED
    // is set.
    if ((style & TBBS_DISABLED) == 0 || !focused) return;
    if (CWnd* owner = toolbar_owner(button)) owner->SetFocus();
}

}  // namespace tvx::details
