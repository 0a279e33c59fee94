#pragma once
// The one registry of the message hooks that the extension controls put on windows whose
// procedure they do not own (a dialog's Cancel button, a control's own window, a toolbar,
// a slider's parent). A hook is a callable object owned by the registry; it is installed
// with the common controls' window subclassing under an id of its own and goes away when it
// is removed by that id or when its window is destroyed.
//
// Any thread may use it for its own windows: window subclassing works only within the
// thread that owns a window, so a hook is installed only on a window of the calling thread,
// runs on that thread, and is removed only by that thread (remove ignores another thread's
// hook). The list of hooks and the ids are guarded by one lock, which is never held while a
// hook runs or a holder is deleted: a hook may call into the registry again.
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <windows.h>

class CWnd;

namespace tvx {

// A hook's message filter: the hook reacts to message M only. A hook whose filter is void
// sees every message of its window.
template <UINT M, typename = void>
struct msg_traits {
    static constexpr UINT message = M;
};

namespace details {

class subclass_manager {
public:
    // One message as the hook sees it. Default processing (the window's next procedure)
    // runs at most once per message, whatever the hook does.
    struct msg_record {
        static constexpr std::uint32_t has_result = 1;
        static constexpr std::uint32_t default_done = 2;

        LRESULT result = 0;
        std::uint32_t flags = 0;
        HWND hwnd = nullptr;
        UINT message = 0;
        WPARAM wparam = 0;
        LPARAM lparam = 0;

        // Runs the default processing once; a later call answers the value it stored.
        LRESULT do_default();
        // The stored result, or the default processing when nothing has run yet: the usual
        // ending of a hook that lets the message go on to the window.
        LRESULT get_result();
    };

    class placeholder {
    public:
        virtual ~placeholder() = default;
        virtual LRESULT invoke(msg_record& record) = 0;

    private:
        friend class subclass_manager;
        // Calls into this hook that have not returned yet; a nested call counts again.
        unsigned running_ = 0;
        // Taken off its window while running: the outermost call frees it as it returns.
        bool removed_ = false;
    };

    // A callable and its filter. Whatever the callable throws (the access-rights layer throws
    // plain HRESULTs) stops here: the message then gets its default processing.
    template <typename Filter, typename Callable>
    class holder final : public placeholder {
    public:
        explicit holder(Callable callable) : callable_(std::move(callable)) {}
        LRESULT invoke(msg_record& record) override {
            if constexpr (!std::is_void_v<Filter>) {
                if (record.message != Filter::message) return record.do_default();
            }
            try {
                return callable_(record);
            } catch (...) {
                return record.do_default();
            }
        }

    private:
        Callable callable_;
    };

    struct entry {
        HWND hwnd;
        UINT_PTR id;
        std::unique_ptr<placeholder> hook;
        DWORD thread;  // the window's thread, the one thread that runs and removes the hook
    };

    // Installs CALLABLE (LRESULT(msg_record&)) on WINDOW; answers the hook's id, or 0 when
    // the window cannot be hooked (null, destroyed, another thread's). Every call takes a
    // new id, a failed one too, so an id is never given twice and 0 never names a hook.
    // A caller that must remove its hook keeps the id; a hook that lives as long as its
    // window needs nothing more.
    template <typename Filter, typename Callable>
    static UINT_PTR add(HWND window, Callable&& callable) {
        using stored = std::decay_t<Callable>;
        return install(window, std::make_unique<holder<Filter, stored>>(std::forward<Callable>(callable)));
    }

    // Removes the hook with this id; nothing for an id that is not listed (0, or removed) or
    // that another thread's window holds.
    // A hook may be removed while it runs, by itself or by anything it calls: it is taken off
    // its window at once (no further message reaches it), and what its callable captured
    // stays valid until the outermost call into it returns.
    static void remove(UINT_PTR id);

    // The one subclass procedure of all hooks.
    static LRESULT CALLBACK subclass_wndproc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                             UINT_PTR id, DWORD_PTR ref_data);

    // Whether a hook with this id is listed.
    static bool contains(UINT_PTR id);

private:
    static UINT_PTR install(HWND window, std::unique_ptr<placeholder> hook);
    static void discard(std::unique_ptr<placeholder> hook) noexcept;
    // Takes the entry with this id out of the list (under the lock); null when it is not
    // listed or, with THREAD not 0, listed for another thread.
    static std::unique_ptr<placeholder> take(UINT_PTR id, DWORD thread, bool unsubclass);
    static std::vector<entry>& hooks();
    static std::uint32_t last_id;
};

// Deletes WND (made with new) after its window has been destroyed: the hook lets the class
// library handle WM_NCDESTROY first, so the object has let go of its window by then.
// Nothing is installed for a null pointer. Answers the hook's id (0: not installed, the
// caller still owns the object); the hook needs no removal.
UINT_PTR auto_delete_ctrl(CWnd* wnd);

}  // namespace details
}  // namespace tvx
