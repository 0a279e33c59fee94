// The wizard's frame and pages in process: the page flow in quick and advanced mode, the
// confirmation of Exit, the language switch re-texting every page, the about item, the
// layout growth, the folder pages' data and their refusal of unusable folders, the frame
// during the installation run, and the folder dialogs of the Browse buttons (only ever
// cancelled: Wine's dialog ends OK with whatever its tree happens to select).
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include "base/language.h"
#include "base/messages.h"
#include "base/dialogs.h"
#include "base/shell.h"
#include "base/version_info.h"
#include "base/window.h"
#include "classlib/classlib.h"
#include "installer/install_app.h"
#include "installer/install_dlg.h"
#include "installer/install_run.h"
#include "installer/setup_config.h"
#include "installer/wizard_pages.h"
#include "resources/resource.h"
#include "package_image.h"
#include "support/scoped_override.h"

namespace {

// The application object of the test program: message boxes are answered from a list
// (No, or OK, when it is empty) and noted; exceptions that reach a window are counted.
class CWizardTestApp : public CInstallApp {
public:
    // `Box` holds one message box the wizard asked, with its prompt and its style flags as passed.
    struct Box {
        std::wstring text;
        UINT type;
    };
    std::vector<Box> m_boxes;
    // Answers are consumed front first, one per box. Tests queue them before the box opens.
    std::deque<int> m_answers;
    int m_nExceptions = 0;

    // A null prompt is noted as an empty text.
    int DoMessageBox(LPCWSTR prompt, UINT type, UINT) override {
        m_boxes.push_back({prompt ? prompt : L"", type});
        if (!m_answers.empty()) {
            int answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        }
        // `MB_TYPEMASK` isolates the button set. An unanswered Yes/No question therefore gets No,
        // so a confirmation of Exit keeps the wizard open unless a test queued Yes.
        return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
    }
    // The exception is counted and swallowed with 0, so the window goes on. `TearDown` fails any
    // test that leaves the count above zero.
    LRESULT ProcessWndProcException(std::exception_ptr, const MSG*) override {
        ++m_nExceptions;
        return 0;
    }
};

// This is the one application object. It is global, so the fixture resets its fields before each
// test or case instead of building a new one.
CWizardTestApp testApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

// ASCII characters are kept and all others become `'?'`, which keeps trace messages readable. For
// example, a Cyrillic folder name shows as question marks.
std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// The text is read into a 1024-character buffer, so a longer control text comes back cut and would
// not compare equal.
std::wstring ItemText(HWND parent, int id) {
    wchar_t text[1024] = {};
    ::GetDlgItemTextW(parent, id, text, static_cast<int>(std::size(text)));
    return text;
}

std::wstring WindowText(HWND window) {
    wchar_t text[1024] = {};
    ::GetWindowTextW(window, text, static_cast<int>(std::size(text)));
    return text;
}

// `IsWindowEnabled` returns nonzero for enabled, so the comparison turns it into a plain `bool`.
bool ItemEnabled(HWND parent, int id) { return ::IsWindowEnabled(::GetDlgItem(parent, id)) != FALSE; }

// A click on button ID of DIALOG (the frame or a page), as the button sends it.
void Click(HWND dialog, int id) {
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// The result is empty when the shell cannot name the folder. `FALSE` asks the shell not to create
// it.
std::wstring SpecialFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    return ::SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE) ? path : L"";
}

// `GetSystemMenu` with `FALSE` returns the window's current system menu, so the text read includes
// any change the wizard made to it.
std::wstring MenuText(HWND window, UINT command) {
    wchar_t text[256] = {};
    ::GetMenuStringW(::GetSystemMenu(window, FALSE), command, text, static_cast<int>(std::size(text)), MF_BYCOMMAND);
    return text;
}

// The frame with its installation run replaced.
class CTestWizard : public CInstallDlg {
public:
    // Without `m_run`, a run counts as failed. `m_nRuns` counts every call, including one that
    // might start inside another.
    std::function<bool(CTestWizard&)> m_run;
    int m_nRuns = 0;

protected:
    bool RunInstallation() override {
        ++m_nRuns;
        return m_run ? m_run(*this) : false;
    }
};

class Wizard : public testing::Test {
protected:
    // Every application field the wizard reads or the tests change is reset here. Tests with
    // several cases call `SetUp` and `TearDown` themselves around each case.
    void SetUp() override {
        tvx::set_language(tvx::language::english);
        testApp.m_nInstallState = NewInstall;
        testApp.m_strInstalledVersion.Empty();
        testApp.m_strInstallPath = L"C:\\Program Files\\Tarvex\\Verandel 7";
        testApp.m_strShortcutPath = CString(SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Tarvex\\Verandel 7");
        testApp.m_bMenuShortcut = true;
        testApp.m_bDesktopShortcut = true;
        testApp.m_bAdvanced = false;
        testApp.m_bDone = false;
        testApp.m_bRunFailed = false;
        testApp.m_nChosenLanguage = -1;
        testApp.m_boxes.clear();
        testApp.m_answers.clear();
        testApp.m_nExceptions = 0;
    }
    // Exceptions are checked before the wizard is destroyed. English is put back so the next test
    // starts in it.
    void TearDown() override {
        EXPECT_EQ(testApp.m_nExceptions, 0) << "an exception reached a window";
        testApp.m_nExceptions = 0;
        wizard_.reset();
        testApp.m_pMainWnd = nullptr;
        tvx::set_language(tvx::language::english);
    }

    // The wizard as a modeless window, made the main window as the start-up does.
    CTestWizard& Open() {
        // `Open` replaces any earlier wizard, destroying it, and builds the new one modeless from
        // its template.
        wizard_ = std::make_unique<CTestWizard>();
        EXPECT_TRUE(wizard_->Create(IDD_INSTALL_DIALOG));
        testApp.m_pMainWnd = wizard_.get();
        return *wizard_;
    }
    HWND Page(int page) const { return wizard_->GetPage(page)->m_hWnd; }

    std::unique_ptr<CTestWizard> wizard_;
    // The reading direction a test may switch, put back after it.
    tvx_test::scoped_override<bool> rightToLeft_{tvx::current_language().right_to_left};
};

// --- Running the wizard modally ---------------------------------------------------------

std::function<void()>* modal_script = nullptr;
// These globals link `RunModal` to its timer callbacks. The thread timers are set without a window
// and carry no other context.
CInstallDlg* modal_wizard = nullptr;
UINT_PTR script_timer = 0;
UINT_PTR end_timer = 0;

// If the script left the wizard open, `EndLeftOpen` ends it with -2, a result no button gives.
// This lets a test tell "left open" from IDOK and IDCANCEL.
void CALLBACK EndLeftOpen(HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(nullptr, timer);
    end_timer = 0;
    if (modal_wizard && modal_wizard->m_hWnd) modal_wizard->EndDialog(-2);
}

// The timer first fires inside `DoModal`'s loop. While the dialog has no window yet, `RunScript`
// returns and is tried again on the next tick.
void CALLBACK RunScript(HWND, UINT, UINT_PTR timer, DWORD) {
    if (!modal_wizard || !modal_wizard->m_hWnd) return;
    ::KillTimer(nullptr, timer);
    script_timer = 0;
    (*modal_script)();
    // A wizard that the script did not end is ended once its loop comes back here.
    end_timer = ::SetTimer(nullptr, 0, 10, EndLeftOpen);
}

// Runs WIZARD modally with SCRIPT inside its loop; -2 when the script left it open.
INT_PTR RunModal(CInstallDlg& wizard, std::function<void()> script) {
    // The pointer refers to the parameter `script`, which lives until `DoModal` returns and the
    // pointer is cleared.
    modal_script = &script;
    modal_wizard = &wizard;
    testApp.m_pMainWnd = &wizard;
    script_timer = ::SetTimer(nullptr, 0, 10, RunScript);
    // `DoModal` returns whatever the script's clicks ended the wizard with, or -2 from
    // `EndLeftOpen`.
    const INT_PTR result = wizard.DoModal();
    // Whichever timer is still pending is killed, such as the end timer of a script that closed
    // the wizard itself. This keeps it from firing into a later test.
    for (UINT_PTR* timer : {&script_timer, &end_timer}) {
        if (*timer) ::KillTimer(nullptr, *timer);
        *timer = 0;
    }
    modal_wizard = nullptr;
    modal_script = nullptr;
    testApp.m_pMainWnd = nullptr;
    return result;
}

// --- Page flow ----------------------------------------------------------------------------

struct FlowCase {
    const char* what;
    bool advanced;
    // `clicks` and `pages` run in step: `pages[i]` is the page expected after `clicks[i]`.
    std::vector<int> clicks;  // buttons of the frame, in order
    std::vector<int> pages;   // the page shown after each click
};

// In quick mode, Next leads from page 1 to page 4, skipping the two folder pages; Back then
// returns 4 to 1 and 1 to 0. In advanced mode, Next passes through pages 1 to 4 and Back returns
// through each of them.
const FlowCase flow_cases[] = {
    {"quick mode skips the folder pages", false, {IDOK, IDOK, IDC_BACK, IDC_BACK}, {1, 4, 1, 0}},
    {"advanced mode shows every page", true, {IDOK, IDOK, IDOK, IDOK, IDC_BACK, IDC_BACK, IDC_BACK},
     {1, 2, 3, 4, 3, 2, 1}},
};

TEST_F(Wizard, NextAndBackFollowTheInstallationMethod) {
    for (const FlowCase& c : flow_cases) {
        SCOPED_TRACE(c.what);
        // The fixture already ran `SetUp` once; calling it again per case resets the application
        // between cases.
        SetUp();
        CTestWizard& wizard = Open();
        EXPECT_EQ(wizard.GetCurrentPage(), 0);
        EXPECT_FALSE(ItemEnabled(wizard, IDC_BACK));
        for (size_t i = 0; i < c.clicks.size(); ++i) {
            // The radio button is set each time page 1 is shown, before the click that leaves it.
            // The page reads its data only then.
            if (wizard.GetCurrentPage() == 1) {
                // The mode page's radio buttons decide, through its data.
                ::CheckRadioButton(Page(1), IDC_MODE_QUICK, IDC_MODE_ADVANCED, c.advanced ? IDC_MODE_ADVANCED : IDC_MODE_QUICK);
            }
            Click(wizard, c.clicks[i]);
            EXPECT_EQ(wizard.GetCurrentPage(), c.pages[i]) << "after click " << i;
            // After each click, exactly one page, the expected one, carries `WS_VISIBLE`.
            for (int p = 0; p < CInstallDlg::page_count; ++p)
                EXPECT_EQ((::GetWindowLongPtrW(Page(p), GWL_STYLE) & WS_VISIBLE) != 0, p == c.pages[i]) << "page " << p;
        }
        // The chosen mode ends up in the application, where the later tests set it directly.
        EXPECT_EQ(testApp.m_bAdvanced, c.advanced);
        TearDown();
    }
}

TEST_F(Wizard, ButtonTextsFollowThePageAndTheOutcome) {
    CTestWizard& wizard = Open();
    EXPECT_EQ(ItemText(wizard, IDOK), L"Next  >");
    EXPECT_EQ(ItemText(wizard, IDC_BACK), L"<  Back");
    EXPECT_EQ(ItemText(wizard, IDCANCEL), L"Cancel");
    // Two Nexts in the default quick mode reach page 4, where the OK button reads "Install".
    Click(wizard, IDOK);
    Click(wizard, IDOK);
    ASSERT_EQ(wizard.GetCurrentPage(), 4);
    EXPECT_EQ(ItemText(wizard, IDOK), L"Install");
    EXPECT_TRUE(ItemEnabled(wizard, IDC_BACK));
}

// --- The installation run -------------------------------------------------------------------

TEST_F(Wizard, SuccessfulRunLeadsToTheEndPageAndExitWithoutQuestion) {
    // A local wizard is used here, run modally so that Exit can end it and return a result.
    CTestWizard wizard;
    wizard.m_run = [](CTestWizard&) { return true; };
    const INT_PTR result = RunModal(wizard, [&] {
        Click(wizard, IDOK);
        Click(wizard, IDOK);
        Click(wizard, IDOK);  // Install
        // The run happens inside the Install click, so its effects can be checked right after.
        EXPECT_EQ(wizard.m_nRuns, 1);
        EXPECT_TRUE(testApp.m_bDone);
        EXPECT_EQ(wizard.GetCurrentPage(), 4);
        // After a finished run, Back is disabled and Cancel reads "Exit", so the user cannot go
        // back into a completed installation.
        EXPECT_EQ(ItemText(wizard, IDOK), L"Next  >");
        EXPECT_EQ(ItemText(wizard, IDCANCEL), L"Exit");
        EXPECT_FALSE(ItemEnabled(wizard, IDC_BACK));
        Click(wizard, IDOK);
        EXPECT_EQ(wizard.GetCurrentPage(), 5);
        EXPECT_EQ(ItemText(wizard.GetPage(5)->m_hWnd, IDC_INFORMATION), L"Installation is complete.");
        EXPECT_FALSE(ItemEnabled(wizard, IDOK));
        EXPECT_TRUE(ItemEnabled(wizard, IDC_BACK));
        // The OK button is disabled, but a sent `WM_COMMAND` still arrives. The end page must
        // ignore it.
        Click(wizard, IDOK);  // Enter on the end page goes nowhere
        EXPECT_EQ(wizard.GetCurrentPage(), 5);
        Click(wizard, IDCANCEL);
    });
    // Exit after a finished installation ends the wizard with IDOK, without any question box.
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(testApp.m_boxes.empty());
}

// What the runs came to decides the exit code: a failed run, then a successful one.
TEST_F(Wizard, ExitCodeFollowsTheLastRun) {
    CTestWizard& wizard = Open();
    // The exit code is read directly at each step and follows the state of the last run. Three
    // clicks give the failed run, and one more click runs again.
    EXPECT_EQ(testApp.ExitInstance(), 1602);
    bool succeeds = false;
    // `succeeds` is captured by reference, so the second Install click runs with the new value.
    wizard.m_run = [&](CTestWizard&) { return succeeds; };
    Click(wizard, IDOK);
    Click(wizard, IDOK);
    Click(wizard, IDOK);
    EXPECT_EQ(testApp.ExitInstance(), 1603);
    succeeds = true;
    // After a failed run, page 4 still offers Install, so this click starts a second run.
    Click(wizard, IDOK);
    EXPECT_EQ(wizard.m_nRuns, 2);
    EXPECT_EQ(testApp.ExitInstance(), 0);
}

// Wine delivers IDCANCEL to a dialog whose Exit button is disabled, and the run pumps
// messages: nothing of that may end or question the wizard while it installs.
TEST_F(Wizard, CancelEscapeAndCloseAreIgnoredWhileInstalling) {
    CTestWizard& wizard = Open();
    bool checked = false;
    wizard.m_run = [&](CTestWizard& w) {
        EXPECT_TRUE(w.IsInstalling());
        for (int id : {IDOK, IDC_BACK, IDCANCEL}) EXPECT_FALSE(ItemEnabled(w, id)) << id;
        EXPECT_TRUE(::GetMenuState(::GetSystemMenu(w, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
        // The messages are posted, not sent, so they wait in the queue until `pump_messages`
        // dispatches them while the run is still in progress. None may open a box, close the
        // wizard, or start a second run.
        w.PostMessage(WM_COMMAND, IDCANCEL);
        w.PostMessage(WM_SYSCOMMAND, SC_CLOSE);
        w.PostMessage(WM_CLOSE);
        ::PostMessageW(::GetDlgItem(w, IDOK), WM_KEYDOWN, VK_ESCAPE, 0);
        w.PostMessage(WM_COMMAND, IDOK);  // and no second run inside the first
        tvx::pump_messages();
        checked = true;
        EXPECT_TRUE(testApp.m_boxes.empty());
        EXPECT_EQ(w.m_nRuns, 1);
        return false;
    };
    Click(wizard, IDOK);
    Click(wizard, IDOK);
    Click(wizard, IDOK);
    // `checked` confirms that the run lambda was reached and its checks were made.
    ASSERT_TRUE(checked);
    EXPECT_FALSE(wizard.IsInstalling());
    // A failed run leaves Back, Install and Cancel, and Cancel asks again.
    EXPECT_TRUE(ItemEnabled(wizard, IDCANCEL));
    EXPECT_TRUE(ItemEnabled(wizard, IDC_BACK));
    EXPECT_EQ(ItemText(wizard, IDOK), L"Install");
    EXPECT_FALSE(::GetMenuState(::GetSystemMenu(wizard, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    // With no answer queued, the question gets No and the wizard stays.
    Click(wizard, IDCANCEL);
    EXPECT_EQ(testApp.m_boxes.size(), 1u);
}

// The system asks the top-level window whether the session may end, and tells it that it
// ends: the frame passes both to the installation page, which answers for the run, with what
// the system gave; outside the run the page answers yes.
TEST_F(Wizard, EndOfTheSessionGoesToTheInstallationPage) {
    CTestWizard& wizard = Open();
    constexpr auto logoff = static_cast<LPARAM>(ENDSESSION_LOGOFF);
    constexpr auto critical = static_cast<LPARAM>(ENDSESSION_CRITICAL);
    // Outside a run, the frame answers TRUE by itself.
    EXPECT_EQ(wizard.SendMessage(WM_QUERYENDSESSION, 0, logoff), TRUE);
    struct Seen {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        // `operator==` is defaulted so the whole list of seen messages can be compared at once.
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    struct Watch {
        // `Proc` records both messages with their parameters and answers FALSE to the query. A
        // FALSE from the frame then shows that the page's answer was passed back.
        static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
            if (message == WM_QUERYENDSESSION || message == WM_ENDSESSION) {
                reinterpret_cast<std::vector<Seen>*>(data)->push_back({message, wParam, lParam});
                if (message == WM_QUERYENDSESSION) return FALSE;
            }
            return DefSubclassProc(window, message, wParam, lParam);
        }
    };
    const SUBCLASSPROC watch = &Watch::Proc;
    // The subclass carries a pointer to `seen`, which must outlive the subclass, hence its removal
    // below.
    ASSERT_TRUE(SetWindowSubclass(Page(CInstallDlg::InstallPage), watch, 1, reinterpret_cast<DWORD_PTR>(&seen)));
    EXPECT_EQ(wizard.SendMessage(WM_QUERYENDSESSION, 0, logoff), FALSE);
    wizard.SendMessage(WM_ENDSESSION, TRUE, critical);
    RemoveWindowSubclass(Page(CInstallDlg::InstallPage), watch, 1);
    // Exactly these two messages must arrive, in order, with the parameters the frame received.
    EXPECT_EQ(seen, (std::vector<Seen>{{WM_QUERYENDSESSION, 0, logoff}, {WM_ENDSESSION, TRUE, critical}}));
}

TEST_F(Wizard, ExitIsEnabledAgainWhenTheRunThrows) {
    CTestWizard& wizard = Open();
    // The exception leaves the run and reaches the application's exception handler, which counts
    // it.
    wizard.m_run = [](CTestWizard&) -> bool { throw std::runtime_error("run failed"); };
    Click(wizard, IDOK);
    Click(wizard, IDOK);
    Click(wizard, IDOK);
    EXPECT_EQ(testApp.m_nExceptions, 1);
    // The count is reset so that `TearDown` does not fail on this expected exception.
    testApp.m_nExceptions = 0;
    EXPECT_FALSE(wizard.IsInstalling());
    EXPECT_FALSE(testApp.m_bDone);
    EXPECT_TRUE(ItemEnabled(wizard, IDCANCEL));
    EXPECT_TRUE(ItemEnabled(wizard, IDOK));
    EXPECT_EQ(ItemText(wizard, IDOK), L"Install");
}

// --- Exit and its confirmation ----------------------------------------------------------------

struct CancelCase {
    const char* what;
    int state;
    int nexts;      // Next clicks before Exit
    bool asked;
    int answer;     // to the question
    // -2 means the script left the wizard open, and `EndLeftOpen` ended it.
    INT_PTR result; // of the wizard; -2: still open
};

// On the first page, a SameVersion or NewerInstalled state closes without a question. Every state
// asks on a later page, and the NewerInstalled state never asks.
const CancelCase cancel_cases[] = {
    {"new installation asks on the first page", NewInstall, 0, true, IDYES, IDCANCEL},
    {"No keeps the wizard open", NewInstall, 1, true, IDNO, -2},
    {"same version closes on the first page", SameVersion, 0, false, 0, IDCANCEL},
    {"same version asks on a later page", SameVersion, 1, true, IDYES, IDCANCEL},
    {"update asks on the first page", Update, 0, true, IDYES, IDCANCEL},
    {"newer version closes without a question", NewerInstalled, 0, false, 0, IDCANCEL},
};

TEST_F(Wizard, ExitAsksUnlessNothingWouldBeLost) {
    for (const CancelCase& c : cancel_cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        testApp.m_nInstallState = c.state;
        testApp.m_strInstalledVersion = L"Verandel 7.15";
        // An answer of 0 means no box is expected, so nothing is queued. An unexpected box would
        // still get the default No.
        if (c.answer) testApp.m_answers.push_back(c.answer);
        CTestWizard wizard;
        const INT_PTR result = RunModal(wizard, [&] {
            for (int i = 0; i < c.nexts; ++i) Click(wizard, IDOK);
            Click(wizard, IDCANCEL);
        });
        EXPECT_EQ(result, c.result);
        // `ASSERT` stops this case before `m_boxes[0]` is read when no box was noted.
        ASSERT_EQ(testApp.m_boxes.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(testApp.m_boxes[0].text,
                      L"Installation is not complete.\r\n\r\nDo you still confirm exit Installation ?");
            EXPECT_EQ(testApp.m_boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
        }
    }
}

TEST_F(Wizard, NewerVersionLeavesOnlyExitAndTheLanguageList) {
    testApp.m_nInstallState = NewerInstalled;
    testApp.m_strInstalledVersion = L"Verandel 8.01";
    CTestWizard& wizard = Open();
    EXPECT_FALSE(ItemEnabled(wizard, IDOK));
    EXPECT_FALSE(ItemEnabled(wizard, IDC_BACK));
    EXPECT_TRUE(ItemEnabled(wizard, IDCANCEL));
    EXPECT_TRUE(ItemEnabled(Page(0), IDC_LANGUAGE));
    // The low word of `GetDefID` is the default button's id, so Enter acts as Exit here.
    EXPECT_EQ(wizard.GetDefID() & 0xFFFF, static_cast<DWORD>(IDCANCEL));
    // A sent IDOK, as from Enter, must not leave the first page.
    Click(wizard, IDOK);  // Enter
    EXPECT_EQ(wizard.GetCurrentPage(), 0);
    EXPECT_EQ(ItemText(Page(0), IDC_INFORMATION),
              L"'Verandel 7.17b' Installation.\r\nA more recent Version (Verandel 8.01) is already installed.");
    EXPECT_EQ(ItemText(Page(0), IDC_STATUS), L"Click on 'Cancel' to exit Installation.");
}

// --- Texts by installed state --------------------------------------------------------------

struct StartTextCase {
    int state;
    const wchar_t* information;
    const wchar_t* status;
};

const StartTextCase start_text_cases[] = {
    {NewInstall, L"'Verandel 7.17b' Installation.", L"Click on 'Next' to continue."},
    {SameVersion, L"'Verandel 7.17b' is already installed.\r\nDo you confirm Reinstallation ?",
     L"Click on 'Next' to continue or on 'Cancel' to exit Installation."},
    {Update, L"Update from 'Verandel 7.15' to 'Verandel 7.17b'.", L"Click on 'Next' to continue."},
};

TEST_F(Wizard, StartPageTellsWhatIsInstalled) {
    for (const StartTextCase& c : start_text_cases) {
        SCOPED_TRACE(c.state);
        SetUp();
        testApp.m_nInstallState = c.state;
        testApp.m_strInstalledVersion = L"Verandel 7.15";
        Open();
        EXPECT_EQ(ItemText(Page(0), IDC_INFORMATION), c.information);
        EXPECT_EQ(ItemText(Page(0), IDC_STATUS), c.status);
        EXPECT_EQ(ItemText(Page(0), IDC_LANGUAGE_LABEL), L"Select Installation Language");
        TearDown();
    }
}

// --- Language switch ------------------------------------------------------------------------

// Every text of the frame and its pages that the language decides.
std::vector<std::wstring> AllTexts(CInstallDlg& wizard) {
    // `AllTexts` returns the title, the about item, the three frame buttons, then each page's
    // controls in a fixed order. Lists are compared index by index, so the order must stay the
    // same between calls. `controls` needs one row per page.
    std::vector<std::wstring> texts = {WindowText(wizard), MenuText(wizard, IDM_ABOUTBOX)};
    for (int id : {IDOK, IDC_BACK, IDCANCEL}) texts.push_back(ItemText(wizard, id));
    const std::vector<std::vector<int>> controls = {
        {IDC_LANGUAGE_LABEL, IDC_INFORMATION, IDC_STATUS},
        {IDC_MODE_GROUP, IDC_MODE_QUICK, IDC_MODE_ADVANCED, IDC_STATUS},
        {IDC_FOLDER_GROUP, IDC_FOLDER_LABEL, IDC_BROWSE, IDC_STATUS},
        {IDC_SHORTCUT_GROUP, IDC_MENU_SHORTCUT, IDC_BROWSE, IDC_DESKTOP_SHORTCUT, IDC_STATUS},
        {IDC_STATUS},
        {IDC_STATUS},
    };
    for (int page = 0; page < CInstallDlg::page_count; ++page)
        for (int id : controls[page]) texts.push_back(ItemText(wizard.GetPage(page)->m_hWnd, id));
    return texts;
}

// `ComboIndexOf` scans the list for the item whose lParam is the language. It returns -1 when no
// item has it.
int ComboIndexOf(HWND combo, int language) {
    const int count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        COMBOBOXEXITEMW item{};
        item.mask = CBEIF_LPARAM;
        item.iItem = i;
        if (::SendMessageW(combo, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) && item.lParam == language) return i;
    }
    return -1;
}

// Picks LANGUAGE in the first page's list, as the user does.
void ChooseLanguage(HWND startPage, tvx::language language) {
    // `CB_SETCURSEL` sends no notification, so `CBN_SELCHANGE` is sent to the page as the list
    // would send it on a user's choice.
    HWND combo = ::GetDlgItem(startPage, IDC_LANGUAGE);
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(ComboIndexOf(combo, static_cast<int>(language))), 0);
    ::SendMessageW(startPage, WM_COMMAND, MAKEWPARAM(IDC_LANGUAGE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

struct LanguageCase {
    tvx::language language;
    const wchar_t* mode_group;  // text 15 of that language
};

TEST_F(Wizard, LanguageSwitchRetextsFrameAndEveryPage) {
    CTestWizard& wizard = Open();
    const std::vector<std::wstring> english = AllTexts(wizard);
    EXPECT_EQ(english[0], L"Installer Verandel 7.17b");
    EXPECT_EQ(english[1], L"&About 'Installer'...");
    EXPECT_EQ(ItemText(Page(1), IDC_MODE_GROUP), L"Installation Method");

    const LanguageCase cases[] = {
        {tvx::language::french, L"M\u00e9thode d'installation"},
        {tvx::language::german, L"Installationsart"},
        {tvx::language::english, L"Installation Method"},
    };
    // The cases end with English. That last switch must restore every text exactly, while each
    // other language must change every single text.
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        ChooseLanguage(Page(0), c.language);
        EXPECT_EQ(tvx::current_language().index, c.language);
        EXPECT_EQ(ItemText(Page(1), IDC_MODE_GROUP), c.mode_group);
        const std::vector<std::wstring> texts = AllTexts(wizard);
        ASSERT_EQ(texts.size(), english.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            if (c.language == tvx::language::english) EXPECT_EQ(texts[i], english[i]) << i;
            else EXPECT_NE(texts[i], english[i]) << i << ": " << narrow(texts[i]);
        }
        // The application name follows the title.
        EXPECT_EQ(std::wstring(AfxGetAppName()), texts[0]);
        // A language with setup texts leaves `m_nChosenLanguage` at -1.
        EXPECT_EQ(testApp.m_nChosenLanguage, -1);
    }
    EXPECT_TRUE(testApp.m_boxes.empty());
}

TEST_F(Wizard, LanguageWithoutSetupTextsIsAnnouncedRunsInEnglishAndIsRemembered) {
    CTestWizard& wizard = Open();
    HWND combo = ::GetDlgItem(Page(0), IDC_LANGUAGE);
    // Each of these languages must give one information box and keep English in force. It must
    // still be remembered as chosen, with its item left selected in the list rather than English.
    for (tvx::language lang : {tvx::language::dutch, tvx::language::greek, tvx::language::japanese}) {
        SCOPED_TRACE(static_cast<int>(lang));
        testApp.m_boxes.clear();
        ChooseLanguage(Page(0), lang);
        ASSERT_EQ(testApp.m_boxes.size(), 1u);
        EXPECT_EQ(testApp.m_boxes[0].text,
                  L"'Verandel' will be installed in the selected Language, but the Installer, still under "
                  L"translation, shall run in English.");
        EXPECT_EQ(testApp.m_boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
        EXPECT_EQ(tvx::current_language().index, tvx::language::english);
        EXPECT_EQ(testApp.m_nChosenLanguage, static_cast<int>(lang));
        EXPECT_EQ(::SendMessageW(combo, CB_GETCURSEL, 0, 0), ComboIndexOf(combo, static_cast<int>(lang)));
        EXPECT_EQ(ItemText(Page(1), IDC_MODE_GROUP), L"Installation Method");
    }
    // A language with texts of its own is stored as the language in force again.
    ChooseLanguage(Page(0), tvx::language::german);
    EXPECT_EQ(testApp.m_nChosenLanguage, -1);
    (void)wizard;
}

TEST_F(Wizard, LanguageListOffersTheSetupLanguagesWithFlags) {
    Open();
    HWND combo = ::GetDlgItem(Page(0), IDC_LANGUAGE);
    // `expected` lists the lParam values in list order. The image index equal to the position
    // shows that each item got its own flag image, loaded in order.
    const int expected[] = {0, 1, 2, 3, 4, 5, 14, 7, 9, 12, 18, 19};
    ASSERT_EQ(::SendMessageW(combo, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(std::size(expected)));
    for (int i = 0; i < static_cast<int>(std::size(expected)); ++i) {
        wchar_t text[256] = {};
        COMBOBOXEXITEMW item{};
        item.mask = CBEIF_LPARAM | CBEIF_TEXT | CBEIF_IMAGE;
        item.iItem = i;
        item.pszText = text;
        item.cchTextMax = 256;
        ASSERT_TRUE(::SendMessageW(combo, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        EXPECT_EQ(item.lParam, expected[i]);
        EXPECT_EQ(std::wstring(text), tvx::language_name(static_cast<tvx::language>(expected[i])));
        EXPECT_EQ(item.iImage, i) << "every flag loads";
    }
    // Position 1 holds value 1 of the table, the language in force.
    EXPECT_EQ(::SendMessageW(combo, CB_GETCURSEL, 0, 0), 1) << "English, the language in force";
}

// What of a static text's TEXT does not fit the control CONTROL as the control draws it: its
// font, its width with the words wrapped, its height. Empty when it fits.
std::string CutText(HWND control, const std::wstring& text) {
    // `CutText` measures with `DT_CALCRECT`, using the control's font and its client width. The
    // text wraps unless the style is single-line. For example, a single-line label 100 pixels wide
    // whose text measures 130 gives "needs 130 pixels of width, has 100; ".
    RECT client{};
    ::GetClientRect(control, &client);
    const LONG style = ::GetWindowLongW(control, GWL_STYLE);
    UINT format = DT_CALCRECT | DT_EXPANDTABS;
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    const LONG type = style & SS_TYPEMASK;
    format |= type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE ? DT_SINGLELINE : DT_WORDBREAK;
    HDC dc = ::GetDC(control);
    HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    // The rectangle starts with no height. `DT_CALCRECT` extends its bottom to the text's lines,
    // and its right edge grows past the width only for a single line or a word too long to wrap.
    RECT needed{0, 0, client.right, 0};
    ::DrawTextW(dc, text.c_str(), -1, &needed, format);
    ::SelectObject(dc, previous);
    ::ReleaseDC(control, dc);
    std::string cut;
    if (needed.right > client.right)
        cut += "needs " + std::to_string(needed.right) + " pixels of width, has " + std::to_string(client.right) + "; ";
    if (needed.bottom > client.bottom)
        cut += "needs " + std::to_string(needed.bottom) + " pixels of height, has " + std::to_string(client.bottom);
    return cut;
}

struct StaticTexts {
    std::vector<std::pair<HWND, std::wstring>> found;
    // `Add` keeps only static controls of a text type with a non-empty text, leaving out icons,
    // frames and bitmaps. It returns TRUE to go on, and `EnumChildWindows` also reaches nested
    // children.
    static BOOL CALLBACK Add(HWND child, LPARAM self) {
        const LONG type = ::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK;
        const bool text = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_LEFTNOWORDWRAP ||
                          type == SS_SIMPLE;
        if (tvx::is_window_class(child, L"Static") && text && !WindowText(child).empty())
            reinterpret_cast<StaticTexts*>(self)->found.emplace_back(child, WindowText(child));
        return TRUE;
    }
};

// Every static text of every page fits its control in every language with setup texts, in
// each installed state (the first page's texts follow it) and with the end page's text of a
// finished installation.
TEST_F(Wizard, EveryTextFitsItsControlInEveryLanguageWithTexts) {
    int checked = 0;
    for (InstallState state : {NewInstall, SameVersion, Update, NewerInstalled}) {
        SCOPED_TRACE(state);
        SetUp();
        testApp.m_nInstallState = state;
        testApp.m_strInstalledVersion = L"Verandel 7.15";
        // `m_bDone` is set so the end page carries the text of a finished installation.
        testApp.m_bDone = true;
        CTestWizard& wizard = Open();
        for (int lang = 0; lang < tvx::language_count; ++lang) {
            if (!IsInstallerLanguage(static_cast<unsigned>(lang))) continue;
            SCOPED_TRACE(lang);
            tvx::set_language(static_cast<tvx::language>(lang));
            // `ApplyLanguage` re-texts the frame and the pages. `UpdateData(FALSE)` then puts the
            // end page's data back into its controls.
            wizard.ApplyLanguage();
            wizard.GetPage(5)->UpdateData(FALSE);
            for (int page = 0; page < CInstallDlg::page_count; ++page) {
                StaticTexts texts;
                ::EnumChildWindows(Page(page), StaticTexts::Add, reinterpret_cast<LPARAM>(&texts));
                for (const auto& [control, text] : texts.found) {
                    ++checked;
                    const std::string cut = CutText(control, text);
                    EXPECT_EQ(cut, "") << "page " << page << " control " << ::GetDlgCtrlID(control) << ": "
                                       << narrow(text);
                }
            }
        }
        TearDown();
    }
    // The lower bound guards against a loop that checks nothing, for example when no language or
    // no control is found.
    EXPECT_GT(checked, 4 * 10 * 6);
}

TEST(FlagIcons, FollowTheLanguageIndex) {
    const int expected[] = {144, 145, 141, 143, 148, 147, 142, 149, 150, 151, 152,
                            146, 153, 154, 155, 156, 157, 158, 160, 161, 162};
    for (int lang = 0; lang < tvx::language_count; ++lang) EXPECT_EQ(FlagIconId(lang), expected[lang]) << lang;
    // An index outside the table, below 0 or past the last language, gives the same id as index 0.
    EXPECT_EQ(FlagIconId(-1), 144);
    EXPECT_EQ(FlagIconId(21), 144);
}

// --- About item ---------------------------------------------------------------------------

TEST_F(Wizard, AboutItemReadsRightToLeftWithoutAccessKey) {
    CTestWizard& wizard = Open();
    // The flag is changed on the language in force. `rightToLeft_` puts it back after the test.
    tvx::current_language().right_to_left = true;
    wizard.ApplyLanguage();
    EXPECT_EQ(MenuText(wizard, IDM_ABOUTBOX), L"...About 'Installer'");
    tvx::current_language().right_to_left = false;
    wizard.ApplyLanguage();
    EXPECT_EQ(MenuText(wizard, IDM_ABOUTBOX), L"&About 'Installer'...");
    HMENU menu = ::GetSystemMenu(wizard, FALSE);
    // `GetMenuState` returns -1 for an item the menu lacks, so Maximize and Size are removed.
    EXPECT_EQ(::GetMenuState(menu, SC_MAXIMIZE, MF_BYCOMMAND), static_cast<UINT>(-1));
    EXPECT_EQ(::GetMenuState(menu, SC_SIZE, MF_BYCOMMAND), static_cast<UINT>(-1));
}

// What a timer read of the about box before it pressed OK.
struct AboutSeen {
    // `AboutSeen` is filled by the timer callback while the about box runs its own modal loop. It
    // is global because the timer carries no context.
    HWND owner = nullptr;
    HWND box = nullptr;
    std::wstring title, version, copyright, ok;
    std::vector<std::wstring> lines;
} about_seen;

BOOL CALLBACK FindAboutBox(HWND window, LPARAM) {
    // "#32770" is the dialog class. The first visible dialog of the thread that is not the wizard
    // is taken.
    if (window == about_seen.owner || !tvx::is_window_class(window, L"#32770") || !::IsWindowVisible(window)) return TRUE;
    about_seen.box = window;
    return FALSE;
}

BOOL CALLBACK ReadStaticLine(HWND child, LPARAM) {
    // Static lines carry the id -1, which read back as a 16-bit value gives 0xFFFF, so both are
    // accepted.
    if (::GetDlgCtrlID(child) == -1 || ::GetDlgCtrlID(child) == 0xFFFF) about_seen.lines.push_back(WindowText(child));
    return TRUE;
}

void CALLBACK ReadAndCloseAbout(HWND, UINT, UINT_PTR timer, DWORD) {
    ::EnumThreadWindows(::GetCurrentThreadId(), FindAboutBox, 0);
    // Until the box exists, the callback returns and tries again on the next tick.
    if (!about_seen.box) return;
    ::KillTimer(nullptr, timer);
    about_seen.title = WindowText(about_seen.box);
    about_seen.version = ItemText(about_seen.box, IDC_ABOUT_VERSION);
    about_seen.copyright = ItemText(about_seen.box, IDC_COPYRIGHT);
    about_seen.ok = ItemText(about_seen.box, IDOK);
    ::EnumChildWindows(about_seen.box, ReadStaticLine, 0);
    ::PostMessageW(about_seen.box, WM_COMMAND, IDOK, 0);
}

TEST_F(Wizard, AboutItemOpensTheAboutBox) {
    CTestWizard& wizard = Open();
    about_seen = {};
    about_seen.owner = wizard;
    ::SetTimer(nullptr, 0, 20, ReadAndCloseAbout);
    // `SendMessage` returns only when the about box has closed. By then the timer has read it.
    wizard.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX);
    ASSERT_NE(about_seen.box, nullptr);
    EXPECT_EQ(about_seen.title, L"About 'Installer'");
    EXPECT_EQ(about_seen.version, tvx::version_info().full_name());
    // The empty wide literal in front turns the narrow macro text into a wide string.
    EXPECT_EQ(about_seen.copyright, L"" SETUP_COPYRIGHT_LINE);
    EXPECT_EQ(about_seen.ok, L"OK");
    const std::vector<std::wstring> contact = {L"" SETUP_ADDRESS_LINE, L"" SETUP_TELEPHONE_LINE, L"" SETUP_FAX_LINE,
                                               L"" SETUP_EMAIL_LINE, L"" SETUP_WEB_LINE};
    for (const std::wstring& line : contact)
        EXPECT_NE(std::find(about_seen.lines.begin(), about_seen.lines.end(), line), about_seen.lines.end()) << narrow(line);
}

TEST_F(Wizard, MaximizingKeepsTheWindowAndRestoreIsGreyedWhileNormal) {
    CTestWizard& wizard = Open();
    MINMAXINFO info{};
    // The maximized size and position equal the current window rectangle, so maximizing leaves the
    // window as it is.
    wizard.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    RECT window{};
    ::GetWindowRect(wizard, &window);
    EXPECT_EQ(info.ptMaxSize.x, window.right - window.left);
    EXPECT_EQ(info.ptMaxSize.y, window.bottom - window.top);
    EXPECT_EQ(info.ptMaxPosition.x, window.left);
    EXPECT_EQ(info.ptMaxPosition.y, window.top);

    HMENU menu = ::GetSystemMenu(wizard, FALSE);
    // A high word of TRUE marks the popup as the system menu, as the system sends it.
    wizard.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, TRUE));
    EXPECT_TRUE(::GetMenuState(menu, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(::GetMenuState(menu, SC_MINIMIZE, MF_BYCOMMAND) & MF_GRAYED);
}

// --- Layout ---------------------------------------------------------------------------------

RECT ChildRect(HWND parent, HWND child) {
    // `ChildRect` maps the window rectangle from screen to the parent's client coordinates; both
    // corners are converted as two points.
    RECT r{};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// `DialogUnits` converts template units to pixels with the dialog's own font.
RECT DialogUnits(HWND dialog, RECT r) {
    ::MapDialogRect(dialog, &r);
    return r;
}

// The frame grows to hold its largest page; the pages all fill the place right of the
// picture above the separator; the buttons and the page's right-hand controls keep their
// distance to the right edge.
TEST_F(Wizard, FrameGrowsToHoldItsLargestPage) {
    CTestWizard& wizard = Open();
    RECT client{};
    ::GetClientRect(wizard, &client);
    const RECT frame = ChildRect(wizard, ::GetDlgItem(wizard, IDC_PICTURE_FRAME));
    const RECT separator = ChildRect(wizard, ::GetDlgItem(wizard, IDC_SEPARATOR));
    // The first page starts right of the picture at the top and reaches the client's right edge
    // and the separator. Every other page must have the same rectangle.
    const RECT first = ChildRect(wizard, Page(0));
    EXPECT_EQ(first.left, frame.right);
    EXPECT_EQ(first.top, 0);
    EXPECT_EQ(first.right, client.right);
    EXPECT_EQ(first.bottom, separator.top);
    EXPECT_NEAR(separator.right, client.right, 2) << "the separator reaches the right edge, as in the template";
    for (int p = 1; p < CInstallDlg::page_count; ++p) {
        const RECT other = ChildRect(wizard, Page(p));
        EXPECT_TRUE(::EqualRect(&first, &other)) << p;
    }

    // The widest page (the mode page, 279 units) sets the width.
    const RECT mode = DialogUnits(wizard, RECT{0, 0, 279, 83});
    EXPECT_NEAR(first.right - first.left, mode.right, 1);

    // Differences of 7 units in each direction, converted to pixels, give Exit's margin to the
    // right and bottom edges.
    const RECT exitMargin = DialogUnits(wizard, RECT{0, 0, 273 - 266, 139 - 132});
    const RECT exit = ChildRect(wizard, ::GetDlgItem(wizard, IDCANCEL));
    EXPECT_NEAR(client.right - exit.right, exitMargin.right, 1);
    EXPECT_NEAR(client.bottom - exit.bottom, exitMargin.bottom, 1);

    // Every page's status line keeps its 7 units to the page's right edge.
    for (int p = 0; p < CInstallDlg::page_count; ++p) {
        HWND page = Page(p);
        RECT pageClient{};
        ::GetClientRect(page, &pageClient);
        const RECT status = ChildRect(page, ::GetDlgItem(page, IDC_STATUS));
        // Each page converts the 7 units with its own font.
        EXPECT_NEAR(pageClient.right - status.right, DialogUnits(page, RECT{0, 0, 7, 0}).right, 1) << p;
    }
}

// The status line starts at the same height on every page, the start page's two-line one
// included, so it does not jump when the user goes to the next page. One pixel is left for
// the rounding of the templates' units.
TEST_F(Wizard, EveryPagesStatusLineStartsAtTheSamePlace) {
    CTestWizard& wizard = Open();
    // The positions are taken in the frame's coordinates, so pages at the same place compare
    // directly.
    const RECT first = ChildRect(wizard, ::GetDlgItem(Page(0), IDC_STATUS));
    for (int p = 1; p < CInstallDlg::page_count; ++p)
        EXPECT_NEAR(ChildRect(wizard, ::GetDlgItem(Page(p), IDC_STATUS)).top, first.top, 1) << p;
    EXPECT_LE(first.bottom, ChildRect(wizard, ::GetDlgItem(wizard, IDC_SEPARATOR)).top);
}

struct GrowthCase {
    int page;
    int id;
    // 1 means the left or top edge moves by `dx` or `dy`, or the width or height grows by it; 0
    // means unchanged. Browse moves right without growing, and a status line moves down and
    // widens.
    int left, top, width, height;  // in units of the growth: 1 moves or grows by it
};

const GrowthCase growth_cases[] = {
    {0, IDC_LANGUAGE, 0, 0, 1, 0},     {0, IDC_COPYRIGHT, 0, 0, 1, 0},  {0, IDC_INFORMATION, 0, 0, 1, 1},
    {0, IDC_STATUS, 0, 1, 1, 0},       {0, IDC_LANGUAGE_LABEL, 0, 0, 0, 0},
    {1, IDC_MODE_GROUP, 0, 0, 1, 0},   {1, IDC_MODE_QUICK, 0, 0, 1, 0}, {1, IDC_MODE_ADVANCED, 0, 0, 1, 0},
    {1, IDC_STATUS, 0, 1, 1, 0},
    {2, IDC_FOLDER_GROUP, 0, 0, 1, 0}, {2, IDC_FOLDER_LABEL, 0, 0, 1, 0}, {2, IDC_FOLDER, 0, 0, 1, 0},
    {2, IDC_BROWSE, 1, 0, 0, 0},       {2, IDC_STATUS, 0, 1, 1, 0},
    {3, IDC_SHORTCUT_GROUP, 0, 0, 1, 0}, {3, IDC_MENU_SHORTCUT, 0, 0, 1, 0}, {3, IDC_FOLDER, 0, 0, 1, 0},
    {3, IDC_DESKTOP_SHORTCUT, 0, 0, 1, 0}, {3, IDC_BROWSE, 1, 0, 0, 0}, {3, IDC_STATUS, 0, 1, 1, 0},
    {5, IDC_INFORMATION, 0, 0, 1, 1},  {5, IDC_STATUS, 0, 1, 1, 0},
};

TEST_F(Wizard, PagesGrowTheirControlsByTheGrowthTheyAreGiven) {
    CTestWizard& wizard = Open();
    // `dx` and `dy` are applied once to each page listed.
    constexpr int dx = 30, dy = 20;
    std::vector<RECT> before;
    // The rectangles are recorded before any change, in table order, and matched by index
    // afterwards.
    for (const GrowthCase& c : growth_cases) before.push_back(ChildRect(Page(c.page), ::GetDlgItem(Page(c.page), c.id)));
    wizard.m_dlgStart.AdjustLayout(dx, dy);
    wizard.m_dlgMode.AdjustLayout(dx, dy);
    wizard.m_dlgPath.AdjustLayout(dx, dy);
    wizard.m_dlgShortcut.AdjustLayout(dx, dy);
    wizard.m_dlgEnd.AdjustLayout(dx, dy);
    for (size_t i = 0; i < std::size(growth_cases); ++i) {
        const GrowthCase& c = growth_cases[i];
        SCOPED_TRACE(testing::Message() << "page " << c.page << " control " << c.id);
        const RECT after = ChildRect(Page(c.page), ::GetDlgItem(Page(c.page), c.id));
        EXPECT_EQ(after.left - before[i].left, c.left * dx);
        EXPECT_EQ(after.top - before[i].top, c.top * dy);
        EXPECT_EQ((after.right - after.left) - (before[i].right - before[i].left), c.width * dx);
        EXPECT_EQ((after.bottom - after.top) - (before[i].bottom - before[i].top), c.height * dy);
    }
}

// --- Folder page -----------------------------------------------------------------------------

struct FolderCase {
    const wchar_t* typed;
    // A null `saved` means the folder is refused.
    const wchar_t* saved;  // null: refused
};

// The folder page's package: its longest path below the installation folder,
// "\Bin\Verandel.exe", adds 17 characters to the folder.
const std::vector<tvx_test::package_file> folder_page_package = {
    {L"Verandel.exe", L"<InstallPath>\\Bin", 1, "program"},
    {L"Uninstall.exe", L"<InstallPath>", 2, "uninstaller"},
};
// "D:\" plus MAX_PATH-1-17-3 characters gives a folder of MAX_PATH-1-17 characters. With the 17
// characters added, that is MAX_PATH-1 (259 when MAX_PATH is 260), which leaves room for the
// terminator. One more character is too long.
const std::wstring longest_that_fits = L"D:\\" + std::wstring(MAX_PATH - 1 - 17 - 3, L'v');
const std::wstring one_too_long = longest_that_fits + L"v";

const FolderCase folder_cases[] = {
    {L"", nullptr},
    {L"   ", nullptr},
    {L"Tarvex\\Verandel 7", nullptr},
    {L"C:Verandel", nullptr},
    {L"\\Verandel", nullptr},
    {L"\\\\\\Verandel", nullptr},
    {L"///x", nullptr},
    // Names the run cannot create: it would fail at its first file.
    {L"D:\\Apps\\CON", nullptr},
    {L"D:\\Apps\\lpt1.txt\\Verandel", nullptr},
    {L"D:\\Apps\\a<b", nullptr},
    {L"D:\\Apps\\a:b", nullptr},
    {L"\\\\?\\D:\\Apps", nullptr},
    {L"\\\\.\\D:\\Apps", nullptr},
    {L"D:/Apps//Verandel 7/", L"D:/Apps//Verandel 7/"},
    {L"D:\\Apps\\.\\Verandel 7\\..\\Verandel 7", L"D:\\Apps\\.\\Verandel 7\\..\\Verandel 7"},
    {L"  D:\\Apps\\Verandel 7  ", L"D:\\Apps\\Verandel 7"},
    {L"\\\\server\\share\\Verandel", L"\\\\server\\share\\Verandel"},
    // What a user may type: a drive's root, names with blanks and dots inside and of any
    // script, an administrative share.
    {L"C:\\", L"C:\\"},
    {L"D:\\Программы\\Ver.andel 7.17b", L"D:\\Программы\\Ver.andel 7.17b"},
    {L"\\\\server\\D$\\Apps\\", L"\\\\server\\D$\\Apps\\"},
    {longest_that_fits.c_str(), longest_that_fits.c_str()},
    {one_too_long.c_str(), nullptr},  // the run would fail at its first file
};

TEST_F(Wizard, FolderPageRefusesEmptyRelativeAndTooLongFolders) {
    // The refusal shows the system's message for `ERROR_BAD_PATHNAME`.
    const std::wstring bad_path = tvx::system_message(ERROR_BAD_PATHNAME, 0);
    const std::string package = tvx_test::compress_package(tvx_test::package_image(folder_page_package));
    // The package opener is replaced so the page finds its longest path in an in-memory package.
    // The override ends with the test.
    const tvx_test::scoped_override openPackage(GetInstallPlatform().openPackage, [&package] {
        return tvx::imemstream(package.data(), package.size());
    });
    for (const FolderCase& c : folder_cases) {
        SCOPED_TRACE(narrow(c.typed));
        SetUp();
        testApp.m_bAdvanced = true;
        CTestWizard& wizard = Open();
        Click(wizard, IDOK);
        Click(wizard, IDOK);
        ASSERT_EQ(wizard.GetCurrentPage(), 2);
        EXPECT_EQ(ItemText(Page(2), IDC_FOLDER), L"C:\\Program Files\\Tarvex\\Verandel 7");
        ::SetDlgItemTextW(Page(2), IDC_FOLDER, c.typed);
        Click(wizard, IDOK);
        if (c.saved) {
            EXPECT_EQ(wizard.GetCurrentPage(), 3);
            EXPECT_EQ(testApp.m_strInstallPath, c.saved);
            EXPECT_TRUE(testApp.m_boxes.empty());
        } else {
            EXPECT_EQ(wizard.GetCurrentPage(), 2);
            EXPECT_EQ(testApp.m_strInstallPath, L"C:\\Program Files\\Tarvex\\Verandel 7");
            ASSERT_EQ(testApp.m_boxes.size(), 1u);
            EXPECT_EQ(testApp.m_boxes[0].text, bad_path);
            // Back leaves it too, never with an unusable folder.
            Click(wizard, IDC_BACK);
            EXPECT_EQ(wizard.GetCurrentPage(), 2);
        }
        TearDown();
    }
}

TEST_F(Wizard, FolderPageOfAnInstalledCopyIsReadOnly) {
    testApp.m_nInstallState = SameVersion;
    testApp.m_bAdvanced = true;
    Open();
    HWND page = Page(2);
    EXPECT_TRUE(::GetWindowLongPtrW(::GetDlgItem(page, IDC_FOLDER), GWL_STYLE) & ES_READONLY);
    EXPECT_FALSE(ItemEnabled(page, IDC_BROWSE));
    EXPECT_FALSE(ItemEnabled(page, IDC_FOLDER_LABEL));
}

// The user cannot change an installed copy's folder on the page, so the page does not hold
// the user there for it: the run refuses it before it changes anything.
TEST_F(Wizard, FolderPageOfAnInstalledCopyLetsItsTooLongFolderGo) {
    const std::string package = tvx_test::compress_package(tvx_test::package_image(folder_page_package));
    const tvx_test::scoped_override openPackage(GetInstallPlatform().openPackage, [&package] {
        return tvx::imemstream(package.data(), package.size());
    });
    testApp.m_nInstallState = Update;
    testApp.m_bAdvanced = true;
    // The folder is one character too long. An Update state must still let it through the page
    // without a box.
    testApp.m_strInstallPath = one_too_long;
    CTestWizard& wizard = Open();
    Click(wizard, IDOK);
    Click(wizard, IDOK);
    ASSERT_EQ(wizard.GetCurrentPage(), 2);
    Click(wizard, IDC_BACK);
    EXPECT_EQ(wizard.GetCurrentPage(), 1);
    Click(wizard, IDOK);
    Click(wizard, IDOK);
    EXPECT_EQ(wizard.GetCurrentPage(), 3);
    EXPECT_EQ(testApp.m_strInstallPath, one_too_long);
    EXPECT_TRUE(testApp.m_boxes.empty());
}

// --- Shortcut page ------------------------------------------------------------------------

struct ShownCase {
    const wchar_t* folder;  // below the root when it starts with a backslash
    const wchar_t* shown;
};

TEST(ShortcutFolder, ShownRelativeToTheStartMenuAndBack) {
    const std::wstring root = L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu";
    const ShownCase cases[] = {
        {L"\\Programs\\Tarvex\\Verandel 7", L"Programs\\Tarvex\\Verandel 7"},
        {L"", L""},                                   // the root itself
        {L"\\", L""},                                 // the root with a backslash
        {L"D:\\Menus\\Verandel", L"D:\\Menus\\Verandel"},  // another drive
        {L"C:\\ProgramData\\Other\\Verandel", L"C:\\ProgramData\\Other\\Verandel"},  // outside the root
    };
    for (const ShownCase& c : cases) {
        // A folder starting with a backslash, or an empty one, is appended to the root; any other
        // is used as it stands.
        const std::wstring folder = c.folder[0] == L'\\' || c.folder[0] == 0 ? root + c.folder : c.folder;
        SCOPED_TRACE(narrow(folder));
        const std::wstring shown = ShortcutFolderShown(folder, root);
        EXPECT_EQ(shown, c.shown);
        // The round trip gives the folder without a trailing backslash. For example, the root plus
        // "\" is shown as "" and returns as the root.
        std::wstring expected = folder;
        if (expected.ends_with(L'\\')) expected.pop_back();
        EXPECT_EQ(ShortcutFolderFromShown(shown, root), expected);
    }
}

TEST_F(Wizard, ShortcutPageShowsTheFolderBelowTheStartMenu) {
    const std::wstring root = SpecialFolder(CSIDL_COMMON_STARTMENU);
    ASSERT_FALSE(root.empty());
    for (const std::wstring& relative : {std::wstring(L"Programs\\Tarvex\\Verandel 7"), std::wstring()}) {
        SCOPED_TRACE(narrow(relative));
        SetUp();
        testApp.m_bAdvanced = true;
        // An empty relative text stands for the start menu root itself.
        testApp.m_strShortcutPath = CString(relative.empty() ? root : root + L"\\" + relative);
        testApp.m_bDesktopShortcut = false;
        CTestWizard& wizard = Open();
        for (int i = 0; i < 3; ++i) Click(wizard, IDOK);
        ASSERT_EQ(wizard.GetCurrentPage(), 3);
        HWND page = Page(3);
        EXPECT_EQ(ItemText(page, IDC_FOLDER), relative);
        EXPECT_EQ(::IsDlgButtonChecked(page, IDC_MENU_SHORTCUT), static_cast<UINT>(BST_CHECKED));
        EXPECT_EQ(::IsDlgButtonChecked(page, IDC_DESKTOP_SHORTCUT), static_cast<UINT>(BST_UNCHECKED));
        Click(wizard, IDOK);
        EXPECT_EQ(wizard.GetCurrentPage(), 4);
        EXPECT_EQ(testApp.m_strShortcutPath, CString(relative.empty() ? root : root + L"\\" + relative));
        EXPECT_TRUE(testApp.m_bMenuShortcut);
        EXPECT_FALSE(testApp.m_bDesktopShortcut);
        TearDown();
    }
}

TEST_F(Wizard, MenuShortcutBoxEnablesTheFolderAndBrowse) {
    testApp.m_bAdvanced = true;
    CTestWizard& wizard = Open();
    for (int i = 0; i < 3; ++i) Click(wizard, IDOK);
    HWND page = Page(3);
    EXPECT_TRUE(ItemEnabled(page, IDC_BROWSE));
    ::CheckDlgButton(page, IDC_MENU_SHORTCUT, BST_UNCHECKED);
    Click(page, IDC_MENU_SHORTCUT);
    EXPECT_FALSE(ItemEnabled(page, IDC_BROWSE));
    EXPECT_FALSE(ItemEnabled(page, IDC_FOLDER));
    Click(wizard, IDOK);
    EXPECT_FALSE(testApp.m_bMenuShortcut);
}

// --- Browse: Wine's folder dialog, cancelled ----------------------------------------------------

HWND browse_owner = nullptr;
HWND browse_seen = nullptr;

BOOL CALLBACK FindFolderDialog(HWND window, LPARAM) {
    if (window == browse_owner || !tvx::is_window_class(window, L"#32770") || !::IsWindowVisible(window)) return TRUE;
    browse_seen = window;
    return FALSE;
}

void CALLBACK CancelFolderDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    ::EnumThreadWindows(::GetCurrentThreadId(), FindFolderDialog, 0);
    // Until the folder dialog is visible, the callback returns and tries again on the next tick.
    if (!browse_seen) return;
    ::KillTimer(nullptr, timer);
    ::PostMessageW(browse_seen, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(Wizard, CancelledBrowseChangesNoFolder) {
    testApp.m_bAdvanced = true;
    const CString install = testApp.m_strInstallPath;
    const CString shortcut = testApp.m_strShortcutPath;
    CTestWizard wizard;
    RunModal(wizard, [&] {
        browse_owner = wizard;
        // The first Next leads to page 1. Each pass of the loop then goes one page further, to 2
        // and then 3.
        Click(wizard, IDOK);
        for (int page : {2, 3}) {
            SCOPED_TRACE(page);
            Click(wizard, IDOK);
            ASSERT_EQ(wizard.GetCurrentPage(), page);
            HWND shownPage = wizard.GetPage(page)->m_hWnd;
            const std::wstring shown = ItemText(shownPage, IDC_FOLDER);
            browse_seen = nullptr;
            ::SetTimer(nullptr, 0, 20, CancelFolderDialog);
            // The click returns only once the folder dialog is closed. The timer fires inside that
            // dialog's loop.
            Click(shownPage, IDC_BROWSE);
            EXPECT_NE(browse_seen, nullptr) << "the folder dialog opened";
            EXPECT_EQ(ItemText(shownPage, IDC_FOLDER), shown);
        }
    });
    // After the wizard ends, neither folder of the application has changed.
    EXPECT_EQ(testApp.m_strInstallPath, install);
    EXPECT_EQ(testApp.m_strShortcutPath, shortcut);
    EXPECT_TRUE(testApp.m_boxes.empty());
}

}  // namespace
