// The class library's global data: the shared fonts stay valid for the controls that were
// given them when the system's settings replace them.
#include <gtest/gtest.h>

#include "classlib/global_data.h"

namespace {

// An edit control that draws with FONT, as a toolbar's edit box or a grid's open edit does.
struct edit_with_font {
    explicit edit_with_font(HFONT font)
        : hwnd(::CreateWindowExW(0, L"EDIT", L"text", WS_POPUP, 0, 0, 80, 20, nullptr, nullptr, nullptr, nullptr)) {
        ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    ~edit_with_font() { ::DestroyWindow(hwnd); }
    HGDIOBJ font() const { return reinterpret_cast<HGDIOBJ>(::SendMessageW(hwnd, WM_GETFONT, 0, 0)); }
    HWND hwnd;
};

TEST(GlobalData, FontsReplacedBySettingsStayValidForTheControlsUsingThem) {
    AFX_GLOBAL_DATA& data = *GetGlobalData();
    // Fonts other than the system's, as after a change of the settings.
    LOGFONTW big{};
    ASSERT_NE(data.fontRegular.GetLogFont(&big), 0);
    big.lfHeight = big.lfHeight < 0 ? big.lfHeight * 3 : -36;
    ASSERT_TRUE(data.fontRegular.CreateFontIndirect(&big));
    big.lfWeight = FW_BOLD;
    ASSERT_TRUE(data.fontBold.CreateFontIndirect(&big));
    HGDIOBJ oldRegular = data.fontRegular.m_hObject;
    HGDIOBJ oldBold = data.fontBold.m_hObject;
    edit_with_font edit(static_cast<HFONT>(oldRegular));

    data.UpdateFonts();
    EXPECT_NE(data.fontRegular.m_hObject, oldRegular);
    EXPECT_NE(data.fontBold.m_hObject, oldBold);
    EXPECT_EQ(::GetObjectType(data.fontRegular.m_hObject), static_cast<DWORD>(OBJ_FONT));
    // The controls that still hold the old fonts draw with valid fonts.
    EXPECT_EQ(edit.font(), oldRegular);
    EXPECT_EQ(::GetObjectType(oldRegular), static_cast<DWORD>(OBJ_FONT));
    EXPECT_EQ(::GetObjectType(oldBold), static_cast<DWORD>(OBJ_FONT));
    LOGFONTW kept{};
    EXPECT_EQ(::GetObjectW(oldRegular, sizeof kept, &kept), static_cast<int>(sizeof kept));
    EXPECT_EQ(kept.lfHeight, big.lfHeight);
}

}  // namespace
