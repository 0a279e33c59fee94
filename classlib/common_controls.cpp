/*
 * Implements creation of the slider and up-down controls, the child-style filter, and the edit
 * control's browse button, which lives wholly in the non-client area. WM_NCCALCSIZE takes the
 * button's width from the right end of the client area and records the button in window
 * coordinates in m_rectBtn; hit testing, painting and the press handlers all read that rectangle.
 * A press on the button sets the pressed, highlighted and captured flags and takes the mouse
 * capture. Moves while captured switch the pressed look, and the release clears every flag and
 * calls OnBrowse only when the pointer was still over the button.
 */
#include "classlib/common_controls.h"

#include <windowsx.h>

// Each registration names the base, so run-time class checks see the browse control as a CEdit and
// CMFCSpinButtonCtrl as a CSpinButtonCtrl.
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CMFCSpinButtonCtrl, CSpinButtonCtrl)
IMPLEMENT_DYNAMIC(CMFCEditBrowseCtrl, CEdit)

DWORD AfxSafeChildStyle(DWORD style) noexcept {
    // Example: WS_POPUP | WS_VISIBLE | WS_BORDER becomes WS_CHILD | WS_VISIBLE | WS_BORDER.
    // Because WS_CAPTION is WS_BORDER | WS_DLGFRAME, dropping WS_DLGFRAME also removes a caption
    // and leaves only a thin border.
    constexpr DWORD top_level = WS_POPUP | WS_DLGFRAME | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZE | WS_MAXIMIZE;
    return (style & ~top_level) | WS_CHILD;
}

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // No extended style and empty window text. The trackbar class must be registered for CreateEx
    // to succeed.
    return CreateEx(0, TRACKBAR_CLASSW, L"", style, rect, parent, id);
}

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, UPDOWN_CLASSW, L"", style, rect, parent, id);
}

// ---------------------------------------------------------------------------------------
// CMFCEditBrowseCtrl

BEGIN_MESSAGE_MAP(CMFCEditBrowseCtrl, CEdit)
    ON_MESSAGE(WM_NCCALCSIZE, &CMFCEditBrowseCtrl::OnNcCalcSize)
    ON_MESSAGE(WM_NCHITTEST, &CMFCEditBrowseCtrl::OnNcHitTest)
    ON_MESSAGE(WM_NCPAINT, &CMFCEditBrowseCtrl::OnNcPaint)
    ON_MESSAGE(WM_NCLBUTTONDOWN, &CMFCEditBrowseCtrl::OnNcLButtonDown)
    // The second press of a quick double click on the button is a press like the first:
    // left to the system, a double click on a caption area would maximise the control.
    ON_MESSAGE(WM_NCLBUTTONDBLCLK, &CMFCEditBrowseCtrl::OnNcLButtonDown)
    ON_MESSAGE(WM_MOUSEMOVE, &CMFCEditBrowseCtrl::OnMouseMoveMsg)
    ON_MESSAGE(WM_LBUTTONUP, &CMFCEditBrowseCtrl::OnLButtonUpMsg)
    ON_MESSAGE(WM_CANCELMODE, &CMFCEditBrowseCtrl::OnCancelModeMsg)
    ON_MESSAGE(WM_CAPTURECHANGED, &CMFCEditBrowseCtrl::OnCaptureChangedMsg)
END_MESSAGE_MAP()

void CMFCEditBrowseCtrl::EnableBrowseButton(BOOL enable, LPCWSTR text) {
    // Before the window exists, only the mode and text are stored; the first WM_NCCALCSIZE at
    // creation lays the button out.
    m_Mode = enable ? BrowseMode_Default : BrowseMode_None;
    m_strBrowseText = text && *text ? text : L"...";
    if (m_hWnd) {
        // The non-client area changes: the system asks WM_NCCALCSIZE again.
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

LRESULT CMFCEditBrowseCtrl::OnNcCalcSize(WPARAM wParam, LPARAM lParam) {
    // On entry the first rectangle is the window's proposed rectangle, on return the client
    // area, both in the parent's coordinates: the button takes the client area's right end.
    auto* area = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
    // Copied before Default() rewrites the rectangle into the client area, so the window's left
    // and top stay known for converting the button into window coordinates.
    CRect window = *area;
    LRESULT result = Default();
    if (m_Mode == BrowseMode_None) {
        m_rectBtn = CRect();
        return result;
    }
    int width = m_nBrowseButtonWidth;
    // A client area narrower than the button gives all of it to the button, leaving a zero-width
    // text area rather than a negative one.
    if (area->right - area->left < width) width = area->right - area->left;
    area->right -= width;
    // Example: window (100,50)-(300,74), with client area (102,52)-(298,72) after Default. Right
    // becomes 278, and the button is (178,2)-(198,22) relative to the window's top-left.
    m_rectBtn = CRect(area->right - window.left, area->top - window.top, area->right + width - window.left,
                      area->bottom - window.top);
    return result;
}

bool CMFCEditBrowseCtrl::HitsButton(POINT screen) const {
    // No button, or an empty rectangle, means no hit.
    if (m_Mode == BrowseMode_None || m_rectBtn.IsRectEmpty()) return false;
    CRect window;
    GetWindowRect(&window);
    // Screen to window coordinates, which are the ones m_rectBtn is kept in.
    return m_rectBtn.PtInRect(CPoint(screen.x - window.left, screen.y - window.top));
}

LRESULT CMFCEditBrowseCtrl::OnNcHitTest(WPARAM, LPARAM lParam) {
    // The button is outside the client area. Answering HTCAPTION there makes presses on it arrive
    // as WM_NCLBUTTONDOWN or WM_NCLBUTTONDBLCLK, which OnNcLButtonDown intercepts.
    if (HitsButton(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))) return HTCAPTION;
    return Default();
}

LRESULT CMFCEditBrowseCtrl::OnNcPaint(WPARAM, LPARAM) {
    // The system draws the frame first and the button is painted over it; in the other order, the
    // frame paint would cover the button.
    LRESULT result = Default();
    if (m_Mode == BrowseMode_None || m_rectBtn.IsRectEmpty()) return result;
    // The window DC's origin is the window's top-left corner, matching m_rectBtn's coordinates.
    HDC dc = ::GetWindowDC(m_hWnd);
    if (dc == nullptr) return result;
    CRect button = m_rectBtn;
    ::FillRect(dc, &button, ::GetSysColorBrush(COLOR_BTNFACE));
    ::DrawEdge(dc, &button, m_bIsButtonPressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    // Text is drawn transparently over the button face in the edit's own font; both settings are
    // restored before the DC is released.
    int oldMode = ::SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
    ::DrawTextW(dc, m_strBrowseText, m_strBrowseText.GetLength(), &button, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::SelectObject(dc, oldFont);
    ::SetBkMode(dc, oldMode);
    ::ReleaseDC(m_hWnd, dc);
    return result;
}

LRESULT CMFCEditBrowseCtrl::OnNcLButtonDown(WPARAM, LPARAM lParam) {
    // Presses anywhere else keep the system's handling.
    if (!HitsButton(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))) return Default();
    SetFocus();
    m_bIsButtonPressed = TRUE;
    m_bIsButtonHighlighted = TRUE;
    ::SetCapture(m_hWnd);
    // While capture is held, WM_MOUSEMOVE and WM_LBUTTONUP come to this window in client
    // coordinates even when the pointer leaves the button.
    m_bIsButtonCaptured = TRUE;
    RedrawFrame();
    // Returning without Default keeps the system from acting on an HTCAPTION press, such as
    // starting a move.
    return 0;
}

LRESULT CMFCEditBrowseCtrl::OnMouseMoveMsg(WPARAM, LPARAM lParam) {
    if (!m_bIsButtonCaptured) return Default();
    CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // Captured mouse messages carry client coordinates, but HitsButton takes screen coordinates.
    ClientToScreen(&point);
    BOOL over = HitsButton(point);
    // The button is repainted only when the pointer crosses its edge, not on every move.
    if (over != m_bIsButtonPressed) {
        m_bIsButtonPressed = over;
        m_bIsButtonHighlighted = over;
        RedrawFrame();
    }
    return 0;
}

LRESULT CMFCEditBrowseCtrl::OnLButtonUpMsg(WPARAM, LPARAM) {
    if (!m_bIsButtonCaptured) return Default();
    // A click counts only when the release happens with the pointer over the button.
    BOOL clicked = m_bIsButtonPressed;
    // Flags are cleared before ReleaseCapture, which sends WM_CAPTURECHANGED; with captured
    // already FALSE, that handler leaves the state alone.
    m_bIsButtonCaptured = FALSE;
    m_bIsButtonPressed = FALSE;
    m_bIsButtonHighlighted = FALSE;
    ::ReleaseCapture();
    RedrawFrame();
    // OnBrowse runs after capture is released and the button is drawn raised.
    if (clicked) OnBrowse();
    return 0;
}

LRESULT CMFCEditBrowseCtrl::OnCancelModeMsg(WPARAM, LPARAM) {
    LRESULT result = Default();
    if (IsWindowEnabled()) ::ReleaseCapture();
    // All three flags are reset whether or not a press was in progress.
    m_bIsButtonPressed = FALSE;
    m_bIsButtonHighlighted = FALSE;
    m_bIsButtonCaptured = FALSE;
    RedrawFrame();
    return result;
}

LRESULT CMFCEditBrowseCtrl::OnCaptureChangedMsg(WPARAM, LPARAM lParam) {
    // Another window took the mouse while the button was held: the press is over, and a
    // later release in the text must not count as a click on the button.
    if (m_bIsButtonCaptured && reinterpret_cast<HWND>(lParam) != m_hWnd) {
        m_bIsButtonCaptured = FALSE;
        m_bIsButtonPressed = FALSE;
        m_bIsButtonHighlighted = FALSE;
        RedrawFrame();
    }
    return Default();
}

void CMFCEditBrowseCtrl::RedrawFrame() {
    // RDW_FRAME extends the invalidation to the non-client area, which brings a WM_NCPAINT. It
    // does nothing before the window exists.
    if (m_hWnd) ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}
