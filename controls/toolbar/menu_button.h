#pragma once
// The publisher's menu button: a menu button whose items come from the first sub-menu of a
// menu resource, rebuilt at every opening (unless the button retains the items it has), and
// whose tip, for a button without a command, is another command's. With it, the loader of
// menu resources, which hands out one shared menu under a lock.
#include <mutex>

#include <windows.h>

#include "classlib/frame/critical_section.h"
#include "classlib/toolbar/menu_button.h"

namespace tvx::details {

// The first sub-menu of a loaded menu resource, valid while the object holds the loader's
// lock: the loader keeps one menu for all callers, so a caller copies what it needs
// (CreateFromMenu) before the object goes, and the lock goes with it on every way out.
class loaded_popup_menu {
public:
    loaded_popup_menu(std::unique_lock<CCriticalSection> lock, HMENU menu) noexcept
        : lock_(std::move(lock)), menu_(menu) {}
    HMENU get() const noexcept { return menu_; }
    bool owns_lock() const noexcept { return lock_.owns_lock(); }

private:
    std::unique_lock<CCriticalSection> lock_;
    HMENU menu_;
};

// Loads menu resource ID (its low 16 bits) from the class library's resource module; the
// result holds null when the resource is missing or has no sub-menu.
loaded_popup_menu load_popup_menu(UINT id);

}  // namespace tvx::details

class CTvxToolBarMenuButton : public CMFCToolBarMenuButton {
    DECLARE_SERIAL(CTvxToolBarMenuButton)
public:
    CTvxToolBarMenuButton() = default;
    // A button for command ID (-1 for none) with the items of menu resource MENU_ID.
    CTvxToolBarMenuButton(UINT id, UINT menuId, int image = -1, LPCWSTR text = nullptr);

    // Stored form, before the base button's: tooltip command id (u32), menu id (u32), retain
    // items (byte), drop anywhere (byte). Schema 1 had only the menu id and retain items,
    // schema 2 added drop anywhere, schema 3 the tooltip command id.
    void Serialize(CArchive& ar) override;
    BOOL CanBeDropped(CMFCToolBar* target) override;
    void CopyFrom(const CMFCToolBarButton& source) override;
    // In a popup menu the button has neither items of its own nor a down arrow.
    void OnChangeParentWnd(CWnd* parent) override;
    // Drawn as a plain button.
    int OnDrawOnCustomizeList(CDC* dc, const CRect& rect, BOOL selected) override;
    // Null while disabled, and in customisation mode unless the button retains its items.
    CMFCPopupMenu* CreatePopupMenu() override;

    // The items again from the menu resource (not for a button that retains its items or
    // sits in a popup menu).
    void ReloadMenu();

    UINT m_nTooltipCmdId = 0;
    UINT m_nMenuId = 0;
    bool m_bRetainItems = false;
    bool m_bDropAnywhere = true;

protected:
    void RebuildItems();
};
