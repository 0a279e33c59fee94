#pragma once
// Wrappers of common controls that toolbars host: the trackbar (slider), the up-down
// control with its buddy, and the edit control with a browse button at its right edge.
#include <windows.h>
#include <commctrl.h>

#include "classlib/controls.h"
#include "classlib/window.h"

// A control style read from outside (an archive) made fit for a toolbar's control: always a
// child window, never a popup, a minimised or maximised window, or one with a caption,
// system menu or sizing frame of its own.
DWORD AfxSafeChildStyle(DWORD style) noexcept;

class CSliderCtrl : public CWnd {
    DECLARE_DYNAMIC(CSliderCtrl)
public:
    // A trackbar child of PARENT; STYLE takes the TBS_* bits.
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
    void SetPos(int pos, BOOL redraw = TRUE) { SendMessage(TBM_SETPOS, redraw, pos); }
    int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
    int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
    void GetRange(int& minimum, int& maximum) const { minimum = GetRangeMin(), maximum = GetRangeMax(); }
    void SetRange(int minimum, int maximum, BOOL redraw = FALSE) {
        SendMessage(TBM_SETRANGEMIN, FALSE, minimum);
        SendMessage(TBM_SETRANGEMAX, redraw, maximum);
    }
    int GetLineSize() const { return static_cast<int>(SendMessage(TBM_GETLINESIZE)); }
    int SetLineSize(int size) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, size)); }
    int GetPageSize() const { return static_cast<int>(SendMessage(TBM_GETPAGESIZE)); }
    int SetPageSize(int size) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size)); }
};

class CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    // An up-down child of PARENT; STYLE takes the UDS_* bits.
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    CWnd* SetBuddy(CWnd* buddy) {
        return FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy ? buddy->m_hWnd : nullptr))));
    }
    CWnd* GetBuddy() const { return FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }
    void SetRange32(int lower, int upper) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
    void GetRange32(int& lower, int& upper) const {
        SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
    }
    int SetPos32(int pos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, pos)); }
    int GetPos32(BOOL* error = nullptr) const {
        return static_cast<int>(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(error)));
    }
};

// The up-down control of the visual style in force; drawing is the system's here.
class CMFCSpinButtonCtrl : public CSpinButtonCtrl {
    DECLARE_DYNAMIC(CMFCSpinButtonCtrl)
};

// An edit control with an optional browse button drawn in its non-client area at the
// right edge. Pressing the button (press and release over it) calls OnBrowse; while the
// mouse is pressed on it the control holds the mouse capture.
class CMFCEditBrowseCtrl : public CEdit {
    DECLARE_DYNAMIC(CMFCEditBrowseCtrl)
public:
    enum BrowseMode { BrowseMode_None, BrowseMode_Default };

    CMFCEditBrowseCtrl() = default;

    // Shows (or hides) the browse button; TEXT is drawn on it ("..." when empty).
    void EnableBrowseButton(BOOL enable = TRUE, LPCWSTR text = L"...");
    BrowseMode GetMode() const noexcept { return m_Mode; }
    // The width the button takes from the control's right edge.
    int GetButtonWidth() const noexcept { return m_Mode == BrowseMode_None ? 0 : m_nBrowseButtonWidth; }

    // Called when the browse button was clicked; the default does nothing.
    virtual void OnBrowse() {}

protected:
    BrowseMode m_Mode = BrowseMode_None;
    CString m_strBrowseText;
    int m_nBrowseButtonWidth = 20;
    // The button's rectangle in window coordinates (empty without a button).
    CRect m_rectBtn;
    BOOL m_bIsButtonPressed = FALSE;
    BOOL m_bIsButtonHighlighted = FALSE;
    BOOL m_bIsButtonCaptured = FALSE;

    LRESULT OnNcCalcSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnNcHitTest(WPARAM wParam, LPARAM lParam);
    LRESULT OnNcPaint(WPARAM wParam, LPARAM lParam);
    LRESULT OnNcLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseMoveMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonUpMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnCancelModeMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnCaptureChangedMsg(WPARAM wParam, LPARAM lParam);
    // Whether the point (screen coordinates) lies on the browse button.
    bool HitsButton(POINT screen) const;
    void RedrawFrame();
    DECLARE_MESSAGE_MAP()
};
