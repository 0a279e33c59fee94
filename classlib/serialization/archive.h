#pragma once
// CArchive: objects and values written to and read from a CFile through a buffer.
//
// Stored layout (all numbers little-endian):
//   BYTE, WORD, DWORD, LONG, int, UINT, short   1, 2, 4, 4, 4, 4, 2 bytes
//   bool                                        1 byte, 0 or 1 (any non-zero reads as true)
//   LONGLONG, ULONGLONG, double                 8 bytes; float 4 bytes
//   CString     the Unicode marker FF FE FF, then the length in characters, then UTF-16LE:
//               length < 0xFF              one byte
//               length < 0xFFFE            FF, then a WORD
//               length < 0xFFFFFFFF        FF FF FF, then a DWORD
//               otherwise                  FF FF FF FF FF FF FF, then a ULONGLONG
//               Without the marker the same length forms announce ANSI text (bytes in the
//               ANSI code page), which is read and converted; it is never written.
//   count       a WORD below 0xFFFF, else FF FF and a DWORD (FF FF FF FF FF FF and a
//               ULONGLONG above that)
//   object      WORD 0000 for a null pointer; otherwise a class tag followed by the object's
//               own Serialize data, or a back reference to an object already in the archive:
//     new class     FFFF, WORD schema (the low 16 bits of the class's schema), WORD length
//                   of the class name, the name in ASCII
//     known class   8000 | index, for an index below 0x7FFF; else 7FFF and a DWORD
//                   0x80000000 | index
//     back ref.     index (1 - 7FFE); else 7FFF and a DWORD index
//   Classes and objects share one index sequence, from 1, in the order of their first
//   appearance.
//
// Reading trusts nothing it reads: a length or count is checked against the bytes left
// before anything is allocated, and ReadObject accepts only a registered, serialisable class
// derived from the class asked for. Every violation throws CArchiveException.
//
// A back reference hands out an object that whoever took it first owns, possibly one whose
// Serialize is still running. Readers of objects that each have exactly one owner (a
// toolbar's buttons, a menu's items) open a classlib::owned_objects_scope, in which every
// object read must be a new one and objects nest no deeper than the scope allows.
#include <cstdint>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <windows.h>

#include "classlib/cstring.h"
#include "classlib/object.h"
#include "classlib/serialization/exceptions.h"
#include "classlib/serialization/memfile.h"

namespace classlib {
class owned_objects_scope;
}

class CArchive {
public:
    enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2 };

    // BUFFER_SIZE is the size of the archive's buffer between it and the file.
    CArchive(CFile* file, UINT mode, int bufferSize = 4096);
    // A storing archive that was neither closed nor aborted writes out its buffer.
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const noexcept { return loading_; }
    BOOL IsStoring() const noexcept { return !loading_; }
    CFile* GetFile() const noexcept { return file_; }

    // Writes the buffer out (storing) or drops what was read ahead (loading: the file is
    // positioned after the last byte taken).
    void Flush();
    void Close();
    // Ends the archive without writing anything more.
    void Abort() noexcept;

    // Reads up to COUNT bytes; answers how many were there.
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    // Reads exactly COUNT bytes or throws endOfFile.
    void ReadExact(void* buffer, UINT count);
    // The bytes still to be read; throws endOfFile when fewer than COUNT are left.
    ULONGLONG GetBytesLeft() const;
    void EnsureLeft(ULONGLONG count) const;

    CArchive& operator<<(BYTE v) { return put(v); }
    CArchive& operator<<(char v) { return put(v); }
    CArchive& operator<<(bool v) { return put(static_cast<BYTE>(v ? 1 : 0)); }
    CArchive& operator<<(WORD v) { return put(v); }
    CArchive& operator<<(short v) { return put(v); }
    CArchive& operator<<(int v) { return put(v); }
    CArchive& operator<<(UINT v) { return put(v); }
    CArchive& operator<<(LONG v) { return put(v); }
    CArchive& operator<<(DWORD v) { return put(v); }
    CArchive& operator<<(LONGLONG v) { return put(v); }
    CArchive& operator<<(ULONGLONG v) { return put(v); }
    CArchive& operator<<(float v) { return put(v); }
    CArchive& operator<<(double v) { return put(v); }
    CArchive& operator<<(const CString& v);
    CArchive& operator<<(const wchar_t* v) { return *this << CString(v ? v : L""); }

    CArchive& operator>>(BYTE& v) { return get(v); }
    CArchive& operator>>(char& v) { return get(v); }
    CArchive& operator>>(bool& v);
    CArchive& operator>>(WORD& v) { return get(v); }
    CArchive& operator>>(short& v) { return get(v); }
    CArchive& operator>>(int& v) { return get(v); }
    CArchive& operator>>(UINT& v) { return get(v); }
    CArchive& operator>>(LONG& v) { return get(v); }
    CArchive& operator>>(DWORD& v) { return get(v); }
    CArchive& operator>>(LONGLONG& v) { return get(v); }
    CArchive& operator>>(ULONGLONG& v) { return get(v); }
    CArchive& operator>>(float& v) { return get(v); }
    CArchive& operator>>(double& v) { return get(v); }
    CArchive& operator>>(CString& v);

    // Objects: a null pointer, a back reference, or the class tag and the object's data.
    // Writing an object of a class that is not serialisable throws badClass.
    void WriteObject(const CObject* object);
    // A new object (owned by the caller), an object read before (a back reference, owned
    // by whoever took it first) or null. REQUESTED null accepts any serialisable class.
    CObject* ReadObject(const CRuntimeClass* requested);
    void WriteClass(const CRuntimeClass* cls);
    // The class of a class tag, checked as ReadObject checks it; SCHEMA gets the stored one.
    CRuntimeClass* ReadClass(const CRuntimeClass* requested = nullptr, UINT* schema = nullptr);
    // WriteClass when storing; when loading, ReadClass of exactly CLS, its schema becoming
    // the object schema.
    void SerializeClass(const CRuntimeClass* cls);

    // While an object's Serialize loads it: the schema stored with its class (then -1).
    UINT GetObjectSchema() noexcept;
    void SetObjectSchema(UINT schema) noexcept { object_schema_ = schema; }

    void WriteCount(ULONGLONG count);
    // A count, never more than the bytes left (each counted item takes at least one).
    ULONGLONG ReadCount();

private:
    friend class classlib::owned_objects_scope;

    template <typename T>
    CArchive& put(T v) {
        static_assert(std::is_trivially_copyable_v<T>);
        Write(&v, sizeof v);
        return *this;
    }
    template <typename T>
    CArchive& get(T& v) {
        ReadExact(&v, sizeof v);
        return *this;
    }
    void need_loading() const;
    void need_storing() const;
    void fill();
    // The index of a class or object tag just read (after the WORD TAG).
    DWORD read_tag_index(WORD tag, bool& is_class);
    CRuntimeClass* class_from_tag(WORD tag, const CRuntimeClass* requested, UINT* schema);
    void write_index(DWORD index, bool is_class);
    DWORD next_index();

    CFile* file_;
    bool loading_;
    bool flush_on_delete_;
    bool done_ = false;
    std::vector<BYTE> buffer_;
    size_t cur_ = 0;  // next byte to take (loading) or free place (storing)
    size_t end_ = 0;  // end of the bytes read ahead (loading)
    UINT object_schema_ = static_cast<UINT>(-1);

    // Storing: what was written, by its pointer. Loading: what each index names.
    std::unordered_map<const void*, DWORD> stored_;
    struct loaded_entry {
        CRuntimeClass* cls = nullptr;  // a class entry
        UINT schema = 0;
        CObject* object = nullptr;     // an object entry
    };
    std::vector<loaded_entry> loaded_;  // index 0 is the null entry
    DWORD count_ = 1;
    // Loading: how many objects are being read (their Serialize is running), the depth at
    // which ReadObject refuses one more, and whether back references to objects are refused.
    UINT read_depth_ = 0;
    UINT depth_limit_ = static_cast<UINT>(-1);
    bool refuse_references_ = false;
};

namespace classlib {

// While it lives, ReadObject of AR refuses a reference to an object read before (badIndex:
// the object would have two owners and be deleted twice, or be one still being read) and an
// object nested more than MAX_DEPTH levels below the objects being read when the scope began
// (genericException: the reading recursion must end before the stack does). Class
// references stay allowed. Scopes nest; an inner one never loosens an outer one's depth.
class owned_objects_scope {
public:
    owned_objects_scope(CArchive& ar, UINT maxDepth) noexcept
        : ar_(ar), refused_(ar.refuse_references_), limit_(ar.depth_limit_) {
        ar.refuse_references_ = true;
        if (maxDepth < ar.depth_limit_ - ar.read_depth_) ar.depth_limit_ = ar.read_depth_ + maxDepth;
    }
    ~owned_objects_scope() {
        ar_.refuse_references_ = refused_;
        ar_.depth_limit_ = limit_;
    }
    owned_objects_scope(const owned_objects_scope&) = delete;
    owned_objects_scope& operator=(const owned_objects_scope&) = delete;

private:
    CArchive& ar_;
    bool refused_;
    UINT limit_;
};

}  // namespace classlib

// Object pointers: ar << pointer writes the object, ar >> pointer reads one of the
// pointer's class (or derived from it).
template <typename T, std::enable_if_t<std::is_base_of_v<CObject, T>, int> = 0>
CArchive& operator<<(CArchive& ar, const T* object) {
    ar.WriteObject(object);
    return ar;
}
template <typename T, std::enable_if_t<std::is_base_of_v<CObject, T>, int> = 0>
CArchive& operator>>(CArchive& ar, T*& object) {
    object = static_cast<T*>(ar.ReadObject(RUNTIME_CLASS(T)));
    return ar;
}
