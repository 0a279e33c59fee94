#pragma once
// Rules that the publisher's toolbar buttons share.
#include <windows.h>

class CMFCToolBar;
class CMFCToolBarButton;
class CWnd;

namespace tvx::details {

// A labelled button cannot be dropped onto a popup menu while the user customises
// toolbars.
bool is_popup_menu_bar(const CMFCToolBar* target) noexcept;

// When STYLE disables the button while its control HAS_FOCUS and the button sits on a
// toolbar, the focus goes to the toolbar's owner (its parent when no owner is set; nowhere
// when it has neither).
void move_focus_when_disabled(const CMFCToolBarButton& button, UINT style, bool has_focus);
// Whether the keyboard focus is in WINDOW.
bool has_focus(HWND window) noexcept;

// The window that hears of a button: its toolbar's owner (the toolbar's parent when no
// owner is set) when the button sits on a toolbar, else null.
CWnd* toolbar_owner(const CMFCToolBarButton& button);

}  // namespace tvx::details
