#pragma once
// Panes: the bars of a frame window. CBasePane carries the pane style (orientation) and
// the owner window that gets the pane's commands; CPane saves and restores its own state
// (its visibility) in the registry; CMFCBaseToolBar is the base of every toolbar. Panes do
// not dock here: a pane sits where its parent puts it.
//
// Pane state: the key PROFILE + "Pane-%d" (or "Pane-%d%x" with an extra id other than
// (UINT)-1; the index -1 meaning the pane's control id, GetPaneId) under HKCU, where PROFILE is the
// profile given, else the application's current section path (CWinAppEx::
// GetRegSectionPath). Its one value "IsVisible" (REG_DWORD 0 or 1) is written from the
// window's visibility and, when loaded, shows or hides the window.
#include <windows.h>

#include "classlib/cstring.h"
#include "classlib/window.h"

// Pane styles (orientation and alignment).
#define CBRS_ALIGN_LEFT   0x1000u
#define CBRS_ALIGN_TOP    0x2000u
#define CBRS_ALIGN_RIGHT  0x4000u
#define CBRS_ALIGN_BOTTOM 0x8000u
#define CBRS_ALIGN_ANY    0xF000u
#define CBRS_ORIENT_HORZ  (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)
#define CBRS_ORIENT_VERT  (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)
#define CBRS_TOOLTIPS     0x0010u
#define CBRS_TOP          CBRS_ALIGN_TOP
#define CBRS_LEFT         CBRS_ALIGN_LEFT

#define AFX_IDW_TOOLBAR 0xE800

class CBasePane : public CWnd {
    DECLARE_DYNAMIC(CBasePane)
public:
    DWORD GetPaneStyle() const noexcept { return m_dwStyle; }
    virtual void SetPaneStyle(DWORD style) { m_dwStyle = style; }
    // Horizontal unless the style says left or right.
    virtual BOOL IsHorizontal() const { return (m_dwStyle & CBRS_ORIENT_HORZ) != 0 || !(m_dwStyle & CBRS_ORIENT_VERT); }

    // The window that gets the pane's commands: the owner set, else the parent window.
    CWnd* GetOwner() const;
    void SetOwner(CWnd* owner) noexcept { m_hWndOwner = owner ? owner->GetSafeHwnd() : nullptr; }

protected:
    DWORD m_dwStyle = CBRS_ALIGN_TOP;
    HWND m_hWndOwner = nullptr;
};

class CPane : public CBasePane {
    DECLARE_DYNAMIC(CPane)
public:
    virtual BOOL SaveState(LPCWSTR profileName = nullptr, int index = -1, UINT extraId = static_cast<UINT>(-1));
    virtual BOOL LoadState(LPCWSTR profileName = nullptr, int index = -1, UINT extraId = static_cast<UINT>(-1));

    // The key of the pane's state (see above).
    CString GetPaneStateKey(LPCWSTR profileName, int index, UINT extraId) const;

    // The pane's control id: its window's while the window exists, else the one its window
    // had last (0 for a pane never created), so that a pane saved after its window is gone,
    // as at the program's exit, still writes its own key.
    UINT GetPaneId() const;

protected:
    // Notes the window's control id for GetPaneId; a pane calls it when its window is made
    // and again as it is destroyed.
    void KeepPaneId() noexcept;

private:
    UINT m_nPaneId = 0;
};

class CMFCBaseToolBar : public CPane {
    DECLARE_DYNAMIC(CMFCBaseToolBar)
};
