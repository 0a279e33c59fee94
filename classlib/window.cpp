/*
 * Binds C++ window objects to the thread's Win32 windows and routes each window's messages through
 * their message maps. CreateEx sets the object as the thread's pending creation and installs a
 * creation hook. The hook attaches that object to the next window and swaps in AfxWndProc before
 * the window's first message. AfxWndProc finds the permanent object and calls WindowProc inside a
 * catch-all that keeps the message for Default(); on WM_NCDESTROY it also lets the object go and
 * calls PostNcDestroy. OnWndMsg offers command, notify, colour and measure messages to the sending
 * control's object before the map, and unhandled messages go to the saved previous procedure. The
 * permanent and temporary handle maps, the hook, the pending object and the current message all
 * live in per-thread state.
 */
#include "classlib/window.h"

#include <algorithm>
#include <string>

#include "classlib/app.h"
#include "classlib/dialog.h"
#include "classlib/gdi.h"
#include "classlib/internal.h"
#include "classlib/thread_state.h"

using classlib::details::this_thread;

namespace classlib::details {

// Each thread gets its own state object on its first call, and every later call on that thread
// returns that same object.
thread_state& this_thread() noexcept {
    // A plain thread-local pointer has no destructor that could run before the static
    // objects that still use the state at exit.
    static thread_local thread_state* state = nullptr;
    if (state == nullptr) state = new thread_state;
    return *state;
}

// The exception is rethrown only to learn its type: a std::exception adds its what() text to the
// debugger line, anything else gets the fixed line. The pointer must hold an exception, since
// rethrowing a null exception_ptr is undefined.
void report_unhandled_exception(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::string text = std::string("Unhandled exception in a message handler: ") + e.what() + "\n";
        ::OutputDebugStringA(text.c_str());
    } catch (...) {
        ::OutputDebugStringA("Unhandled exception in a message handler\n");
    }
}

}  // namespace classlib::details

namespace {

// The windows the system makes on its own while a thread creates its first window; the
// creation hook must not attach them.
bool is_system_helper_window(HWND hWnd) {
    return classlib::details::is_window_class(hWnd, L"IME") || classlib::details::is_window_class(hWnd, L"MSCTFIME UI");
}

// The hook sees every CBT event of the thread, and only a window creation with a pending object
// acts. Clearing the pending pointer means only one window is attached per CreateEx; windows
// created later, such as children made in WM_CREATE, pass through. Every event still goes on down
// the hook chain.
LRESULT CALLBACK create_hook_proc(int code, WPARAM wParam, LPARAM lParam) {
    auto& state = this_thread();
    if (code == HCBT_CREATEWND && state.pending_create) {
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        if (!is_system_helper_window(hWnd)) {
            CWnd* wnd = std::exchange(state.pending_create, nullptr);
            classlib_attach_created(wnd, hWnd);
        }
    }
    return ::CallNextHookEx(state.create_hook, code, wParam, lParam);
}

// Keeps the message being handled for Default() and puts the outer one back afterwards.
class current_message_scope {
public:
    // saved_ is read before the constructor body replaces current, so a message sent while another
    // is being handled restores the outer one on exit. dispatch_depth counts how deeply such
    // messages are nested.
    current_message_scope(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
        : saved_(this_thread().current) {
        auto& state = this_thread();
        // The copy keeps only window, message and parameters; the time and cursor point are zero.
        state.current = MSG{hWnd, message, wParam, lParam, 0, {}};
        ++state.dispatch_depth;
    }
    ~current_message_scope() {
        auto& state = this_thread();
        state.current = saved_;
        --state.dispatch_depth;
    }
    current_message_scope(const current_message_scope&) = delete;
    current_message_scope& operator=(const current_message_scope&) = delete;

private:
    MSG saved_;
};

}  // namespace

// The object is in the permanent map before the new procedure is set, so the first message routed
// to AfxWndProc finds it. When the class itself uses AfxWndProc, previous equals it and m_pfnSuper
// stays null; storing it would make DefWindowProc call AfxWndProc again without end.
void classlib_attach_created(CWnd* wnd, HWND hWnd) {
    wnd->Attach(hWnd);
    auto previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    if (previous != &AfxWndProc) wnd->m_pfnSuper = previous;
    wnd->m_bCreatedWindow = true;
}

// The hook is installed once per thread and kept until AfxUnhookWindowCreate. Only the pending
// object changes between creations.
void AfxHookWindowCreate(CWnd* wnd) {
    auto& state = this_thread();
    if (state.create_hook == nullptr)
        state.create_hook = ::SetWindowsHookExW(WH_CBT, &create_hook_proc, nullptr, ::GetCurrentThreadId());
    state.pending_create = wnd;
}

// The answer is true only when the hook took the pending object. It is false when CreateWindowExW
// failed before the window was made, or only system helper windows were created.
bool AfxUnhookWindowCreate() {
    auto& state = this_thread();
    if (state.create_hook) {
        ::UnhookWindowsHookEx(state.create_hook);
        state.create_hook = nullptr;
    }
    return std::exchange(state.pending_create, nullptr) == nullptr;
}

// The map is moved out and cleared first, so the map is empty before any wrapper is touched. Each
// wrapper lets go of its handle before the moved map destroys it at the end of this function. For
// a CWnd, a null m_hWnd makes ~CWnd return right after forgetting the main window, so the real
// window is neither destroyed nor unsubclassed.
void AfxDeleteTempMap() {
    auto& temps = this_thread().temporary;
    auto all = std::move(temps);
    temps.clear();
    for (auto& [key, object] : all) {
        // A temporary wrapper never frees the handle it was made for.
        if (auto* gdi = dynamic_cast<CGdiObject*>(object.get())) (void)gdi->Detach();
        else if (auto* menu = dynamic_cast<CMenu*>(object.get())) (void)menu->Detach();
        else if (auto* dc = dynamic_cast<CDC*>(object.get())) (void)dc->Detach();
        else if (auto* wnd = dynamic_cast<CWnd*>(object.get())) wnd->m_hWnd = nullptr;
    }
}

// The function never throws. If the thread object's handler throws, that new exception is the one
// written to the debugger output, and the message's result is 0. The same happens when the thread
// has no thread object.
LRESULT AfxProcessWndProcException(std::exception_ptr error, const MSG* msg) noexcept {
    try {
        if (CWinThread* thread = AfxGetThread()) return thread->ProcessWndProcException(error, msg);
    } catch (...) {
        error = std::current_exception();  // the thread object's own failure is reported instead
    }
    classlib::details::report_unhandled_exception(error);
    return 0;
}

// The barrier: whatever a handler throws ends here, the message's result is what the
// exception handling answers, and the window goes on.
LRESULT classlib_call_window_proc(CWnd* wnd, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The scope is built before the try, so the catch below still reads this message as current.
    // It is put back only after the WM_NCDESTROY steps.
    current_message_scope scope(hWnd, message, wParam, lParam);
    LRESULT result = 0;
    try {
        result = wnd->WindowProc(message, wParam, lParam);
    } catch (...) {
        result = AfxProcessWndProcException(std::current_exception(), &this_thread().current);
    }
    // The object counts as attached only while the map still names it for this handle. Example:
    // when CWnd::OnNcDestroy ran, it detached the object, so attached is false but m_hWnd is null,
    // and PostNcDestroy still runs once. When the object is bound to a different window by then,
    // neither step runs. PostNcDestroy comes last, so nothing after it reads the object.
    if (message == WM_NCDESTROY) {
        // Also when the handler threw or did not call the base: the object lets go of the
        // window now, and only then learns that it is gone.
        bool attached = CWnd::FromHandlePermanent(hWnd) == wnd;
        if (attached) wnd->detach_after_ncdestroy();
        if (attached || wnd->m_hWnd == nullptr) {
            try {
                wnd->PostNcDestroy();
            } catch (...) {
                AfxProcessWndProcException(std::current_exception(), &this_thread().current);
            }
        }
    }
    return result;
}

// A window with no permanent object on this thread goes straight to DefWindowProcW. This covers a
// class registered with AfxWndProc but created without the hook, or a window after detaching.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = CWnd::FromHandlePermanent(hWnd);
    if (wnd == nullptr) return ::DefWindowProcW(hWnd, message, wParam, lParam);
    return classlib_call_window_proc(wnd, hWnd, message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------
// CCmdTarget

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const classlib::details::message_map* CCmdTarget::GetThisMessageMap() {
    // The single zero entry ends the entry loop, and the null base ends the walk up the chain of
    // maps.
    static const classlib::details::message_entry entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const classlib::details::message_map map = {nullptr, entries};
    return &map;
}

const classlib::details::message_map* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// GetMessageMap is virtual, so the most derived map is searched first, then each base map in turn.
// A registered-message entry compares with the value its pointer holds at lookup time. Entries for
// other messages match on the message alone. Command and notify entries also need the id inside
// their range and a matching code. Example: menu item 100 arrives as command_code and matches only
// an entry with code command_code covering 100, never a BN_CLICKED (0) entry. ReflectChildNotify
// passes id 0.
const classlib::details::message_entry* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
    using namespace classlib::details;
    for (const message_map* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
        for (const message_entry* e = map->entries; e->message != 0; ++e) {
            UINT entry_message = e->message == registered_message ? *e->registered : e->message;
            if (entry_message != message) continue;
            bool by_code = message == WM_COMMAND || message == WM_NOTIFY ||
                           message == WM_REFLECT_BASE + WM_COMMAND || message == WM_REFLECT_BASE + WM_NOTIFY;
            if (!by_code) return e;
            if (id < e->first_id || id > e->last_id) continue;
            if (e->code == command_code ? code == command_code : e->code == code) return e;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// CWnd

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
    ON_WM_NCDESTROY()
END_MESSAGE_MAP()

const CWnd CWnd::wndTop(HWND_TOP);
// Each z-order constant wraps a special handle through the protected constructor and is never put
// in the handle map.
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

namespace {

// The thread's and the application's main-window pointers never name an object that is
// gone, also one that never had a window (a dialog whose creation failed).
void forget_main_window(const CWnd* wnd) noexcept {
    CWinThread* thread = AfxGetThread();
    if (thread && thread->m_pMainWnd == wnd) thread->m_pMainWnd = nullptr;
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == wnd) app->m_pMainWnd = nullptr;
}

}  // namespace

// The destructor leaves the window alone when there is no handle, the window is gone, or the map
// names another object. For a window this object created, DestroyWindow reaches WM_NCDESTROY,
// which detaches the object and nulls m_hWnd, so the unsubclass step below is skipped.
CWnd::~CWnd() {
    forget_main_window(this);
    if (m_hWnd == nullptr || !::IsWindow(m_hWnd) || FromHandlePermanent(m_hWnd) != this) return;
    if (m_bCreatedWindow) DestroyWindow();
    // A window it only subclassed outlives the object: it gets its own procedure back.
    if (m_hWnd) (void)UnsubclassWindow();
}

// The lookup uses only the calling thread's map, so a window bound on another thread gives null
// here.
CWnd* CWnd::FromHandlePermanent(HWND hWnd) noexcept {
    if (hWnd == nullptr) return nullptr;
    auto& map = this_thread().permanent;
    auto it = map.find(hWnd);
    return it == map.end() ? nullptr : it->second;
}

// A temporary wrapper is kept in the thread's temporary map, keyed by handle, until
// AfxDeleteTempMap frees it.
CWnd* CWnd::FromHandle(HWND hWnd) {
    if (hWnd == nullptr) return nullptr;
    if (CWnd* wnd = FromHandlePermanent(hWnd)) return wnd;
    return classlib::details::temporary<CWnd>(hWnd, [hWnd](CWnd& w) { w.m_hWnd = hWnd; });
}

// Example: a button inside a dialog climbs to the dialog, and if a message box is the dialog's
// last active popup, that box becomes the owner. With no parent and no main window, the owner is
// null.
HWND CWnd::GetSafeOwner_(HWND parent, HWND* top) {
    HWND wnd = parent;
    if (wnd == nullptr) {
        CWinThread* thread = AfxGetThread();
        if (thread && thread->m_pMainWnd) wnd = thread->m_pMainWnd->m_hWnd;
    }
    HWND topLevel = wnd;
    while (topLevel && (::GetWindowLongPtrW(topLevel, GWL_STYLE) & WS_CHILD)) topLevel = ::GetParent(topLevel);
    HWND owner = topLevel ? ::GetLastActivePopup(topLevel) : nullptr;
    if (top) {
        *top = nullptr;
        if (topLevel && topLevel != owner && ::IsWindowEnabled(topLevel)) {
            ::EnableWindow(topLevel, FALSE);
            *top = topLevel;
        }
    }
    return owner;
}

CWnd* CWnd::GetSafeOwner(CWnd* parent, HWND* top) {
    return FromHandle(GetSafeOwner_(parent ? parent->m_hWnd : nullptr, top));
}

// Windows without a permanent object are passed over. When STOP is not an ancestor, the walk goes
// on up to the top-level window.
bool CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
    for (HWND hWnd = msg->hwnd; hWnd; hWnd = ::GetParent(hWnd)) {
        CWnd* wnd = FromHandlePermanent(hWnd);
        if (wnd && wnd->PreTranslateMessage(msg)) return true;
        if (hWnd == stop) break;
    }
    return false;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTW&) { return TRUE; }
void CWnd::PreSubclassWindow() {}
void CWnd::PostNcDestroy() {}

// The rectangle becomes a position and a size, and the control id travels in hMenu.
// PreCreateWindow may edit cs or cancel the creation. The hook surrounds only CreateWindowExW, and
// unhooking always runs, so a failed creation leaves no pending object behind.
BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param) {
    CREATESTRUCTW cs{};
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = style;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.hwndParent = parent ? parent->m_hWnd : nullptr;
    cs.hMenu = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id));
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = param;
    if (!PreCreateWindow(cs)) return FALSE;
    AfxHookWindowCreate(this);
    HWND hWnd = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx, cs.cy,
                                  cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    AfxUnhookWindowCreate();
    return hWnd != nullptr;
}

BOOL CWnd::Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  LPVOID param) {
    // Windows made with Create are always child windows, whatever style is passed.
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, param);
}

// Attaching is refused for a null handle, an object already bound, or a handle already bound on
// this thread. It does not touch the window procedure.
BOOL CWnd::Attach(HWND hWnd) {
    if (hWnd == nullptr || m_hWnd != nullptr || FromHandlePermanent(hWnd) != nullptr) return FALSE;
    this_thread().permanent[hWnd] = this;
    m_hWnd = hWnd;
    return TRUE;
}

// The map entry is erased only when it names this object. Clearing m_bCreatedWindow stops the
// destructor from destroying a window this object no longer holds.
HWND CWnd::Detach() {
    HWND hWnd = std::exchange(m_hWnd, nullptr);
    if (hWnd) {
        auto& map = this_thread().permanent;
        auto it = map.find(hWnd);
        if (it != map.end() && it->second == this) map.erase(it);
    }
    m_bCreatedWindow = false;
    return hWnd;
}

// The object is attached before the procedure swap, so messages that arrive right after the swap
// find it. PreSubclassWindow runs while the old procedure is still in place. A null previous
// procedure is treated as failure, and the attach is undone.
BOOL CWnd::SubclassWindow(HWND hWnd) {
    if (!Attach(hWnd)) return FALSE;
    PreSubclassWindow();
    auto previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    if (previous == nullptr) {
        Detach();
        return FALSE;
    }
    if (previous != &AfxWndProc) m_pfnSuper = previous;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    HWND control = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
    return control ? SubclassWindow(control) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    // Only while the class library's procedure is still the window's: a subclass installed
    // over it since (the common controls' subclassing) must not be cut out.
    WNDPROC previous = std::exchange(m_pfnSuper, nullptr);
    // The object is detached whether or not the old procedure was put back.
    if (previous && m_hWnd &&
        reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC)) == &AfxWndProc)
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    return Detach();
}

// Whether the object is permanent must be read before the destroy call, because WM_NCDESTROY
// removes the map entry.
BOOL CWnd::DestroyWindow() {
    if (m_hWnd == nullptr) return FALSE;
    HWND hWnd = m_hWnd;
    bool permanent = FromHandlePermanent(hWnd) == this;
    BOOL done = ::DestroyWindow(hWnd);
    // A window that was not attached here (a temporary wrapper) is just forgotten.
    if (!permanent && done) m_hWnd = nullptr;
    return done;
}

// Default runs first, so the previous procedure sees WM_NCDESTROY while the window is still
// subclassed. Only then does the object let go of the window.
void CWnd::OnNcDestroy() {
    Default();
    detach_after_ncdestroy();
}

void CWnd::detach_after_ncdestroy() noexcept {
    forget_main_window(this);
    (void)UnsubclassWindow();
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// A FALSE from OnWndMsg means nothing took the message, and the default processing answers it.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

namespace {

// WM_MEASUREITEM for a control goes to that control's object first.
bool reflect_measure_item(CWnd* parent, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Menu items have no control to ask. For other items, CtlID is looked up among this window's
    // children.
    const auto* item = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
    if (item == nullptr || item->CtlType == ODT_MENU) return false;
    CWnd* child = CWnd::FromHandlePermanent(::GetDlgItem(parent->m_hWnd, static_cast<int>(item->CtlID)));
    return child && child != parent && child->OnChildNotify(WM_MEASUREITEM, wParam, lParam, &result);
}

}  // namespace

// The result is written only when some handler took the message; a command answers 0. For colour
// messages the map is searched under the ctl_color_entry key. The colour kind is the offset from
// WM_CTLCOLORMSGBOX, so WM_CTLCOLORMSGBOX itself gives 0. A thunk that returns false counts as not
// handled.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    LRESULT r = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) return FALSE;
    } else if (message == WM_NOTIFY) {
        if (!OnNotify(wParam, lParam, &r)) return FALSE;
    } else if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        // The control's own object may choose its colours first.
        HWND control = reinterpret_cast<HWND>(lParam);
        CWnd* child = FromHandlePermanent(control);
        if (!(child && child != this && child->OnChildNotify(message, wParam, lParam, &r))) {
            const auto* entry = FindMessageEntry(classlib::details::ctl_color_entry, 0, 0);
            classlib::details::ctl_color_message colour{control, message - WM_CTLCOLORMSGBOX};
            if (entry == nullptr || !entry->thunk(this, wParam, reinterpret_cast<LPARAM>(&colour), r)) return FALSE;
        }
    } else if (message == WM_MEASUREITEM && reflect_measure_item(this, wParam, lParam, r)) {
        // measured by the control that asked
    } else {
        const auto* entry = FindMessageEntry(message, 0, 0);
        if (entry == nullptr || !entry->thunk(this, wParam, lParam, r)) return FALSE;
    }
    if (result) *result = r;
    return TRUE;
}

// A subclassed window's previous procedure gets the message; otherwise the system default does.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// This reads the thread's current message, so it only replays the right message while a handler
// runs under classlib_call_window_proc.
LRESULT CWnd::Default() {
    const MSG& msg = this_thread().current;
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

const MSG* CWnd::GetCurrentMessage() noexcept { return &this_thread().current; }

// Without a control, notification codes 0 and 1 come from a menu or an accelerator and are matched
// as commands. Example: a click on button 200 (BN_CLICKED, 0) first looks for a BN_CLICKED entry
// for 200, then for a command entry for 200.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam);
    UINT code = HIWORD(wParam);
    HWND control = reinterpret_cast<HWND>(lParam);
    if (control) {
        // The control's own object sees its notification first.
        CWnd* child = FromHandlePermanent(control);
        if (child && child != this && child->OnChildNotify(WM_COMMAND, wParam, lParam, nullptr)) return TRUE;
    } else if (code == 0 || code == 1) {
        code = classlib::details::command_code;  // a menu item or an accelerator
    }
    const auto* entry = FindMessageEntry(WM_COMMAND, code, id);
    if (entry == nullptr && control && code == BN_CLICKED)
        entry = FindMessageEntry(WM_COMMAND, classlib::details::command_code, id);  // a button is a command too
    LRESULT r = 0;
    return entry && entry->thunk(this, wParam, lParam, r);
}

// RESULT is written through without a check, so the caller must pass a valid pointer, as OnWndMsg
// does.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header == nullptr) return FALSE;
    CWnd* child = FromHandlePermanent(header->hwndFrom);
    if (child && child != this && child->OnChildNotify(WM_NOTIFY, 0, lParam, result)) return TRUE;
    const auto* entry = FindMessageEntry(WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom));
    return entry && entry->thunk(this, 0, lParam, *result);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    return ReflectChildNotify(message, wParam, lParam, result);
}

// For WM_NOTIFY the header is read without a check, so lParam must be valid. The map is searched
// under the reflected message number.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    UINT code = 0;
    if (message == WM_COMMAND) code = HIWORD(wParam);
    else if (message == WM_NOTIFY) code = reinterpret_cast<NMHDR*>(lParam)->code;
    const auto* entry = FindMessageEntry(WM_REFLECT_BASE + message, code, 0);
    LRESULT r = 0;
    if (entry == nullptr || !entry->thunk(this, wParam, lParam, r)) return FALSE;
    if (result) *result = r;
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

INT_PTR CWnd::OnToolHitTest(CPoint point, TOOLINFOW* info) const {
    HWND child = ::ChildWindowFromPointEx(m_hWnd, point, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
    // When the child found is this window itself, the point lies on no child, and the answer is
    // -1.
    if (child == nullptr || child == m_hWnd) return -1;
    if (info) {
        info->hwnd = m_hWnd;
        info->uId = reinterpret_cast<UINT_PTR>(child);
        info->uFlags |= TTF_IDISHWND;
        info->lpszText = LPSTR_TEXTCALLBACKW;
    }
    return ::GetDlgCtrlID(child);
}

// Only CUserException is turned into FALSE; any other exception from DoDataExchange passes on to
// the caller.
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
        return TRUE;
    } catch (const CUserException&) {
        // The failing control has had its message and the focus (CDataExchange::Fail).
        return FALSE;
    }
}

namespace {

// Example: a style with WS_BORDER, asked to remove and then add WS_BORDER, stays the same, so the
// answer is FALSE and no SetWindowPos runs. The flags are added to no-move, no-size and
// no-activate, for example SWP_FRAMECHANGED.
BOOL modify_style(HWND wnd, int index, DWORD remove, DWORD add, UINT flags) {
    DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(wnd, index));
    DWORD changed = (style & ~remove) | add;
    if (changed == style) return FALSE;
    ::SetWindowLongPtrW(wnd, index, static_cast<LONG_PTR>(changed));
    if (flags) ::SetWindowPos(wnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

}  // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) { return modify_style(m_hWnd, GWL_STYLE, remove, add, flags); }

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
    return modify_style(m_hWnd, GWL_EXSTYLE, remove, add, flags);
}

// A window without WS_CHILD is its own top-level parent.
CWnd* CWnd::GetTopLevelParent() const {
    HWND top = m_hWnd;
    while (top && (::GetWindowLongPtrW(top, GWL_STYLE) & WS_CHILD)) top = ::GetParent(top);
    return FromHandle(top);
}

CMenu* CWnd::GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }

CFont* CWnd::GetFont() const {
    return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

void CWnd::GetWindowText(CString& text) const {
    int n = ::GetWindowTextLengthW(m_hWnd);
    // The length can be larger than the text, so the buffer is cut back to the count
    // GetWindowTextW really copied; a failure gives an empty string.
    std::wstring buffer(static_cast<size_t>(n) + 1, L'\0');
    int got = ::GetWindowTextW(m_hWnd, buffer.data(), n + 1);
    buffer.resize(static_cast<size_t>(got > 0 ? got : 0));
    text = buffer;
}

// The text is emptied first, so a missing control returns 0 with empty text.
int CWnd::GetDlgItemText(int id, CString& text) const {
    HWND control = ::GetDlgItem(m_hWnd, id);
    text.Empty();
    if (control == nullptr) return 0;
    FromHandle(control)->GetWindowText(text);
    return text.GetLength();
}

// Example: an owner spanning 0..800 and a window 300 wide give x = (800-300)/2 = 250. On a work
// area 0..1920, 250 lies between 0 and 1920-300, so it stays.
void CWnd::CenterWindow(CWnd* alternateOwner) {
    CRect self;
    GetWindowRect(&self);
    if (GetStyle() & WS_CHILD) {
        HWND parent = ::GetParent(m_hWnd);
        if (!parent) return;
        // A child's position counts from its parent's client area, frame and caption aside.
        CRect area;
        ::GetClientRect(parent, &area);
        SetWindowPos(nullptr, area.left + (area.Width() - self.Width()) / 2, area.top + (area.Height() - self.Height()) / 2,
                     0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    HWND owner = alternateOwner ? alternateOwner->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
    // An owner that cannot be seen gives no place: the screen that holds the cursor does.
    if (owner && (!::IsWindowVisible(owner) || ::IsIconic(owner))) owner = nullptr;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &monitor.rcWork, 0);
    CRect area;
    if (owner) {
        ::GetWindowRect(owner, &area);
        ::GetMonitorInfoW(::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor);
    } else {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        ::GetMonitorInfoW(::MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &monitor);
        area = CRect(monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right, monitor.rcWork.bottom);
    }
    // Kept whole on the work area of the owner's screen; a window larger than it keeps its
    // top-left corner there.
    const RECT& work = monitor.rcWork;
    int x = area.left + (area.Width() - self.Width()) / 2;
    int y = area.top + (area.Height() - self.Height()) / 2;
    x = std::max<int>(work.left, std::min<int>(x, work.right - self.Width()));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - self.Height()));
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The DC comes back as a temporary wrapper and must be handed to ReleaseDC on this same window.
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }

int CWnd::ReleaseDC(CDC* dc) { return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0; }

int CWnd::MessageBox(LPCWSTR text, LPCWSTR caption, UINT type) {
    // With no caption given, the application's name is used when there is one; otherwise null goes
    // on to MessageBoxW.
    if (caption == nullptr) {
        CWinApp* app = AfxGetApp();
        caption = app && app->m_pszAppName ? app->m_pszAppName : nullptr;
    }
    return ::MessageBoxW(m_hWnd, text, caption, type);
}
