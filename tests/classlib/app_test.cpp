// The small test application built on the class library: its application object, a modal
// dialog from a template with a child page, message maps, data exchange and the exception
// barrier.
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/handles.h"
#include "classlib/classlib.h"

namespace {

// What the static initialisers did, in the order they ran.
std::vector<std::string>& init_log() {
    // A function-local static is built on its first call, so the log exists before whichever
    // static initialiser below runs first, whatever order they run in.
    static std::vector<std::string> log;
    return log;
}

// Declared first in this file but without a level: it runs after every ordered entry.
struct unordered_entry {
    // Has no CLASSLIB_INIT level, so the test of the order expects its entry last.
    unordered_entry() { init_log().push_back("unordered"); }
} unordered_init;

// Placed at the extensions level, which the order test expects after the application and before
// the unordered entry.
struct extension_entry {
    extension_entry() { init_log().push_back("extensions"); }
} extension_init CLASSLIB_INIT(CLASSLIB_INIT_EXTENSIONS);

// Records what the class library calls on it instead of acting, so that the tests can check the
// calls afterwards; being the single global application, its records are shared by every test and
// cleared by the fixture.
class CTestApp : public CWinApp {
public:
    CTestApp() { init_log().push_back("application"); }

    // Answers whatever the test set in m_bInitResult; with false the entry point ends at once
    // instead of entering its message loop.
    BOOL InitInstance() override {
        m_bInitInstanceRan = true;
        return m_bInitResult;
    }
    // Pushes "app" before handing on, and the trail then shows "edit", "page", "frame": the
    // application's hook is entered before the windows' own, which follow from the target up to
    // the frame.
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_KEYDOWN) m_trail.push_back("app");
        return CWinApp::PreTranslateMessage(msg);
    }
    // Rethrows the captured exception only to read its text; the message's code is kept, or 0 when
    // no message came with the exception, and 0 is answered as the message's result so the dialog
    // goes on.
    LRESULT ProcessWndProcException(std::exception_ptr error, const MSG* msg) override {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            m_errors.push_back(e.what());
        }
        m_errorMessage = msg ? msg->message : 0;
        return 0;
    }
    // Records the prompt and answers IDOK without showing anything, so that a failed check cannot
    // block a test on a box.
    int DoMessageBox(LPCWSTR prompt, UINT, UINT) override {
        m_boxes.push_back(prompt);
        return IDOK;
    }

    bool m_bInitResult = false;
    bool m_bInitInstanceRan = false;
    std::vector<std::string> m_trail;
    std::vector<std::string> m_errors;
    UINT m_errorMessage = 0;
    std::vector<std::wstring> m_boxes;
};

// Declared after the two entries above it, yet logged second, after the processor check, because
// of its level.
CTestApp theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

// Declared last of the three ordered entries, yet the order test expects it to run first.
struct processor_check_entry {
    processor_check_entry() { init_log().push_back("processor check"); }
} processor_check_init CLASSLIB_INIT(CLASSLIB_INIT_PROCESSOR_CHECK);

CTestApp& app() { return theApp; }

// Private messages above WM_APP, so that they cannot collide with system messages.
constexpr UINT WM_RUN_STEP = WM_APP + 1;
constexpr UINT WM_FINISH = WM_APP + 2;

// An edit that notes every key message that reaches its PreTranslateMessage.
class CTrailEdit : public CEdit {
public:
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_KEYDOWN) app().m_trail.push_back("edit");
        return CEdit::PreTranslateMessage(msg);
    }
};

// Child page from template 101, placed inside the frame by the frame's OnInitDialog.
class CTestPage : public CDialog {
public:
    CTestPage() : CDialog(101) {}
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_KEYDOWN) app().m_trail.push_back("page");
        return CDialog::PreTranslateMessage(msg);
    }
    // Binds control 1101 to m_edit, so that a key posted to that control passes through
    // CTrailEdit's PreTranslateMessage.
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 1101, m_edit); }

    CTrailEdit m_edit;
};

// The frame runs a list of steps, one per posted message, so each step is handled by the
// modal loop like any other message; the last step ends the dialog.
class CTestFrame : public CDialog {
public:
    CTestFrame() : CDialog(100) {}

    // The base call runs first, since it loads the members into the controls; the first step is
    // posted rather than called, so that it runs from the modal loop with the dialog and its page
    // already made.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_page.Create(101, this);
        m_page.SetWindowPos(nullptr, 200, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
        PostMessage(WM_RUN_STEP);
        return TRUE;
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_KEYDOWN) app().m_trail.push_back("frame");
        return CDialog::PreTranslateMessage(msg);
    }
    // The order matters: once DDV_MaxChars fails, the checkbox and radio exchanges after it do not
    // run, so with "toolong" (7 characters, over 5) m_bChecked keeps its old value.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, 1001, m_strName);
        DDV_MaxChars(dx, m_strName, 5);
        DDX_Check(dx, 1002, m_bChecked);
        // 1004 starts the radio group: index 0 is 1004, 1 is 1005 and -1 is none; loading 1 checks
        // 1005, and saving with 1004 checked gives 0.
        DDX_Radio(dx, 1004, m_nChoice);
    }

    // Run in order, one per WM_RUN_STEP; m_nextStep is the index of the next one to run.
    std::vector<std::function<void(CTestFrame&)>> m_steps;
    size_t m_nextStep = 0;
    CTestPage m_page;
    CString m_strName;
    int m_bChecked = 0;
    int m_nChoice = -1;
    // Raised before OnThrow throws, so the count shows how often the handler was entered although
    // each entry failed.
    int m_nThrowClicks = 0;

protected:
    // A message that a step posts is queued before the WM_RUN_STEP posted after the step, so it is
    // handled before the next step runs; with no steps left the dialog ends with 42, so a test
    // that sees another result knows something else ended it.
    LRESULT OnRunStep(WPARAM, LPARAM) {
        if (m_nextStep < m_steps.size()) {
            m_steps[m_nextStep++](*this);
            PostMessage(WM_RUN_STEP);
        } else {
            EndDialog(42);
        }
        return 0;
    }
    void OnThrow() {
        ++m_nThrowClicks;
        throw std::runtime_error("handler failed");
    }
    DECLARE_MESSAGE_MAP()
};

// Ties the step message and the click of button 1003 to the frame's handlers.
BEGIN_MESSAGE_MAP(CTestFrame, CDialog)
    ON_MESSAGE(WM_RUN_STEP, &CTestFrame::OnRunStep)
    ON_BN_CLICKED(1003, &CTestFrame::OnThrow)
END_MESSAGE_MAP()

CString control_text(CWnd& wnd, int id) {
    CString text;
    wnd.GetDlgItemText(id, text);
    return text;
}

// Clears the shared records of the global application before each test, and afterwards drops
// m_pMainWnd, which a test may point at a frame on its own stack.
class ModalDialog : public testing::Test {
protected:
    void SetUp() override {
        app().m_trail.clear();
        app().m_errors.clear();
        app().m_boxes.clear();
    }
    void TearDown() override { app().m_pMainWnd = nullptr; }
};

TEST_F(ModalDialog, KeyMessagesPassPreTranslateFromTheTargetUpToTheFrame) {
    CTestFrame frame;
    app().m_pMainWnd = &frame;
    frame.m_steps.push_back([](CTestFrame& f) {
        ::PostMessageW(f.m_page.m_edit.m_hWnd, WM_KEYDOWN, VK_F5, 0);
    });
    // Gives the queued key time to pass before the frame ends.
    frame.m_steps.push_back([](CTestFrame&) {});  // the key is handled before this step
    EXPECT_EQ(frame.DoModal(), 42);
    EXPECT_EQ(app().m_trail, (std::vector<std::string>{"app", "edit", "page", "frame"}));
    // The window is gone and the main-window pointer with it.
    EXPECT_EQ(frame.m_hWnd, nullptr);
    EXPECT_EQ(app().m_pMainWnd, nullptr);
    EXPECT_EQ(frame.m_page.m_edit.m_hWnd, nullptr);
}

// The members start as "abc", checked and choice 1, and the step records what the controls showed
// before it changes them.
TEST_F(ModalDialog, UpdateDataLoadsAndSavesTheMembers) {
    CTestFrame frame;
    frame.m_strName = L"abc";
    frame.m_bChecked = 1;
    frame.m_nChoice = 1;
    struct seen {
        CString name;
        UINT checked = 0, first = 0, second = 0;
    } loaded;
    frame.m_steps.push_back([&](CTestFrame& f) {
        // OnInitDialog loaded the members into the controls.
        loaded = {control_text(f, 1001), f.IsDlgButtonChecked(1002), f.IsDlgButtonChecked(1004), f.IsDlgButtonChecked(1005)};
        f.SetDlgItemText(1001, L"xyz");
        f.CheckDlgButton(1002, BST_UNCHECKED);
        f.CheckRadioButton(1004, 1005, 1004);
        // Saving direction: the controls' new values go back into the members checked after
        // DoModal.
        EXPECT_TRUE(f.UpdateData(TRUE));
    });
    EXPECT_EQ(frame.DoModal(), 42);
    EXPECT_EQ(loaded.name, L"abc");
    EXPECT_EQ(loaded.checked, static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(loaded.first, static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(loaded.second, static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(frame.m_strName, L"xyz");
    EXPECT_EQ(frame.m_bChecked, 0);
    EXPECT_EQ(frame.m_nChoice, 0);
    EXPECT_TRUE(app().m_boxes.empty());
}

TEST_F(ModalDialog, TooLongTextFailsTheCheckWithAMessageAndStopsTheExchange) {
    CTestFrame frame;
    frame.m_bChecked = 1;
    BOOL saved = TRUE;
    HWND focus = nullptr, edit = nullptr;
    frame.m_steps.push_back([&](CTestFrame& f) {
        f.SetDlgItemText(1001, L"toolong");
        f.CheckDlgButton(1002, BST_UNCHECKED);
        // With 7 characters against a limit of 5, the save fails after one message box.
        saved = f.UpdateData(TRUE);
        // Taken right after the failure, so it shows that focus was moved to the edit holding the
        // bad text.
        focus = ::GetFocus();
        edit = ::GetDlgItem(f, 1001);
    });
    EXPECT_EQ(frame.DoModal(), 42);
    EXPECT_FALSE(saved);
    EXPECT_EQ(frame.m_bChecked, 1);  // the exchanges after the failed check did not run
    EXPECT_EQ(focus, edit);
    ASSERT_EQ(app().m_boxes.size(), 1u);
    // The box's text names the limit of 5.
    EXPECT_NE(app().m_boxes[0].find(L"5"), std::wstring::npos);
}

// A posted WM_COMMAND and a sent BM_CLICK both reach OnThrow; each exception stops at the
// application's barrier, and the dialog still reaches its end with 42.
TEST_F(ModalDialog, ExceptionInAHandlerStopsAtTheBarrierAndTheDialogGoesOn) {
    CTestFrame frame;
    frame.m_steps.push_back([](CTestFrame& f) {
        f.PostMessage(WM_COMMAND, MAKEWPARAM(1003, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(f, 1003)));
    });
    frame.m_steps.push_back([](CTestFrame& f) { f.SendDlgItemMessage(1003, BM_CLICK); });
    EXPECT_EQ(frame.DoModal(), 42);  // the steps after the failures still ran
    EXPECT_EQ(frame.m_nThrowClicks, 2);
    EXPECT_EQ(app().m_errors, (std::vector<std::string>{"handler failed", "handler failed"}));
    // The message recorded with the last failure.
    EXPECT_EQ(app().m_errorMessage, static_cast<UINT>(WM_COMMAND));
}

// The default OK handling saves the controls, so m_strName takes "fine", and ends with IDOK; the
// second step failing the test shows the dialog ended first.
TEST_F(ModalDialog, OkSavesTheDataAndEndsWithIdOk) {
    CTestFrame frame;
    frame.m_steps.push_back([](CTestFrame& f) {
        f.SetDlgItemText(1001, L"fine");
        f.PostMessage(WM_COMMAND, IDOK);
    });
    frame.m_steps.push_back([](CTestFrame&) { ADD_FAILURE() << "the dialog should have ended"; });
    EXPECT_EQ(frame.DoModal(), IDOK);
    EXPECT_EQ(frame.m_strName, L"fine");
}

// Template 999 is not among the executable's resources, so the dialog cannot be made.
TEST_F(ModalDialog, MissingTemplateAnswersMinusOne) {
    CDialog dialog(999);
    EXPECT_EQ(dialog.DoModal(), -1);
}

// Each case creates page 102 inside the frame and acts on it; the frame, not the page, must end
// with the result, which differs from the 42 the frame ends with once its steps run out.
TEST_F(ModalDialog, ChildPagesOkAndCancelGoToTheDialogThatHoldsThem) {
    struct {
        const char* what;
        void (*act)(CDialog& page);
        INT_PTR result;
    } cases[] = {
        {"Escape in the page's multi-line edit",
         [](CDialog& page) {
             HWND edit = ::GetDlgItem(page, 1201);
             ::SetFocus(edit);
             ::PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0);
         },
         IDCANCEL},
        {"WM_CLOSE to the page", [](CDialog& page) { page.PostMessage(WM_CLOSE); }, IDCANCEL},
        {"Cancel of the page", [](CDialog& page) { page.SendMessage(WM_COMMAND, IDCANCEL); }, IDCANCEL},
        {"OK of the page", [](CDialog& page) { page.SendMessage(WM_COMMAND, IDOK); }, IDOK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTestFrame frame;
        CDialog page;
        frame.m_steps.push_back([&](CTestFrame& f) {
            // An ASSERT here returns only from the step, so a failed Create lets the frame run on
            // to 42, which the result check then reports.
            ASSERT_TRUE(page.Create(102, &f));
            c.act(page);
        });
        // Steps that leave the frame time to see the page's command; after them the frame
        // would end with 42.
        frame.m_steps.push_back([](CTestFrame&) {});
        frame.m_steps.push_back([](CTestFrame&) {});
        EXPECT_EQ(frame.DoModal(), c.result);
    }
}

// A dialog whose first exchange fails: a check that fails on loading, or a control that
// the template does not have.
class CFailingLoadDialog : public CDialog {
public:
    // Uses the frame's template 100, which has no control 4242.
    explicit CFailingLoadDialog(bool missingControl) : CDialog(100), m_bMissingControl(missingControl) {}
    void DoDataExchange(CDataExchange* dx) override {
        // Asking for control 4242 throws, while Fail ends the exchange without an exception.
        if (m_bMissingControl) DDX_Text(dx, 4242, m_strValue);
        else dx->Fail();
    }
    bool m_bMissingControl;
    CString m_strValue;
};

// Either failure on loading makes DoModal answer -1 with no window left; only the missing
// control's exception reaches the barrier, so the error count is 1 or 0.
TEST_F(ModalDialog, FirstDataExchangeThatFailsEndsTheDialog) {
    for (bool missingControl : {false, true}) {
        SCOPED_TRACE(missingControl ? "missing control" : "failed check");
        CFailingLoadDialog dialog(missingControl);
        EXPECT_EQ(dialog.DoModal(), -1);
        EXPECT_EQ(dialog.m_hWnd, nullptr);
        // The missing control's exception reached the barrier.
        EXPECT_EQ(app().m_errors.size(), missingControl ? 1u : 0u);
        app().m_errors.clear();
    }
}

// --- Where a top-level dialog opens ------------------------------------------------------

// A dialog that may move itself in OnInitDialog.
class CPlacingDialog : public CDialog {
public:
    // Keeps the place to move to; without one the dialog keeps where the library put it.
    CPlacingDialog(UINT templateId, std::optional<POINT> moveTo) : CDialog(templateId), m_moveTo(moveTo) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (m_moveTo) SetWindowPos(nullptr, m_moveTo->x, m_moveTo->y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return TRUE;
    }
    std::optional<POINT> m_moveTo;
};

CRect WindowRect(HWND window) {
    CRect rect;
    ::GetWindowRect(window, &rect);
    return rect;
}

// The work area of the screen that holds the cursor.
CRect CursorWorkArea() {
    POINT cursor{};
    ::GetCursorPos(&cursor);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &monitor);
    return CRect(monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right, monitor.rcWork.bottom);
}

// Top-left corner that centres WINDOW in AREA, rounded down: an area from 0 to 1000 across and a
// window 400 wide give left 300.
POINT CentredIn(const CRect& area, const CRect& window) {
    return {area.left + (area.Width() - window.Width()) / 2, area.top + (area.Height() - window.Height()) / 2};
}

// Answers TRUE only to WM_INITDIALOG, so the raw dialog gets the system's own handling and
// placement, free of the class library.
INT_PTR CALLBACK PlainDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// A dialog that does not place itself opens centred on its owner, or, without one the user
// can see, on the work area of the cursor's screen, and wholly on the screen; one that its
// template (along either axis) or its OnInitDialog places stays where they put it, and a
// child dialog stays where its template puts it in its parent, 0, 0 too.
TEST_F(ModalDialog, TopLevelDialogWithoutAPlaceOfItsOwnOpensCentred) {
    const CRect work = CursorWorkArea();
    // A bare popup STATIC window as an owner of a chosen place and size, shown or hidden.
    const auto owner = [](int x, int y, int w, int h, bool visible) {
        return ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | (visible ? WS_VISIBLE : 0), x, y, w, h, nullptr,
                                 nullptr, nullptr, nullptr);
    };
    // Where the system itself puts a template without an owner.
    const auto systemPlace = [](UINT templateId) {
        // Made with the raw Win32 call and destroyed at once; only its place is kept, as the
        // expected corner.
        HWND plain = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), nullptr,
                                          PlainDialogProc, 0);
        EXPECT_NE(plain, nullptr);
        const CRect place = WindowRect(plain);
        ::DestroyWindow(plain);
        return place;
    };

    // Which place each case expects, worked out after the dialog is made from its real size.
    enum class Expect {
        centred_on_work_area, centred_on_owner, in_the_corner, at_moved_place, at_system_place, at_parent_origin
    };
    const struct {
        const char* what;
        UINT templateId;
        HWND owner;
        std::optional<POINT> moveTo;
        Expect expect;
    } cases[] = {
        {"no owner", 100, nullptr, std::nullopt, Expect::centred_on_work_area},
        {"an owner", 100, owner(work.left + 40, work.top + 30, 500, 400, true), std::nullopt, Expect::centred_on_owner},
        {"an owner in the corner", 100, owner(work.right - 60, work.bottom - 50, 200, 150, true), std::nullopt,
         Expect::in_the_corner},
        {"a hidden owner", 100, owner(work.left, work.top, 200, 150, false), std::nullopt, Expect::centred_on_work_area},
        {"placed by its OnInitDialog", 100, nullptr, POINT{work.left + 7, work.top + 9}, Expect::at_moved_place},
        {"placed by its template", 103, nullptr, std::nullopt, Expect::at_system_place},
        {"placed across only by its template", 104, nullptr, std::nullopt, Expect::at_system_place},
        {"placed down only by its template", 105, nullptr, std::nullopt, Expect::at_system_place},
        {"a child at 0, 0", 101, owner(work.left + 40, work.top + 30, 500, 400, true), std::nullopt,
         Expect::at_parent_origin},
    };
    // Each dialog is made modeless, so its place can be read without a modal loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPlacingDialog dialog(c.templateId, c.moveTo);
        // FromHandle of a null owner gives the dialog no owner.
        ASSERT_TRUE(dialog.Create(c.templateId, CWnd::FromHandle(c.owner)));
        const CRect rect = WindowRect(dialog.m_hWnd);
        POINT expected{};
        switch (c.expect) {
        case Expect::centred_on_work_area: expected = CentredIn(work, rect); break;
        case Expect::centred_on_owner: expected = CentredIn(WindowRect(c.owner), rect); break;
        // Centring on an owner 60 by 50 from the work area's bottom-right corner would push the
        // dialog off the screen, so it is expected flush with that corner instead.
        case Expect::in_the_corner: expected = {work.right - rect.Width(), work.bottom - rect.Height()}; break;
        case Expect::at_moved_place: expected = *c.moveTo; break;
        case Expect::at_system_place: {
            const CRect place = systemPlace(c.templateId);
            expected = {place.left, place.top};
            break;
        }
        // Starts from 0, 0 and turns the owner's client origin into screen coordinates.
        case Expect::at_parent_origin: ::ClientToScreen(c.owner, &expected); break;
        }
        EXPECT_EQ(rect.left, expected.x);
        EXPECT_EQ(rect.top, expected.y);
        dialog.DestroyWindow();
        // The dialog is destroyed before its owner.
        if (c.owner) ::DestroyWindow(c.owner);
    }
}

// A modal frame with no owner: its rectangle is taken from the first step, while it is showing,
// and must be centred on the cursor's work area.
TEST_F(ModalDialog, ModalDialogOpensCentred) {
    CTestFrame frame;
    CRect shown;
    frame.m_steps.push_back([&](CTestFrame& f) { f.GetWindowRect(&shown); });
    EXPECT_EQ(frame.DoModal(), 42);
    const POINT expected = CentredIn(CursorWorkArea(), shown);
    EXPECT_EQ(shown.left, expected.x);
    EXPECT_EQ(shown.top, expected.y);
}

// Levels go processor check, application, extensions, then unordered entries, whatever the
// declaration order in the source.
TEST(StaticInitialisers, RunInTheOrderOfTheirLevelsNotOfTheSource) {
    EXPECT_EQ(init_log(), (std::vector<std::string>{"processor check", "application", "extensions", "unordered"}));
}

// The entry point must answer 0 and return, since a false InitInstance ends it before Run.
TEST(EntryPoint, CallsInitInstanceAndEndsWhenItAnswersFalse) {
    app().m_bInitResult = false;
    app().m_bInitInstanceRan = false;
    // Run() would wait for messages: returning at all shows that it was not entered.
    EXPECT_EQ(AfxWinMain(::GetModuleHandleW(nullptr), nullptr, const_cast<LPWSTR>(L""), SW_HIDE), 0);
    EXPECT_TRUE(app().m_bInitInstanceRan);
    // The entry point named the application after the executable.
    ASSERT_NE(app().m_pszAppName, nullptr);
    // The name the entry point derives from the executable's file name, without its extension.
    EXPECT_STREQ(app().m_pszAppName, L"classlib_app_test");
    EXPECT_EQ(AfxGetAppName(), app().m_pszAppName);
}

// Starts a separate executable lying next to this one and expects its exit code 7; the code stays
// 0xBEEF if the child does not end within 60 seconds.
TEST(EntryPoint, GraphicalProgramWithoutMainRunsInitInstanceAndEnds) {
    wchar_t exe[MAX_PATH];
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring child = std::filesystem::path(exe).replace_filename(L"classlib_entry_child.exe").wstring();
    // CreateProcessW may write to its command-line buffer, so the quoted line is passed as a
    // writable string.
    std::wstring line = L"\"" + child + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    tvx::unique_process_information process;
    ASSERT_TRUE(
        ::CreateProcessW(child.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, process.put()));
    DWORD code = 0xBEEF;
    if (::WaitForSingleObject(process.process(), 60000) == WAIT_OBJECT_0) ::GetExitCodeProcess(process.process(), &code);
    EXPECT_EQ(code, 7u);
}

TEST(Application, IsTheCurrentApplicationAndThread) {
    EXPECT_EQ(AfxGetApp(), &theApp);
    EXPECT_EQ(AfxGetThread(), &theApp);
    EXPECT_EQ(AfxGetModuleState()->m_pCurrentWinApp, &theApp);
    EXPECT_EQ(AfxGetInstanceHandle(), ::GetModuleHandleW(nullptr));
}

// String 200 exists only in the executable, so looking it up through kernel32 gives an empty
// string; setting a null handle sends lookups back to the executable.
TEST(Application, ResourceHandleIsTheExecutableUntilReplaced) {
    EXPECT_EQ(AfxGetResourceHandle(), ::GetModuleHandleW(nullptr));
    HMODULE other = ::GetModuleHandleW(L"kernel32.dll");
    AfxSetResourceHandle(other);
    EXPECT_EQ(AfxGetResourceHandle(), other);
    EXPECT_TRUE(CString(MAKEINTRESOURCEW(200)).IsEmpty());  // looked up in the other module
    AfxSetResourceHandle(nullptr);
    EXPECT_EQ(CString(MAKEINTRESOURCEW(200)), L"Loaded text");
}

// The numbered form loads string 200 first; both forms reach the application's DoMessageBox, which
// records the prompts in order.
TEST(Application, MessageBoxGoesThroughTheApplicationObject) {
    app().m_boxes.clear();
    EXPECT_EQ(AfxMessageBox(200), IDOK);
    EXPECT_EQ(AfxMessageBox(L"plain"), IDOK);
    EXPECT_EQ(app().m_boxes, (std::vector<std::wstring>{L"Loaded text", L"plain"}));
}

}  // namespace
