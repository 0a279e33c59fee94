#pragma once
// CCriticalSection: a critical section of the system with Lock and Unlock, and the
// scoped lock CSingleLock. Construction throws CMemoryException when the system cannot
// initialise it.
#include <windows.h>

class CCriticalSection {
public:
    explicit CCriticalSection(DWORD spinCount = 0);
    ~CCriticalSection();
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    BOOL Lock() noexcept;
    BOOL Unlock() noexcept;
    // The standard library's lock names, so std::lock_guard and std::unique_lock take it.
    void lock() noexcept { Lock(); }
    void unlock() noexcept { Unlock(); }
    operator CRITICAL_SECTION*() noexcept { return &m_sect; }

private:
    CRITICAL_SECTION m_sect;
};

// Holds the lock of a critical section from Lock (or construction with INITIAL_LOCK) to
// Unlock or its end.
class CSingleLock {
public:
    explicit CSingleLock(CCriticalSection* section, BOOL initialLock = FALSE) noexcept;
    ~CSingleLock();
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;
    BOOL Lock() noexcept;
    BOOL Unlock() noexcept;
    BOOL IsLocked() const noexcept { return locked_; }

private:
    CCriticalSection* section_;
    bool locked_ = false;
};
