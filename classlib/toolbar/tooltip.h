#pragma once
// Tooltip controls of the toolbars. CToolTipCtrl is a thin view of the common tooltip
// control; CMFCToolTipCtrl is the toolbars' own tooltip class (a toolbar makes one when its
// window is created); CTooltipManager fills a tool's record with its text and description.
#include <windows.h>
#include <commctrl.h>

#include "classlib/cstring.h"
#include "classlib/window.h"

class CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)
public:
    // A tooltip window owned by PARENT (TTS_ALWAYSTIP | TTS_NOPREFIX with STYLE).
    virtual BOOL Create(CWnd* parent, DWORD style = 0);

    // A tool of WND: its text (LPSTR_TEXTCALLBACK asks for it by TTN_GETDISPINFO), its
    // rectangle in WND's client area (null for WND's whole window, registered by handle)
    // and its id.
    BOOL AddTool(CWnd* wnd, LPCWSTR text = LPSTR_TEXTCALLBACKW, LPCRECT rect = nullptr, UINT_PTR id = 0);
    void DelTool(CWnd* wnd, UINT_PTR id = 0);
    int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
    // Every tool removed.
    void RemoveAllTools();
    void Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, activate); }
    void Pop() { SendMessage(TTM_POP); }
    void RelayEvent(MSG* msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
};

class CMFCToolTipCtrl : public CToolTipCtrl {
    DECLARE_DYNAMIC(CMFCToolTipCtrl)
public:
    // The description shown under the tip's text (the command's prompt).
    void SetDescription(const CString& description) { m_strDescription = description; }
    const CString& GetDescription() const noexcept { return m_strDescription; }

protected:
    CString m_strDescription;
};

#define AFX_TOOLTIP_TYPE_DEFAULT 0
#define AFX_TOOLTIP_TYPE_TOOLBAR 2

class CTooltipManager {
public:
    // Puts TEXT into the tool record INFO (an allocated copy that the tooltip frees, as the
    // common controls' hit test expects) and DESCRIPTION into the tooltip when it is a
    // CMFCToolTipCtrl. TYPE is the kind of tool (AFX_TOOLTIP_TYPE_*). Nothing for null INFO.
    static void SetTooltipText(TOOLINFOW* info, CToolTipCtrl* tooltip, int type, const CString& text,
                               LPCWSTR description = nullptr);
};
