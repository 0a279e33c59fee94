/*
 * Tests tvx::active_owner_window and tvx::is_window_class on real windows. Each window-ownership
 * case runs on a fresh thread, so the thread's windows and active window are only those the case
 * creates. thread_windows registers a DefWindowProcW class, creates top-level windows of a given
 * style and owner, and destroys them when the scope ends.
 */
#include "base/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr wchar_t test_class[] = L"TvxWindowTestFrame";
// The name starts with "Edit", so a comparison of the prefix alone would wrongly match the row
// {pane, L"Edit"}.
constexpr wchar_t edit_like_class[] = L"EditorPaneTvxTest";

void register_class(const wchar_t* name) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name;
    RegisterClassW(&wc);  // a second registration fails harmlessly
}

// Top-level windows of the calling thread, destroyed at the end of the scope.
class thread_windows {
public:
    thread_windows() { register_class(test_class); }
    ~thread_windows() {
        // Windows are destroyed in reverse order, so owned windows, created after their owners, go
        // first while every handle is still live.
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
            DestroyWindow(*it);
    }
    HWND create(DWORD style, HWND owner = nullptr, const wchar_t* class_name = test_class) {
        HWND w = CreateWindowExW(0, class_name, L"test", style, 0, 0, 200, 100, owner, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(w, nullptr);
        windows_.push_back(w);
        return w;
    }

private:
    std::vector<HWND> windows_;
};

// Runs BODY on a fresh thread, which has no windows and no active window of its own.
void on_new_thread(const std::function<void()>& body) { std::thread(body).join(); }

TEST(ActiveOwnerWindow, ThreadWithoutWindowsGivesNull) {
    on_new_thread([] { EXPECT_EQ(tvx::active_owner_window(), nullptr); });
}

// WS_CAPTION is WS_BORDER | WS_DLGFRAME, so none of these styles has a whole caption. None is
// visible, so there is no active window either.
TEST(ActiveOwnerWindow, WindowsWithoutCaptionGiveNull) {
    on_new_thread([] {
        thread_windows windows;
        windows.create(WS_POPUP);
        windows.create(WS_POPUP | WS_BORDER);
        windows.create(WS_POPUP | WS_DLGFRAME);
        ASSERT_EQ(GetActiveWindow(), nullptr);
        EXPECT_EQ(tvx::active_owner_window(), nullptr);
    });
}

// The frame is found even though an uncaptioned popup was created before it.
TEST(ActiveOwnerWindow, WithoutActiveWindowFindsCaptionedRootOwner) {
    on_new_thread([] {
        thread_windows windows;
        windows.create(WS_POPUP);
        HWND frame = windows.create(WS_OVERLAPPEDWINDOW);
        // An uncaptioned popup owned by the frame leads to the frame as well.
        windows.create(WS_POPUP, frame);
        ASSERT_EQ(GetActiveWindow(), nullptr);
        EXPECT_EQ(tvx::active_owner_window(), frame);
    });
}

TEST(ActiveOwnerWindow, ActiveOwnedPopupGivesLastActivePopupOfRootOwner) {
    on_new_thread([] {
        thread_windows windows;
        HWND frame = windows.create(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        HWND popup = windows.create(WS_POPUP | WS_CAPTION, frame);
        ShowWindow(popup, SW_SHOW);
        SetActiveWindow(popup);
        if (GetActiveWindow() != popup)
            GTEST_SKIP() << "this window station does not activate windows";
        EXPECT_EQ(tvx::active_owner_window(), popup);
        // Once the frame itself is active, it is the root owner's last active popup.
        SetActiveWindow(frame);
        ASSERT_EQ(GetActiveWindow(), frame);
        EXPECT_EQ(tvx::active_owner_window(), frame);
    });
}

// Only a whole-name match counts, with case ignored. A prefix, a longer name, an empty or null
// name, or a null handle all give false.
TEST(IsWindowClass, ComparesWholeClassNameIgnoringCase) {
    register_class(edit_like_class);
    thread_windows windows;
    HWND edit = windows.create(WS_POPUP, nullptr, L"Edit");
    HWND pane = windows.create(WS_POPUP, nullptr, edit_like_class);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(pane, nullptr);
    struct row {
        HWND window;
        const wchar_t* name;
        bool result;
    };
    const row rows[] = {
        {edit, L"Edit", true},
        {edit, L"edit", true},
        {edit, L"EDIT", true},
        {edit, L"Edits", false},
        {edit, L"Edi", false},
        {edit, L"", false},
        {edit, nullptr, false},
        {pane, L"Edit", false},
        {pane, L"editorpanetvxtest", true},
        {nullptr, L"Edit", false},
        {reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7ffe)), L"", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(tvx::is_window_class(r.window, r.name), r.result)
            << r.window << " " << (r.name ? r.name : L"(null)");
}

}  // namespace
