/*
 * Loads menu resources into one shared CMenu under a critical section, and builds toolbar menu
 * buttons from them. load_popup_menu destroys the previous menu, attaches the new one and returns
 * its first sub-menu together with the held lock. RebuildItems copies that sub-menu into the
 * button before the lock goes. Buttons that do not retain their items rebuild them at
 * construction, after loading, at each popup opening and on ReloadMenu.
 */
#include "controls/toolbar/menu_button.h"

#include "classlib/app.h"
#include "classlib/serialization/archive.h"
#include "controls/init_order.h"

IMPLEMENT_SERIAL_AT(CTvxToolBarMenuButton, CMFCToolBarMenuButton, VERSIONABLE_SCHEMA | 3, TVX_INIT_MENU_BUTTON_CLASS)

namespace tvx::details {
namespace {

// The loader's lock, made before the application object.
CCriticalSection popup_menu_lock CLASSLIB_INIT(CLASSLIB_INIT_CLASSLIB_LATE);

CMenu& popup_menu_resource() {
    // This menu is a function-local static created on first use and reused by every load.
    static CMenu menu;
    return menu;
}

}  // namespace

loaded_popup_menu load_popup_menu(UINT id) {
    std::unique_lock<CCriticalSection> lock(popup_menu_lock);
    CMenu& menu = popup_menu_resource();
    // Each load destroys the previous menu, so a handle from an earlier load is dead once the next
    // one starts. This is why the lock travels with the result.
    menu.DestroyMenu();
    // Only the low 16 bits are used. For example, 0x10005 loads resource 5.
    HMENU loaded = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(LOWORD(id)));
    HMENU first = nullptr;
    if (loaded) {
        menu.Attach(loaded);
        // GetSubMenu yields null when the menu has no sub-menu at position 0.
        first = ::GetSubMenu(loaded, 0);
    }
    // The lock moves into the result and is released when the result is destroyed.
    return loaded_popup_menu(std::move(lock), first);
}

}  // namespace tvx::details

namespace {

// The menu button's own popup menu: it shows every command.
class CMFCPopupMenu_ : public CMFCPopupMenu {
public:
    BOOL InitMenuBar() override {
        // SetShowAllCommands is a static setting of the menu-bar class, so it applies beyond this
        // popup.
        CMFCMenuBar::SetShowAllCommands(TRUE);
        return CMFCPopupMenu::InitMenuBar();
    }
};

}  // namespace

CTvxToolBarMenuButton::CTvxToolBarMenuButton(UINT id, UINT menuId, int image, LPCWSTR text)
    : CMFCToolBarMenuButton(id, nullptr, image, text), m_nMenuId(menuId) {
    RebuildItems();
}

void CTvxToolBarMenuButton::RebuildItems() {
    tvx::details::loaded_popup_menu menu = tvx::details::load_popup_menu(m_nMenuId);
    // The items are copied while the result still holds the lock. The lock is released at the end
    // of this scope.
    CreateFromMenu(menu.get());
}

void CTvxToolBarMenuButton::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<DWORD>(m_nTooltipCmdId) << static_cast<DWORD>(m_nMenuId) << m_bRetainItems
           << m_bDropAnywhere;
    } else {
        UINT schema = ar.GetObjectSchema();
        // A schema of -1 means the object was not read through ReadObject, so the current form is
        // assumed.
        if (schema == static_cast<UINT>(-1)) schema = 3;  // read outside ReadObject: the current form
        DWORD tooltip = 0, menu = 0;
        // Fields missing from older schemas keep these defaults. Schema 1 therefore gives tooltip
        // 0 and drop anywhere true.
        bool retain = false, dropAnywhere = true;
        if (schema >= 3) ar >> tooltip;
        ar >> menu >> retain;
        if (schema >= 2) ar >> dropAnywhere;
        m_nTooltipCmdId = tooltip;
        m_nMenuId = menu;
        m_bRetainItems = retain;
        m_bDropAnywhere = dropAnywhere;
    }
    // Only buttons that retain their items keep them in the archive.
    if (!m_bRetainItems || m_bMenuMode) RemoveAllSubItems();
    CMFCToolBarMenuButton::Serialize(ar);
    // After loading, a non-retaining button outside menu mode takes its items again from the
    // resource.
    if (!m_bRetainItems && !m_bMenuMode) RebuildItems();
}

BOOL CTvxToolBarMenuButton::CanBeDropped(CMFCToolBar* target) {
    if (m_bDropAnywhere) return TRUE;
    // With drop anywhere off, popup menu bars and menu bars refuse the button. A null target
    // accepts it.
    return !(target && (target->IsKindOf(RUNTIME_CLASS(CMFCPopupMenuBar)) || target->IsKindOf(RUNTIME_CLASS(CMFCMenuBar))));
}

void CTvxToolBarMenuButton::CopyFrom(const CMFCToolBarButton& source) {
    // The own fields are copied before the base copy, and only from another button of this class.
    if (const auto* menu = DYNAMIC_DOWNCAST(CTvxToolBarMenuButton, &source); menu && menu != this) {
        m_nTooltipCmdId = menu->m_nTooltipCmdId;
        m_nMenuId = menu->m_nMenuId;
        m_bRetainItems = menu->m_bRetainItems;
        m_bDropAnywhere = menu->m_bDropAnywhere;
    }
    CMFCToolBarMenuButton::CopyFrom(source);
}

void CTvxToolBarMenuButton::OnChangeParentWnd(CWnd* parent) {
    CMFCToolBarMenuButton::OnChangeParentWnd(parent);
    // The down arrow is shown only outside menu mode. In menu mode the items are removed.
    m_bDrawDownArrow = !m_bMenuMode;
    if (m_bMenuMode) RemoveAllSubItems();
}

int CTvxToolBarMenuButton::OnDrawOnCustomizeList(CDC* dc, const CRect& rect, BOOL selected) {
    CMFCToolBarButton::OnDrawOnCustomizeList(dc, rect, selected);
    // The full width of the row is reported as used.
    return rect.Width();
}

CMFCPopupMenu* CTvxToolBarMenuButton::CreatePopupMenu() {
    if (m_nStyle & TBBS_DISABLED) return nullptr;
    if (!m_bRetainItems && CMFCToolBar::IsCustomizeMode()) return nullptr;
    // Each opening of a non-retaining button outside menu mode rebuilds its items from the
    // resource first.
    if (!m_bRetainItems && !m_bMenuMode) RebuildItems();
    return new CMFCPopupMenu_;
}

void CTvxToolBarMenuButton::ReloadMenu() {
    // A menu id of 0 means there is no resource, so nothing is reloaded.
    if (m_bRetainItems || m_bMenuMode || m_nMenuId == 0) return;
    RebuildItems();
}
