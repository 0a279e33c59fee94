/*
 * Holds the class library's global state and its message loop. A module state is created once and
 * never freed, and the global accessors read it. Each CWinThread registers itself in this_thread's
 * state, and AfxGetThread falls back to the application object when none is registered. Run idles
 * while the queue is empty, then pumps one message at a time until WM_QUIT. dispatch_message
 * offers each message to pre-translation before translating and dispatching it.
 */
#include "classlib/app.h"

#include <cstdlib>

#include "classlib/thread_state.h"

using classlib::details::this_thread;

namespace {

// The class library's first entry in the static-initialiser table: its module state.
struct classlib_first_entry {
    // Calling AfxGetModuleState here creates the module state during this entry's static
    // initialiser, so the instance handle is already set for later initialisers.
    classlib_first_entry() noexcept { AfxGetModuleState(); }
};
const classlib_first_entry classlib_first CLASSLIB_INIT(CLASSLIB_INIT_CLASSLIB_FIRST);

}  // namespace

// ---------------------------------------------------------------------------------------
// Global state

classlib::module_state* AfxGetModuleState() noexcept {
    // The lambda runs once, on the first call; the resource module starts as the executable
    // itself.
    static classlib::module_state* state = [] {
        auto* s = new classlib::module_state;
        s->m_hCurrentInstanceHandle = ::GetModuleHandleW(nullptr);
        s->m_hCurrentResourceHandle = s->m_hCurrentInstanceHandle;
        return s;
    }();
    return state;
}

CWinApp* AfxGetApp() noexcept { return AfxGetModuleState()->m_pCurrentWinApp; }

CWinThread* AfxGetThread() noexcept {
    CWinThread* thread = this_thread().thread;
    return thread ? thread : AfxGetApp();
}

CWnd* AfxGetMainWnd() noexcept {
    CWinThread* thread = AfxGetThread();
    return thread ? thread->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle() noexcept { return AfxGetModuleState()->m_hCurrentInstanceHandle; }
HINSTANCE AfxGetResourceHandle() noexcept { return AfxGetModuleState()->m_hCurrentResourceHandle; }

void AfxSetResourceHandle(HINSTANCE resources) noexcept {
    // A null handle goes back to the executable rather than leaving no resource module.
    AfxGetModuleState()->m_hCurrentResourceHandle = resources ? resources : AfxGetInstanceHandle();
}

LPCWSTR AfxGetAppName() noexcept { return AfxGetModuleState()->m_lpszCurrentAppName; }

// ---------------------------------------------------------------------------------------
// CWinThread

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

CWinThread::CWinThread() : m_hThread(::GetCurrentThread()), m_nThreadID(::GetCurrentThreadId()) {
    auto& state = this_thread();
    // Only the first thread object on a thread registers, and the destructor clears the entry only
    // for that object.
    if (state.thread == nullptr) state.thread = this;
}

CWinThread::~CWinThread() {
    auto& state = this_thread();
    if (state.thread == this) state.thread = nullptr;
}

int CWinThread::ExitInstance() { return m_nExitCode; }

BOOL CWinThread::PumpMessage() {
    if (!::GetMessageW(&m_msgCur, nullptr, 0, 0)) {
        // GetMessageW answers 0 only at WM_QUIT, whose wParam becomes the exit code that
        // ExitInstance returns.
        m_nExitCode = static_cast<int>(m_msgCur.wParam);
        return FALSE;
    }
    classlib::details::dispatch_message(m_msgCur);
    return TRUE;
}

BOOL CWinThread::OnIdle(LONG) {
    // The temporary map is freed only when dispatch_depth is 0.
    if (this_thread().dispatch_depth == 0) AfxDeleteTempMap();
    return FALSE;
}

int CWinThread::Run() {
    for (;;) {
        MSG peek{};
        // OnIdle runs once each time the queue is found empty, before PumpMessage blocks in
        // GetMessageW; its result is ignored.
        if (!::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE)) OnIdle(0);
        if (!PumpMessage()) return ExitInstance();
    }
}

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
    CWnd* main = GetMainWnd();
    HWND mainWnd = main ? main->m_hWnd : nullptr;
    if (CWnd::WalkPreTranslateTree(mainWnd, msg)) return TRUE;
    // A message for a window outside the main window's family still passes the main window.
    if (mainWnd && msg->hwnd != mainWnd && !::IsChild(mainWnd, msg->hwnd)) return main->PreTranslateMessage(msg);
    return FALSE;
}

LRESULT CWinThread::ProcessWndProcException(std::exception_ptr error, const MSG*) {
    classlib::details::report_unhandled_exception(error);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Global functions

namespace classlib {
namespace {
message_box_style_rule style_rule = nullptr;
}  // namespace

void set_message_box_style_rule(message_box_style_rule rule) noexcept { style_rule = rule; }

UINT message_box_style(UINT type, HWND owner) { return style_rule ? style_rule(type, owner) : type; }
}  // namespace classlib

int AfxMessageBox(LPCWSTR prompt, UINT type, UINT helpId) {
    CString text(prompt);
    if (CWinApp* app = AfxGetApp()) return app->DoMessageBox(text, type, helpId);
    // Without an application object the box has a null caption and the safe owner as its owner.
    HWND owner = CWnd::GetSafeOwner_(nullptr, nullptr);
    return ::MessageBoxW(owner, text, nullptr, classlib::message_box_style(type, owner));
}

int AfxMessageBox(UINT promptId, UINT type, UINT helpId) {
    // The default help id UINT(-1) means the prompt's string id, so AfxMessageBox(42) uses help id
    // 42.
    return AfxMessageBox(MAKEINTRESOURCEW(promptId), type, helpId == UINT(-1) ? promptId : helpId);
}

BOOL AfxPreTranslateMessage(MSG* msg) {
    if (CWinThread* thread = AfxGetThread()) return thread->PreTranslateMessage(msg);
    // Without any thread object the walk has no main window to stop at.
    return CWnd::WalkPreTranslateTree(nullptr, msg);
}

BOOL AfxPumpMessage() {
    if (CWinThread* thread = AfxGetThread()) return thread->PumpMessage();
    MSG msg{};
    if (!::GetMessageW(&msg, nullptr, 0, 0)) return FALSE;
    classlib::details::dispatch_message(msg);
    return TRUE;
}

namespace classlib::details {

void dispatch_message(MSG& msg) {
    bool taken = false;
    try {
        taken = AfxPreTranslateMessage(&msg);
    } catch (...) {
        // After a pre-translation exception, taken stays false, so the message is still translated
        // and dispatched.
        AfxProcessWndProcException(std::current_exception(), &msg);
    }
    if (!taken) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

}  // namespace classlib::details
