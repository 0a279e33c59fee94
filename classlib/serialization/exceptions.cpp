/*
 * Gives each archive cause a fixed message and wraps the three throw helpers, which throw the
 * library's exceptions by value so callers can catch them by type.
 */
#include "classlib/serialization/exceptions.h"

const char* CArchiveException::what() const noexcept {
    switch (m_cause) {
    case readOnly: return "archive: writing into a loading archive";
    case endOfFile: return "archive: unexpected end of data";
    case writeOnly: return "archive: reading from a storing archive";
    case badIndex: return "archive: reference to an unknown object";
    case badClass: return "archive: unknown or unexpected class";
    case badSchema: return "archive: unsupported object version";
    // The causes none and genericException, and any value outside the enum, end up here.
    default: return "archive error";
    }
}

void AfxThrowArchiveException(int cause) { throw CArchiveException(cause); }
void AfxThrowMemoryException() { throw CMemoryException(); }
void AfxThrowInvalidArgException() { throw CInvalidArgException(); }
