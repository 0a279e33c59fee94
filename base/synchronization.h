#pragma once
// Named mutex and semaphore shared by the setup, the installed product and its uninstaller,
// whichever user runs them.
#include <string>
#include <utility>

#include <windows.h>

#include "base/handles.h"

namespace tvx {

// Creates or opens the mutex "Global\" + NAME, open to every user. Null on failure. The last
// error is the creation's own (ERROR_ALREADY_EXISTS for an existing mutex), or
// ERROR_CAN_NOT_COMPLETE when its access list could not be built and nothing was created.
unique_handle create_global_mutex(bool initial_owner, const std::wstring& name);

// Creates or opens the semaphore "Global\" + NAME, open to every user; null and the last
// error as for create_global_mutex.
unique_handle create_global_semaphore(LONG initial_count, LONG maximum_count, const std::wstring& name);

// The name of the mutex a running setup holds (without the "Global\" prefix).
std::wstring installer_mutex_name(std::wstring application_id);

// A named mutex this object holds at most once.
class named_mutex {
public:
    // With GLOBAL, the mutex "Global\" + NAME open to every user; else NAME with default
    // security. Asking for INITIAL_OWNER of a mutex that exists waits until it is free.
    named_mutex(const std::wstring& name, bool initial_owner, bool global);
    // The mutex and its ownership go with the handle; the mutex this object held before an
    // assignment is given up first. Ownership belongs to the thread: move only on it.
    named_mutex(named_mutex&& other) noexcept;
    named_mutex& operator=(named_mutex&& other) noexcept;
    ~named_mutex();

    // Takes the mutex without waiting; true when this object holds it (also when it already
    // did, or its last holder ended without releasing it).
    bool try_lock() noexcept;
    // Gives the mutex up if this object holds it.
    void unlock() noexcept;

    HANDLE get() const noexcept { return handle_.get(); }
    bool owned() const noexcept { return owned_; }

private:
    unique_handle handle_;
    bool owned_ = false;
};

// A semaphore handle with the units this process put into it (positive) or took out of it
// (negative); destruction undoes them as far as it can without waiting, then closes.
class named_semaphore {
public:
    explicit named_semaphore(unique_handle handle = {}) noexcept : handle_(std::move(handle)) {}
    // The units go with the handle.
    named_semaphore(named_semaphore&& other) noexcept
        : handle_(std::move(other.handle_)), units_added_(std::exchange(other.units_added_, 0)) {}
    ~named_semaphore();
    named_semaphore& operator=(named_semaphore&&) = delete;

    // Puts COUNT units into the semaphore; on success they count as added.
    bool release(LONG count = 1) noexcept;
    // Takes one unit without waiting; on success it counts as taken.
    bool try_acquire() noexcept;

    HANDLE get() const noexcept { return handle_.get(); }
    LONG units_added() const noexcept { return units_added_; }

private:
    unique_handle handle_;
    LONG units_added_ = 0;
};

}  // namespace tvx
