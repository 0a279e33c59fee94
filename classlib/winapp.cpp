/*
 * Implements the application object and the program entry. Constructing a CWinApp registers it in
 * the module state and as its thread's object. AfxWinMain fills in the command line and names,
 * runs InitApplication and InitInstance, then the thread's Run loop. Names are heap copies made
 * with _wcsdup and freed through replace_text. A nesting count on the wait cursor means only the
 * outermost begin saves the cursor and only the last end restores it.
 */
#include "classlib/app.h"

#include <cstdlib>
#include <string>

#include "classlib/thread_state.h"

// CWinApp and the entry point live apart from the rest of the class library's global
// state: only a program with an application object links them.

using classlib::details::this_thread;

namespace {

// The buffer doubles until the path returned is shorter than the buffer, since a full buffer may
// hold a cut path. "...\Tool.exe" gives "Tool"; a name starting with a dot stays whole; a failure
// gives an empty string.
std::wstring executable_stem() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return L"";
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    size_t name = path.find_last_of(L"\\/");
    std::wstring stem = path.substr(name == std::wstring::npos ? 0 : name + 1);
    size_t dot = stem.rfind(L'.');
    return dot == std::wstring::npos || dot == 0 ? stem : stem.substr(0, dot);
}

void replace_text(LPCWSTR& slot, const wchar_t* text) {
    // free does nothing on null. Each slot owns its own copy, or null.
    std::free(const_cast<wchar_t*>(slot));
    slot = text ? _wcsdup(text) : nullptr;
}

// The command line after the program's own name, as a WinMain entry receives it.
LPWSTR arguments_of(LPWSTR line) {
    // Skips the program name, which may be quoted and contain spaces, then the blanks after it.
    // "\"My Tool.exe\" -x" gives "-x".
    bool quoted = false;
    for (; *line && (quoted || (*line != L' ' && *line != L'\t')); ++line)
        if (*line == L'"') quoted = !quoted;
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// CWinApp

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCWSTR appName) {
    if (appName) m_pszAppName = _wcsdup(appName);
    auto* state = AfxGetModuleState();
    state->m_pCurrentWinApp = this;
    // The instance handle comes from the module state; SetCurrentHandles may replace it.
    m_hInstance = state->m_hCurrentInstanceHandle;
    // The application object is its thread's object, also when a plain thread object was
    // made first.
    this_thread().thread = this;
}

CWinApp::~CWinApp() {
    auto* state = AfxGetModuleState();
    // The module state's pointers are cleared only while they still point here, so nothing refers
    // to the freed name.
    if (state->m_pCurrentWinApp == this) state->m_pCurrentWinApp = nullptr;
    if (state->m_lpszCurrentAppName == m_pszAppName) state->m_lpszCurrentAppName = nullptr;
    replace_text(m_pszAppName, nullptr);
    replace_text(m_pszExeName, nullptr);
    replace_text(m_pszProfileName, nullptr);
    replace_text(m_pszRegistryKey, nullptr);
}

void CWinApp::SetCurrentHandles(HINSTANCE instance) {
    auto* state = AfxGetModuleState();
    if (instance) {
        m_hInstance = instance;
        // The resource handle follows the new instance only if it still equalled the old instance,
        // so a separately set resource module is kept.
        if (state->m_hCurrentResourceHandle == state->m_hCurrentInstanceHandle) state->m_hCurrentResourceHandle = instance;
        state->m_hCurrentInstanceHandle = instance;
    }
    std::wstring stem = executable_stem();
    // Only unset names get defaults: the executable stem for both names, and the stem plus ".INI"
    // for the profile, e.g. "Tool.INI".
    if (m_pszExeName == nullptr) replace_text(m_pszExeName, stem.c_str());
    if (m_pszAppName == nullptr) replace_text(m_pszAppName, stem.c_str());
    if (m_pszProfileName == nullptr) replace_text(m_pszProfileName, (stem + L".INI").c_str());
    // The module state shares the application's own string; the destructor clears that pointer.
    state->m_lpszCurrentAppName = m_pszAppName;
}

void CWinApp::SetRegistryKey(LPCWSTR key) {
    replace_text(m_pszRegistryKey, key);
    // With a registry key the settings live under the application's name.
    replace_text(m_pszProfileName, m_pszAppName);
}

int CWinApp::ExitInstance() { return m_nExitCode; }

void CWinApp::DoEnableModeless(BOOL) {}

int CWinApp::DoMessageBox(LPCWSTR prompt, UINT type, UINT) {
    HWND top = nullptr;
    HWND owner = CWnd::GetSafeOwner_(nullptr, &top);
    DoEnableModeless(FALSE);
    // Modeless windows are disabled around the box, and a top-level window reported through TOP is
    // enabled again afterwards.
    int result = ::MessageBoxW(owner, prompt, m_pszAppName, classlib::message_box_style(type, owner));
    if (top) ::EnableWindow(top, TRUE);
    DoEnableModeless(TRUE);
    return result;
}

void CWinApp::BeginWaitCursor() {
    // Only the first, outermost Begin saves the cursor it replaces; nested ones just set the wait
    // cursor again.
    if (m_nWaitCursorCount++ == 0) m_hcurWaitCursorRestore = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    else ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
}

void CWinApp::EndWaitCursor() {
    // An unmatched End is ignored, so the count never goes below zero. The last End restores the
    // saved cursor, or the arrow when none was saved.
    if (m_nWaitCursorCount == 0) return;
    if (--m_nWaitCursorCount == 0) ::SetCursor(m_hcurWaitCursorRestore ? m_hcurWaitCursorRestore : ::LoadCursorW(nullptr, IDC_ARROW));
}

void CWinApp::RestoreWaitCursor() {
    if (m_nWaitCursorCount > 0) ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
}

CWaitCursor::CWaitCursor() {
    // With no application object the cursor is set directly, without nesting.
    if (CWinApp* app = AfxGetApp()) app->BeginWaitCursor();
    else ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
}

CWaitCursor::~CWaitCursor() {
    if (CWinApp* app = AfxGetApp()) app->EndWaitCursor();
    else ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
}

void CWaitCursor::Restore() {
    if (CWinApp* app = AfxGetApp()) app->RestoreWaitCursor();
}


// Always answers TRUE; with no application object it does nothing.
BOOL AfxWinInit(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int show) {
    if (CWinApp* app = AfxGetApp()) {
        app->m_lpCmdLine = commandLine;
        app->m_nCmdShow = show;
        app->SetCurrentHandles(instance);
    }
    return TRUE;
}

int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
    // The entry point is a boundary the system calls: nothing unwinds out of it.
    try {
        CWinThread* thread = AfxGetThread();
        CWinApp* app = AfxGetApp();
        if (thread == nullptr || !AfxWinInit(instance, previous, commandLine, show)) return -1;
        if (app && !app->InitApplication()) return -1;
        // When InitInstance fails, a created main window is destroyed and ExitInstance's code is
        // returned. Otherwise the message loop's code is returned.
        if (!thread->InitInstance()) {
            if (thread->m_pMainWnd && thread->m_pMainWnd->m_hWnd) thread->m_pMainWnd->DestroyWindow();
            return thread->ExitInstance();
        }
        return thread->Run();
    } catch (...) {
        // Any exception is passed on with no message, and the exit code is -1.
        AfxProcessWndProcException(std::current_exception(), nullptr);
        return -1;
    }
}

// The program's entry: the class library's. It is defined beside CWinApp, so that every
// program with an application object has it.
extern "C" int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR, int show) {
    // The received command line is ignored and the wide one is taken, with the program's name
    // skipped.
    return AfxWinMain(instance, previous, arguments_of(::GetCommandLineW()), show);
}

extern "C" int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR, int show) {
    // The ANSI entry gets the same Unicode arguments as the wide entry.
    return AfxWinMain(instance, previous, arguments_of(::GetCommandLineW()), show);
}
