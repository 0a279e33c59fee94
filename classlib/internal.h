#pragma once
// Small pieces the class library's own sources share (internal to the library): a scope
// guard, the owners of local memory and of a registry key, and a test of a window's class
// name.
#include <utility>

#include <windows.h>

namespace classlib::details {

// Runs a callable when the scope ends, also by an exception.
template <typename F>
class scope_exit {
public:
    explicit scope_exit(F f) noexcept : f_(std::move(f)) {}
    scope_exit(const scope_exit&) = delete;
    scope_exit& operator=(const scope_exit&) = delete;
    ~scope_exit() { f_(); }

private:
    F f_;
};

// One handle whose invalid value is null, released by CLOSE.
template <typename T, auto Close>
class unique_handle {
public:
    unique_handle() noexcept = default;
    unique_handle(const unique_handle&) = delete;
    unique_handle& operator=(const unique_handle&) = delete;
    ~unique_handle() { reset(); }

    T get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != nullptr; }
    void reset(T value = nullptr) noexcept {
        if (T old = std::exchange(value_, value)) Close(old);
    }
    // Gives up the handle without releasing it.
    [[nodiscard]] T release() noexcept { return std::exchange(value_, nullptr); }
    // Releases what is held and gives the place for a call to fill.
    T* put() noexcept {
        reset();
        return &value_;
    }

private:
    T value_ = nullptr;
};

// Memory that a system call allocated with LocalAlloc for its caller.
using unique_hlocal = unique_handle<HLOCAL, &::LocalFree>;
// An open registry key.
using unique_hkey = unique_handle<HKEY, &::RegCloseKey>;

// Whether WINDOW's class name is NAME as a whole, ignoring case; false for a handle that is
// not a window.
inline bool is_window_class(HWND window, const wchar_t* name) noexcept {
    // Class names are at most 256 characters: a longer NAME never matches, and a class
    // name is never cut down to NAME.
    wchar_t class_name[257] = {};
    return name && ::GetClassNameW(window, class_name, 257) > 0 && ::lstrcmpiW(class_name, name) == 0;
}

}  // namespace classlib::details
