#pragma once
// The class library's exceptions. They are thrown and caught by value (they derive from
// std::exception, so the window procedure's barrier and the extension controls' hooks stop
// them like any other); catching CException takes every one of them.
#include <exception>

#include <windows.h>

class CException : public std::exception {
public:
    const char* what() const noexcept override { return "class library exception"; }
};

// An allocation that failed: a memory file that cannot grow, a buffer that cannot be had.
class CMemoryException : public CException {
public:
    const char* what() const noexcept override { return "out of memory"; }
};

// A call with an argument the class library cannot take (a null entry where an object is
// needed, a registry path without the names it is built from).
class CInvalidArgException : public CException {
public:
    const char* what() const noexcept override { return "invalid argument"; }
};

// A failed archive operation; m_cause says what went wrong.
class CArchiveException : public CException {
public:
    enum {
        none,
        genericException,
        readOnly,          // writing into a loading archive
        endOfFile,         // the data ends before what it announces
        writeOnly,         // reading from a storing archive
        badIndex,          // a reference to an object or class that was never read
        badClass,          // an unknown class, one of the wrong kind, or not serialisable
        badSchema,         // a stored version the class cannot read
    };

    explicit CArchiveException(int cause = none) noexcept : m_cause(cause) {}
    const char* what() const noexcept override;

    int m_cause;
};

// Throws a CArchiveException with CAUSE.
[[noreturn]] void AfxThrowArchiveException(int cause);
[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowInvalidArgException();
