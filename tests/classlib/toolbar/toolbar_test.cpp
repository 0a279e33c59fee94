// The class library's toolbar: layout through the buttons' sizes, hit tests, the child
// controls' notifications, the list of all toolbars, its archive and its saved state.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/handles.h"
#include "classlib/classlib.h"
#include "classlib/frame/frame.h"
#include "classlib/frame/settings_store.h"
#include "classlib/frame/winapp_ex.h"
#include "classlib/global_data.h"
#include "classlib/serialization/archive.h"
#include "classlib/toolbar/toolbar.h"
#include "support/scoped_override.h"
#include "support/scratch.h"

namespace {

// The application object; the saved-state tests point its registry key and profile name at a
// scratch key.
CWinAppEx theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

// A toolbar resource that, as the resource test checks, gives commands 401 and 402, a separator,
// and 403.
constexpr UINT IDR_TEST_TOOLBAR = 300;
using bytes = std::vector<BYTE>;

// A button of a fixed size in each orientation, with an edit control of its own when it
// is asked to have one; it notes the notifications it gets.
class CTestButton : public CMFCToolBarButton {
    // Together with IMPLEMENT_SERIAL below, this lets an archive create a CTestButton by its class
    // when reading it back; the schema is versionable, number 1.
    DECLARE_SERIAL(CTestButton)
public:
    CTestButton() = default;
    // With control set, the button makes an edit control of its own whenever it gets a parent that
    // has a window.
    CTestButton(UINT id, CSize horz, CSize vert, bool control = false)
        : CMFCToolBarButton(id, -1), m_horz(horz), m_vert(vert), m_bControl(control) {}
    // The edit is destroyed with the button, so none is left on the toolbar.
    ~CTestButton() override { DestroyControl(); }

    // Notes which orientation the layout asked for and returns the fixed size for it; the layout
    // test checks the note.
    SIZE OnCalculateSize(CDC*, const CSize&, BOOL horz) override {
        m_bHorz = horz;
        return horz ? m_horz : m_vert;
    }
    // The base is told first. Then the old edit goes and a new one is made in the new parent with
    // m_nID as its child id, so its WM_COMMAND messages carry the button's command. A parent
    // without a window gets no edit.
    void OnChangeParentWnd(CWnd* parent) override {
        CMFCToolBarButton::OnChangeParentWnd(parent);
        DestroyControl();
        if (m_bControl && parent && parent->m_hWnd)
            m_hEdit = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent->m_hWnd,
                                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(m_nID)), nullptr, nullptr);
    }
    // Keeps the edit over the button's rectangle; FALSE leaves the repainting to the toolbar.
    void OnMove() override {
        if (m_hEdit) ::MoveWindow(m_hEdit, m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), FALSE);
    }
    // The edit's handle is reported as the button's window; it is null for a button without a
    // control.
    HWND GetHwnd() override { return m_hEdit; }
    // Records each notification code and answers with m_bAnswer. A FALSE answer keeps the
    // notification from the owner, as the notification test shows.
    BOOL NotifyCommand(int code) override {
        m_codes.push_back(code);
        return m_bAnswer;
    }
    // The base copy runs first. The two sizes are added only when the source is also a
    // CTestButton, and m_bControl is never copied.
    void CopyFrom(const CMFCToolBarButton& source) override {
        CMFCToolBarButton::CopyFrom(source);
        if (auto* s = DYNAMIC_DOWNCAST(CTestButton, &source)) m_horz = s->m_horz, m_vert = s->m_vert;
    }
    void OnGlobalFontsChanged() override { ++m_fontChanges; }

    CSize m_horz{20, 20}, m_vert{20, 20};
    bool m_bControl = false;
    BOOL m_bAnswer = TRUE;
    HWND m_hEdit = nullptr;
    std::vector<int> m_codes;
    int m_fontChanges = 0;

private:
    // IsWindow skips an edit already destroyed along with its parent toolbar; the handle is
    // cleared either way, so a second call does nothing.
    void DestroyControl() {
        if (m_hEdit && ::IsWindow(m_hEdit)) ::DestroyWindow(m_hEdit);
        m_hEdit = nullptr;
    }
};
IMPLEMENT_SERIAL(CTestButton, CMFCToolBarButton, VERSIONABLE_SCHEMA | 1)

class ToolbarTest : public ::testing::Test {
protected:
    // The frame is created first, then the toolbar as its visible top child with id 0xE800. That
    // id is 59392, the number in the toolbar's saved-state key names.
    void SetUp() override {
        ASSERT_TRUE(frame.Create(nullptr, L"frame"));
        ASSERT_TRUE(toolbar.Create(&frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE800));
    }
    // The toolbar is destroyed before its frame. Then every queued message is removed, so posted
    // commands cannot reach the next test.
    void TearDown() override {
        toolbar.DestroyWindow();
        frame.DestroyWindow();
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}
    }
    // The WM_COMMAND messages posted to the frame: (wParam, lParam).
    std::vector<std::pair<WPARAM, LPARAM>> commands() {
        // Removes each WM_COMMAND posted to the frame while collecting it, so a call also empties
        // the queue. Tests call it once before acting, to drop older commands.
        std::vector<std::pair<WPARAM, LPARAM>> out;
        MSG msg;
        while (::PeekMessageW(&msg, frame.m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE)) out.emplace_back(msg.wParam, msg.lParam);
        return out;
    }

    CFrameWnd frame;
    CMFCToolBar toolbar;
};

// Horizontally, the row starts at x 2: the 30x20 button spans 2 to 32 and the 50x24 one 32 to 82.
// The row is 24 high from y 2, so the shorter button is centred at y 4, and the window is 84 by
// 28. Vertically, the same rule gives a column 24 wide: 20x40 at x 4 from y 2 to 42, 24x10 from 42
// to 52, and a 28 by 54 window.
TEST_F(ToolbarTest, LaysOutButtonsInARowOrAColumnByTheirSizes) {
    toolbar.InsertButton(new CTestButton(1, {30, 20}, {20, 40}));
    // The null entry keeps its index 1 but takes no place, so the second button follows the first
    // directly.
    toolbar.InsertButton(nullptr);  // a null entry takes no place
    toolbar.InsertButton(new CTestButton(2, {50, 24}, {24, 10}));
    struct {
        BOOL horizontal;
        CRect first, second;
        CSize window;
    } cases[] = {
        {TRUE, {2, 4, 32, 24}, {32, 2, 82, 26}, {84, 28}},
        {FALSE, {4, 2, 24, 42}, {2, 42, 26, 52}, {28, 54}},
    };
    for (const auto& c : cases) {
        // Changing the orientation lays the buttons out again.
        toolbar.SetHorizontal(c.horizontal);
        EXPECT_EQ(toolbar.GetButton(0)->Rect(), c.first) << c.horizontal;
        EXPECT_EQ(toolbar.GetButton(2)->Rect(), c.second) << c.horizontal;
        EXPECT_EQ(toolbar.GetButton(1), nullptr);
        CRect window;
        toolbar.GetWindowRect(&window);
        EXPECT_EQ(window.Size(), c.window) << c.horizontal;
        EXPECT_EQ(toolbar.GetButton(2)->m_bHorz, c.horizontal);
    }
}

// A setting change tells each button once. A font made from unchanged settings keeps its handle; a
// font that no longer matches the settings is made again from the menu font.
TEST_F(ToolbarTest, SettingChangeRemakesChangedFontsOnlyAndTellsTheButtons) {
    auto* button = new CTestButton(1, CSize(30, 20), CSize(20, 30));
    toolbar.InsertButton(button);
    AFX_GLOBAL_DATA& data = *GetGlobalData();
    HGDIOBJ kept = data.fontRegular.m_hObject;
    ASSERT_NE(kept, nullptr);
    toolbar.SendMessage(WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS, 0);
    EXPECT_EQ(button->m_fontChanges, 1);
    // The settings are what the font was made from: controls given its handle keep it.
    EXPECT_EQ(data.fontRegular.m_hObject, kept);

    LOGFONTW other{};
    data.fontRegular.GetLogFont(&other);
    // A different height: -12 becomes -36, and a positive or zero height is replaced by -36.
    other.lfHeight = other.lfHeight < 0 ? other.lfHeight * 3 : -36;
    // The old font is deleted before the new one is made, so fontRegular no longer matches the
    // system's non-client metrics.
    data.fontRegular.DeleteObject();
    data.fontRegular.CreateFontIndirect(&other);
    toolbar.SendMessage(WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS, 0);
    EXPECT_EQ(button->m_fontChanges, 2);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    LOGFONTW now{};
    data.fontRegular.GetLogFont(&now);
    EXPECT_EQ(now.lfHeight, metrics.lfMenuFont.lfHeight);
    EXPECT_STREQ(now.lfFaceName, metrics.lfMenuFont.lfFaceName);
}

// Hit tests give a shown button's index, or -1. Button 0 is 30 wide from x 2, so x 3 and x 31 hit
// it, while x 33 lies on the separator, which is not hit. The hidden button at index 2 takes no
// place; index 3 is hit from its own left edge; points below the row or past the buttons hit
// nothing.
TEST_F(ToolbarTest, HitTestFindsShownButtonsOnly) {
    toolbar.InsertButton(new CTestButton(1, {30, 20}, {20, 20}));
    toolbar.InsertSeparator();
    auto* hidden = new CTestButton(3, {30, 20}, {20, 20});
    toolbar.InsertButton(hidden);
    toolbar.InsertButton(new CTestButton(4, {30, 20}, {20, 20}));
    hidden->SetVisible(FALSE);
    // Lays the buttons out again now that the hidden one takes no place, so the rectangles read
    // below are current.
    toolbar.AdjustLayout();
    int x4 = toolbar.GetButton(3)->Rect().left + 1;
    struct {
        CPoint point;
        int index;
    } cases[] = {{{3, 5}, 0}, {{31, 5}, 0}, {{33, 5}, -1}, {{x4, 5}, 3}, {{x4, 40}, -1}, {{500, 5}, -1}};
    for (const auto& c : cases) EXPECT_EQ(toolbar.HitTest(c.point), c.index) << c.point.x << "," << c.point.y;
}

// The second press arrives as a double-click and must still count as a click: two commands, and no
// button left captured or pressed.
TEST_F(ToolbarTest, TwoQuickClicksOnAButtonGiveTwoCommands) {
    toolbar.InsertButton(new CTestButton(501, {30, 20}, {20, 20}));
    const CRect rect = toolbar.GetButton(0)->Rect();
    const LPARAM at = MAKELPARAM(rect.left + rect.Width() / 2, rect.top + rect.Height() / 2);
    // Drops any command queued before the clicks.
    commands();
    // The toolbar's class has CS_DBLCLKS: the second press comes as a double-click.
    for (UINT press : {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}) {
        // Sent, not posted, so each press and release is handled before the next one is sent.
        toolbar.SendMessage(press, MK_LBUTTON, at);
        toolbar.SendMessage(WM_LBUTTONUP, 0, at);
    }
    auto posted = commands();
    ASSERT_EQ(posted.size(), 2u);
    for (const auto& command : posted) EXPECT_EQ(command.first, MAKEWPARAM(501, 0));
    EXPECT_EQ(toolbar.GetCapturedButton(), -1);
    EXPECT_FALSE(toolbar.GetButton(0)->m_nStyle & TBBS_PRESSED);
}

// A control's WM_COMMAND to the toolbar goes to its button's NotifyCommand. If the button answers
// TRUE, the same wParam and lParam are posted to the owner, which is the frame unless another
// owner is set.
TEST_F(ToolbarTest, ControlNotificationGoesThroughItsButtonToTheOwner) {
    auto* button = new CTestButton(77, {60, 20}, {20, 20}, true);
    toolbar.InsertButton(button);
    // Inserting the button into a toolbar that has a window gave it its edit.
    ASSERT_NE(button->m_hEdit, nullptr);
    LPARAM edit = reinterpret_cast<LPARAM>(button->m_hEdit);
    commands();
    toolbar.SendMessage(WM_COMMAND, MAKEWPARAM(77, EN_CHANGE), edit);
    EXPECT_EQ(button->m_codes, std::vector<int>{EN_CHANGE});
    EXPECT_EQ(commands(), (std::vector<std::pair<WPARAM, LPARAM>>{{MAKEWPARAM(77, EN_CHANGE), edit}}));
    // A button that refuses the notification keeps it from the owner.
    button->m_bAnswer = FALSE;
    toolbar.SendMessage(WM_COMMAND, MAKEWPARAM(77, EN_UPDATE), edit);
    EXPECT_TRUE(commands().empty());
    // An owner set explicitly gets the commands instead of the parent.
    CFrameWnd other;
    ASSERT_TRUE(other.Create(nullptr, L"owner"));
    toolbar.SetOwner(&other);
    button->m_bAnswer = TRUE;
    toolbar.SendMessage(WM_COMMAND, MAKEWPARAM(77, EN_CHANGE), edit);
    MSG msg;
    EXPECT_TRUE(::PeekMessageW(&msg, other.m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_TRUE(commands().empty());
    // The default owner is restored before the other frame is destroyed, so the fixture's toolbar
    // does not keep a destroyed owner.
    toolbar.SetOwner(nullptr);
    other.DestroyWindow();
}

// GetCommandButtons looks on every listed toolbar and collects each button of a command, toolbar
// by toolbar in listing order.
TEST_F(ToolbarTest, CommandButtonsAreFoundOnEveryToolbar) {
    toolbar.InsertButton(new CTestButton(5, {20, 20}, {20, 20}));
    toolbar.InsertButton(new CTestButton(6, {20, 20}, {20, 20}));
    // Counted first, because the fixture's toolbar, and any others, are already listed.
    int before = static_cast<int>(CMFCToolBar::GetAllToolbars().GetCount());
    {
        CMFCToolBar second;  // listed from construction, window or not
        second.InsertButton(new CTestButton(5, {20, 20}, {20, 20}));
        EXPECT_EQ(CMFCToolBar::GetAllToolbars().GetCount(), before + 1);
        CObList found;
        EXPECT_EQ(CMFCToolBar::GetCommandButtons(5, found), 2);
        EXPECT_EQ(found.GetHead(), toolbar.GetButton(0));
        // The fixture's toolbar was listed earlier, so its button comes first.
        EXPECT_EQ(found.GetTail(), second.GetButton(0));
    }
    // Destroying the toolbar takes it off the list, so its button is no longer found.
    EXPECT_EQ(CMFCToolBar::GetAllToolbars().GetCount(), before);
    CObList found;
    EXPECT_EQ(CMFCToolBar::GetCommandButtons(5, found), 1);
}

// Stores a toolbar's buttons into memory. Close flushes the archive's buffer into the file;
// detaching before it would lose bytes still in the buffer.
bytes store_toolbar(CMFCToolBar& toolbar) {
    CMemFile file(1024);
    CArchive ar(&file, CArchive::store, 4096);
    toolbar.Serialize(ar);
    ar.Close();
    return file.Detach();
}

// Loads a toolbar from bytes: true on success, false on an archive error. Other exceptions reach
// the test.
bool load_toolbar(CMFCToolBar& toolbar, const bytes& data) {
    try {
        CMemFile file(data.data(), static_cast<UINT>(data.size()));
        CArchive ar(&file, CArchive::load, 4096);
        toolbar.Serialize(ar);
        return true;
    } catch (const CArchiveException&) {
        return false;
    }
}

// Joins byte lists, so an expected stored form can be written part by part with a comment on each
// part.
bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The toolbar stores a two-byte count, each button as an object with its class, and a null entry
// as two zero bytes. Loading gives back the id, text, image and text flag.
TEST_F(ToolbarTest, ButtonsAreStoredAsACountAndObjects) {
    auto* open = new CMFCToolBarButton(401, 2, L"&Open");
    open->m_bText = TRUE;
    toolbar.InsertButton(open);
    toolbar.InsertButton(nullptr);
    bytes got = store_toolbar(toolbar);
    bytes expected = bytes{0x02, 0x00} +                                                   // count
                     bytes{0xFF, 0xFF, 0x01, 0x00, 0x11, 0x00} + bytes(17, 0) +              // class tag
                     bytes{0x91, 0x01, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 1} +             // id, style, image, flags
                     bytes{0xFF, 0xFE, 0xFF, 5, '&', 0, 'O', 0, 'p', 0, 'e', 0, 'n', 0} +  // text
                     bytes{1} +                                                             // visible
                     bytes{0x00, 0x00};                                                     // the null entry
    // The class tag's 17 zero bytes start at offset 8, after the 2-byte count and 6 tag bytes.
    // They take the name's 17 characters, without its terminating zero.
    const char name[] = "CMFCToolBarButton";
    std::copy(name, name + 17, expected.begin() + 8);
    EXPECT_EQ(got, expected);

    CMFCToolBar copy;
    ASSERT_TRUE(load_toolbar(copy, got));
    ASSERT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.GetButton(0)->m_nID, 401u);
    EXPECT_EQ(copy.GetButton(0)->m_strText, L"&Open");
    EXPECT_EQ(copy.GetButton(0)->GetImage(), 2);
    EXPECT_TRUE(copy.GetButton(0)->m_bText);
    EXPECT_EQ(copy.GetButton(1), nullptr);
}

// Each damaged archive fails the load, and the toolbar keeps the one button it had.
TEST_F(ToolbarTest, DamagedArchiveLeavesTheButtonsAsTheyWere) {
    toolbar.InsertButton(new CTestButton(9, {20, 20}, {20, 20}));
    CMFCToolBar source;
    source.InsertButton(new CMFCToolBarButton(1, 0));
    source.InsertButton(new CMFCToolBarButton(2, 1));
    bytes whole = store_toolbar(source);
    // The count two, then the first half of what follows it in the source's bytes, taken as the
    // first button's entry, then two bytes for the second entry.
    bytes twice = bytes{0x02, 0x00} + bytes(whole.begin() + 2, whole.begin() + 2 + (whole.size() - 2) / 2) +
                  bytes{0x02, 0x00};  // the second entry names the first button again
    struct {
        const char* what;
        bytes data;
    } cases[] = {
        {"truncated", bytes(whole.begin(), whole.end() - 3)},
        {"huge count", bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"one button twice", twice},
        {"not a button", bytes{0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x07, 0x00, 'C', 'O', 'b', 'L', 'i', 's', 't', 0, 0}},
        {"empty", bytes{}},
    };
    // One toolbar takes every case, so each failed load must leave it as the next case expects.
    for (const auto& c : cases) {
        EXPECT_FALSE(load_toolbar(toolbar, c.data)) << c.what;
        ASSERT_EQ(toolbar.GetCount(), 1) << c.what;
        EXPECT_EQ(toolbar.GetButton(0)->m_nID, 9u) << c.what;
    }
}

// LoadToolBar fills the buttons from the resource, giving the separator id 0 and no image. It
// keeps the resource's buttons as reset items, along with the resource id; loading with 999 fails.
TEST_F(ToolbarTest, LoadsItsButtonsAndImagesFromResources) {
    ASSERT_TRUE(toolbar.LoadToolBar(IDR_TEST_TOOLBAR));
    ASSERT_EQ(toolbar.GetCount(), 4);
    UINT ids[] = {401, 402, 0, 403};
    int images[] = {0, 1, -1, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(toolbar.GetButton(i)->m_nID, ids[i]) << i;
        EXPECT_EQ(toolbar.GetButton(i)->GetImage(), images[i]) << i;
    }
    EXPECT_TRUE(toolbar.GetButton(2)->IsSeparator());
    EXPECT_EQ(toolbar.GetImages().GetCount(), 4);
    EXPECT_EQ(toolbar.GetOrigResetButtons().GetCount(), 4);
    EXPECT_EQ(toolbar.GetResourceID(), IDR_TEST_TOOLBAR);
    // The reset items bring the resource's buttons back.
    toolbar.RemoveButton(0);
    // After the removal, the reset items put the resource's buttons back, 401 first again.
    EXPECT_TRUE(toolbar.RestoreOriginalState());
    EXPECT_EQ(toolbar.GetButton(0)->m_nID, 401u);
    EXPECT_FALSE(toolbar.LoadToolBar(999));
}

// The saved state, under a scratch key as the application's registry key.
class ToolbarStateTest : public ToolbarTest {
protected:
    // The application's registry key becomes the scratch path without its leading "Software\\",
    // and its profile name becomes Editor. base is where the toolbar writes below
    // HKEY_CURRENT_USER: a scratch path Software\\a gives SOFTWARE\\a\\Editor\\.
    void SetUp() override {
        ToolbarTest::SetUp();
        std::wstring below = scratch.path().substr(std::wstring(L"Software\\").size());
        replace(theApp.m_pszRegistryKey, below.c_str());
        replace(theApp.m_pszProfileName, L"Editor");
        base = L"SOFTWARE\\" + below + L"\\Editor\\";
    }
    // Leaves the application with neither a registry key nor a profile name before the windows go.
    void TearDown() override {
        replace(theApp.m_pszRegistryKey, nullptr);
        replace(theApp.m_pszProfileName, nullptr);
        ToolbarTest::TearDown();
    }
    // Frees the old string and stores a copy made by _wcsdup, or null. Because of free, the slot's
    // string must come from the C allocator; free does nothing with null.
    static void replace(LPCWSTR& slot, LPCWSTR text) {
        std::free(const_cast<wchar_t*>(slot));
        slot = text ? _wcsdup(text) : nullptr;
    }
    bool has_key(const std::wstring& path) {
        tvx::unique_hkey key;
        return ::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
    }
    // Reads a binary value through a read-only store for the current user. A missing key or value
    // gives an empty list, so empty means absent.
    bytes binary(const std::wstring& path, const wchar_t* name) {
        CSettingsStore store(FALSE, TRUE);
        bytes data;
        if (!store.Open(path.c_str()) || !store.Read(name, data)) return {};
        return data;
    }

    tvx_test::scratch_key scratch;
    std::wstring base;
    // Every test starts without an application's rules; the rules come back as they were.
    tvx_test::scoped_override<classlib::toolbar_state_rules> rules_{classlib::toolbar_state(),
                                                                    classlib::toolbar_state_rules{}};
};

// SaveState writes the name and buttons under ToolBars\MFCToolBar-59392, and the visibility under
// Workspace\Pane-59392, where 59392 is the id 0xE800. The Buttons value equals the toolbar's own
// stored form, and no reset items are written.
TEST_F(ToolbarStateTest, SavesButtonsAndPaneUnderTheApplicationPaths) {
    toolbar.SetWindowText(L"Standard");
    toolbar.InsertButton(new CMFCToolBarButton(401, 0));
    EXPECT_TRUE(toolbar.SaveState());
    std::wstring key = base + L"ToolBars\\MFCToolBar-59392";
    CSettingsStore store(FALSE, TRUE);
    ASSERT_TRUE(store.Open(key.c_str()));
    CString name;
    EXPECT_TRUE(store.Read(L"Name", name));
    EXPECT_EQ(name, L"Standard");
    EXPECT_EQ(binary(key, L"Buttons"), store_toolbar(toolbar));
    EXPECT_TRUE(binary(key, L"OrigResetItems").empty());
    DWORD visible = 0;
    CSettingsStore pane(FALSE, TRUE);
    ASSERT_TRUE(pane.Open((base + L"Workspace\\Pane-59392").c_str()));
    EXPECT_TRUE(pane.Read(L"IsVisible", visible));
    EXPECT_EQ(visible, 1u);

    // A profile given, an index and an extra id.
    std::wstring profile = base + L"Other\\";
    // Given a profile, the keys sit directly below it, and their names end in 31a: the index 3,
    // then the id 0x1A in lowercase hex.
    EXPECT_TRUE(toolbar.SaveState(profile.c_str(), 3, 0x1A));
    EXPECT_TRUE(has_key(profile + L"MFCToolBar-31a"));
    EXPECT_TRUE(has_key(profile + L"Pane-31a"));
}

// An application rule that refuses the values stops the load before any change. Without that rule,
// the two saved buttons come back, while a damaged Buttons value fails the load and changes
// nothing.
TEST_F(ToolbarStateTest, LoadsWhatWasSavedAndARefusedStateChangesNothing) {
    toolbar.InsertButton(new CMFCToolBarButton(401, 0));
    toolbar.InsertButton(new CMFCToolBarButton(402, 1));
    ASSERT_TRUE(toolbar.SaveState());
    // Removed so that a load shows as the count returning to 2.
    toolbar.RemoveButton(1);
    // The application's rule refuses the state: nothing is loaded.
    classlib::toolbar_state().accept_values = [](CSettingsStore&) { return false; };
    EXPECT_FALSE(toolbar.LoadState());
    EXPECT_EQ(toolbar.GetCount(), 1);
    classlib::toolbar_state() = {};
    EXPECT_TRUE(toolbar.LoadState());
    ASSERT_EQ(toolbar.GetCount(), 2);
    EXPECT_EQ(toolbar.GetButton(1)->m_nID, 402u);

    // A damaged "Buttons" value leaves the toolbar as it was.
    std::wstring key = base + L"ToolBars\\MFCToolBar-59392";
    // Opened writable, to damage the saved value.
    CSettingsStore store(FALSE, FALSE);
    ASSERT_TRUE(store.Open(key.c_str()));
    BYTE damaged[] = {0x05, 0x00, 0xFF, 0xFF};
    ASSERT_TRUE(store.Write(L"Buttons", damaged, sizeof damaged));
    // The toolbar now differs from the saved state, so the kept 402 shows that the failed load
    // changed nothing.
    toolbar.RemoveButton(0);
    EXPECT_FALSE(toolbar.LoadState());
    ASSERT_EQ(toolbar.GetCount(), 1);
    EXPECT_EQ(toolbar.GetButton(0)->m_nID, 402u);
}

// The saved pane state says hidden. With the Buttons value damaged the whole load fails, so the
// toolbar stays visible.
TEST_F(ToolbarStateTest, DamagedButtonsValueLoadsNoPaneStateEither) {
    toolbar.InsertButton(new CMFCToolBarButton(401, 0));
    toolbar.ShowWindow(SW_HIDE);
    ASSERT_TRUE(toolbar.SaveState());  // saved hidden
    toolbar.ShowWindow(SW_SHOWNOACTIVATE);
    CSettingsStore store(FALSE, FALSE);
    ASSERT_TRUE(store.Open((base + L"ToolBars\\MFCToolBar-59392").c_str()));
    BYTE damaged[] = {0x05, 0x00, 0xFF, 0xFF};
    ASSERT_TRUE(store.Write(L"Buttons", damaged, sizeof damaged));
    EXPECT_FALSE(toolbar.LoadState());
    EXPECT_TRUE(toolbar.GetStyle() & WS_VISIBLE);
    ASSERT_EQ(toolbar.GetCount(), 1);
}

// A toolbar whose window is destroyed still saves under its own id, 0xE801 or 0xE802, and never
// under id 0. A new toolbar of that id loads its one button back.
TEST_F(ToolbarStateTest, ToolbarsSavedAfterTheirWindowsAreGoneWriteTheirOwnKeys) {
    struct {
        UINT id;
        UINT command;
    } bars[] = {{0xE801, 601}, {0xE802, 602}};
    CMFCToolBar toolbars[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(toolbars[i].Create(&frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, bars[i].id));
        toolbars[i].InsertButton(new CMFCToolBarButton(bars[i].command, 0));
        toolbars[i].DestroyWindow();
        ASSERT_EQ(toolbars[i].m_hWnd, nullptr);
    }
    for (auto& bar : toolbars) EXPECT_TRUE(bar.SaveState());
    EXPECT_FALSE(has_key(base + L"ToolBars\\MFCToolBar-0"));
    EXPECT_FALSE(has_key(base + L"Workspace\\Pane-0"));
    for (int i = 0; i < 2; ++i) {
        const std::wstring id = std::to_wstring(bars[i].id);
        EXPECT_TRUE(has_key(base + L"Workspace\\Pane-" + id)) << id;
        // Each key holds its own toolbar's buttons: loaded into a new toolbar of that id.
        CMFCToolBar reader;
        // Created hidden, with the same id as the saved toolbar.
        ASSERT_TRUE(reader.Create(&frame, WS_CHILD | CBRS_TOP, bars[i].id));
        EXPECT_TRUE(reader.LoadState()) << id;
        ASSERT_EQ(reader.GetCount(), 1) << id;
        EXPECT_EQ(reader.GetButton(0)->m_nID, bars[i].command) << id;
    }
}

// Loaded from the resource, the toolbar saves its reset items, count first. A toolbar of the same
// id without reset items then deletes that stale value.
TEST_F(ToolbarStateTest, ResetItemsAreWrittenAndAStaleListIsDeleted) {
    ASSERT_TRUE(toolbar.LoadToolBar(IDR_TEST_TOOLBAR));
    ASSERT_TRUE(toolbar.SaveState());
    std::wstring key = base + L"ToolBars\\MFCToolBar-59392";
    bytes reset = binary(key, L"OrigResetItems");
    ASSERT_FALSE(reset.empty());
    EXPECT_EQ(reset[0], 4);  // the count of the resource's buttons
    CMFCToolBar plain;
    // The same id 0xE800, so it writes to the same key.
    ASSERT_TRUE(plain.Create(&frame, WS_CHILD | CBRS_TOP, 0xE800));
    plain.InsertButton(new CMFCToolBarButton(1, 0));
    ASSERT_TRUE(plain.SaveState());
    EXPECT_TRUE(binary(key, L"OrigResetItems").empty());
}

// Rules may skip a block. Without a toolbar path only the pane block is written, and saving still
// succeeds; without a pane profile as well, saving and loading both fail.
TEST_F(ToolbarStateTest, SkippedBlocksAndTheirResults) {
    toolbar.InsertButton(new CMFCToolBarButton(401, 0));
    auto& rules = classlib::toolbar_state();
    rules.toolbar_path = [](const CMFCToolBar&, LPCWSTR, CString&) { return false; };
    EXPECT_TRUE(toolbar.SaveState());  // the pane block alone
    EXPECT_FALSE(has_key(base + L"ToolBars\\MFCToolBar-59392"));
    rules.pane_profile = [](const CMFCToolBar&, LPCWSTR, CString&) { return false; };
    EXPECT_FALSE(toolbar.SaveState());
    EXPECT_FALSE(toolbar.LoadState());
    // A value of the application that cannot be written fails the toolbar block, so the
    // whole save, although the pane state was written.
    rules = {};
    rules.write_values = [](CSettingsStore&) { return false; };
    EXPECT_FALSE(toolbar.SaveState());
    EXPECT_TRUE(has_key(base + L"Workspace\\Pane-59392"));
}

}  // namespace
