// The toolbar state of the publisher's rules: the key paths for mfc::winapp and other
// applications, the values written, the language check, the skip switches and a damaged
// button archive, on a class-library toolbar (every toolbar follows the rules).
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/language.h"
#include "classlib/classlib.h"
#include "classlib/frame/frame.h"
#include "classlib/frame/settings_store.h"
#include "classlib/serialization/archive.h"
#include "classlib/toolbar/toolbar.h"
#include "controls/toolbar/toolbar_state.h"
#include "support/scoped_override.h"
#include "support/scratch.h"

namespace {

using bytes = std::vector<BYTE>;

// Frees the old string with free and stores a _wcsdup copy, or null when text is null, so the slot
// must hold a C-heap string or null before the call; the application's key and profile name are
// swapped through it.
void replace(LPCWSTR& slot, LPCWSTR text) {
    std::free(const_cast<wchar_t*>(slot));
    slot = text ? _wcsdup(text) : nullptr;
}

// Each test gets a scratch registry key, a frame and a toolbar with id 0xE800, caption "Standard"
// and two buttons, commands 401 and 402 with images 0 and 1; the application's profile "Editor"
// writes under base.
class ToolbarStateRules : public ::testing::Test {
protected:
    void SetUp() override {
        // below is the scratch path without its leading "Software\\", usable as the application's
        // registry key; base rebuilds the full path as SOFTWARE\\<below>\\Editor\\, whose trailing
        // backslash lets key names be appended directly.
        below = scratch.path().substr(std::wstring(L"Software\\").size());
        base = L"SOFTWARE\\" + below + L"\\Editor\\";
        ASSERT_TRUE(frame.Create(nullptr, L"frame"));
        // 0xE800 is 59392 in decimal, the number in every key name the tests look for.
        ASSERT_TRUE(toolbar.Create(&frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE800));
        toolbar.SetWindowText(L"Standard");
        toolbar.InsertButton(new CMFCToolBarButton(401, 0));
        toolbar.InsertButton(new CMFCToolBarButton(402, 1));
    }
    void TearDown() override {
        // The toolbar goes before its parent frame.
        toolbar.DestroyWindow();
        frame.DestroyWindow();
    }
    // An application object of class T for the test, with the scratch key as its registry key.
    template <typename T>
    std::unique_ptr<T> make_app(LPCWSTR section = nullptr) {
        // The registry key is the scratch path and the profile is "Editor", so every state written
        // lands under base; a section, when given, is set with SetRegistryBase before any toolbar
        // call reads it.
        auto app = std::make_unique<T>();
        replace(app->m_pszRegistryKey, below.c_str());
        replace(app->m_pszProfileName, L"Editor");
        if (section) app->SetRegistryBase(section);
        return app;
    }
    bool has_key(const std::wstring& path) {
        // A read-only store under the current user: the answer is whether Open finds the key.
        CSettingsStore store(FALSE, TRUE);
        return store.Open(path.c_str()) != FALSE;
    }
    bytes stored_buttons() {
        // The bytes the toolbar's own Serialize writes for its current buttons, compared with the
        // stored Buttons value or cut into damaged copies.
        CMemFile file(1024);
        CArchive ar(&file, CArchive::store, 4096);
        toolbar.Serialize(ar);
        ar.Close();
        return file.Detach();
    }

    // The language the tests switch, put back after each.
    tvx_test::scoped_override<tvx::language> language_{tvx::current_language().index};
    tvx_test::scratch_key scratch;
    std::wstring below, base;
    CFrameWnd frame;
    CMFCToolBar toolbar;
};

// With mfc::winapp the toolbar state goes under Workspace whatever section was set, with CWinAppEx
// under ToolBars; the pane state follows the section "Other" in both. An extra value other than -1
// is appended in hex: 59392 and 0x1A give "593921a".
TEST_F(ToolbarStateRules, KeyPathsFollowTheApplicationClass) {
    struct {
        bool winapp;
        UINT extra;
        std::wstring toolbar_key, pane_key;
    } cases[] = {
        {true, static_cast<UINT>(-1), L"Workspace\\MFCToolBar-59392", L"Other\\Pane-59392"},
        {true, 0x1A, L"Workspace\\MFCToolBar-593921a", L"Other\\Pane-593921a"},
        {false, static_cast<UINT>(-1), L"ToolBars\\MFCToolBar-59392", L"Other\\Pane-59392"},
    };
    // The Editor key (base without its trailing backslash) is deleted before each case, so any key
    // found was written by that case's SaveState.
    for (const auto& c : cases) {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, (base.substr(0, base.size() - 1)).c_str());
        std::unique_ptr<CWinAppEx> app;
        if (c.winapp) app = make_app<mfc::winapp>(L"Other");
        else app = make_app<CWinAppEx>(L"Other");
        // A null profile and index -1 leave the key choice to the application object.
        EXPECT_TRUE(toolbar.SaveState(nullptr, -1, c.extra)) << c.winapp;
        EXPECT_TRUE(has_key(base + c.toolbar_key)) << c.winapp << " " << c.extra;
        EXPECT_TRUE(has_key(base + c.pane_key)) << c.winapp << " " << c.extra;
        // Neither application class puts the toolbar state under the section itself.
        EXPECT_FALSE(has_key(base + L"Other\\MFCToolBar-59392"));
        EXPECT_EQ(app->m_strRegSection, L"Other");  // the section is the same afterwards
        EXPECT_TRUE(toolbar.LoadState(nullptr, -1, c.extra)) << c.winapp;
    }
}

// With German current the toolbar key holds the caption, the language value 2 and exactly the
// bytes Serialize gives, and no OrigResetItems value.
TEST_F(ToolbarStateRules, WritesNameLanguageAndButtons) {
    auto app = make_app<mfc::winapp>();
    tvx::current_language().index = tvx::language::german;
    ASSERT_TRUE(toolbar.SaveState());
    std::wstring key = base + L"Workspace\\MFCToolBar-59392";
    CSettingsStore store(FALSE, TRUE);
    ASSERT_TRUE(store.Open(key.c_str()));
    CString name;
    DWORD language = 0;
    bytes buttons;
    EXPECT_TRUE(store.Read(L"Name", name));
    EXPECT_EQ(name, L"Standard");
    EXPECT_TRUE(store.Read(L"Language", language));
    EXPECT_EQ(language, 2u);
    EXPECT_TRUE(store.Read(L"Buttons", buttons));
    EXPECT_EQ(buttons, stored_buttons());
    EXPECT_FALSE(store.Read(L"OrigResetItems", buttons));
}

// Saved under German, then a button removed and the window hidden; under English LoadState fails
// and restores neither, and back under German both come back.
TEST_F(ToolbarStateRules, StateOfAnotherLanguageIsNotLoaded) {
    auto app = make_app<mfc::winapp>();
    tvx::current_language().index = tvx::language::german;
    ASSERT_TRUE(toolbar.SaveState());
    toolbar.RemoveButton(1);
    toolbar.ShowWindow(SW_HIDE);
    tvx::current_language().index = tvx::language::english;
    EXPECT_FALSE(toolbar.LoadState());
    EXPECT_EQ(toolbar.GetCount(), 1);
    EXPECT_FALSE(toolbar.GetStyle() & WS_VISIBLE);  // the pane state was not loaded either
    tvx::current_language().index = tvx::language::german;
    EXPECT_TRUE(toolbar.LoadState());
    EXPECT_EQ(toolbar.GetCount(), 2);
    EXPECT_TRUE(toolbar.GetStyle() & WS_VISIBLE);

    // A state without the language value is never loaded.
    CSettingsStore store(FALSE, FALSE);
    ASSERT_TRUE(store.Open((base + L"Workspace\\MFCToolBar-59392").c_str()));
    ASSERT_TRUE(store.DeleteValue(L"Language"));
    toolbar.RemoveButton(1);
    EXPECT_FALSE(toolbar.LoadState());
    EXPECT_EQ(toolbar.GetCount(), 1);
}

// With the toolbar state skipped only the Pane key is written; with the pane state skipped only
// the toolbar key; with both skipped SaveState and LoadState return FALSE and not even the Editor
// key is made.
TEST_F(ToolbarStateRules, SkipSwitchesTurnOffEachPart) {
    auto app = make_app<mfc::winapp>();
    app->m_bSkipToolBarState = true;
    EXPECT_TRUE(toolbar.SaveState());  // the pane state's result
    EXPECT_FALSE(has_key(base + L"Workspace\\MFCToolBar-59392"));
    EXPECT_TRUE(has_key(base + L"Workspace\\Pane-59392"));
    app->m_bSkipToolBarState = false;
    app->m_bSkipPaneState = true;
    ::RegDeleteTreeW(HKEY_CURRENT_USER, (base.substr(0, base.size() - 1)).c_str());
    EXPECT_TRUE(toolbar.SaveState());
    EXPECT_TRUE(has_key(base + L"Workspace\\MFCToolBar-59392"));
    EXPECT_FALSE(has_key(base + L"Workspace\\Pane-59392"));
    app->m_bSkipToolBarState = true;
    ::RegDeleteTreeW(HKEY_CURRENT_USER, (base.substr(0, base.size() - 1)).c_str());
    EXPECT_FALSE(toolbar.SaveState());
    EXPECT_FALSE(toolbar.LoadState());
    EXPECT_FALSE(has_key(base.substr(0, base.size() - 1)));
}

// Cuts at 1 byte, half and one byte short of the whole; each round removes 401 first, a failed
// LoadState must leave only 402, and 401 is put back at the front for the next cut.
TEST_F(ToolbarStateRules, DamagedButtonsValueLeavesTheToolbarAsItWas) {
    auto app = make_app<mfc::winapp>();
    ASSERT_TRUE(toolbar.SaveState());
    bytes whole = stored_buttons();
    CSettingsStore store(FALSE, FALSE);
    ASSERT_TRUE(store.Open((base + L"Workspace\\MFCToolBar-59392").c_str()));
    for (size_t cut : {size_t{1}, whole.size() / 2, whole.size() - 1}) {
        ASSERT_TRUE(store.Write(L"Buttons", whole.data(), static_cast<UINT>(cut)));
        toolbar.RemoveButton(0);
        EXPECT_FALSE(toolbar.LoadState()) << cut;
        ASSERT_EQ(toolbar.GetCount(), 1) << cut;
        EXPECT_EQ(toolbar.GetButton(0)->m_nID, 402u) << cut;
        toolbar.InsertButton(new CMFCToolBarButton(401, 0), 0);
    }
}

TEST_F(ToolbarStateRules, WorkspacePathKeepsTheSectionAlsoWhenItFails) {
    auto app = make_app<mfc::winapp>(L"Current");
    EXPECT_EQ(app->GetWorkspaceSectionPath(), CString(base.c_str()) + L"Workspace\\");
    EXPECT_EQ(app->m_strRegSection, L"Current");
    replace(app->m_pszProfileName, nullptr);
    EXPECT_THROW(app->GetWorkspaceSectionPath(), CInvalidArgException);
    EXPECT_EQ(app->m_strRegSection, L"Current");
    // Without a registry key the key part is left out.
    replace(app->m_pszProfileName, L"Editor");
    replace(app->m_pszRegistryKey, nullptr);
    EXPECT_EQ(app->GetWorkspaceSectionPath(), L"SOFTWARE\\Editor\\Workspace\\");
}

}  // namespace
