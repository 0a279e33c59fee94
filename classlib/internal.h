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

// Memory that a system call allocated with LocalAlloc for its caller.
class unique_hlocal {
public:
    unique_hlocal() noexcept = default;
    unique_hlocal(const unique_hlocal&) = delete;
    unique_hlocal& operator=(const unique_hlocal&) = delete;
    ~unique_hlocal() { reset(); }

    HLOCAL get() const noexcept { return value_; }
    void reset(HLOCAL value = nullptr) noexcept {
        if (HLOCAL old = std::exchange(value_, value)) ::LocalFree(old);
    }
    // Frees what is held and gives the place for a call to fill.
    HLOCAL* put() noexcept {
        reset();
        return &value_;
    }

private:
    HLOCAL value_ = nullptr;
};

// An open registry key.
class unique_hkey {
public:
    unique_hkey() noexcept = default;
    unique_hkey(const unique_hkey&) = delete;
    unique_hkey& operator=(const unique_hkey&) = delete;
    ~unique_hkey() { reset(); }

    HKEY get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != nullptr; }
    void reset(HKEY value = nullptr) noexcept {
        if (HKEY old = std::exchange(value_, value)) ::RegCloseKey(old);
    }
    // Gives up the handle without closing it.
    [[nodiscard]] HKEY release() noexcept { return std::exchange(value_, nullptr); }
    // Closes what is held and gives the place for a call to fill.
    HKEY* put() noexcept {
        reset();
        return &value_;
    }

private:
    HKEY value_ = nullptr;
};

// Whether WINDOW's class name is NAME as a whole, ignoring case; false for a handle that is
// not a window.
inline bool is_window_class(HWND window, const wchar_t* name) noexcept {
    // Class names are at most 256 characters: a longer NAME never matches, and a class
    // name is never cut down to NAME.
    wchar_t class_name[257] = {};
    return name && ::GetClassNameW(window, class_name, 257) > 0 && ::lstrcmpiW(class_name, name) == 0;
}

}  // namespace classlib::details
