#pragma once
// CFrameWnd: a top-level window that holds bars and a client window. Here it carries what
// the toolbars ask of their frame: the accelerator table (translated for the frame's
// windows), the prompt of a command (GetMessageString) and the active frame.
#include <windows.h>

#include "classlib/cstring.h"
#include "classlib/window.h"

// The frame's status prompt: wParam a command (string) id, or 0 with lParam a text.
#define WM_SETMESSAGESTRING 0x0362
// The idle prompt's string id.
#define AFX_IDS_IDLEMESSAGE 0xE001

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd() = default;
    ~CFrameWnd() override;

    // An overlapped frame window of the class library's frame class.
    virtual BOOL Create(LPCWSTR className, LPCWSTR title, DWORD style = WS_OVERLAPPEDWINDOW,
                        const RECT& rect = rectDefault, CWnd* parent = nullptr);
    static const CRect rectDefault;

    // The accelerator table (owned by the frame), loaded from the class library's resource
    // module; FALSE when there is no such table.
    HACCEL m_hAccelTable = nullptr;
    BOOL LoadAccelTable(LPCWSTR name);
    BOOL LoadAccelTable(UINT id) { return LoadAccelTable(MAKEINTRESOURCEW(id)); }
    // The table the frame translates with (its own by default).
    virtual HACCEL GetDefaultAccelerator();

    // The prompt of command ID: its string resource up to the first "\n"; empty when the
    // string does not exist.
    virtual void GetMessageString(UINT id, CString& message) const;
    // The frame that is active inside this one (itself unless a derived frame holds others).
    virtual CFrameWnd* GetActiveFrame();
    BOOL IsFrameWnd() const noexcept { return TRUE; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
    // The prompt last asked for (WM_SETMESSAGESTRING): its id, or 0 for a text.
    UINT m_nIDLastMessage = 0;
    CString m_strLastMessage;

    DECLARE_MESSAGE_MAP()
};

// The frame that holds WND: the first ancestor whose object is a CFrameWnd; null for none.
CFrameWnd* AFXGetParentFrame(const CWnd* wnd);
// FRAME's outermost frame: the last frame among FRAME and its ancestors.
CFrameWnd* AFXGetTopLevelFrame(const CWnd* frame);
// The registered class of the class library's frame windows.
LPCWSTR AfxFrameWndClassName() noexcept;

namespace classlib {
// Registers a window class of the class library (the system's default procedure, the arrow
// cursor, the system colour BACKGROUND_COLOR as background, double clicks); true when it
// is registered, also by an earlier call.
bool register_window_class(LPCWSTR name, int backgroundColor) noexcept;
}  // namespace classlib
