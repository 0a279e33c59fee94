// The publisher's menu button and the toolbars' font holders: items from a menu resource,
// the stored form of each schema, retained items, the popup refused while disabled or
// customising, the button inside a popup menu, the loader's lock, and what a font holder
// gives back.
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "classlib/serialization/archive.h"
#include "controls/toolbar/font_holder.h"
#include "controls/toolbar/menu_button.h"
#include "support/scratch.h"
#include "support/toolbar_fixture.h"

namespace {

// The test program's one application object, defined at namespace scope so it exists before any
// test builds a button, menu or window.
CWinApp theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

constexpr UINT menu_resource = 500;  // File: Open, separator, Close
constexpr UINT open_id = 601, close_id = 602;

// Walks the button's command list from head to tail and collects each item's m_nID in that order,
// so a separator shows up as 0, as file_items expects.
std::vector<UINT> item_ids(const CMFCToolBarMenuButton& button) {
    std::vector<UINT> ids;
    for (POSITION p = button.GetCommands().GetHeadPosition(); p;)
        ids.push_back(static_cast<const CMFCToolBarButton*>(button.GetCommands().GetNext(p))->m_nID);
    return ids;
}
// The ids expected from menu_resource, in order: Open, the separator as 0, and Close.
const std::vector<UINT> file_items = {open_id, 0, close_id};

// Stores the object through WriteObject, so the class tag and schema come before the object's own
// data; the archive is closed inside the inner scope so its buffer reaches the memory file before
// Detach takes the bytes.
std::vector<BYTE> written(CObject* object) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(object);
        ar.Close();
    }
    return file.Detach();
}

// Reads one object back, asking for a CTvxToolBarMenuButton; the returned pointer owns the result,
// and a null result makes the callers' ASSERT_TRUE fail instead of crashing.
std::unique_ptr<CTvxToolBarMenuButton> read(const std::vector<BYTE>& bytes) {
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    return std::unique_ptr<CTvxToolBarMenuButton>(
        static_cast<CTvxToolBarMenuButton*>(ar.ReadObject(RUNTIME_CLASS(CTvxToolBarMenuButton))));
}

// Items come from the resource's first submenu; a menu id of 0 and an id with no resource (999)
// both leave the list empty instead of failing.
TEST(MenuButton, ItemsComeFromTheMenusFirstSubMenu) {
    CTvxToolBarMenuButton button(static_cast<UINT>(-1), menu_resource);
    EXPECT_EQ(item_ids(button), file_items);
    CTvxToolBarMenuButton none(static_cast<UINT>(-1), 0);
    EXPECT_TRUE(none.GetCommands().IsEmpty());
    CTvxToolBarMenuButton missing(static_cast<UINT>(-1), 999);
    EXPECT_TRUE(missing.GetCommands().IsEmpty());
}

// A stored menu button of SCHEMA with the given own fields, followed by the base's data.
std::vector<BYTE> stored_with_schema(WORD schema, const std::vector<BYTE>& own) {
    // sizeof(name) - 1 drops the terminating null, so the length byte and the copied characters
    // both count the name's 21 characters.
    const char name[] = "CTvxToolBarMenuButton";
    std::vector<BYTE> bytes = {0xFF, 0xFF, static_cast<BYTE>(schema), 0, static_cast<BYTE>(sizeof(name) - 1), 0};
    bytes.reserve(bytes.size() + sizeof(name) - 1 + own.size());
    bytes.insert(bytes.end(), name, name + sizeof(name) - 1);
    bytes.insert(bytes.end(), own.begin(), own.end());
    // The base part is written by calling CMFCToolBarMenuButton::Serialize directly, so the tail
    // holds only base fields; id 77 coming back in every case shows the reader took exactly the
    // own fields before handing over to the base.
    CMFCToolBarMenuButton base(77, nullptr, -1, L"Go");
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        base.CMFCToolBarMenuButton::Serialize(ar);
        ar.Close();
    }
    std::vector<BYTE> tail = file.Detach();
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// Every schema must load menu 500, no retained items and items rebuilt from the resource; schema 1
// stores no drop-anywhere byte and the loaded button keeps true for it, while schema 3 puts the
// tooltip id before the menu id.
TEST(MenuButtonStoredForm, EachSchemaLoads) {
    struct {
        WORD schema;
        std::vector<BYTE> own;
        UINT tooltip;
        bool dropAnywhere;
    } cases[] = {
        {1, {0xF4, 0x01, 0, 0, 0x00}, 0, true},                           // menu 500, not retained
        {2, {0xF4, 0x01, 0, 0, 0x00, 0x00}, 0, false},                    // + drop anywhere
        {3, {0x59, 0x02, 0, 0, 0xF4, 0x01, 0, 0, 0x00, 0x01}, 601, true},  // tooltip first
    };
    for (const auto& c : cases) {
        auto button = read(stored_with_schema(c.schema, c.own));
        ASSERT_TRUE(button) << c.schema;
        EXPECT_EQ(button->m_nID, 77u) << c.schema;
        EXPECT_EQ(button->m_nTooltipCmdId, c.tooltip) << c.schema;
        EXPECT_EQ(button->m_nMenuId, menu_resource) << c.schema;
        EXPECT_FALSE(button->m_bRetainItems) << c.schema;
        EXPECT_EQ(button->m_bDropAnywhere, c.dropAnywhere) << c.schema;
        EXPECT_EQ(item_ids(*button), file_items) << c.schema;  // rebuilt from the resource
    }
}

TEST(MenuButtonStoredForm, OwnFieldsComeFirst) {
    CTvxToolBarMenuButton button(static_cast<UINT>(-1), menu_resource);
    button.m_nTooltipCmdId = 601;
    button.m_bDropAnywhere = false;
    std::vector<BYTE> bytes = written(&button);
    // The same own fields as schema 3's case in EachSchemaLoads except the last byte, since this
    // button sets drop anywhere to false.
    const std::vector<BYTE> own = {0x59, 0x02, 0, 0, 0xF4, 0x01, 0, 0, 0x00, 0x00};
    size_t at = 6 + 21;  // after the class tag, schema 3, and the name
    // Keeps the std::equal read below inside the written bytes.
    ASSERT_GT(bytes.size(), at + own.size());
    EXPECT_EQ(bytes[2], 3);
    EXPECT_TRUE(std::equal(own.begin(), own.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at)));
}

// Retained items are stored with the button, so the loaded copy has item 700 only, with menu 0 and
// no resource to rebuild from.
TEST(MenuButtonItems, RetainedItemsRoundTripAndOpenWhileCustomising) {
    CTvxToolBarMenuButton button(static_cast<UINT>(-1), 0);
    button.m_bRetainItems = true;
    CMFCToolBarMenuButton own(700, nullptr, -1, L"Own item");
    button.AddSubItem(own);
    auto loaded = read(written(&button));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(item_ids(*loaded), std::vector<UINT>{700});

    // Customise mode is global toolbar state: a retaining button still opens its popup and keeps
    // its own items, while one that rebuilds from its resource opens none; the mode is switched
    // off again before the rest of the test.
    CMFCToolBar::SetCustomizeMode(TRUE);
    std::unique_ptr<CMFCPopupMenu> popup(loaded->CreatePopupMenu());
    EXPECT_NE(popup, nullptr);
    EXPECT_EQ(item_ids(*loaded), std::vector<UINT>{700});  // not rebuilt

    CTvxToolBarMenuButton rebuilt(static_cast<UINT>(-1), menu_resource);
    std::unique_ptr<CMFCPopupMenu> none(rebuilt.CreatePopupMenu());
    EXPECT_EQ(none, nullptr);
    CMFCToolBar::SetCustomizeMode(FALSE);

    // A button that does not retain its items stores none and rebuilds them.
    auto again = read(written(&rebuilt));
    EXPECT_EQ(item_ids(*again), file_items);
}

// A disabled button refuses both CreatePopupMenu and OnClick and leaves no popup open; once
// enabled, a click opens a popup with the menu's three items and show-all-commands on, and
// OnCancelMode closes it.
TEST(MenuButtonItems, DisabledOpensNothing) {
    tvx_test::toolbar_host host;
    auto* button = host.add(new CTvxToolBarMenuButton(static_cast<UINT>(-1), menu_resource, -1, L"File"));
    button->SetStyle(button->m_nStyle | TBBS_DISABLED);
    std::unique_ptr<CMFCPopupMenu> popup(button->CreatePopupMenu());
    EXPECT_EQ(popup, nullptr);
    EXPECT_FALSE(button->OnClick(&host.toolbar));
    EXPECT_EQ(button->GetPopupMenu(), nullptr);

    button->SetStyle(button->m_nStyle & ~TBBS_DISABLED);
    EXPECT_TRUE(button->OnClick(&host.toolbar));
    ASSERT_NE(button->GetPopupMenu(), nullptr);
    EXPECT_EQ(button->GetPopupMenu()->GetMenuBar()->GetCount(), 3);
    EXPECT_TRUE(CMFCMenuBar::IsShowAllCommands());
    button->OnCancelMode();
    EXPECT_EQ(button->GetPopupMenu(), nullptr);
}

// On a popup menu bar the button drops its items and down arrow, and ReloadMenu adds nothing while
// it stays there; back on a toolbar the arrow returns and ReloadMenu rebuilds the three items.
TEST(MenuButtonItems, MovedIntoAPopupMenuItLosesItemsAndArrow) {
    CTvxToolBarMenuButton button(static_cast<UINT>(-1), menu_resource);
    ASSERT_FALSE(button.GetCommands().IsEmpty());
    CMFCPopupMenuBar popup;
    button.OnChangeParentWnd(&popup);
    EXPECT_TRUE(button.GetCommands().IsEmpty());
    EXPECT_FALSE(button.m_bDrawDownArrow);
    button.ReloadMenu();
    EXPECT_TRUE(button.GetCommands().IsEmpty());
    CMFCToolBar toolbar;
    button.OnChangeParentWnd(&toolbar);
    EXPECT_TRUE(button.m_bDrawDownArrow);
    button.ReloadMenu();
    EXPECT_EQ(item_ids(button), file_items);
}

// With m_bDropAnywhere true the button may go onto a popup menu bar; with it false both popup and
// menu bars refuse it, while a plain toolbar still takes it.
TEST(MenuButtonCustomisation, DropAnywhereOrNotOntoMenus) {
    CTvxToolBarMenuButton button(static_cast<UINT>(-1), 0);
    CMFCPopupMenuBar popup;
    CMFCMenuBar menu;
    CMFCToolBar toolbar;
    EXPECT_TRUE(button.CanBeDropped(&popup));
    button.m_bDropAnywhere = false;
    EXPECT_FALSE(button.CanBeDropped(&popup));
    EXPECT_FALSE(button.CanBeDropped(&menu));
    EXPECT_TRUE(button.CanBeDropped(&toolbar));
}

// CopyFrom takes tooltip, menu id and both flags only from another CTvxToolBarMenuButton; from a
// plain button it takes the base fields, such as id 9, and keeps the own fields from the earlier
// copy.
TEST(MenuButtonCopy, TakesItsOwnFieldsFromItsOwnKindOnly) {
    CTvxToolBarMenuButton source(static_cast<UINT>(-1), menu_resource);
    source.m_nTooltipCmdId = open_id;
    source.m_bRetainItems = true;
    source.m_bDropAnywhere = false;
    CTvxToolBarMenuButton copy;
    copy.CopyFrom(source);
    EXPECT_EQ(copy.m_nTooltipCmdId, open_id);
    EXPECT_EQ(copy.m_nMenuId, menu_resource);
    EXPECT_TRUE(copy.m_bRetainItems);
    EXPECT_FALSE(copy.m_bDropAnywhere);
    CMFCToolBarButton plain(9, -1, L"Plain");
    copy.CopyFrom(plain);  // another kind of button: only the base's part
    EXPECT_EQ(copy.m_nTooltipCmdId, open_id);
    EXPECT_EQ(copy.m_nMenuId, menu_resource);
    EXPECT_EQ(copy.m_nID, 9u);
}

// The loader's result carries the lock together with the menu handle; leaving the inner scope
// destroys the result and with it the lock, before the second thread loads.
TEST(PopupMenuLoader, LockIsHeldWhileTheMenuIsInUseAndReleasedAfter) {
    {
        auto loaded = tvx::details::load_popup_menu(menu_resource);
        EXPECT_TRUE(loaded.owns_lock());
        ASSERT_NE(loaded.get(), nullptr);
        EXPECT_EQ(::GetMenuItemCount(loaded.get()), 3);
    }
    // Another thread can load now: the lock went with the result.
    bool loadedElsewhere = false;
    // Id 999 has no resource, so the load on the other thread is expected to give a null handle.
    std::thread other([&loadedElsewhere] { loadedElsewhere = tvx::details::load_popup_menu(999).get() == nullptr; });
    other.join();
    EXPECT_TRUE(loadedElsewhere);
}

// A default font_holder holds nothing, so release leaves the file at font_path alone; one in
// from_file mode deletes only its temporary copy, keeps the font file and returns to empty with no
// path.
TEST(FontHolder, ReleasesOnlyWhatItHolds) {
    tvx_test::scratch_folder scratch;
    // Writes a small text file, not a real font, under the scratch folder and returns its path.
    auto file = [&scratch](const wchar_t* name) {
        std::filesystem::path path = scratch.path() / name;
        std::ofstream(path) << "font";
        return path;
    };
    std::filesystem::path users = file(L"users.ttf");
    std::filesystem::path copy = file(L"copy.tmp");

    tvx::details::font_holder empty;
    empty.font_path = users.c_str();
    empty.release();
    EXPECT_TRUE(std::filesystem::exists(users));

    tvx::details::font_holder held;
    held.mode = tvx::details::font_holder::from_file;
    held.font_path = users.c_str();
    held.temporary_path = copy.c_str();
    held.release();
    EXPECT_TRUE(std::filesystem::exists(users));
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(held.mode, tvx::details::font_holder::empty);
    EXPECT_TRUE(held.font_path.IsEmpty());

    // Bytes that are no font: nothing is held and no temporary file is left.
    const char junk[] = "not a font";
    EXPECT_FALSE(held.add(junk, sizeof junk, tvx::details::font_holder::from_file));
    EXPECT_EQ(held.mode, tvx::details::font_holder::empty);
    // toolbar_font_holder given 0 gives back a holder that is empty too.
    EXPECT_EQ(tvx::details::toolbar_font_holder(0).mode, tvx::details::font_holder::empty);
}

}  // namespace
