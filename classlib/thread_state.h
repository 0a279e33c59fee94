#pragma once
// The class library's per-thread and per-module state (internal to the library).
#include <exception>
#include <map>
#include <memory>
#include <unordered_map>
#include <typeinfo>
#include <utility>

#include <windows.h>

class CObject;
class CWnd;
class CWinThread;

namespace classlib::details {

struct thread_state {
    // Windows with a permanent object: created or subclassed by the class library.
    std::unordered_map<HWND, CWnd*> permanent;
    // Temporary wrappers, by (wrapper kind, handle); freed when the outermost loop is idle.
    std::map<std::pair<const void*, const void*>, std::unique_ptr<CObject>> temporary;
    CWinThread* thread = nullptr;
    // The message being handled on this thread (what Default() processes).
    MSG current{};
    // Nesting of the class library's window procedure and of its modal loops.
    int dispatch_depth = 0;
    int modal_depth = 0;
    // The creation hook.
    CWnd* pending_create = nullptr;
    HHOOK create_hook = nullptr;
};

// The calling thread's state. It is never destroyed: objects with static storage (the
// application object) may still reach it while the process exits.
thread_state& this_thread() noexcept;

// Offers MSG to the class library's PreTranslateMessage chain (an exception there stops at
// the barrier), then translates and dispatches what nobody took.
void dispatch_message(MSG& msg);

// The last resort for an exception that nobody handled: its text goes to the debugger output.
void report_unhandled_exception(std::exception_ptr error);

// A temporary wrapper of type T for HANDLE, made on first use; MAKE fills it.
template <typename T, typename H, typename Make>
T* temporary(H handle, Make make) {
    auto& temps = this_thread().temporary;
    auto key = std::make_pair(static_cast<const void*>(&typeid(T)), static_cast<const void*>(handle));
    auto it = temps.find(key);
    if (it != temps.end()) return static_cast<T*>(it->second.get());
    auto object = std::make_unique<T>();
    make(*object);
    T* raw = object.get();
    temps.emplace(key, std::move(object));
    return raw;
}

}  // namespace classlib::details
