#pragma once
// Move-only owners of system handles. Each kind has its own traits: the invalid value is
// part of the type, and every owner has the same verbs: get(), reset(), release(), and
// put() for an API that fills the handle through an out-parameter. Closing a handle keeps
// the thread's last error, so a function that answers "false with the last error" may let
// its owners go on the way out.
#include <utility>

#include <windows.h>
#include <unknwn.h>

namespace tvx {

// Keeps the thread's last error as it is at construction and puts it back when the scope
// ends, whatever ran in between: for clean-up between a failed call and the caller's
// GetLastError.
class last_error_keeper {
public:
    last_error_keeper() noexcept : error_(::GetLastError()) {}
    last_error_keeper(const last_error_keeper&) = delete;
    last_error_keeper& operator=(const last_error_keeper&) = delete;
    ~last_error_keeper() { ::SetLastError(error_); }

private:
    DWORD error_;
};

template <typename Traits>
class unique_resource {
public:
    using pointer = typename Traits::pointer;

    unique_resource() noexcept = default;
    explicit unique_resource(pointer value) noexcept : value_(value) {}
    unique_resource(unique_resource&& other) noexcept : value_(other.release()) {}
    unique_resource& operator=(unique_resource&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    unique_resource(const unique_resource&) = delete;
    unique_resource& operator=(const unique_resource&) = delete;
    ~unique_resource() { reset(); }

    pointer get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Traits::invalid(); }

    // Closes the held handle (if any) and takes VALUE; the last error stays as it was.
    void reset(pointer value = Traits::invalid()) noexcept {
        pointer old = std::exchange(value_, value);
        if (old == Traits::invalid()) return;
        const last_error_keeper keep;
        Traits::close(old);
    }
    // Gives up ownership without closing.
    [[nodiscard]] pointer release() noexcept { return std::exchange(value_, Traits::invalid()); }
    // Closes the held handle and returns the address for an API to fill.
    pointer* put() noexcept {
        reset();
        return &value_;
    }

private:
    pointer value_ = Traits::invalid();
};

namespace details {

template <typename T, T Invalid, auto Close>
struct handle_traits {
    using pointer = T;
    static constexpr T invalid() noexcept { return Invalid; }
    static void close(T value) noexcept { Close(value); }
};

// INVALID_HANDLE_VALUE is not a constant expression, so file handles get their own traits.
struct file_handle_traits {
    using pointer = HANDLE;
    static HANDLE invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE value) noexcept { ::CloseHandle(value); }
};

struct find_handle_traits {
    using pointer = HANDLE;
    static HANDLE invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE value) noexcept { ::FindClose(value); }
};

inline void close_key(HKEY key) noexcept { ::RegCloseKey(key); }
inline void close_handle(HANDLE h) noexcept { ::CloseHandle(h); }
inline void free_local(HLOCAL h) noexcept { ::LocalFree(h); }
inline void free_library(HMODULE h) noexcept { ::FreeLibrary(h); }
inline void delete_gdi(HGDIOBJ h) noexcept { ::DeleteObject(h); }
inline void destroy_icon(HICON h) noexcept { ::DestroyIcon(h); }
inline void destroy_menu(HMENU h) noexcept { ::DestroyMenu(h); }

}  // namespace details

// A kernel object handle whose invalid value is null (mutex, semaphore, process, token...).
using unique_handle = unique_resource<details::handle_traits<HANDLE, nullptr, details::close_handle>>;
// A file handle: invalid is INVALID_HANDLE_VALUE.
using unique_file = unique_resource<details::file_handle_traits>;
using unique_find = unique_resource<details::find_handle_traits>;
using unique_hkey = unique_resource<details::handle_traits<HKEY, nullptr, details::close_key>>;
using unique_hlocal = unique_resource<details::handle_traits<HLOCAL, nullptr, details::free_local>>;
using unique_hmodule = unique_resource<details::handle_traits<HMODULE, nullptr, details::free_library>>;
using unique_hgdiobj = unique_resource<details::handle_traits<HGDIOBJ, nullptr, details::delete_gdi>>;
using unique_hicon = unique_resource<details::handle_traits<HICON, nullptr, details::destroy_icon>>;
using unique_hmenu = unique_resource<details::handle_traits<HMENU, nullptr, details::destroy_menu>>;

// What CreateProcessW fills: the new process's handle and its first thread's, both owned,
// with their ids. put() gives the record to fill; an empty owner has no process.
class unique_process_information {
public:
    unique_process_information() noexcept = default;
    unique_process_information(unique_process_information&& other) noexcept : info_(other.release()) {}
    unique_process_information& operator=(unique_process_information&& other) noexcept {
        if (this != &other) {
            reset();
            info_ = other.release();
        }
        return *this;
    }
    unique_process_information(const unique_process_information&) = delete;
    unique_process_information& operator=(const unique_process_information&) = delete;
    ~unique_process_information() { reset(); }

    const PROCESS_INFORMATION& get() const noexcept { return info_; }
    HANDLE process() const noexcept { return info_.hProcess; }
    HANDLE thread() const noexcept { return info_.hThread; }
    explicit operator bool() const noexcept { return info_.hProcess != nullptr; }

    // Closes both handles; the last error stays as it was.
    void reset() noexcept {
        const PROCESS_INFORMATION old = release();
        if (!old.hProcess && !old.hThread) return;
        const last_error_keeper keep;
        if (old.hThread) ::CloseHandle(old.hThread);
        if (old.hProcess) ::CloseHandle(old.hProcess);
    }
    [[nodiscard]] PROCESS_INFORMATION release() noexcept { return std::exchange(info_, PROCESS_INFORMATION{}); }
    PROCESS_INFORMATION* put() noexcept {
        reset();
        return &info_;
    }

private:
    PROCESS_INFORMATION info_{};
};

// An owned COM interface pointer.
template <typename T>
class com_ptr {
public:
    com_ptr() noexcept = default;
    explicit com_ptr(T* p) noexcept : p_(p) {}  // takes ownership of one reference
    com_ptr(const com_ptr& other) noexcept : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    com_ptr(com_ptr&& other) noexcept : p_(other.release()) {}
    com_ptr& operator=(com_ptr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~com_ptr() { reset(); }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // Releases the held reference (if any) and takes P; the last error stays as it was (the
    // last Release runs the object's own clean-up).
    void reset(T* p = nullptr) noexcept {
        T* old = std::exchange(p_, p);
        if (!old) return;
        const last_error_keeper keep;
        old->Release();
    }
    [[nodiscard]] T* release() noexcept { return std::exchange(p_, nullptr); }
    T** put() noexcept {
        reset();
        return &p_;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

    // QueryInterface into another owner; an empty owner when the interface is missing.
    template <typename U>
    com_ptr<U> query() const noexcept {
        com_ptr<U> out;
        if (p_) p_->QueryInterface(__uuidof(U), out.put_void());
        return out;
    }

private:
    T* p_ = nullptr;
};

// Runs a callable when the scope ends, also by an exception: for state that a function
// changes temporarily (a resource handle, a privilege, a COM apartment, a redraw switch).
template <typename F>
class scope_exit {
public:
    explicit scope_exit(F f) noexcept : f_(std::move(f)) {}
    scope_exit(const scope_exit&) = delete;
    scope_exit& operator=(const scope_exit&) = delete;
    ~scope_exit() {
        if (armed_) f_();
    }
    void release() noexcept { armed_ = false; }

private:
    F f_;
    bool armed_ = true;
};

}  // namespace tvx
