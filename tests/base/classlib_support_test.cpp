// The class-library support: the start-up entries and the hook table they fill, the title
// rule, and the label texts of toolbar buttons. This program has no version resource, so
// the title falls back to the executable's name.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/application.h"
#include "base/classlib_support.h"
#include "base/messages.h"
#include "base/shell.h"
#include "classlib/classlib.h"

namespace {

// What each entry of the static-initialiser table found when it ran.
struct observed_state {
    bool app_id_before_app = false;
    bool title_hook_before_app = false;
    bool app_constructed_after = false;
};
observed_state& observed() {
    static observed_state state;
    return state;
}

class CSupportApp : public CWinApp {
public:
    CSupportApp() {
        // The application object comes after the base start-ups and the support.
        observed().app_id_before_app = !tvx::application_id().empty();
        observed().title_hook_before_app = static_cast<bool>(tvx::ui_hooks::instance().title);
    }

    // A message that the application's filter fails on, and what reached the exception
    // handling.
    UINT m_failingMessage = 0;
    std::vector<UINT> m_exceptionsFor;

    BOOL PreTranslateMessage(MSG* msg) override {
        if (m_failingMessage && msg->message == m_failingMessage) throw std::runtime_error("filter");
        return CWinApp::PreTranslateMessage(msg);
    }
    LRESULT ProcessWndProcException(std::exception_ptr, const MSG* msg) override {
        m_exceptionsFor.push_back(msg ? msg->message : 0);
        return 0;
    }
};
CSupportApp theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

const wchar_t* const stem = L"base_classlib_support_test";

TEST(StaticInitialisers, BaseStartUpAndSupportRunBeforeTheApplicationObject) {
    EXPECT_TRUE(observed().app_id_before_app);
    EXPECT_TRUE(observed().title_hook_before_app);
    EXPECT_EQ(tvx::application_id(), stem);  // no version resource: the file stem
}

TEST(InitializeMfcLib, FillsEveryHookAndASecondCallChangesNothing) {
    auto& hooks = tvx::ui_hooks::instance();
    EXPECT_TRUE(hooks.title && hooks.icon && hooks.resource_instance && hooks.application_name && hooks.quiet &&
                hooks.owner_windows && hooks.enable_modeless);
    EXPECT_FALSE(hooks.quiet());
    EXPECT_EQ(hooks.resource_instance(), AfxGetResourceHandle());
    HICON replaced = reinterpret_cast<HICON>(7);
    tvx::set_ui_icon([replaced] { return replaced; });
    EXPECT_TRUE(tvx::details::initialize_mfc_lib());
    EXPECT_EQ(tvx::ui_icon(), replaced);  // a hook replaced after the start-up stays replaced
}

TEST(InitializeMfcLib, OwnerHookAsksTheSafeOwnerOfTheMainWindow) {
    auto& hooks = tvx::ui_hooks::instance();
    EXPECT_EQ(hooks.owner_windows(), std::make_pair(HWND(nullptr), HWND(nullptr)));
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, L"STATIC", L"main", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    theApp.m_pMainWnd = &main;
    EXPECT_EQ(hooks.owner_windows(), std::make_pair(main.m_hWnd, HWND(nullptr)));
    theApp.m_pMainWnd = nullptr;
}

TEST(InitializeMfcLib, ClassLibraryBoxesTakeTheIconAndReadingOrderRules) {
    CWnd rtl, ltr;
    ASSERT_TRUE(rtl.CreateEx(WS_EX_LAYOUTRTL, L"STATIC", L"rtl", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    ASSERT_TRUE(ltr.CreateEx(0, L"STATIC", L"ltr", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    struct {
        UINT type;
        HWND owner;
        UINT expected;
    } cases[] = {
        {MB_YESNO, rtl.m_hWnd, MB_YESNO | MB_ICONQUESTION | MB_RTLREADING},
        {MB_OK, rtl.m_hWnd, MB_OK | MB_ICONWARNING | MB_RTLREADING},
        {MB_OK | MB_ICONERROR, ltr.m_hWnd, MB_OK | MB_ICONERROR},
        {MB_ABORTRETRYIGNORE, ltr.m_hWnd, MB_ABORTRETRYIGNORE},
        // Without an owner the user's default language decides, as for the base boxes.
        {MB_YESNO, nullptr, MB_YESNO | MB_ICONQUESTION | (tvx::details::reads_right_to_left(nullptr) ? MB_RTLREADING : 0u)},
    };
    for (const auto& c : cases) EXPECT_EQ(classlib::message_box_style(c.type, c.owner), c.expected) << c.type;
}

TEST(InitializeMfcLib, ApplicationNameHookIsTheProfileName) {
    auto& hooks = tvx::ui_hooks::instance();
    auto saved = std::exchange(theApp.m_pszProfileName, _wcsdup(L"Profile"));
    EXPECT_EQ(hooks.application_name(), L"Profile");
    free(const_cast<wchar_t*>(theApp.m_pszProfileName));
    theApp.m_pszProfileName = nullptr;
    EXPECT_EQ(hooks.application_name(), L"");
    theApp.m_pszProfileName = saved;
}

constexpr UINT WM_TAKEN = WM_APP + 5;

// A window that takes WM_TAKEN in PreTranslateMessage, before it could be dispatched.
class CTakingWnd : public CWnd {
public:
    std::vector<std::string> m_seen;
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message != WM_TAKEN) return FALSE;
        m_seen.push_back("pretranslated");
        return TRUE;
    }

protected:
    LRESULT OnTaken(WPARAM, LPARAM) {
        m_seen.push_back("dispatched");
        return 0;
    }
    LRESULT OnOther(WPARAM, LPARAM) {
        m_seen.push_back("other dispatched");
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTakingWnd, CWnd)
    ON_MESSAGE(WM_TAKEN, &CTakingWnd::OnTaken)
    ON_MESSAGE(WM_TAKEN + 1, &CTakingWnd::OnOther)
END_MESSAGE_MAP()

TEST(InitializeMfcLib, MessagePumpOffersMessagesToTheApplicationObject) {
    CTakingWnd main;
    ASSERT_TRUE(main.CreateEx(0, L"STATIC", L"main", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    theApp.m_pMainWnd = &main;
    main.PostMessage(WM_TAKEN);
    main.PostMessage(WM_TAKEN + 1);
    tvx::pump_messages();
    EXPECT_EQ(main.m_seen, (std::vector<std::string>{"pretranslated", "other dispatched"}));
    theApp.m_pMainWnd = nullptr;
}

TEST(InitializeMfcLib, MessagePumpHandsAFilterExceptionToTheClassLibrarysHandling) {
    CTakingWnd main;
    ASSERT_TRUE(main.CreateEx(0, L"STATIC", L"main", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    theApp.m_pMainWnd = &main;
    theApp.m_failingMessage = WM_TAKEN + 1;
    theApp.m_exceptionsFor.clear();
    main.PostMessage(WM_TAKEN + 1);
    main.PostMessage(WM_TAKEN);
    EXPECT_NO_THROW(tvx::pump_messages());
    // The failing message is still dispatched, and the pump goes on with the next one.
    EXPECT_EQ(main.m_seen, (std::vector<std::string>{"other dispatched", "pretranslated"}));
    EXPECT_EQ(theApp.m_exceptionsFor, std::vector<UINT>{WM_TAKEN + 1});
    theApp.m_failingMessage = 0;
    theApp.m_pMainWnd = nullptr;
}

TEST(ApplicationTitle, FollowsTheApplicationObjectsName) {
    auto saved = std::exchange(theApp.m_pszAppName, nullptr);
    // No name: the version information has no product name, so the executable's stem.
    EXPECT_EQ(tvx::details::application_title(), stem);
    theApp.m_pszAppName = L"";
    EXPECT_EQ(tvx::details::application_title(), L"");  // an empty name is used as it is
    theApp.m_pszAppName = L"Installer Verandel 7.17b";
    EXPECT_EQ(tvx::ui_title(), L"Installer Verandel 7.17b");
    theApp.m_pszAppName = saved;
}

TEST(ApplicationTitle, WithoutAnApplicationObjectIsTheExecutablesStem) {
    auto* state = AfxGetModuleState();
    auto saved = std::exchange(state->m_pCurrentWinApp, nullptr);
    EXPECT_EQ(tvx::details::application_title(), stem);
    state->m_pCurrentWinApp = saved;
}

TEST(ApplicationTitle, PublishersApplicationFallsBackToTheApplicationId) {
    auto* state = AfxGetModuleState();
    auto saved = state->m_pCurrentWinApp;
    {
        mfc::basic_app publisherApp;  // becomes the current application object
        EXPECT_EQ(tvx::details::application_title(), tvx::application_id());
    }
    state->m_pCurrentWinApp = saved;
}

TEST(FormatToolText, FormatsTheLabelAndFallsBackOnFormatErrors) {
    CString label(L"Zoom");
    struct {
        const wchar_t* format;
        const wchar_t* expected;
    } cases[] = {
        {L"%1%", L"Zoom"},                // the value is fed but not used
        {L"%1%:", L"Zoom:"},
        {L"%1% [%2%]", L"Zoom []"},
        {L"fixed", L"fixed"},
        {L"", L""},                      // no format: no label
        {L"%1% %3%", L"Zoom"},           // a third argument: the unformatted label
        {L"%1% %", L"Zoom"},             // malformed: likewise
    };
    for (const auto& c : cases)
        EXPECT_EQ(tvx::details::format_tool_text(std::wstring_view(c.format), label, CString()), c.expected)
            << std::string(c.format, c.format + wcslen(c.format));
    // This program has no string 32229.
    EXPECT_EQ(tvx::details::format_tool_text(label, CString()), L"");
}

}  // namespace
