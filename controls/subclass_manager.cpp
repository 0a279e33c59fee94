#include "controls/subclass_manager.h"

#include <algorithm>
#include <mutex>

#include <commctrl.h>

#include "classlib/window.h"

namespace tvx::details {

std::uint32_t subclass_manager::last_id = 0;

namespace {

// The lock of the list and the ids; like the list, never destroyed.
std::mutex& registry_lock() {
    static auto* lock = new std::mutex;
    return *lock;
}

// At process exit every hook that can still be taken off its window is removed, and only
// then its holder deleted (outside the lock). A hook whose subclass cannot be removed (its
// window belongs to a thread that is gone or not the exiting one) keeps its holder: the
// common controls still hold its address, and a late message must not reach freed memory.
struct exit_cleanup {
    std::vector<subclass_manager::entry>* list;
    ~exit_cleanup() {
        std::vector<subclass_manager::entry> left;
        {
            std::lock_guard<std::mutex> guard(registry_lock());
            left.swap(*list);
        }
        for (auto& e : left) {
            if (::RemoveWindowSubclass(e.hwnd, &subclass_manager::subclass_wndproc, e.id)) e.hook.reset();
            else (void)e.hook.release();
        }
    }
};

}  // namespace

std::vector<subclass_manager::entry>& subclass_manager::hooks() {
    // The list itself is never destroyed, so that a message arriving after the clean-up
    // (a window destroyed by a later static destructor) still finds a valid, empty list.
    static auto* list = new std::vector<entry>;
    static exit_cleanup cleanup{list};
    return *list;
}

UINT_PTR subclass_manager::install(HWND window, std::unique_ptr<placeholder> hook) {
    auto& list = hooks();
    UINT_PTR id = 0;
    {
        std::lock_guard<std::mutex> guard(registry_lock());
        id = ++last_id;
    }
    // SetWindowSubclass itself answers success for a destroyed window and for another
    // thread's window, where the hook would never run or would run on the wrong thread.
    const DWORD thread = ::GetCurrentThreadId();
    if (window == nullptr || !::IsWindow(window) || ::GetWindowThreadProcessId(window, nullptr) != thread) return 0;
    placeholder* raw = hook.get();
    // Made outside the lock: should the list fail to grow, the holder is deleted unlocked.
    entry listed{window, id, std::move(hook), thread};
    {
        std::lock_guard<std::mutex> guard(registry_lock());
        list.push_back(std::move(listed));
    }
    // Only this thread removes the entry, so it is still listed here.
    if (!::SetWindowSubclass(window, &subclass_wndproc, id, reinterpret_cast<DWORD_PTR>(raw))) {
        discard(take(id, thread, false));
        return 0;
    }
    return id;
}

std::unique_ptr<subclass_manager::placeholder> subclass_manager::take(UINT_PTR id, DWORD thread, bool unsubclass) {
    if (id == 0) return nullptr;
    std::lock_guard<std::mutex> guard(registry_lock());
    auto& list = hooks();
    auto it = std::find_if(list.begin(), list.end(), [id](const entry& e) { return e.id == id; });
    if (it == list.end() || (thread != 0 && it->thread != thread)) return nullptr;
    if (unsubclass && !::RemoveWindowSubclass(it->hwnd, &subclass_wndproc, id)) return nullptr;
    std::unique_ptr<placeholder> hook = std::move(it->hook);
    list.erase(it);
    return hook;
}

void subclass_manager::remove(UINT_PTR id) {
    // Another thread's hook is not this thread's to remove: its window's subclass can be
    // changed only by its own thread, and its hook may be running there now.
    // The entry leaves the list before its holder is deleted, outside the lock: a holder's
    // destructor may reach the registry again.
    discard(take(id, ::GetCurrentThreadId(), true));
}

void subclass_manager::discard(std::unique_ptr<placeholder> hook) noexcept {
    // A holder that a call is still running in is left to the outermost of those calls.
    if (hook && hook->running_ > 0) hook.release()->removed_ = true;
}

bool subclass_manager::contains(UINT_PTR id) {
    std::lock_guard<std::mutex> guard(registry_lock());
    const auto& list = hooks();
    return id != 0 && std::any_of(list.begin(), list.end(), [id](const entry& e) { return e.id == id; });
}

LRESULT CALLBACK subclass_manager::subclass_wndproc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                                    UINT_PTR id, DWORD_PTR ref_data) {
    // The hook may be removed, or its window destroyed, while it runs (its callable may
    // delete the very control it serves): the count keeps its holder, and what its callable
    // captured, until the outermost call into it returns.
    auto* hook = reinterpret_cast<placeholder*>(ref_data);
    msg_record record{0, 0, hwnd, message, wparam, lparam};
    LRESULT result = 0;
    ++hook->running_;
    try {
        result = hook->invoke(record);
    } catch (...) {
        // invoke catches what its callable throws; this is the barrier for the rest, so
        // that nothing unwinds through the system's frames.
        result = record.do_default();
    }
    if (--hook->running_ == 0 && hook->removed_) {
        // Removed during this call: its entry is gone, WM_NCDESTROY below finds nothing.
        delete hook;
    }
    if (message == WM_NCDESTROY) {
        // The common controls drop a window's subclasses at its destruction themselves. This
        // is the window's own thread, the hook's.
        discard(take(id, 0, false));
    }
    return result;
}

LRESULT subclass_manager::msg_record::do_default() {
    if (flags & default_done) return result;
    flags |= default_done;
    LRESULT value = ::DefSubclassProc(hwnd, message, wparam, lparam);
    if (!(flags & has_result)) {
        result = value;
        flags |= has_result;
    }
    return value;
}

LRESULT subclass_manager::msg_record::get_result() {
    if (flags & (has_result | default_done)) return result;
    return do_default();
}

UINT_PTR auto_delete_ctrl(CWnd* wnd) {
    return subclass_manager::add<msg_traits<WM_NCDESTROY>>(wnd ? wnd->m_hWnd : nullptr,
                                                   [wnd](subclass_manager::msg_record& record) {
                                                       record.do_default();
                                                       delete wnd;
                                                       return record.get_result();
                                                   });
}

}  // namespace tvx::details
