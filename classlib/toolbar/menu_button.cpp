/*
 * Turns Win32 menus into trees of menu buttons, turns those trees back into Win32 menus, and shows
 * them as popup windows. A CMFCToolBarMenuButton owns a list of item buttons that item_of reads
 * from an HMENU, with one level of buttons per level of sub-menus. Clicking the button calls
 * OpenPopupMenu, which builds a fresh HMENU with CreateMenu and hands it to CMFCPopupMenu::Create.
 * That method turns the menu's items back into buttons on a vertical CMFCPopupMenuBar. The popup
 * owns that HMENU and deletes itself when its window is destroyed, first telling its button
 * through OnPopupClosed so the button drops its pointer.
 */
#include "classlib/toolbar/menu_button.h"

#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "classlib/serialization/archive.h"
#include "classlib/global_data.h"

// The three button and bar classes can be made from an archive by class name. The popup menu has
// only runtime type information, so DYNAMIC_DOWNCAST works on it, but it cannot be read from an
// archive.
IMPLEMENT_SERIAL(CMFCPopupMenuBar, CMFCToolBar, 1)
IMPLEMENT_SERIAL(CMFCMenuBar, CMFCToolBar, 1)
IMPLEMENT_SERIAL(CMFCToolBarMenuButton, CMFCToolBarButton, 1)
IMPLEMENT_DYNAMIC(CMFCPopupMenu, CWnd)

BOOL CMFCMenuBar::m_bShowAllCommands = FALSE;

// Every popup menu bar is in menu mode from construction, so buttons placed on it lay out and open
// their sub-menus as menu items.
CMFCPopupMenuBar::CMFCPopupMenuBar() { SetMenuMode(TRUE); }

namespace {

// The width of the down arrow of a menu button on a horizontal bar.
constexpr int arrow_width = 10;

// A menu's item as a button, with the items of its sub-menu.
std::unique_ptr<CMFCToolBarMenuButton> item_of(HMENU menu, int position) {
    // Item text longer than the buffer is cut, because cch leaves one character for the terminator
    // (255 of 256).
    wchar_t text[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = static_cast<UINT>(std::size(text) - 1);
    // The item is fetched by position (TRUE). If that fails, the function returns null and callers
    // skip the item, so a button may hold fewer items than the menu has.
    if (!::GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info)) return nullptr;
    if (info.fType & MFT_SEPARATOR) {
        auto separator = std::make_unique<CMFCToolBarMenuButton>();
        separator->m_nID = 0;
        separator->m_nStyle = TBBS_SEPARATOR;
        return separator;
    }
    // An item that opens a sub-menu gets the id (UINT)-1, which OnLButtonUp in the toolbar never
    // posts as a command.
    UINT id = info.hSubMenu ? static_cast<UINT>(-1) : info.wID;
    // The constructor calls CreateFromMenu on hSubMenu, so sub-menus are read recursively. A null
    // hSubMenu gives an item with no sub-items.
    auto item = std::make_unique<CMFCToolBarMenuButton>(id, info.hSubMenu, -1, text);
    if (info.fState & MFS_DISABLED) item->m_nStyle |= TBBS_DISABLED;
    if (info.fState & MFS_CHECKED) item->m_nStyle |= TBBS_CHECKED;
    return item;
}

// This is the inverse of item_of. Separator style becomes MF_SEPARATOR, disabled becomes MF_GRAYED
// and checked becomes MF_CHECKED, in list order.
void append_items(HMENU target, const CObList& items) {
    for (POSITION p = items.GetHeadPosition(); p;) {
        auto* item = static_cast<CMFCToolBarMenuButton*>(items.GetNext(p));
        if (item == nullptr) continue;
        if (item->m_nStyle & TBBS_SEPARATOR) {
            ::AppendMenuW(target, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT flags = MF_STRING | ((item->m_nStyle & TBBS_DISABLED) ? MF_GRAYED : 0) |
                     ((item->m_nStyle & TBBS_CHECKED) ? MF_CHECKED : 0);
        // An item with sub-items becomes a popup entry whose sub-menu is built recursively by its
        // own CreateMenu. Once appended with MF_POPUP, that sub-menu is destroyed along with the
        // target menu.
        if (!item->GetCommands().IsEmpty()) {
            HMENU sub = item->CreateMenu();
            ::AppendMenuW(target, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), item->m_strText);
        } else {
            ::AppendMenuW(target, flags, item->m_nID, item->m_strText);
        }
    }
}

}  // namespace

// The default id is (UINT)-1, so a plain menu button posts no command when clicked.
CMFCToolBarMenuButton::CMFCToolBarMenuButton() { m_nID = static_cast<UINT>(-1); }

CMFCToolBarMenuButton::CMFCToolBarMenuButton(UINT id, HMENU menu, int image, LPCWSTR text, BOOL userImage)
    : CMFCToolBarButton(id, image, text, userImage) {
    CreateFromMenu(menu);
}

CMFCToolBarMenuButton::~CMFCToolBarMenuButton() {
    if (m_pPopupMenu) {
        // The pointer is cleared before CloseMenu. Destroying the popup's window calls back
        // OnPopupClosed and deletes the popup, so the button keeps no pointer to freed memory.
        CMFCPopupMenu* menu = std::exchange(m_pPopupMenu, nullptr);
        menu->CloseMenu();
    }
    RemoveAllSubItems();
}

// Deletes the owned items one at a time from the head, leaving the list empty.
void CMFCToolBarMenuButton::RemoveAllSubItems() noexcept {
    while (!m_listCommands.IsEmpty()) delete m_listCommands.RemoveHead();
}

void CMFCToolBarMenuButton::AddSubItem(const CMFCToolBarMenuButton& item) {
    // The copy is made with the item's own runtime class, so a derived item stays derived. An
    // object that is not a menu button is deleted and nothing is added.
    CObject* made = item.GetRuntimeClass()->CreateObject();
    std::unique_ptr<CMFCToolBarMenuButton> copy(DYNAMIC_DOWNCAST(CMFCToolBarMenuButton, made));
    if (!copy) {
        delete made;
        return;
    }
    copy->CopyFrom(item);
    // The unique_ptr holds the copy until AddTail has succeeded, so a throwing CopyFrom or AddTail
    // does not leak it.
    m_listCommands.AddTail(copy.get());
    copy.release();
}

void CMFCToolBarMenuButton::CreateFromMenu(HMENU menu) {
    // Clearing first makes repeated calls replace the items instead of appending. A null menu
    // leaves the button with no items.
    RemoveAllSubItems();
    if (menu == nullptr) return;
    int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (auto item = item_of(menu, i)) {
            m_listCommands.AddTail(item.get());
            item.release();
        }
    }
}

HMENU CMFCToolBarMenuButton::CreateMenu() const {
    // The new menu belongs to the caller. If CreatePopupMenu fails, null is returned and no items
    // are appended.
    HMENU menu = ::CreatePopupMenu();
    if (menu) append_items(menu, m_listCommands);
    return menu;
}

void CMFCToolBarMenuButton::Serialize(CArchive& ar) {
    CMFCToolBarButton::Serialize(ar);
    if (ar.IsStoring()) {
        // Stored form: the item count, then each item as an archive object, in list order.
        ar.WriteCount(static_cast<ULONGLONG>(m_listCommands.GetCount()));
        for (POSITION p = m_listCommands.GetHeadPosition(); p;) ar.WriteObject(m_listCommands.GetNext(p));
        return;
    }
    // Read into a list of their own, so a damaged archive leaves neither a partial list nor
    // a leak.
    struct owned_list {
        CObList items;
        ~owned_list() {
            while (!items.IsEmpty()) delete items.RemoveHead();
        }
    } read;
    classlib::read_owned_buttons(ar, read.items, RUNTIME_CLASS(CMFCToolBarMenuButton), false);
    // The old items are deleted only after the whole read has succeeded. After the swap,
    // read.items holds the emptied old list, so its destructor has nothing to free.
    RemoveAllSubItems();
    m_listCommands.Swap(read.items);
}

void CMFCToolBarMenuButton::CopyFrom(const CMFCToolBarButton& source) {
    CMFCToolBarButton::CopyFrom(source);
    const auto* menu = DYNAMIC_DOWNCAST(CMFCToolBarMenuButton, &source);
    // Copying from itself returns here, because RemoveAllSubItems would otherwise delete the very
    // items it is about to copy. A source that is not a menu button gives only the base button's
    // fields.
    if (menu == nullptr || menu == this) return;
    RemoveAllSubItems();
    for (POSITION p = menu->m_listCommands.GetHeadPosition(); p;)
        if (auto* item = static_cast<const CMFCToolBarMenuButton*>(menu->m_listCommands.GetNext(p))) AddSubItem(*item);
    m_bDrawDownArrow = menu->m_bDrawDownArrow;
}

void CMFCToolBarMenuButton::OnChangeParentWnd(CWnd* parent) {
    CMFCToolBarButton::OnChangeParentWnd(parent);
    // Menu mode follows the parent: TRUE only on a popup menu bar, FALSE for any other parent or
    // null.
    m_bMenuMode = DYNAMIC_DOWNCAST(CMFCPopupMenuBar, parent) != nullptr;
}

SIZE CMFCToolBarMenuButton::OnCalculateSize(CDC* dc, const CSize& sizeDefault, BOOL horz) {
    SIZE size = CMFCToolBarButton::OnCalculateSize(dc, sizeDefault, horz);
    // On a toolbar the arrow widens a visible button, for example a base width of 23 becomes 33.
    // Menu mode and hidden buttons keep the base size.
    if (m_bDrawDownArrow && !m_bMenuMode && IsVisible()) size.cx += arrow_width;
    return size;
}

void CMFCToolBarMenuButton::OnDraw(CDC* dc, const CRect& rect, CMFCToolBarImages* images, BOOL horz,
                                   BOOL customizeMode, BOOL highlight, BOOL drawBorder, BOOL grayDisabledButtons) {
    CMFCToolBarButton::OnDraw(dc, rect, images, horz, customizeMode, highlight, drawBorder, grayDisabledButtons);
    if (dc == nullptr || !m_bDrawDownArrow || m_bMenuMode) return;
    // A small triangle at the right edge.
    int cx = rect.right - arrow_width / 2 - 1, cy = rect.top + rect.Height() / 2;
    POINT arrow[] = {{cx - 3, cy - 1}, {cx + 3, cy - 1}, {cx, cy + 2}};
    HGDIOBJ brush = ::SelectObject(*dc, ::GetSysColorBrush(COLOR_BTNTEXT));
    // The null pen makes the polygon a fill only. Both previous GDI objects are selected back
    // afterwards, in reverse order.
    HGDIOBJ pen = ::SelectObject(*dc, ::GetStockObject(NULL_PEN));
    ::Polygon(*dc, arrow, 3);
    ::SelectObject(*dc, pen);
    ::SelectObject(*dc, brush);
}

int CMFCToolBarMenuButton::OnDrawOnCustomizeList(CDC* dc, const CRect& rect, BOOL selected) {
    return CMFCToolBarButton::OnDrawOnCustomizeList(dc, rect, selected);
}

CMFCPopupMenu* CMFCToolBarMenuButton::CreatePopupMenu() { return new CMFCPopupMenu; }

BOOL CMFCToolBarMenuButton::OpenPopupMenu(CWnd* wnd) {
    // If a popup is already open, no second one is opened and the call still reports success.
    if (m_pPopupMenu) return TRUE;
    CWnd* parent = wnd ? wnd : m_pWndParent;
    std::unique_ptr<CMFCPopupMenu> popup(CreatePopupMenu());
    if (!popup) return FALSE;
    CRect place = m_rect;
    // m_rect is in the parent's client coordinates and is converted to screen coordinates for the
    // popup window. Without a parent window it is used as it stands.
    if (parent && parent->GetSafeHwnd()) parent->ClientToScreen(&place);
    // In menu mode the sub-menu opens to the right of the item, at its top-right corner. On a
    // toolbar it opens below the button, at its bottom-left corner.
    int x = m_bMenuMode ? place.right : place.left;
    int y = m_bMenuMode ? place.top : place.bottom;
    HMENU menu = CreateMenu();
    // Ownership is released before Create, because Create deletes the popup itself on failure. The
    // HMENU, possibly null, goes with it.
    CMFCPopupMenu* raw = popup.release();
    // From here the popup owns the menu and deletes itself with its window, also when its
    // creation fails.
    if (!raw->Create(parent, x, y, menu, this)) return FALSE;
    // The pointer is kept only on success. A failed popup has already deleted itself.
    m_pPopupMenu = raw;
    return TRUE;
}

BOOL CMFCToolBarMenuButton::OnClick(CWnd* wnd, BOOL) {
    // A disabled button opens nothing and reports that it did not handle the click.
    if (m_nStyle & TBBS_DISABLED) return FALSE;
    return OpenPopupMenu(wnd);
}

void CMFCToolBarMenuButton::OnCancelMode() {
    if (CMFCPopupMenu* menu = std::exchange(m_pPopupMenu, nullptr)) menu->CloseMenu();
}

void CMFCToolBarMenuButton::OnPopupClosed(const CMFCPopupMenu* menu) noexcept {
    // Only the popup currently recorded is cleared, so an older popup closing late cannot drop a
    // newer one.
    if (m_pPopupMenu == menu) m_pPopupMenu = nullptr;
}

// ---------------------------------------------------------------------------------------
// CMFCPopupMenu

CMFCPopupMenu::~CMFCPopupMenu() {
    // The popup owns the HMENU given to Create, so it is destroyed together with the popup object.
    if (m_hMenu) ::DestroyMenu(m_hMenu);
}

BOOL CMFCPopupMenu::Create(CWnd* parent, int x, int y, HMENU menu, CMFCToolBarMenuButton* parentButton) {
    // Both are stored before any window exists, so that even a failed creation destroys the menu
    // and notifies the button.
    m_hMenu = menu;
    m_pParentBtn = parentButton;
    // The popup is owned by the top-level window above the parent, not by the parent itself.
    HWND owner = parent && parent->GetSafeHwnd() ? ::GetAncestor(parent->GetSafeHwnd(), GA_ROOT) : nullptr;
    bool made = false;
    // The window starts 10 by 10 pixels at (x, y) and is resized once the menu bar has measured
    // itself.
    if (CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"STATIC", L"", WS_POPUP | WS_BORDER, CRect(x, y, x + 10, y + 10),
                 CWnd::FromHandle(owner), 0)) {
        // The bar is a vertical child (CBRS_LEFT) with control id 1. A failed bar creation or a
        // failed InitMenuBar ends the creation.
        made = m_wndMenuBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_LEFT, 1) && InitMenuBar();
        if (made) {
            CSize size = m_wndMenuBar.CalcSize(TRUE);
            m_wndMenuBar.SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
            // The window is 2 pixels larger in each direction than the bar, leaving room for the
            // one-pixel WS_BORDER on each side.
            SetWindowPos(nullptr, x, y, size.cx + 2, size.cy + 2, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
            return TRUE;
        }
        // Destroying the window runs PostNcDestroy, which notifies the button and deletes this
        // object, so nothing may touch members after this call.
        DestroyWindow();  // deletes this
        return FALSE;
    }
    // No window was made, so the object deletes itself here. Either way, callers must not use the
    // pointer after a FALSE result.
    delete this;
    return FALSE;
}

BOOL CMFCPopupMenu::InitMenuBar() {
    m_wndMenuBar.SetHorizontal(FALSE);
    // A null menu gives an empty bar and still lets the creation go on.
    if (m_hMenu == nullptr) return TRUE;
    int count = ::GetMenuItemCount(m_hMenu);
    for (int i = 0; i < count; ++i) {
        if (auto item = item_of(m_hMenu, i)) {
            // InsertButton takes ownership only when it returns an index. On -1 the unique_ptr
            // deletes the item.
            if (m_wndMenuBar.InsertButton(item.get()) >= 0) item.release();
        }
    }
    m_wndMenuBar.AdjustLayout();
    return TRUE;
}

void CMFCPopupMenu::PostNcDestroy() {
    // The button is told before the object is deleted, so it never keeps a pointer to this popup.
    if (m_pParentBtn) m_pParentBtn->OnPopupClosed(this);
    delete this;
}
