#pragma once
// Menu buttons and the popup menus they open. A menu button holds a list of items (menu
// buttons themselves, with items of their own for sub-menus); clicking it opens a popup
// menu: a window holding a popup menu bar, a vertical toolbar in menu mode with one button
// per item. A menu button that sits on a popup menu bar is in menu mode itself.
#include <windows.h>

#include "classlib/serialization/oblist.h"
#include "classlib/toolbar/toolbar.h"
#include "classlib/toolbar/toolbar_button.h"

class CMFCPopupMenu;

// The toolbar inside a popup menu: vertical, in menu mode, one button per item.
class CMFCPopupMenuBar : public CMFCToolBar {
    DECLARE_SERIAL(CMFCPopupMenuBar)
public:
    CMFCPopupMenuBar();
};

// The application's menu bar. The show-all switch makes popup menus show every command,
// also where personalised menus would hide the ones not used lately.
class CMFCMenuBar : public CMFCToolBar {
    DECLARE_SERIAL(CMFCMenuBar)
public:
    static void SetShowAllCommands(BOOL showAll = TRUE) noexcept { m_bShowAllCommands = showAll; }
    static BOOL IsShowAllCommands() noexcept { return m_bShowAllCommands; }

protected:
    static BOOL m_bShowAllCommands;
};

class CMFCToolBarMenuButton : public CMFCToolBarButton {
    DECLARE_SERIAL(CMFCToolBarMenuButton)
public:
    CMFCToolBarMenuButton();
    // A button for command ID whose items are MENU's (null: none).
    CMFCToolBarMenuButton(UINT id, HMENU menu, int image, LPCWSTR text = nullptr, BOOL userImage = FALSE);
    // Closes its popup menu and deletes its items.
    ~CMFCToolBarMenuButton() override;
    CMFCToolBarMenuButton(const CMFCToolBarMenuButton&) = delete;
    CMFCToolBarMenuButton& operator=(const CMFCToolBarMenuButton&) = delete;

    // Stored form after the base button's: the item count (count), then each item as an
    // archive object (a CMFCToolBarMenuButton or a class derived from it), each a new one
    // (classlib::read_owned_buttons).
    void Serialize(CArchive& ar) override;
    // Takes the source's items as copies of its own.
    void CopyFrom(const CMFCToolBarButton& source) override;
    // In a popup menu bar the button is in menu mode.
    void OnChangeParentWnd(CWnd* parent) override;
    SIZE OnCalculateSize(CDC* dc, const CSize& sizeDefault, BOOL horz) override;
    void OnDraw(CDC* dc, const CRect& rect, CMFCToolBarImages* images, BOOL horz = TRUE, BOOL customizeMode = FALSE,
                BOOL highlight = FALSE, BOOL drawBorder = TRUE, BOOL grayDisabledButtons = TRUE) override;
    int OnDrawOnCustomizeList(CDC* dc, const CRect& rect, BOOL selected) override;
    // Opens the popup menu.
    BOOL OnClick(CWnd* wnd, BOOL delay = TRUE) override;
    void OnCancelMode() override;

    // The popup menu to open (filled and shown by OpenPopupMenu); null opens nothing.
    virtual CMFCPopupMenu* CreatePopupMenu();
    // Opens the popup menu below the button (right of it in menu mode); FALSE when none.
    virtual BOOL OpenPopupMenu(CWnd* wnd = nullptr);

    // The items become those of MENU (null: no items).
    void CreateFromMenu(HMENU menu);
    // A new popup menu of the items (owned by the caller).
    HMENU CreateMenu() const;
    const CObList& GetCommands() const noexcept { return m_listCommands; }
    // Adds a copy of ITEM at the end.
    void AddSubItem(const CMFCToolBarMenuButton& item);
    void RemoveAllSubItems() noexcept;
    CMFCPopupMenu* GetPopupMenu() const noexcept { return m_pPopupMenu; }
    BOOL IsMenuMode() const noexcept { return m_bMenuMode; }
    // The popup menu that was open has closed.
    void OnPopupClosed(const CMFCPopupMenu* menu) noexcept;

    BOOL m_bDrawDownArrow = TRUE;

protected:
    CObList m_listCommands;  // the items, owned
    CMFCPopupMenu* m_pPopupMenu = nullptr;
    BOOL m_bMenuMode = FALSE;
};

// A popup menu: a top-level window that holds a popup menu bar with the items of a menu.
// The object deletes itself when its window is destroyed.
class CMFCPopupMenu : public CWnd {
    DECLARE_DYNAMIC(CMFCPopupMenu)
public:
    CMFCPopupMenu() = default;
    ~CMFCPopupMenu() override;

    // Shows MENU's items at (X, Y) in screen coordinates, for PARENT_BUTTON (may be null).
    virtual BOOL Create(CWnd* parent, int x, int y, HMENU menu, CMFCToolBarMenuButton* parentButton = nullptr);
    // Fills the menu bar from the menu; FALSE stops the creation.
    virtual BOOL InitMenuBar();
    void CloseMenu() { DestroyWindow(); }

    CMFCPopupMenuBar* GetMenuBar() noexcept { return &m_wndMenuBar; }
    HMENU GetHMenu() const noexcept { return m_hMenu; }
    CMFCToolBarMenuButton* GetParentButton() const noexcept { return m_pParentBtn; }

protected:
    void PostNcDestroy() override;

    CMFCPopupMenuBar m_wndMenuBar;
    HMENU m_hMenu = nullptr;  // owned
    CMFCToolBarMenuButton* m_pParentBtn = nullptr;
};
