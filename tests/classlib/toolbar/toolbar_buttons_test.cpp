// The class library's buttons with controls: the edit box's text as the program and the
// user set it, the combo box's items and selection kept by the button and shared by its
// command, a menu button's items from and to menus, the popup menu, and their stored forms.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "base/handles.h"
#include "classlib/classlib.h"
#include "classlib/serialization/archive.h"
#include "classlib/toolbar/combo_box_button.h"
#include "classlib/toolbar/edit_box_button.h"
#include "classlib/toolbar/menu_button.h"
#include "classlib/toolbar/toolbar.h"
#include "support/toolbar_fixture.h"

namespace {

CWinApp theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

using tvx_test::load;
using tvx_test::stored;
using tvx_test::toolbar_host;

// Returns the bytes that the button's own class adds to the stored form. It stores the button
// whole, then only as a CMFCToolBarButton, and drops that many leading bytes. This relies on the
// whole form starting with the base form: a 40-byte whole form over a 24-byte base form leaves the
// last 16.
std::vector<BYTE> tail_after_base(CMFCToolBarButton& button) {
    std::vector<BYTE> all = stored(button);
    size_t base = stored<CMFCToolBarButton>(button).size();
    return std::vector<BYTE>(all.begin() + static_cast<std::ptrdiff_t>(base), all.end());
}

// Both edit buttons of the first test use this id, so they are one command and share their text.
constexpr UINT edit_id = 501;

// An edit box button that records m_bChangingText at each EN_UPDATE it gets, so a test can tell
// text set by the program from text typed by the user.
class CWatchedEdit : public CMFCToolBarEditBoxButton {
public:
    CWatchedEdit() : CMFCToolBarEditBoxButton(edit_id, -1, ES_AUTOHSCROLL, 100) {}
    std::vector<BOOL> m_changing;
    // The flag is recorded before the base class handles the code, so it is the value during the
    // notification; the base's answer is returned unchanged.
    BOOL NotifyCommand(int code) override {
        if (code == EN_UPDATE) m_changing.push_back(m_bChangingText);
        return CMFCToolBarEditBoxButton::NotifyCommand(code);
    }
};

// SetContents raises m_bChangingText for every EN_UPDATE it causes and lowers it afterwards. A
// typed character gives a single EN_UPDATE without the flag, and its text reaches the other button
// of the command and GetContentsAll.
TEST(ToolBarEditBox, ProgramsTextIsMarkedAndTypingIsShared) {
    toolbar_host first(101), second(102);
    auto* a = first.add(new CWatchedEdit);
    auto* b = second.add(new CWatchedEdit);
    ASSERT_NE(a->GetEditBox(), nullptr);
    a->SetContents(L"set");
    // Without this, the loop below would pass with no notifications at all.
    ASSERT_FALSE(a->m_changing.empty());
    for (BOOL changing : a->m_changing) EXPECT_TRUE(changing);
    EXPECT_FALSE(a->m_bChangingText);
    // Emptied so that only the notifications of the typed character are checked.
    a->m_changing.clear();
    // The caret goes after the third character, the end of "set", so the typed x gives "setx".
    a->GetEditBox()->SetSel(3, 3);
    a->GetEditBox()->SendMessage(WM_CHAR, L'x', 1);
    EXPECT_EQ(a->m_changing, std::vector<BOOL>{FALSE});
    EXPECT_EQ(a->GetContents(), L"setx");
    EXPECT_EQ(b->GetContents(), L"setx");  // the other button of the command shows it
    CString shown;
    b->GetEditBox()->GetWindowText(shown);
    EXPECT_EQ(shown, L"setx");
    EXPECT_EQ(CMFCToolBarEditBoxButton::GetContentsAll(edit_id), L"setx");
}

TEST(ToolBarEditBox, StoredFormAfterTheBase) {
    // This button has no window; its contents are still kept and stored.
    CMFCToolBarEditBoxButton button(edit_id, -1, ES_AUTOHSCROLL, 100);
    button.SetContents(L"ab");
    const std::vector<BYTE> expected = {
        100, 0, 0, 0,                                // width
        0x80, 0x00, 0x01, 0x40,                      // WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL
        0xFF, 0xFE, 0xFF, 0x02, 'a', 0, 'b', 0,      // contents
    };
    EXPECT_EQ(tail_after_base(button), expected);
    // Default-constructed, so the width and text checked below can come only from the loaded
    // bytes.
    CMFCToolBarEditBoxButton loaded;
    load(loaded, stored(button));
    EXPECT_EQ(loaded.m_iWidth, 100);
    EXPECT_EQ(loaded.GetContents(), L"ab");
}

constexpr UINT combo_id = 502;

// A combo box button that notes, at each creation of its combo box, whether it still held an
// earlier one.
class CCreatingCombo : public CMFCToolBarComboBoxButton {
public:
    CCreatingCombo() : CMFCToolBarComboBoxButton(combo_id, -1, CBS_DROPDOWNLIST, 120) {}
    std::vector<bool> m_heldDuringCreate;
    CComboBox* CreateCombo(CWnd* parent, const CRect& rect) override {
        // Recorded before the base creates the control, so false means any older combo box was
        // already let go.
        m_heldDuringCreate.push_back(m_pWndCombo != nullptr);
        return CMFCToolBarComboBoxButton::CreateCombo(parent, rect);
    }
};

// The items and the selection live in the button. They are put into the combo box made on the
// first parent, and into a new one when the button moves to another parent, which destroys the
// first.
TEST(ToolBarComboBox, ItemsOutliveTheWindowAndTheComboIsMadeAnewInANewParent) {
    toolbar_host first(101), second(102);
    auto button = std::make_unique<CCreatingCombo>();
    button->AddItem(L"b", 2);
    button->AddItem(L"c", 3);
    // Sorted among b and c, the item a lands at index 0, so the list is a, b, c, and index 2 below
    // is c with its data 3.
    EXPECT_EQ(button->AddSortedItem(L"a", 1), 0);
    // The selection is made while no combo box exists; the button keeps the index and applies it
    // when the window is made.
    button->SelectItem(2, FALSE);
    button->OnChangeParentWnd(&first.toolbar);
    ASSERT_NE(button->GetComboBox(), nullptr);
    HWND made = button->GetComboBox()->m_hWnd;
    EXPECT_EQ(button->GetComboBox()->GetCount(), 3);
    EXPECT_EQ(button->GetComboBox()->GetCurSel(), 2);
    CString text;
    button->GetComboBox()->GetLBText(0, text);
    EXPECT_EQ(text, L"a");
    EXPECT_EQ(button->GetItemData(), 3u);

    button->OnChangeParentWnd(&first.toolbar);  // the same parent: the same combo box
    EXPECT_EQ(button->GetComboBox()->m_hWnd, made);
    // On another parent the old window goes, and a new combo box is made as a child of the second
    // toolbar with the same selection.
    button->OnChangeParentWnd(&second.toolbar);
    EXPECT_FALSE(::IsWindow(made));
    EXPECT_EQ(::GetParent(button->GetComboBox()->m_hWnd), second.toolbar.m_hWnd);
    EXPECT_EQ(button->GetComboBox()->GetCurSel(), 2);
    // The combo box was made twice, and neither time was an old one still held.
    EXPECT_EQ(button->m_heldDuringCreate, (std::vector<bool>{false, false}));
}

// A selection made with notification reaches the other button of the same command: its kept index,
// its combo box and its text. An index past the three items, 0 to 2, is refused.
TEST(ToolBarComboBox, SelectionIsSharedByTheCommand) {
    toolbar_host first(101), second(102);
    auto make = [] {
        auto* b = new CMFCToolBarComboBoxButton(combo_id, -1, CBS_DROPDOWNLIST, 120);
        for (const wchar_t* item : {L"x", L"y", L"z"}) b->AddItem(item);
        return b;
    };
    auto* a = first.add(make());
    auto* b = second.add(make());
    a->SelectItem(1, TRUE);
    EXPECT_EQ(b->GetCurSel(), 1);
    EXPECT_EQ(b->GetComboBox()->GetCurSel(), 1);
    EXPECT_EQ(b->GetText(), L"y");
    a->SelectItem(2, FALSE);  // without notification the others keep theirs
    EXPECT_EQ(b->GetCurSel(), 1);
    EXPECT_FALSE(a->SelectItem(3));
}

TEST(ToolBarComboBox, FlatModeTypesIntoAnEditOverTheCombo) {
    // m_bFlat is static and shared by all combo buttons; the scope object sets it for this test
    // and resets it on every exit, including an early return from a failed ASSERT.
    struct flat_scope {
        flat_scope() { CMFCToolBarComboBoxButton::m_bFlat = TRUE; }
        ~flat_scope() { CMFCToolBarComboBoxButton::m_bFlat = FALSE; }
    } flat;
    toolbar_host host;
    // A drop-down list has no edit part, so even in flat mode it gets no edit. Its id differs from
    // the other button's, so the two are separate commands.
    auto* list = host.add(new CMFCToolBarComboBoxButton(combo_id + 1, -1, CBS_DROPDOWNLIST, 120));
    EXPECT_EQ(list->GetEditCtrl(), nullptr);  // nothing to type into
    auto* combo = host.add(new CMFCToolBarComboBoxButton(combo_id, -1, CBS_DROPDOWN, 120));
    for (const wchar_t* item : {L"x", L"y", L"z"}) combo->AddItem(item);
    CEdit* edit = combo->GetEditCtrl();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(::GetParent(edit->m_hWnd), host.toolbar.m_hWnd);
    EXPECT_TRUE(edit->GetStyle() & WS_VISIBLE);
    // Maps a control's screen rectangle into the toolbar's client coordinates, its two corners as
    // two points, so both controls are compared in one space.
    auto placed = [&host](CWnd& wnd) {
        CRect rect;
        wnd.GetWindowRect(&rect);
        ::MapWindowPoints(nullptr, host.toolbar.m_hWnd, reinterpret_cast<LPPOINT>(&rect), 2);
        return rect;
    };
    CRect box = placed(*combo->GetComboBox()), typed = placed(*edit);
    CRect inside;
    inside.IntersectRect(&box, &typed);
    EXPECT_EQ(inside, typed);  // over the combo box, its arrow left free
    // The edit stops short of the combo box's right edge by more than the width of the menu arrow
    // image.
    EXPECT_LT(typed.right, box.right - CMenuImages::Size().cx);

    combo->SelectItem(1, FALSE);
    CString shown;
    edit->GetWindowText(shown);
    EXPECT_EQ(shown, L"y");
    edit->SetFocus();
    // Everything is selected, so the typed k replaces y and the button's text becomes "k".
    edit->SetSel(0, -1);
    edit->SendMessage(WM_CHAR, L'k', 0);
    EXPECT_EQ(combo->GetText(), L"k");

    // Hidden with the button on a vertical toolbar, back with it.
    combo->OnCalculateSize(nullptr, CSize(23, 22), FALSE);
    EXPECT_FALSE(edit->GetStyle() & WS_VISIBLE);
    combo->OnCalculateSize(nullptr, CSize(23, 22), TRUE);
    EXPECT_TRUE(edit->GetStyle() & WS_VISIBLE);
}

// After the base form, the combo button stores its width, style, drop-down height, item count,
// each item's text and data, then the selected index. The height is never set here and is stored
// as 150.
TEST(ToolBarComboBox, StoredFormAfterTheBase) {
    CMFCToolBarComboBoxButton button(combo_id, -1, CBS_DROPDOWN, 120);
    button.AddItem(L"q", 7);
    button.SelectItem(0, FALSE);
    const std::vector<BYTE> expected = {
        120, 0, 0, 0,                       // width
        0x02, 0x00, 0x00, 0x40,             // WS_CHILD | CBS_DROPDOWN
        150, 0, 0, 0,                       // drop-down height
        0x01, 0x00,                         // one item
        0xFF, 0xFE, 0xFF, 0x01, 'q', 0,     // its text
        7, 0, 0, 0,                         // its data
        0, 0, 0, 0,                         // selected
    };
    EXPECT_EQ(tail_after_base(button), expected);
    CMFCToolBarComboBoxButton loaded;
    load(loaded, stored(button));
    EXPECT_EQ(loaded.GetCount(), 1);
    EXPECT_EQ(loaded.GetCurSel(), 0);
    EXPECT_EQ(loaded.GetItemData(0), 7u);
}

// The menu button copies a menu's items, including a separator, a grayed item and a submenu. It
// rebuilds a menu from those copies, and stores and loads them.
TEST(ToolBarMenuButton, ItemsFromAMenuAndBack) {
    tvx::unique_hmenu menu(::CreatePopupMenu());
    HMENU sub = ::CreatePopupMenu();  // destroyed with the menu that holds it
    ::AppendMenuW(sub, MF_STRING, 12, L"Inner");
    ::AppendMenuW(menu.get(), MF_STRING, 10, L"First");
    ::AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu.get(), MF_STRING | MF_GRAYED, 11, L"Grey");
    ::AppendMenuW(menu.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"More");
    CMFCToolBarMenuButton button(20, menu.get(), -1, L"Menu");
    // Destroys the menu and its submenu, so everything below must come from the button's own
    // copies.
    menu.reset();
    ASSERT_EQ(button.GetCommands().GetCount(), 4);

    // CreateMenu makes a new menu that the caller owns; unique_hmenu destroys it at the end of the
    // test.
    const tvx::unique_hmenu owned(button.CreateMenu());
    const HMENU rebuilt = owned.get();
    ASSERT_EQ(::GetMenuItemCount(rebuilt), 4);
    EXPECT_EQ(::GetMenuItemID(rebuilt, 0), 10u);
    EXPECT_TRUE(::GetMenuState(rebuilt, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_TRUE(::GetMenuState(rebuilt, 2, MF_BYPOSITION) & MF_GRAYED);
    HMENU inner = ::GetSubMenu(rebuilt, 3);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(::GetMenuItemID(inner, 0), 12u);

    // The items survive storing and loading.
    CMFCToolBarMenuButton loaded;
    load(loaded, stored(button));
    ASSERT_EQ(loaded.GetCommands().GetCount(), 4);
    // Index 3 is the fourth item, the popup "More", loaded as a menu button with its one inner
    // item.
    POSITION at = loaded.GetCommands().FindIndex(3);
    auto* last = static_cast<const CMFCToolBarMenuButton*>(loaded.GetCommands().GetAt(at));
    EXPECT_EQ(last->m_strText, L"More");
    EXPECT_EQ(last->GetCommands().GetCount(), 1);
}

// The stored item list of a menu button must hold menu buttons. A plain button there makes loading
// throw, and no item is kept.
TEST(ToolBarMenuButton, AnItemOfAnotherClassIsAnArchiveError) {
    CMFCToolBarMenuButton button(20, nullptr, -1, L"Menu");
    std::vector<BYTE> bytes = stored(button);
    // Replace the empty item list by one plain button.
    bytes.resize(bytes.size() - 2);
    CMFCToolBarButton plain(5, -1, L"Plain");
    CMemFile file;
    {
        // A count of one, then the button written as an object with its class.
        CArchive ar(&file, CArchive::store);
        ar.WriteCount(1);
        ar.WriteObject(&plain);
        ar.Close();
    }
    std::vector<BYTE> list = file.Detach();
    bytes.insert(bytes.end(), list.begin(), list.end());
    CMFCToolBarMenuButton loaded;
    EXPECT_THROW(load(loaded, bytes), CArchiveException);
    EXPECT_TRUE(loaded.GetCommands().IsEmpty());
}

// A click opens a visible popup whose menu bar shows the button's two items in menu mode;
// cancelling closes and destroys it.
TEST(ToolBarMenuButton, PopupShowsTheItemsAndGoesAwayOnCancel) {
    toolbar_host host;
    tvx::unique_hmenu menu(::CreatePopupMenu());
    ::AppendMenuW(menu.get(), MF_STRING, 10, L"First");
    ::AppendMenuW(menu.get(), MF_STRING, 11, L"Second");
    auto* button = host.add(new CMFCToolBarMenuButton(20, menu.get(), -1, L"Menu"));
    menu.reset();
    ASSERT_TRUE(button->OnClick(&host.toolbar));
    CMFCPopupMenu* popup = button->GetPopupMenu();
    ASSERT_NE(popup, nullptr);
    // The handle is kept because the popup object is gone after the cancel; only IsWindow on the
    // handle can show that the window was destroyed.
    HWND window = popup->m_hWnd;
    EXPECT_TRUE(::IsWindowVisible(window));
    ASSERT_EQ(popup->GetMenuBar()->GetCount(), 2);
    EXPECT_EQ(popup->GetMenuBar()->GetButton(1)->m_nID, 11u);
    EXPECT_TRUE(popup->GetMenuBar()->IsMenuMode());
    button->OnCancelMode();
    EXPECT_EQ(button->GetPopupMenu(), nullptr);
    EXPECT_FALSE(::IsWindow(window));
}

}  // namespace
