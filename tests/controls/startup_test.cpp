// The extension controls' start-up in a program that links the controls library and refers
// to nothing of the property grid or of the toolbar-state rules: the grid's window class is
// there for a dialog template, and the toolbars' state follows the publisher's rules.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "classlib/classlib.h"
#include "classlib/frame/frame.h"
#include "classlib/frame/settings_store.h"
#include "classlib/frame/winapp_ex.h"
#include "classlib/toolbar/toolbar.h"
#include "support/scratch.h"

namespace {

CWinAppEx theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

void replace(LPCWSTR& slot, LPCWSTR text) {
    std::free(const_cast<wchar_t*>(slot));
    slot = text ? _wcsdup(text) : nullptr;
}

TEST(ControlsStartUp, PropertyGridClassIsRegistered) {
    WNDCLASSW wc{};
    EXPECT_TRUE(::GetClassInfoW(::GetModuleHandleW(nullptr), L"TvxPropertyGridCtrl", &wc));
    // A window of the class can be made, as a dialog template makes it.
    HWND grid = ::CreateWindowExW(0, L"TvxPropertyGridCtrl", L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(grid, nullptr);
    if (grid) ::DestroyWindow(grid);
}

TEST(ControlsStartUp, ToolbarStateFollowsThePublishersRules) {
    const auto& rules = classlib::toolbar_state();
    EXPECT_TRUE(rules.toolbar_path);
    EXPECT_TRUE(rules.pane_profile);
    EXPECT_TRUE(rules.write_values);
    EXPECT_TRUE(rules.accept_values);

    tvx_test::scratch_key scratch;
    const std::wstring below = scratch.path().substr(std::wstring(L"Software\\").size());
    replace(theApp.m_pszRegistryKey, below.c_str());
    replace(theApp.m_pszProfileName, L"Editor");
    CFrameWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, L"frame"));
    CMFCToolBar toolbar;
    ASSERT_TRUE(toolbar.Create(&frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE800));
    toolbar.InsertButton(new CMFCToolBarButton(401, 0));
    EXPECT_TRUE(toolbar.SaveState());
    CSettingsStore store(FALSE, TRUE);
    ASSERT_TRUE(store.Open((L"SOFTWARE\\" + below + L"\\Editor\\ToolBars\\MFCToolBar-59392").c_str()));
    DWORD language = 0;
    EXPECT_TRUE(store.Read(L"Language", language));
    EXPECT_TRUE(toolbar.LoadState());
    toolbar.DestroyWindow();
    frame.DestroyWindow();
    replace(theApp.m_pszRegistryKey, nullptr);
    replace(theApp.m_pszProfileName, nullptr);
}

}  // namespace
