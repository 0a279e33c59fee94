/*
 * Wraps a system critical section and a scoped holder for it. CSingleLock keeps its own flag, so
 * Lock on a held lock answers FALSE without entering again, and the destructor leaves only when
 * the lock is still held.
 */
#include "classlib/frame/critical_section.h"

#include "classlib/serialization/exceptions.h"

CCriticalSection::CCriticalSection(DWORD spinCount) {
    // A spin count of 0 makes waiting threads block at once.
    if (!::InitializeCriticalSectionAndSpinCount(&m_sect, spinCount)) AfxThrowMemoryException();
}

CCriticalSection::~CCriticalSection() { ::DeleteCriticalSection(&m_sect); }

BOOL CCriticalSection::Lock() noexcept {
    ::EnterCriticalSection(&m_sect);
    return TRUE;
}

BOOL CCriticalSection::Unlock() noexcept {
    ::LeaveCriticalSection(&m_sect);
    return TRUE;
}

CSingleLock::CSingleLock(CCriticalSection* section, BOOL initialLock) noexcept : section_(section) {
    if (initialLock) Lock();
}

CSingleLock::~CSingleLock() { Unlock(); }

BOOL CSingleLock::Lock() noexcept {
    // A null section is never locked.
    if (!section_ || locked_) return FALSE;
    section_->Lock();
    locked_ = true;
    return TRUE;
}

BOOL CSingleLock::Unlock() noexcept {
    if (!locked_) return FALSE;
    section_->Unlock();
    locked_ = false;
    return TRUE;
}
