// The window-subclass registry: ids, filters, the single default processing, exceptions,
// removal (also of a hook that is running), WM_NCDESTROY, the auto-deleting hook, and a
// process that exits with live hooks.
#include <atomic>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "classlib/classlib.h"
#include "controls/subclass_manager.h"
#include "support/child_process.h"

namespace {

using tvx::msg_traits;
using tvx::details::auto_delete_ctrl;
using tvx::details::subclass_manager;
using record = subclass_manager::msg_record;

constexpr UINT WM_PROBE = WM_APP + 1;
constexpr UINT WM_OTHER = WM_APP + 2;

// What the windows' own procedure saw, per window and message.
std::map<HWND, std::map<UINT, int>> g_seen;

LRESULT CALLBACK recording_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    int count = ++g_seen[hwnd][message];
    if (message == WM_PROBE || message == WM_OTHER) return 1000 + count;
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

const wchar_t* recording_class() {
    static const wchar_t* name = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &recording_proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TvxSubclassTestWindow";
        ::RegisterClassW(&wc);
        return wc.lpszClassName;
    }();
    return name;
}

HWND make_window() {
    HWND hwnd = ::CreateWindowExW(0, recording_class(), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
    g_seen.erase(hwnd);
    return hwnd;
}

int seen(HWND hwnd, UINT message) { return g_seen[hwnd][message]; }

// Ids in a fresh process: 1 first, one per call whether it succeeds or not; a null window, a
// destroyed one and another thread's window are refused. The exit code holds one hex digit
// per call, first call lowest.
tvx_test::child_entry ids_child{L"ids", [](const std::vector<std::wstring>&) {
    auto pass = [](record& r) { return r.get_result(); };
    HWND live = make_window();
    HWND destroyed = make_window();
    ::DestroyWindow(destroyed);
    HWND foreign = nullptr;
    HANDLE made = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread other([&] {
        foreign = make_window();
        ::SetEvent(made);
        ::WaitForSingleObject(done, INFINITE);
        ::DestroyWindow(foreign);
    });
    ::WaitForSingleObject(made, INFINITE);
    UINT_PTR ids[] = {
        subclass_manager::add<msg_traits<WM_PROBE>>(live, pass),
        subclass_manager::add<msg_traits<WM_PROBE>>(nullptr, pass),
        subclass_manager::add<void>(live, pass),
        subclass_manager::add<void>(destroyed, pass),
        subclass_manager::add<void>(foreign, pass),
        subclass_manager::add<msg_traits<WM_PROBE>>(live, pass),
    };
    ::SetEvent(done);
    other.join();
    int code = 0;
    for (int i = 0; i < 6; ++i) code |= static_cast<int>(ids[i] & 0xF) << (4 * i);
    ::DestroyWindow(live);
    return code;
}};

TEST(SubclassManager, IdsStartAtOneAndEveryCallTakesOneFailuresAnswerZero) {
    EXPECT_EQ(tvx_test::run_child(L"ids"), 0x600301u);
}

TEST(SubclassManager, FilteredHookSeesOnlyItsMessageAndVoidSeesAll) {
    HWND hwnd = make_window();
    std::map<UINT, int> probe_hook, all_hook;
    UINT_PTR a = subclass_manager::add<msg_traits<WM_PROBE>>(hwnd, [&](record& r) {
        ++probe_hook[r.message];
        return r.get_result();
    });
    UINT_PTR b = subclass_manager::add<void>(hwnd, [&](record& r) {
        ++all_hook[r.message];
        return r.get_result();
    });
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(::SendMessageW(hwnd, WM_PROBE, 0, 0), 1001);
    EXPECT_EQ(::SendMessageW(hwnd, WM_OTHER, 0, 0), 1001);
    EXPECT_EQ(probe_hook, (std::map<UINT, int>{{WM_PROBE, 1}}));
    EXPECT_EQ(all_hook[WM_PROBE], 1);
    EXPECT_EQ(all_hook[WM_OTHER], 1);
    EXPECT_EQ(seen(hwnd, WM_PROBE), 1);
    EXPECT_EQ(seen(hwnd, WM_OTHER), 1);
    ::DestroyWindow(hwnd);
}

TEST(SubclassManager, TwoHooksOnOneWindowAreIndependentAndEachSeesNcDestroyOnce) {
    HWND hwnd = make_window();
    int first_probe = 0, second_probe = 0, first_destroy = 0, second_destroy = 0;
    auto hook = [](int& probe, int& destroy) {
        return [&probe, &destroy](record& r) {
            if (r.message == WM_PROBE) ++probe;
            if (r.message == WM_NCDESTROY) ++destroy;
            return r.get_result();
        };
    };
    UINT_PTR first = subclass_manager::add<void>(hwnd, hook(first_probe, first_destroy));
    UINT_PTR second = subclass_manager::add<void>(hwnd, hook(second_probe, second_destroy));
    UINT_PTR third = subclass_manager::add<void>(hwnd, hook(second_probe, second_destroy));
    subclass_manager::remove(third);
    EXPECT_FALSE(subclass_manager::contains(third));
    // Removing 0, an id twice, or an id never given changes nothing.
    subclass_manager::remove(0);
    subclass_manager::remove(third);
    subclass_manager::remove(third + 1000);

    ::SendMessageW(hwnd, WM_PROBE, 0, 0);
    subclass_manager::remove(first);
    EXPECT_FALSE(subclass_manager::contains(first));
    ::SendMessageW(hwnd, WM_PROBE, 0, 0);
    EXPECT_EQ(first_probe, 1);
    EXPECT_EQ(second_probe, 2);
    EXPECT_EQ(seen(hwnd, WM_PROBE), 2);

    UINT_PTR again = subclass_manager::add<void>(hwnd, hook(first_probe, first_destroy));
    EXPECT_GT(again, third);
    ::DestroyWindow(hwnd);
    EXPECT_EQ(first_destroy, 1);
    EXPECT_EQ(second_destroy, 1);
    EXPECT_EQ(seen(hwnd, WM_NCDESTROY), 1);
    EXPECT_FALSE(subclass_manager::contains(second));
    EXPECT_FALSE(subclass_manager::contains(again));
}

template <typename E>
LRESULT throw_value(record&) {
    throw E{};
}
struct logic_failure : std::logic_error {
    logic_failure() : std::logic_error("hook failed") {}
};

TEST(SubclassManager, ThrowingHookGivesTheWindowsProcedureExactlyOnce) {
    struct {
        const char* what;
        LRESULT (*hook)(record&);
    } cases[] = {
        {"std::logic_error", &throw_value<logic_failure>},
        {"HRESULT as long", [](record&) -> LRESULT { throw static_cast<long>(E_ACCESSDENIED); }},
        {"after do_default", [](record& r) -> LRESULT { r.do_default(); throw 7; }},
    };
    for (const auto& c : cases) {
        HWND hwnd = make_window();
        ASSERT_NE(subclass_manager::add<msg_traits<WM_PROBE>>(hwnd, c.hook), 0u) << c.what;
        EXPECT_EQ(::SendMessageW(hwnd, WM_PROBE, 0, 0), 1001) << c.what;
        EXPECT_EQ(seen(hwnd, WM_PROBE), 1) << c.what;
        ::DestroyWindow(hwnd);
    }
}

TEST(SubclassManager, DefaultRunsOnceAndItsValueIsTheResult) {
    struct {
        const char* what;
        LRESULT (*hook)(record&);
        LRESULT answer;
        int own_calls;
    } cases[] = {
        {"do_default then get_result", [](record& r) { r.do_default(); return r.get_result(); }, 1001, 1},
        {"do_default twice", [](record& r) { r.do_default(); return r.do_default(); }, 1001, 1},
        {"get_result twice", [](record& r) { r.get_result(); return r.get_result(); }, 1001, 1},
        {"consumed", [](record&) -> LRESULT { return 42; }, 42, 0},
        {"stored result kept", [](record& r) { r.result = 7; r.flags |= record::has_result; r.do_default(); return r.get_result(); }, 7, 1},
    };
    for (const auto& c : cases) {
        HWND hwnd = make_window();
        ASSERT_NE(subclass_manager::add<msg_traits<WM_PROBE>>(hwnd, c.hook), 0u);
        EXPECT_EQ(::SendMessageW(hwnd, WM_PROBE, 0, 0), c.answer) << c.what;
        EXPECT_EQ(seen(hwnd, WM_PROBE), c.own_calls) << c.what;
        ::DestroyWindow(hwnd);
    }
}

TEST(SubclassManager, HookMayRemoveAnotherHookWhileItRuns) {
    HWND toolbar = make_window();
    HWND combo = make_window();
    int wheel = 0, same_window = 0;
    UINT_PTR wheel_id = subclass_manager::add<msg_traits<WM_PROBE>>(toolbar, [&](record& r) {
        ++wheel;
        return r.get_result();
    });
    UINT_PTR neighbour = subclass_manager::add<msg_traits<WM_PROBE>>(combo, [&](record& r) {
        ++same_window;
        return r.get_result();
    });
    // Installed last, so it runs first on the combo box.
    subclass_manager::add<msg_traits<WM_PROBE>>(combo, [&](record& r) {
        subclass_manager::remove(wheel_id);
        subclass_manager::remove(neighbour);
        return r.get_result();
    });
    ::SendMessageW(combo, WM_PROBE, 0, 0);
    EXPECT_FALSE(subclass_manager::contains(wheel_id));
    EXPECT_FALSE(subclass_manager::contains(neighbour));
    ::SendMessageW(toolbar, WM_PROBE, 0, 0);
    EXPECT_EQ(wheel, 0);
    EXPECT_EQ(seen(toolbar, WM_PROBE), 1);
    EXPECT_EQ(seen(combo, WM_PROBE), 1);
    ::DestroyWindow(toolbar);
    ::DestroyWindow(combo);
}

// A hook taken off its window while it runs: by itself, from a nested call into itself, by
// the next hook of its window that it runs through, at WM_NCDESTROY by itself, because its
// window is destroyed under it, by itself before it throws, or by itself before it puts a new
// hook on its window. Its holder (and what it captured) must stay until the outermost call
// into it returns; the other hooks and the window's own procedure still see the message once.
enum class leave_by {
    itself,
    nested_call,
    next_hook,
    itself_at_ncdestroy,
    window_destroyed,
    itself_then_throws,
    itself_then_added_again
};

struct leave_run {
    leave_by how;
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    std::vector<std::string> log;
};

// What the hook captures: its destructor notes when the holder is freed.
struct captured_state {
    leave_run* run;
    int serial;
    captured_state(leave_run* r, int s) : run(r), serial(s) {}
    captured_state(captured_state&& other) noexcept : run(std::exchange(other.run, nullptr)), serial(other.serial) {}
    ~captured_state() {
        if (run) run->log.push_back("freed " + std::to_string(serial));
    }
};

const char* message_name(UINT message) {
    switch (message) {
    case WM_PROBE: return "probe";
    case WM_OTHER: return "other";
    case WM_NCDESTROY: return "ncdestroy";
    default: return nullptr;
    }
}

TEST(SubclassManager, HookTakenOffWhileItRunsIsFreedWhenItsOutermostCallReturns) {
    struct {
        const char* what;
        leave_by how;
        std::vector<std::string> log;
    } cases[] = {
        {"removes itself", leave_by::itself, {"enter probe", "leave probe 7", "freed 7"}},
        {"removes itself in a nested call", leave_by::nested_call,
         {"enter probe", "enter other", "leave other 7", "leave probe 7", "freed 7"}},
        {"removed by the next hook", leave_by::next_hook, {"enter probe", "leave probe 7", "freed 7"}},
        {"removes itself at WM_NCDESTROY", leave_by::itself_at_ncdestroy,
         {"enter ncdestroy", "leave ncdestroy 7", "freed 7"}},
        {"window destroyed during the call", leave_by::window_destroyed,
         {"enter probe", "enter ncdestroy", "leave ncdestroy 7", "leave probe 7", "freed 7"}},
        {"removes itself, then throws", leave_by::itself_then_throws, {"enter probe", "freed 7"}},
        // The new hook takes the next message; it goes with the window.
        {"removes itself, then hooks its window again", leave_by::itself_then_added_again,
         {"enter probe", "leave probe 7", "freed 7", "freed 8"}},
    };
    for (const auto& c : cases) {
        leave_run run{c.how, nullptr, 0, {}};
        run.hwnd = make_window();
        int after_probe = 0, after_other = 0, after_ncdestroy = 0;
        // Installed first, so it runs after the others.
        subclass_manager::add<void>(run.hwnd, [&](record& r) {
            after_probe += r.message == WM_PROBE;
            after_other += r.message == WM_OTHER;
            after_ncdestroy += r.message == WM_NCDESTROY;
            return r.get_result();
        });
        subclass_manager::add<msg_traits<WM_PROBE>>(run.hwnd, [&run](record& r) {
            if (run.how == leave_by::next_hook) subclass_manager::remove(run.id);
            return r.get_result();
        });
        run.id = subclass_manager::add<void>(run.hwnd, [state = captured_state(&run, 7)](record& r) {
            const char* name = message_name(r.message);
            if (name == nullptr) return r.get_result();
            leave_run& at = *state.run;
            at.log.push_back(std::string("enter ") + name);
            bool probe = r.message == WM_PROBE;
            switch (at.how) {
            case leave_by::itself:
                if (probe) subclass_manager::remove(at.id);
                break;
            case leave_by::nested_call:
                if (probe) ::SendMessageW(at.hwnd, WM_OTHER, 0, 0);
                if (r.message == WM_OTHER) subclass_manager::remove(at.id);
                break;
            case leave_by::next_hook:
                break;
            case leave_by::itself_at_ncdestroy:
                if (r.message == WM_NCDESTROY) subclass_manager::remove(at.id);
                break;
            case leave_by::window_destroyed:
                if (probe) ::DestroyWindow(at.hwnd);
                break;
            case leave_by::itself_then_throws:
                if (probe) {
                    subclass_manager::remove(at.id);
                    throw logic_failure{};
                }
                break;
            case leave_by::itself_then_added_again:
                if (probe) {
                    subclass_manager::remove(at.id);
                    subclass_manager::add<void>(at.hwnd, [again = captured_state(&at, 8)](record& next) {
                        return next.get_result();
                    });
                }
                break;
            }
            LRESULT value = r.get_result();
            // The captured serial is read after the removal: the holder must still be there.
            at.log.push_back(std::string("leave ") + name + " " + std::to_string(state.serial));
            return value;
        });
        ASSERT_NE(run.id, 0u) << c.what;

        if (c.how == leave_by::itself_at_ncdestroy) {
            ::DestroyWindow(run.hwnd);
        } else {
            LRESULT answer = ::SendMessageW(run.hwnd, WM_PROBE, 0, 0);
            if (c.how != leave_by::window_destroyed) {
                EXPECT_EQ(answer, 1001) << c.what;
                EXPECT_EQ(seen(run.hwnd, WM_PROBE), 1) << c.what;
                EXPECT_EQ(after_probe, 1) << c.what;
                EXPECT_EQ(after_other, c.how == leave_by::nested_call ? 1 : 0) << c.what;
                // Taken off the window: the next message passes it by.
                EXPECT_EQ(::SendMessageW(run.hwnd, WM_PROBE, 0, 0), 1002) << c.what;
                EXPECT_EQ(after_probe, 2) << c.what;
                ::DestroyWindow(run.hwnd);
            }
        }
        EXPECT_EQ(run.log, c.log) << c.what;
        EXPECT_FALSE(subclass_manager::contains(run.id)) << c.what;
        EXPECT_EQ(seen(run.hwnd, WM_NCDESTROY), 1) << c.what;
        EXPECT_EQ(after_ncdestroy, 1) << c.what;
    }
}

// The count of running calls comes back to zero whatever way a call ended (a thrown standard
// exception, a thrown HRESULT, one inside a nested call): a later removal from outside any
// call frees the holder at once instead of leaving it to a call that will never return.
TEST(SubclassManager, HookThatThrewIsFreedAtOnceByALaterRemoval) {
    leave_run run{leave_by::itself, make_window(), 0, {}};
    run.id = subclass_manager::add<void>(run.hwnd, [state = captured_state(&run, 3)](record& r) -> LRESULT {
        if (r.message == WM_PROBE) {
            ::SendMessageW(state.run->hwnd, WM_OTHER, 0, 0);
            throw logic_failure{};
        }
        if (r.message == WM_OTHER) throw static_cast<long>(E_ACCESSDENIED);
        return r.get_result();
    });
    ASSERT_NE(run.id, 0u);
    EXPECT_EQ(::SendMessageW(run.hwnd, WM_PROBE, 0, 0), 1001);
    EXPECT_EQ(seen(run.hwnd, WM_OTHER), 1);
    EXPECT_TRUE(run.log.empty());
    subclass_manager::remove(run.id);
    EXPECT_EQ(run.log, std::vector<std::string>{"freed 3"});
    ::DestroyWindow(run.hwnd);
}

// An object that notes how it ended.
struct deleted_probe : CWnd {
    bool* deleted;
    HWND* window_at_delete;
    deleted_probe(bool* d, HWND* w) : deleted(d), window_at_delete(w) {}
    ~deleted_probe() override {
        *deleted = true;
        *window_at_delete = m_hWnd;
    }
};

TEST(SubclassManager, AutoDeleteDeletesTheObjectAfterTheClassLibraryLetGoOfTheWindow) {
    bool deleted = false;
    HWND window_at_delete = reinterpret_cast<HWND>(1);
    auto* wnd = new deleted_probe(&deleted, &window_at_delete);
    HWND hwnd = make_window();
    ASSERT_TRUE(wnd->SubclassWindow(hwnd));
    auto_delete_ctrl(wnd);
    auto_delete_ctrl(nullptr);  // nothing to hook
    EXPECT_EQ(::SendMessageW(hwnd, WM_PROBE, 0, 0), 1001);
    EXPECT_FALSE(deleted);
    ::DestroyWindow(hwnd);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(window_at_delete, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
    EXPECT_EQ(seen(hwnd, WM_NCDESTROY), 1);
}

// A process that ends with hooks still installed: the registry's clean-up at exit takes the
// hooks off their windows before deleting them, so a window destroyed by a later static
// destructor never reaches a deleted hook.
constexpr int clean_exit = 5;
constexpr int late_hook_call = 9;

// Two UI threads, each hooking, running and unhooking hooks on windows of its own many
// times over, and each trying to remove the other's latest hook, which is not its to
// remove. The exit code is 0 when every hook ran as often as it should and stayed listed
// while the other thread tried.
constexpr int threads_rounds = 400;

tvx_test::child_entry threads_child{L"two_ui_threads", [](const std::vector<std::wstring>&) {
    std::atomic<UINT_PTR> latest[2] = {0, 0};
    std::atomic<int> faults{0};
    auto ui_thread = [&](int self) {
        for (int round = 0; round < threads_rounds; ++round) {
            HWND hwnd = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
            int calls = 0;
            auto count = [&calls](record& r) {
                ++calls;
                return r.get_result();
            };
            UINT_PTR kept = subclass_manager::add<msg_traits<WM_PROBE>>(hwnd, count);
            UINT_PTR removed = subclass_manager::add<msg_traits<WM_PROBE>>(hwnd, count);
            subclass_manager::add<msg_traits<WM_NCDESTROY>>(hwnd, count);
            latest[self] = kept;
            if (UINT_PTR other = latest[1 - self]; other != 0) {
                subclass_manager::remove(other);  // not this thread's: ignored
            }
            ::SendMessageW(hwnd, WM_PROBE, 0, 0);
            subclass_manager::remove(removed);
            ::SendMessageW(hwnd, WM_PROBE, 0, 0);
            if (!subclass_manager::contains(kept) || subclass_manager::contains(removed)) ++faults;
            latest[self] = 0;
            ::DestroyWindow(hwnd);
            if (calls != 4 || subclass_manager::contains(kept)) ++faults;
        }
    };
    std::thread first(ui_thread, 0), second(ui_thread, 1);
    first.join();
    second.join();
    return faults.load();
}};

TEST(SubclassManager, TwoUiThreadsHookAndUnhookTheirOwnWindows) {
    EXPECT_EQ(tvx_test::run_child(L"two_ui_threads"), 0u);
}

TEST(SubclassManager, RemovalFromAnotherThreadLeavesTheHookRunning) {
    HWND hwnd = make_window();
    int calls = 0;
    UINT_PTR id = subclass_manager::add<msg_traits<WM_PROBE>>(hwnd, [&calls](record& r) {
        ++calls;
        return r.get_result();
    });
    ASSERT_NE(id, 0u);
    std::thread([id] { subclass_manager::remove(id); }).join();
    EXPECT_TRUE(subclass_manager::contains(id));
    ::SendMessageW(hwnd, WM_PROBE, 0, 0);
    EXPECT_EQ(calls, 1);
    subclass_manager::remove(id);
    EXPECT_FALSE(subclass_manager::contains(id));
    ::DestroyWindow(hwnd);
}

struct destroy_at_exit {
    HWND hwnd = nullptr;
    ~destroy_at_exit() {
        if (hwnd) ::DestroyWindow(hwnd);
    }
};

tvx_test::child_entry exit_child{L"exit_with_hooks", [](const std::vector<std::wstring>&) {
    // Made before the registry's first use, so it is destroyed after the registry's clean-up.
    static destroy_at_exit late;
    static bool exiting = false;
    struct mark_exiting {
        ~mark_exiting() { exiting = true; }
    };
    HWND hwnd = make_window();
    late.hwnd = hwnd;
    auto hook = [](record& r) {
        if (exiting) ::ExitProcess(late_hook_call);
        return r.get_result();
    };
    subclass_manager::add<void>(hwnd, hook);
    subclass_manager::add<msg_traits<WM_NCDESTROY>>(hwnd, hook);
    static mark_exiting marker;  // destroyed first
    ::SendMessageW(hwnd, WM_PROBE, 0, 0);
    return clean_exit;
}};

TEST(SubclassManager, ProcessExitingWithLiveHooksEndsCleanly) {
    EXPECT_EQ(tvx_test::run_child(L"exit_with_hooks"), static_cast<unsigned long>(clean_exit));
}

}  // namespace
