/*
 * Registers the class library's frame window class, creates frames, and keeps their accelerator
 * table and status prompt. PreTranslateMessage translates the frame's accelerators before the base
 * class sees a key. WM_SETMESSAGESTRING stores a prompt through GetMessageString, and two free
 * functions walk parent windows to find the enclosing or outermost frame object.
 */
#include "classlib/frame/frame.h"

#include "classlib/app.h"

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_MESSAGE(WM_SETMESSAGESTRING, &CFrameWnd::OnSetMessageString)
END_MESSAGE_MAP()

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

bool classlib::register_window_class(LPCWSTR name, int backgroundColor) noexcept {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &::DefWindowProcW;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // The system's convention: a system colour index plus one stands for that colour's brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(backgroundColor + 1));
    wc.lpszClassName = name;
    // A class registered by an earlier call still counts as success.
    return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

LPCWSTR AfxFrameWndClassName() noexcept {
    // Registered once, on the first call; a failure keeps answering null.
    static const bool registered = classlib::register_window_class(L"ClasslibFrameWnd", COLOR_WINDOW);
    return registered ? L"ClasslibFrameWnd" : nullptr;
}

CFrameWnd::~CFrameWnd() {
    if (m_hAccelTable) ::DestroyAcceleratorTable(m_hAccelTable);
}

BOOL CFrameWnd::Create(LPCWSTR className, LPCWSTR title, DWORD style, const RECT& rect, CWnd* parent) {
    // The default rectangle is a place of the class library's choosing.
    CRect r = CRect(rect) == rectDefault ? CRect(100, 100, 740, 580) : CRect(rect);
    return CreateEx(0, className ? className : AfxFrameWndClassName(), title, style, r, parent, 0);
}

BOOL CFrameWnd::LoadAccelTable(LPCWSTR name) {
    HACCEL table = ::LoadAcceleratorsW(AfxGetResourceHandle(), name);
    if (table == nullptr) return FALSE;
    // The old table is destroyed only once a new one has loaded, so a failed load keeps the
    // current table.
    if (m_hAccelTable) ::DestroyAcceleratorTable(m_hAccelTable);
    m_hAccelTable = table;
    return TRUE;
}

HACCEL CFrameWnd::GetDefaultAccelerator() { return m_hAccelTable; }

void CFrameWnd::GetMessageString(UINT id, CString& message) const {
    CString text;
    message.Empty();
    // A zero id or a missing string leaves MESSAGE empty.
    if (id == 0 || !text.LoadString(id)) return;
    int end = text.Find(L'\n');
    // Example: "Opens a file\nOpen" gives "Opens a file".
    message = end < 0 ? text : text.Left(end);
}

CFrameWnd* CFrameWnd::GetActiveFrame() { return this; }

BOOL CFrameWnd::PreTranslateMessage(MSG* msg) {
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
        HACCEL table = GetDefaultAccelerator();
        if (table && m_hWnd && ::TranslateAcceleratorW(m_hWnd, table, msg)) return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
    m_nIDLastMessage = static_cast<UINT>(wParam);
    // A nonzero wParam is a string id; otherwise lParam is taken as the text itself.
    if (wParam) GetMessageString(static_cast<UINT>(wParam), m_strLastMessage);
    else m_strLastMessage = reinterpret_cast<LPCWSTR>(lParam);
    return 0;
}

CFrameWnd* AFXGetParentFrame(const CWnd* wnd) {
    if (wnd == nullptr || wnd->m_hWnd == nullptr) return nullptr;
    // The window itself is not tested, only its ancestors.
    for (HWND h = ::GetParent(wnd->m_hWnd); h; h = ::GetParent(h))
        if (auto* frame = DYNAMIC_DOWNCAST(CFrameWnd, CWnd::FromHandlePermanent(h))) return frame;
    return nullptr;
}

CFrameWnd* AFXGetTopLevelFrame(const CWnd* frame) {
    if (frame == nullptr || frame->m_hWnd == nullptr) return nullptr;
    CFrameWnd* top = DYNAMIC_DOWNCAST(CFrameWnd, CWnd::FromHandlePermanent(frame->m_hWnd));
    for (HWND h = ::GetParent(frame->m_hWnd); h; h = ::GetParent(h))
        if (auto* f = DYNAMIC_DOWNCAST(CFrameWnd, CWnd::FromHandlePermanent(h))) top = f;
    return top;
}

CFrameWnd* CWnd::GetParentFrame() const { return AFXGetParentFrame(this); }
