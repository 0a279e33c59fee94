// The common-control wrappers that toolbars host: the slider's range and position, the
// up-down control's buddy and range, the browse button of the edit control.
#include <gtest/gtest.h>

#include "classlib/classlib.h"
#include "classlib/common_controls.h"

namespace {

CWinApp theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

struct host_window {
    CWnd wnd;
    host_window() { wnd.CreateEx(0, L"STATIC", L"host", WS_POPUP, CRect(0, 0, 300, 100), nullptr, 0); }
};

TEST(SliderCtrl, RangeAndPositionReachTheTrackbar) {
    host_window host;
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | TBS_NOTICKS, CRect(0, 0, 150, 24), &host.wnd, 5));
    slider.SetRange(-10, 40, TRUE);
    slider.SetPos(25);
    int minimum = 0, maximum = 0;
    slider.GetRange(minimum, maximum);
    EXPECT_EQ(minimum, -10);
    EXPECT_EQ(maximum, 40);
    EXPECT_EQ(slider.GetPos(), 25);
    slider.SetPos(90);  // the trackbar keeps its position inside the range
    EXPECT_EQ(slider.GetPos(), 40);
    EXPECT_EQ(slider.GetDlgCtrlID(), 5);
}

TEST(SpinButtonCtrl, BuddyAndRangeAreTheUpDownControls) {
    host_window host;
    CEdit edit;
    ASSERT_TRUE(edit.CreateEx(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 20), &host.wnd, 6));
    CMFCSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, CRect(0, 0, 80, 20), &host.wnd, 6));
    spin.SetBuddy(&edit);
    spin.SetRange32(-10, 10);
    int lower = 0, upper = 0;
    spin.GetRange32(lower, upper);
    EXPECT_EQ(lower, -10);
    EXPECT_EQ(upper, 10);
    EXPECT_EQ(spin.GetBuddy()->m_hWnd, edit.m_hWnd);
    spin.SetPos32(-7);
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, L"-7");  // the buddy shows the position
}

class CBrowseEdit : public CMFCEditBrowseCtrl {
public:
    int m_nBrowsed = 0;
    void OnBrowse() override { ++m_nBrowsed; }
    BOOL IsCaptured() const { return m_bIsButtonCaptured; }
    CRect ButtonRect() const { return m_rectBtn; }
};

TEST(EditBrowseCtrl, PressAndReleaseOnTheButtonBrowsesOnce) {
    host_window host;
    CBrowseEdit edit;
    ASSERT_TRUE(edit.CreateEx(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 24), &host.wnd, 7));
    CRect before;
    edit.GetClientRect(&before);
    edit.EnableBrowseButton();
    CRect after;
    edit.GetClientRect(&after);
    EXPECT_EQ(before.Width() - after.Width(), edit.GetButtonWidth());  // the button takes the right end

    CRect window;
    edit.GetWindowRect(&window);
    CRect button = edit.ButtonRect();
    CPoint onButton(window.left + button.left + 2, window.top + button.top + 2);
    EXPECT_EQ(edit.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(onButton.x, onButton.y)), HTCAPTION);
    edit.SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(onButton.x, onButton.y));
    EXPECT_TRUE(edit.IsCaptured());
    EXPECT_EQ(::GetCapture(), edit.m_hWnd);
    CPoint client = onButton;
    edit.ScreenToClient(&client);
    edit.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
    EXPECT_EQ(edit.m_nBrowsed, 1);
    EXPECT_FALSE(edit.IsCaptured());

    // Released away from the button: no browse.
    edit.SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(onButton.x, onButton.y));
    edit.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    edit.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(edit.m_nBrowsed, 1);
    ::ReleaseCapture();
}

TEST(EditBrowseCtrl, DoubleClickPressesAgainAndALostCaptureEndsThePress) {
    host_window host;
    CBrowseEdit edit;
    // WS_TABSTOP is the bit of WS_MAXIMIZEBOX: left to the system, a double click on the
    // button would maximise the edit inside its parent.
    ASSERT_TRUE(edit.CreateEx(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 200, 24),
                              &host.wnd, 7));
    edit.EnableBrowseButton();
    CRect window;
    edit.GetWindowRect(&window);
    CRect button = edit.ButtonRect();
    CPoint onButton(window.left + button.left + 2, window.top + button.top + 2);
    CPoint client = onButton;
    edit.ScreenToClient(&client);
    const LPARAM screenAt = MAKELPARAM(onButton.x, onButton.y), clientAt = MAKELPARAM(client.x, client.y);

    edit.SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, screenAt);
    edit.SendMessage(WM_LBUTTONUP, 0, clientAt);
    edit.SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, screenAt);
    EXPECT_TRUE(edit.IsCaptured());
    edit.SendMessage(WM_LBUTTONUP, 0, clientAt);
    EXPECT_EQ(edit.m_nBrowsed, 2);
    CRect after;
    edit.GetWindowRect(&after);
    EXPECT_EQ(after, window);

    // Another window takes the mouse while the button is held: a later release in the
    // text is no click on the button.
    edit.SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, screenAt);
    ASSERT_EQ(::GetCapture(), edit.m_hWnd);
    ::SetCapture(host.wnd.m_hWnd);
    EXPECT_FALSE(edit.IsCaptured());
    ::ReleaseCapture();
    edit.SendMessage(WM_LBUTTONUP, 0, clientAt);
    EXPECT_EQ(edit.m_nBrowsed, 2);
}

TEST(SafeChildStyle, ForcesAChildAndDropsTopLevelBits) {
    struct {
        DWORD in, out;
    } cases[] = {
        {0, WS_CHILD},
        {WS_VISIBLE | TBS_NOTICKS, WS_CHILD | WS_VISIBLE | TBS_NOTICKS},
        {WS_POPUP | WS_VISIBLE, WS_CHILD | WS_VISIBLE},
        {WS_OVERLAPPEDWINDOW, WS_CHILD | WS_BORDER | WS_GROUP | WS_TABSTOP},  // the boxes' bits are the controls' group and tab stop
        {WS_CHILD | WS_MAXIMIZE | WS_MINIMIZE | ES_AUTOHSCROLL, WS_CHILD | ES_AUTOHSCROLL},
    };
    for (const auto& c : cases) EXPECT_EQ(AfxSafeChildStyle(c.in), c.out) << std::hex << c.in;
}

}  // namespace
