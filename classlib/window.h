#pragma once
// CCmdTarget and CWnd: C++ objects bound to windows. A window that the class library
// created or subclassed has one permanent object in the thread's handle map, attached by
// the creation hook before the window's first message; its messages go through the class
// library's window procedure, which looks them up in the object's message map and, for
// what the map does not take, calls the window's previous procedure (Default). The window
// procedure is also the barrier at which an exception from a handler stops: it never
// unwinds through the system's frames.
#include <exception>

#include <windows.h>

#include "classlib/cstring.h"
#include "classlib/message_map.h"
#include "classlib/object.h"
#include "classlib/types.h"

class CDataExchange;
class CFrameWnd;
class CFont;
class CMenu;
class CDC;

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;

protected:
    static const ::classlib::details::message_map* GetThisMessageMap();
    virtual const ::classlib::details::message_map* GetMessageMap() const;

    // The first entry of this object's maps, derived class first, that takes the message.
    const ::classlib::details::message_entry* FindMessageEntry(UINT message, UINT code, UINT id) const;
    friend class CWnd;
};

class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd() = default;
    ~CWnd() override;

    // The places in the z-order that SetWindowPos takes as its first argument.
    static const CWnd wndTop;
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;

    HWND m_hWnd = nullptr;
    operator HWND() const noexcept { return m_hWnd; }
    HWND GetSafeHwnd() const noexcept { return m_hWnd; }
    bool operator==(const CWnd& o) const noexcept { return m_hWnd == o.m_hWnd; }

    // The permanent object of a window, or a temporary one that lives until the outermost
    // message loop of the thread is idle again; null for a null handle.
    static CWnd* FromHandle(HWND hWnd);
    static CWnd* FromHandlePermanent(HWND hWnd) noexcept;

    // The window to own a modal box or dialog: PARENT's top-level window (the thread's main
    // window without one), or its last active popup. With TOP, the top-level window is also
    // disabled when it is enabled and differs from the owner, and returned there so that the
    // caller enables it again; otherwise *TOP is null.
    static CWnd* GetSafeOwner(CWnd* parent = nullptr, HWND* top = nullptr);
    static HWND GetSafeOwner_(HWND parent, HWND* top);

    // Offers MSG to PreTranslateMessage of the object of its window and of each ancestor in
    // turn, up to and including STOP; true when one of them took it.
    static bool WalkPreTranslateTree(HWND stop, MSG* msg);

    // Creation and binding.
    virtual BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                          CWnd* parent, UINT id, LPVOID param = nullptr);
    virtual BOOL Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id, LPVOID param = nullptr);
    BOOL Attach(HWND hWnd);
    HWND Detach();
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();
    virtual BOOL DestroyWindow();

    // Message handling.
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The default processing of the message being handled.
    LRESULT Default();
    static const MSG* GetCurrentMessage() noexcept;

    // The tool under POINT (client coordinates) for a tooltip: a visible child window there
    // becomes the tool (INFO, when given, names it by its handle, with its text by callback);
    // answers the child's control id, -1 for none.
    virtual INT_PTR OnToolHitTest(CPoint point, TOOLINFOW* info) const;

    // Dialog data exchange.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* dx);

    // Window state.
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    CWnd* GetTopLevelParent() const;
    // The frame window that holds this window (classlib/frame/frame.h), or null.
    CFrameWnd* GetParentFrame() const;
    CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
    void GetDlgItem(int id, HWND* out) const { *out = ::GetDlgItem(m_hWnd, id); }
    CMenu* GetSystemMenu(BOOL revert) const;
    CFont* GetFont() const;
    void SetFont(CFont* font, BOOL redraw = TRUE);
    HICON SetIcon(HICON icon, BOOL big) { return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon))); }

    void SetWindowText(LPCWSTR text) { ::SetWindowTextW(m_hWnd, text ? text : L""); }
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
    void SetDlgItemText(int id, LPCWSTR text) { ::SetDlgItemTextW(m_hWnd, id, text ? text : L""); }
    int GetDlgItemText(int id, CString& text) const;
    UINT GetDlgItemInt(int id, BOOL* ok = nullptr, BOOL isSigned = TRUE) const { return ::GetDlgItemInt(m_hWnd, id, ok, isSigned); }
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE) { ::SetDlgItemInt(m_hWnd, id, value, isSigned); }
    void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
    UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
    void CheckRadioButton(int first, int last, int checked) { ::CheckRadioButton(m_hWnd, first, last, checked); }
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM w = 0, LPARAM l = 0) { return ::SendDlgItemMessageW(m_hWnd, id, message, w, l); }

    LRESULT SendMessage(UINT message, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(m_hWnd, message, w, l); }
    BOOL PostMessage(UINT message, WPARAM w = 0, LPARAM l = 0) const { return ::PostMessageW(m_hWnd, message, w, l); }

    BOOL ShowWindow(int show) { return ::ShowWindow(m_hWnd, show); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
    BOOL IsChild(const CWnd* wnd) const { return wnd && ::IsChild(m_hWnd, wnd->m_hWnd); }
    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
    CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
    static CWnd* GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }

    void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
    void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
    void ScreenToClient(LPRECT rect) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(rect), 2); }
    void ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }
    void ClientToScreen(LPRECT rect) const { ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(rect), 2); }
    void ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) { ::MoveWindow(m_hWnd, x, y, width, height, repaint); }
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE) { MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint); }
    BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags) {
        return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : nullptr, x, y, cx, cy, flags);
    }
    BOOL GetWindowPlacement(WINDOWPLACEMENT* wp) const { wp->length = sizeof(WINDOWPLACEMENT); return ::GetWindowPlacement(m_hWnd, wp); }
    // Centres a child window in its parent; a top-level window on ALTERNATE_OWNER, else on
    // its owner, or, when it has none that is shown and not minimised, on the work area of
    // the screen that holds the cursor; either way wholly on that screen's work area.
    void CenterWindow(CWnd* alternateOwner = nullptr);
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    void SetRedraw(BOOL redraw = TRUE) { SendMessage(WM_SETREDRAW, redraw); }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, elapse, proc); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    CDC* GetDC();
    int ReleaseDC(CDC* dc);

    // The window that receives this window's notifications: the one set by SetOwner, else
    // the parent.
    void SetOwner(CWnd* owner) noexcept { m_hWndOwner = owner ? owner->m_hWnd : nullptr; }
    CWnd* GetOwner() const { return m_hWndOwner ? FromHandle(m_hWndOwner) : GetParent(); }
    // The mouse capture.
    CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
    static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
    // Part of the client area to be repainted; null for all of it.
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
    BOOL RedrawWindow(LPCRECT rect = nullptr, HRGN region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
        return ::RedrawWindow(m_hWnd, rect, region, flags);
    }
    // The window's own scroll bars (SB_HORZ, SB_VERT) or, for SB_CTL, the scroll-bar
    // control itself.
    BOOL SetScrollInfo(int bar, LPSCROLLINFO info, BOOL redraw = TRUE) {
        return ::SetScrollInfo(m_hWnd, bar, info, redraw) != 0 || info->fMask == 0;
    }
    BOOL GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask = SIF_ALL) const {
        info->cbSize = sizeof(SCROLLINFO);
        info->fMask = mask;
        return ::GetScrollInfo(m_hWnd, bar, info);
    }
    int GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, bar, pos, redraw); }
    int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, UINT type = MB_OK);

protected:
    // A wrapper of a special handle value, never attached.
    explicit CWnd(HWND special) noexcept : m_hWnd(special) {}

    // Hooks of creation and subclassing.
    virtual BOOL PreCreateWindow(CREATESTRUCTW& cs);
    virtual void PreSubclassWindow();
    virtual void PostNcDestroy();

    // Default handlers of the ON_WM_* entries: the default processing.
    int OnCreate(LPCREATESTRUCTW) { return static_cast<int>(Default()); }
    void OnDestroy() { Default(); }
    void OnNcDestroy();
    void OnClose() { Default(); }
    void OnPaint() { Default(); }
    void OnTimer(UINT_PTR) { Default(); }
    void OnSize(UINT, int, int) { Default(); }
    void OnShowWindow(BOOL, UINT) { Default(); }
    void OnSysCommand(UINT, LPARAM) { Default(); }
    void OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
    void OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
    void OnSetFocus(CWnd*) { Default(); }
    void OnKillFocus(CWnd*) { Default(); }
    void OnKeyDown(UINT, UINT, UINT) { Default(); }
    void OnChar(UINT, UINT, UINT) { Default(); }
    void OnLButtonDown(UINT, CPoint) { Default(); }
    void OnLButtonUp(UINT, CPoint) { Default(); }
    void OnLButtonDblClk(UINT, CPoint) { Default(); }
    void OnMouseMove(UINT, CPoint) { Default(); }
    BOOL OnQueryEndSession() { return static_cast<BOOL>(Default()); }
    void OnEndSession(BOOL) { Default(); }

    // The procedure the window had before the class library's (the class's own for a
    // subclassed control or dialog); null means DefWindowProcW.
    WNDPROC m_pfnSuper = nullptr;
    // The object made the window (CreateEx, a dialog); its destruction destroys the window.
    bool m_bCreatedWindow = false;
    // The window set by SetOwner; null means the parent.
    HWND m_hWndOwner = nullptr;

    DECLARE_MESSAGE_MAP()

    friend LRESULT classlib_call_window_proc(CWnd* wnd, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    friend class CDialog;
    friend void classlib_attach_created(CWnd* wnd, HWND hWnd);
    void detach_after_ncdestroy() noexcept;
};

// The class library's window procedure.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// The creation hook: the next window this thread creates is attached to WND before its first
// message. AfxUnhookWindowCreate removes the hook; it answers whether the window was attached.
void AfxHookWindowCreate(CWnd* wnd);
bool AfxUnhookWindowCreate();
// Frees the thread's temporary window and GDI objects.
void AfxDeleteTempMap();
// What the class library does with an exception that reached a window procedure, message
// loop or dialog procedure: it goes to the application object (CWinThread::
// ProcessWndProcException), else to the debugger output; the answer is the message's result.
LRESULT AfxProcessWndProcException(std::exception_ptr error, const MSG* msg) noexcept;

namespace classlib::details {
template <auto F> bool call_init_menu_popup(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT& r);
template <auto F> bool call_focus(CCmdTarget* t, WPARAM w, LPARAM, LRESULT& r) {
    (object<F>(t)->*F)(CWnd::FromHandle(reinterpret_cast<HWND>(w)));
    r = 0;
    return true;
}
template <auto F> bool call_capture_changed(CCmdTarget* t, WPARAM, LPARAM l, LRESULT& r) {
    (object<F>(t)->*F)(CWnd::FromHandle(reinterpret_cast<HWND>(l)));
    r = 0;
    return true;
}
}  // namespace classlib::details
