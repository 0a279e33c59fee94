/*
 * Tests the message layer: box type flags, reading order, quiet mode, shown boxes, the modal scope
 * around a box, the UI hooks, and error and system texts. Two helpers observe the code under test
 * without a user. debug_output collects OutputDebugStringW text through a vectored exception
 * handler. box_watch uses window hooks bound to the current thread either to block top-level
 * windows or to read a box's caption and text and press a button. Each helper reaches its
 * callbacks through a static pointer, so only one of each may be live at a time, and it must
 * outlive the call it watches. The MessageLayer fixture gives every test an empty hook table.
 */
#include "base/messages.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "base/handles.h"
#include "support/scoped_override.h"

namespace {

// What OutputDebugStringW hands to a debugger, caught in-process: the system raises it as
// an exception that a vectored handler sees first.
class debug_output {
public:
    // Passing 1 puts the handler first in the list. The static callback reaches this instance
    // through active_, so a second debug_output would take the text away from the first.
    debug_output() : handler_(::AddVectoredExceptionHandler(1, &debug_output::on_exception)) { active_ = this; }
    ~debug_output() {
        ::RemoveVectoredExceptionHandler(handler_);
        // The handler is removed before active_ is cleared, so no callback can run against a
        // dangling instance.
        active_ = nullptr;
    }
    debug_output(const debug_output&) = delete;
    debug_output& operator=(const debug_output&) = delete;

    // The text seen, wide when the system raised the wide form (it then raises the narrow
    // one as well).
    std::wstring text() const { return wide_.empty() ? std::wstring(narrow_.begin(), narrow_.end()) : wide_; }

private:
    static constexpr DWORD print_narrow = 0x40010006;  // DBG_PRINTEXCEPTION_C
    static constexpr DWORD print_wide = 0x4001000A;    // DBG_PRINTEXCEPTION_WIDE_C

    // The code treats ExceptionInformation[0] as a length that counts the terminating null, and
    // drops the null with length - 1: a length of 3 appends two characters. Returning
    // CONTINUE_SEARCH leaves the exception to the rest of the handler chain, so the print still
    // takes its normal course.
    static LONG CALLBACK on_exception(EXCEPTION_POINTERS* info) {
        const EXCEPTION_RECORD* record = info->ExceptionRecord;
        // The length and address are read only when both parameters are present. Without a live
        // instance, the exception is ignored.
        if (active_ && record->NumberParameters >= 2) {
            const auto length = static_cast<std::size_t>(record->ExceptionInformation[0]);
            if (record->ExceptionCode == print_wide && length > 0)
                active_->wide_.append(reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]), length - 1);
            else if (record->ExceptionCode == print_narrow && length > 0)
                active_->narrow_.append(reinterpret_cast<const char*>(record->ExceptionInformation[1]), length - 1);
        }
        return EXCEPTION_CONTINUE_SEARCH;
    }

    static inline debug_output* active_ = nullptr;
    void* handler_;
    std::wstring wide_;
    std::string narrow_;
};

// Watches the top-level windows that the thread creates while it lives. It either stops
// every one from being created (MessageBoxW then fails) or lets the box come up and answers
// it with a button once the box has set its caption and text, which it reads first.
class box_watch {
public:
    // An answer of 0 blocks windows. Any other value is the button id that is posted to the box
    // once it is initialized.
    explicit box_watch(int answer = 0)
        : answer_(answer),
          create_hook_(::SetWindowsHookExW(WH_CBT, &box_watch::on_cbt, nullptr, ::GetCurrentThreadId())),
          init_hook_(::SetWindowsHookExW(WH_CALLWNDPROCRET, &box_watch::on_return, nullptr,
                                         ::GetCurrentThreadId())) {
        // There is one active watcher per process. Its callbacks ignore everything once the
        // destructor has reset this pointer.
        active_ = this;
    }
    ~box_watch() {
        ::UnhookWindowsHookEx(init_hook_);
        ::UnhookWindowsHookEx(create_hook_);
        active_ = nullptr;
    }
    box_watch(const box_watch&) = delete;
    box_watch& operator=(const box_watch&) = delete;

    bool hooked() const { return create_hook_ && init_hook_; }
    int created = 0;
    std::wstring caption;
    std::wstring text;

private:
    // A nonzero return for HCBT_CREATEWND refuses the creation, which makes MessageBoxW fail.
    // Child windows are neither counted nor refused, so created counts top-level windows only.
    static LRESULT CALLBACK on_cbt(int code, WPARAM wparam, LPARAM lparam) {
        box_watch* self = active_;
        if (self && code == HCBT_CREATEWND) {
            const auto* create = reinterpret_cast<const CBT_CREATEWNDW*>(lparam);
            if (!(create->lpcs->style & WS_CHILD)) {
                ++self->created;
                if (!self->answer_) return 1;
            }
        }
        return ::CallNextHookEx(nullptr, code, wparam, lparam);
    }

    // The hook runs after the dialog procedure has handled WM_INITDIALOG, when the caption and the
    // static text are already set. Longer texts are cut to 511 characters. The posted WM_COMMAND
    // is queued, so the box's own loop processes it and returns that button.
    static LRESULT CALLBACK on_return(int code, WPARAM wparam, LPARAM lparam) {
        box_watch* self = active_;
        const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
        if (self && self->answer_ && code == HC_ACTION && call->message == WM_INITDIALOG) {
            wchar_t buffer[512] = {};
            ::GetWindowTextW(call->hwnd, buffer, 512);
            self->caption = buffer;
            ::GetDlgItemTextW(call->hwnd, 0xFFFF, buffer, 512);
            self->text = buffer;
            ::PostMessageW(call->hwnd, WM_COMMAND, static_cast<WPARAM>(self->answer_), 0);
        }
        return ::CallNextHookEx(nullptr, code, wparam, lparam);
    }

    static inline box_watch* active_ = nullptr;
    int answer_;
    HHOOK create_hook_;
    HHOOK init_hook_;
};

struct window_deleter {
    void operator()(HWND window) const { ::DestroyWindow(window); }
};
using unique_window = std::unique_ptr<std::remove_pointer_t<HWND>, window_deleter>;

// This is an ordinary top-level window that serves as owner or top. EX_STYLE lets a test give it
// WS_EX_LAYOUTRTL.
unique_window make_window(DWORD ex_style = 0) {
    return unique_window(::CreateWindowExW(ex_style, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                           nullptr, nullptr, nullptr, nullptr));
}

// The system's own text for CODE in the system's choice of language, line breaks removed.
std::wstring system_text(DWORD code) {
    wchar_t* text = nullptr;
    // On failure the length is 0 and text stays null, which yields an empty string. Any buffer
    // returned is released by owner.
    const DWORD length = ::FormatMessageW(0x1300, nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    tvx::unique_hlocal owner(text);
    std::wstring result(text ? text : L"", length);
    while (!result.empty() && (result.back() == L'\r' || result.back() == L'\n')) result.pop_back();
    return result;
}

// Every test starts with an empty hook table; the table comes back as it was.
class MessageLayer : public ::testing::Test {
protected:
    // The table is replaced for the lifetime of each test, so hooks set in one test never reach
    // the next.
    tvx_test::scoped_override<tvx::ui_hooks> empty_hooks_{tvx::ui_hooks::instance(), tvx::ui_hooks{}};

    tvx::ui_hooks& hooks() { return tvx::ui_hooks::instance(); }

    // Records the enable_modeless calls and the owner-window lookups.
    void watch_hooks(HWND owner, HWND top) {
        // The lookup returns the pair (owner, top) and counts its calls, so tests can show when
        // the message layer asks for owners and when it does not.
        hooks().owner_windows = [this, owner, top] {
            ++owner_lookups;
            return std::pair<HWND, HWND>(owner, top);
        };
        // Each call is recorded in order. A shown box is expected to produce {false, true}.
        hooks().enable_modeless = [this](bool enable) { modeless.push_back(enable); };
    }

    int owner_lookups = 0;
    std::vector<bool> modeless;
};

}  // namespace

// Each row gives the type passed in and the flags stored after a default icon and RTL reading are
// added. OK and OK/Cancel get a warning icon, Yes/No sets get a question icon, and the rest get
// none. An explicit icon is kept. The last column is the type that is shown, which drops
// MB_USERICON.
TEST(MessageBoxType, IconByButtonSetUserIconAndReadingOrder) {
    struct row { UINT type; bool rtl; UINT stored; UINT shown; };
    const row rows[] = {
        {MB_OK, false, MB_OK | MB_ICONWARNING, MB_OK | MB_ICONWARNING},
        {MB_OKCANCEL, false, MB_OKCANCEL | MB_ICONWARNING, MB_OKCANCEL | MB_ICONWARNING},
        {MB_ABORTRETRYIGNORE, false, MB_ABORTRETRYIGNORE, MB_ABORTRETRYIGNORE},
        {MB_YESNOCANCEL, false, MB_YESNOCANCEL | MB_ICONQUESTION, MB_YESNOCANCEL | MB_ICONQUESTION},
        {MB_YESNO, false, MB_YESNO | MB_ICONQUESTION, MB_YESNO | MB_ICONQUESTION},
        {MB_RETRYCANCEL, false, MB_RETRYCANCEL, MB_RETRYCANCEL},
        {MB_CANCELTRYCONTINUE, false, MB_CANCELTRYCONTINUE, MB_CANCELTRYCONTINUE},
        {MB_YESNO | MB_ICONERROR, false, MB_YESNO | MB_ICONERROR, MB_YESNO | MB_ICONERROR},
        {MB_OK | MB_USERICON, false, MB_OK | MB_USERICON, MB_OK},
        {MB_OK | MB_ICONINFORMATION | MB_DEFBUTTON2, false, MB_OK | MB_ICONINFORMATION | MB_DEFBUTTON2,
         MB_OK | MB_ICONINFORMATION | MB_DEFBUTTON2},
        {MB_YESNO, true, MB_YESNO | MB_ICONQUESTION | MB_RTLREADING, MB_YESNO | MB_ICONQUESTION | MB_RTLREADING},
        {MB_OK | MB_USERICON, true, MB_OK | MB_USERICON | MB_RTLREADING, MB_OK | MB_RTLREADING},
    };
    for (const row& r : rows) {
        const UINT stored = tvx::details::message_box_type(r.type, r.rtl);
        EXPECT_EQ(stored, r.stored) << std::hex << r.type;
        EXPECT_EQ(tvx::details::shown_message_box_type(stored), r.shown) << std::hex << r.type;
    }
}

TEST(MessageBoxType, ReadingOrderFollowsTheOwnersLayout) {
    const unique_window rtl = make_window(WS_EX_LAYOUTRTL);
    const unique_window ltr = make_window();
    ASSERT_TRUE(rtl && ltr);
    EXPECT_TRUE(tvx::details::reads_right_to_left(rtl.get()));
    EXPECT_FALSE(tvx::details::reads_right_to_left(ltr.get()));
    // Without an owner the default language decides; on Windows a Hebrew user whose
    // application supports Hebrew gets right-to-left boxes.
    EXPECT_EQ(tvx::details::reads_right_to_left(nullptr), tvx::is_rtl_language(tvx::default_language(0)));
}

// The loop covers a literal text and resource string 500. Each goes to the debugger with a newline
// and answers IDOK. No window is created, owners are never looked up, and enable_modeless is never
// called.
TEST_F(MessageLayer, QuietModeWritesTheTextToTheDebuggerAndAnswersOk) {
    const unique_window owner = make_window();
    watch_hooks(owner.get(), nullptr);
    hooks().quiet = [] { return true; };
    for (const tvx::res_string& text : {tvx::res_string(L"Nothing to see"), tvx::res_string(500)}) {
        debug_output output;
        box_watch watch;
        ASSERT_TRUE(watch.hooked());
        EXPECT_EQ(tvx::message_box(text, MB_OK | MB_ICONINFORMATION), IDOK);
        EXPECT_EQ(output.text(), std::wstring(text.c_str()) + L"\n");
        EXPECT_EQ(watch.created, 0);
    }
    EXPECT_EQ(owner_lookups, 0);
    EXPECT_TRUE(modeless.empty());
}

// OK/Cancel still tries to show a box in quiet mode. The scope looks up owners once, disables then
// re-enables modeless windows, and leaves top enabled even though it was disabled beforehand.
TEST_F(MessageLayer, QuietModeShowsABoxThatAsksAnyway) {
    hooks().quiet = [] { return true; };
    const unique_window top = make_window();
    ::EnableWindow(top.get(), FALSE);  // as the owner lookup leaves it
    watch_hooks(nullptr, top.get());
    box_watch watch;
    ASSERT_TRUE(watch.hooked());
    // The box was stopped: Windows answers 0 for a box that cannot be shown, Wine -1.
    EXPECT_LE(tvx::message_box(L"Go on?", MB_OKCANCEL), 0);
    EXPECT_EQ(watch.created, 1);
    EXPECT_TRUE(::IsWindowEnabled(top.get()));
    EXPECT_EQ(owner_lookups, 1);
    EXPECT_EQ(modeless, (std::vector<bool>{false, true}));
}

TEST_F(MessageLayer, ShownBoxHasTitleTextAndReturnsTheButton) {
    hooks().title = [] { return std::wstring(L"Title of the test"); };
    struct row { tvx::res_string text; const wchar_t* shown; };
    // Resource 1235 is an empty string, so the box shows empty text.
    const row rows[] = {{L"Plain text", L"Plain text"}, {500, L"Text from the table"}, {1235, L""}};
    for (const row& r : rows) {
        box_watch watch(IDNO);
        EXPECT_EQ(tvx::message_box(r.text, MB_YESNO), IDNO) << r.shown;
        EXPECT_EQ(watch.caption, L"Title of the test");
        EXPECT_EQ(watch.text, r.shown);
    }
}

// Both windows start disabled. After the box, the owner must be usable and top enabled.
TEST_F(MessageLayer, OwnerIsUsableAndTopEnabledAfterTheBox) {
    const unique_window owner = make_window();
    const unique_window top = make_window();
    ASSERT_TRUE(owner && top);
    ::EnableWindow(owner.get(), FALSE);
    ::EnableWindow(top.get(), FALSE);
    watch_hooks(owner.get(), top.get());
    box_watch watch(IDRETRY);
    EXPECT_EQ(tvx::message_box(L"Again?", MB_RETRYCANCEL), IDRETRY);
    EXPECT_TRUE(::IsWindowEnabled(owner.get()));
    EXPECT_TRUE(::IsWindowEnabled(top.get()));
    EXPECT_EQ(modeless, (std::vector<bool>{false, true}));
}

TEST_F(MessageLayer, EmptyTitleHookGivesAnEmptyCaption) {
    hooks().title = [] { return std::wstring(); };
    EXPECT_EQ(tvx::ui_title(), L"");
    box_watch watch(IDOK);
    EXPECT_EQ(tvx::message_box(L"text", MB_OK), IDOK);
    EXPECT_EQ(watch.caption, L"");
}

TEST_F(MessageLayer, TitleWithoutHookIsTheProgramsName) {
    // The test program has no version block, so its file name without extension is used.
    EXPECT_EQ(tvx::ui_title(), L"base_messages_test");
}

// Modeless is disabled before the box, so the box never appears when the hook throws. The scope
// still re-enables top on the way out.
TEST_F(MessageLayer, ScopeIsReleasedWhenAHookThrows) {
    const unique_window top = make_window();
    ::EnableWindow(top.get(), FALSE);
    watch_hooks(nullptr, top.get());
    hooks().enable_modeless = [](bool) { throw std::runtime_error("modeless"); };
    box_watch watch;
    EXPECT_THROW(tvx::message_box(L"text", MB_YESNO), std::runtime_error);
    EXPECT_TRUE(::IsWindowEnabled(top.get()));
    EXPECT_EQ(watch.created, 0);
}

// Here the hook throws only on re-enable, after the user has answered. The exception replaces the
// answer, and top is enabled regardless.
TEST_F(MessageLayer, HookThatThrowsAfterTheBoxReachesTheCallerWithTheScopeReleased) {
    const unique_window top = make_window();
    ::EnableWindow(top.get(), FALSE);
    watch_hooks(nullptr, top.get());
    hooks().enable_modeless = [](bool enable) {
        if (enable) throw std::runtime_error("modeless on");
    };
    box_watch watch(IDYES);
    EXPECT_THROW(tvx::message_box(L"text", MB_YESNO), std::runtime_error);
    EXPECT_EQ(watch.text, L"text");  // the box was shown
    EXPECT_TRUE(::IsWindowEnabled(top.get()));
}

// The scope is left by a runtime_error, and its release then hits a hook that throws logic_error.
// The caller sees the runtime_error, because a second exception escaping during unwinding would
// call std::terminate.
TEST_F(MessageLayer, ScopeLeftByAnExceptionKeepsThatExceptionWhenTheHookThrowsToo) {
    const unique_window top = make_window();
    ::EnableWindow(top.get(), FALSE);
    watch_hooks(nullptr, top.get());
    hooks().enable_modeless = [](bool enable) {
        if (enable) throw std::logic_error("modeless on");
    };
    EXPECT_THROW(
        {
            tvx::details::modal_scope scope(true);
            throw std::runtime_error("while the box is up");
        },
        std::runtime_error);
    EXPECT_TRUE(::IsWindowEnabled(top.get()));
}

// With no hook set the icon is null. Setting an empty function clears a hook that was set.
TEST_F(MessageLayer, IconHookIsReplacedAndEmptied) {
    EXPECT_EQ(tvx::ui_icon(), nullptr);
    const HICON icon = ::LoadIconW(nullptr, IDI_APPLICATION);
    tvx::set_ui_icon([icon] { return icon; });
    EXPECT_EQ(tvx::ui_icon(), icon);
    tvx::set_ui_icon({});
    EXPECT_EQ(tvx::ui_icon(), nullptr);
}

// In quiet mode the error text is printed to the debugger with a newline instead of being shown.
TEST_F(MessageLayer, ErrorBoxShowsTheErrorText) {
    hooks().quiet = [] { return true; };
    debug_output output;
    tvx::error_box(E_UNEXPECTED);
    EXPECT_EQ(output.text(), tvx::error_message(E_UNEXPECTED) + L"\n");
}

// Id 1234 yields its string. Id 0, a missing string, an empty string and a customer code without
// an id all fall back to the text of E_FAIL. Other codes get the system's own text.
TEST(ErrorMessage, CustomerCodesCarryAStringId) {
    const std::wstring failed = system_text(static_cast<DWORD>(E_FAIL));
    ASSERT_FALSE(failed.empty());
    struct row { HRESULT code; std::wstring text; };
    const row rows[] = {
        {static_cast<HRESULT>(0xA8000000 | 1234), L"The disk of the test is full."},
        {static_cast<HRESULT>(0x28000000 | 1234), L"The disk of the test is full."},
        {static_cast<HRESULT>(0xA8000000), failed},         // id 0
        {static_cast<HRESULT>(0xA8000000 | 1299), failed},  // no such string
        {static_cast<HRESULT>(0xA8000000 | 1235), failed},  // an empty string
        {static_cast<HRESULT>(0xA0000000 | 1234), failed},  // a customer code without an id
        {E_OUTOFMEMORY, system_text(static_cast<DWORD>(E_OUTOFMEMORY))},
        {ERROR_BUSY, system_text(ERROR_BUSY)},
    };
    for (const row& r : rows) EXPECT_EQ(tvx::error_message(r.code), r.text) << std::hex << r.code;
}

TEST(SystemMessage, TextWithoutLineBreaksOrTheTextOfEFail) {
    const std::wstring denied = tvx::system_message(ERROR_ACCESS_DENIED, 0);
    EXPECT_EQ(denied, system_text(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(denied.empty());
    EXPECT_NE(denied.back(), L'\n');
    EXPECT_NE(denied.back(), L'\r');
    // No text for the code: the text of E_FAIL.
    EXPECT_EQ(tvx::system_message(0x2000FFFF, 0), system_text(static_cast<DWORD>(E_FAIL)));
    // A language the system has no texts in is asked once more in its own choice.
    EXPECT_EQ(tvx::system_message(ERROR_ACCESS_DENIED, 0xFFFF), denied);
}
