#pragma once
// The application and thread objects and the class library's global functions. The
// program defines one object of a class derived from CWinApp; the class library's entry
// point constructs nothing itself: it calls that object's InitInstance, runs the message
// loop only when InitInstance answers TRUE, and ends the process otherwise.
#include <exception>

#include <windows.h>

#include "classlib/cstring.h"
#include "classlib/init_order.h"
#include "classlib/window.h"

class CWinApp;

class CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread();
    ~CWinThread() override;

    CWnd* m_pMainWnd = nullptr;
    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;

    virtual CWnd* GetMainWnd() { return m_pMainWnd; }
    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance();
    virtual int Run();
    // Offers a message to the window it is for and to each of its ancestors, up to the main
    // window, then to the main window itself; TRUE when one of them took it.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Takes one message from the queue and handles it; FALSE at WM_QUIT.
    virtual BOOL PumpMessage();
    virtual BOOL OnIdle(LONG count);
    // What happens to an exception that reached a window procedure, dialog procedure or the
    // message loop: by default its text goes to the debugger output and the message's
    // result is 0. Never lets the exception through.
    virtual LRESULT ProcessWndProcException(std::exception_ptr error, const MSG* msg);

protected:
    MSG m_msgCur{};
    int m_nExitCode = 0;
};

class CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    // APP_NAME may be null: the entry point then names the application after the executable.
    explicit CWinApp(LPCWSTR appName = nullptr);
    ~CWinApp() override;

    // Texts allocated with malloc (_wcsdup): a caller that replaces one frees the old text
    // with free and stores its own _wcsdup copy.
    LPCWSTR m_pszAppName = nullptr;
    LPCWSTR m_pszExeName = nullptr;
    LPCWSTR m_pszProfileName = nullptr;
    LPCWSTR m_pszRegistryKey = nullptr;
    HINSTANCE m_hInstance = nullptr;
    LPWSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;

    BOOL InitInstance() override { return TRUE; }
    virtual BOOL InitApplication() { return TRUE; }
    int ExitInstance() override;
    // Switches the application's modeless windows off (FALSE) around a modal window and on
    // again (TRUE).
    virtual void DoEnableModeless(BOOL enable);
    // The box of AfxMessageBox: owned by the safe owner, captioned with the application name.
    virtual int DoMessageBox(LPCWSTR prompt, UINT type, UINT helpId);
    void SetRegistryKey(LPCWSTR key);

    virtual void BeginWaitCursor();
    virtual void EndWaitCursor();
    virtual void RestoreWaitCursor();

    // Sets the instance handle and the default names; called by the entry point.
    void SetCurrentHandles(HINSTANCE instance);

protected:
    DECLARE_MESSAGE_MAP()

private:
    int m_nWaitCursorCount = 0;
    HCURSOR m_hcurWaitCursorRestore = nullptr;
};

namespace classlib {
// The state of the executable's module: its application object, instance and resource
// handles and the current application name.
struct module_state {
    CWinApp* m_pCurrentWinApp = nullptr;
    HINSTANCE m_hCurrentInstanceHandle = nullptr;
    HINSTANCE m_hCurrentResourceHandle = nullptr;
    LPCWSTR m_lpszCurrentAppName = nullptr;
};
}  // namespace classlib

classlib::module_state* AfxGetModuleState() noexcept;
CWinApp* AfxGetApp() noexcept;
CWinThread* AfxGetThread() noexcept;
CWnd* AfxGetMainWnd() noexcept;
// The executable's instance handle (also during the static initialisers).
HINSTANCE AfxGetInstanceHandle() noexcept;
// The module the class library loads string tables, dialogs, menus and bitmaps from; the
// executable unless AfxSetResourceHandle chose another.
HINSTANCE AfxGetResourceHandle() noexcept;
void AfxSetResourceHandle(HINSTANCE resources) noexcept;
LPCWSTR AfxGetAppName() noexcept;

namespace classlib {
// How the boxes of AfxMessageBox are styled: a function of the caller's MB_* style and the
// box's owner (null when none) that answers the style the box is shown with. A platform
// layer's conventions (an icon by button set, the reading order) come in here, set once at
// start-up; without a rule the style is used as it is given.
using message_box_style_rule = UINT (*)(UINT type, HWND owner);
void set_message_box_style_rule(message_box_style_rule rule) noexcept;
// The style of a box of TYPE owned by OWNER under the rule in force.
UINT message_box_style(UINT type, HWND owner);
}  // namespace classlib

// A box with the application name as caption; PROMPT may be a MAKEINTRESOURCE string id.
int AfxMessageBox(LPCWSTR prompt, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = UINT(-1));
// The message loop's offer of a message to the thread object, else to the target window and
// its ancestors.
BOOL AfxPreTranslateMessage(MSG* msg);
BOOL AfxPumpMessage();
// The class library's entry point.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);
BOOL AfxWinInit(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);

// The wait cursor for the object's lifetime.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore();
};
