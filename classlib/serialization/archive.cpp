/*
 * Implements CArchive, a buffered reader or writer over a CFile for primitives, length-prefixed
 * strings, counts, and objects with their classes. Bytes pass through buffer_: while loading, cur_
 * is the read position and end_ the filled end; while storing, cur_ is the fill level. Flush
 * writes out pending bytes or, when loading, seeks the file back over bytes read ahead. Classes
 * and objects are numbered as they first appear: the storing side maps pointers to indices in
 * stored_, the loading side keeps loaded_ under the same numbers, and any later occurrence is
 * written as a short index tag. Loaded data is checked against the bytes left, name limits, index
 * ranges and nesting depth, and each failure is raised as an archive exception.
 */
#include "classlib/serialization/archive.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace {

// In the object stream, the WORD 0 is a null object, 0xFFFF starts a new class record, a set
// 0x8000 bit marks a class index, and 0x7FFF announces a DWORD index whose top bit is the class
// bit.
constexpr WORD null_tag = 0x0000;
constexpr WORD new_class_tag = 0xFFFF;
constexpr WORD class_tag = 0x8000;
constexpr WORD big_object_tag = 0x7FFF;
constexpr DWORD big_class_tag = 0x80000000;
// Follows a 0xFF length byte to mark a UTF-16 string.
constexpr WORD unicode_marker = 0xFFFE;
// Indices run from 1; the limit keeps every index representable with its class bit.
constexpr DWORD max_map_count = 0x3FFFFFFE;
// Class names are identifiers; a longer stored name is damage, not a class.
constexpr WORD max_class_name = 255;

}  // namespace

// The load bit selects reading, and bNoFlushOnDelete stops the destructor from flushing. The
// buffer is at least 128 bytes. When loading, an empty entry is placed at loaded_[0], so index 0
// never names a loaded class or object.
CArchive::CArchive(CFile* file, UINT mode, int bufferSize)
    : file_(file), loading_((mode & load) != 0), flush_on_delete_((mode & bNoFlushOnDelete) == 0) {
    if (file == nullptr) AfxThrowInvalidArgException();
    try {
        buffer_.resize(static_cast<size_t>(std::max(bufferSize, 128)));
        if (loading_) loaded_.emplace_back();
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
}

CArchive::~CArchive() {
    // Nothing is flushed after Close or Abort, while loading, or when flushing on delete is turned
    // off. Any exception from Flush is swallowed here.
    if (done_ || loading_ || !flush_on_delete_) return;
    try {
        Flush();
    } catch (...) {
        // A destructor cannot report it; Close is the call that does.
    }
}

void CArchive::need_loading() const {
    if (!loading_) AfxThrowArchiveException(CArchiveException::writeOnly);
}

void CArchive::need_storing() const {
    if (loading_) AfxThrowArchiveException(CArchiveException::readOnly);
}

void CArchive::Flush() {
    if (done_) return;
    if (loading_) {
        // Bytes read ahead but not yet consumed are handed back: with 512 bytes filled and 200
        // used, the file seeks back 312 to just past what was actually read.
        if (end_ > cur_) file_->Seek(-static_cast<LONGLONG>(end_ - cur_), CFile::current);
        cur_ = end_ = 0;
        return;
    }
    // While storing, cur_ is the number of pending bytes.
    if (cur_) file_->Write(buffer_.data(), static_cast<UINT>(cur_));
    cur_ = 0;
    file_->Flush();
}

void CArchive::Close() {
    Flush();
    done_ = true;
}

void CArchive::Abort() noexcept { done_ = true; }

void CArchive::fill() {
    cur_ = 0;
    // end_ becomes the number of bytes read, and 0 means the file is exhausted.
    end_ = file_->Read(buffer_.data(), static_cast<UINT>(buffer_.size()));
}

UINT CArchive::Read(void* buffer, UINT count) {
    need_loading();
    auto* out = static_cast<BYTE*>(buffer);
    UINT done = 0;
    // The buffer is refilled whenever it is used up. Fewer than COUNT bytes come back only at the
    // end of the file, which is why ReadExact checks the total.
    while (done < count) {
        if (cur_ == end_) {
            fill();
            if (end_ == 0) break;
        }
        size_t n = std::min<size_t>(end_ - cur_, count - done);
        std::memcpy(out + done, buffer_.data() + cur_, n);
        cur_ += n;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CArchive::ReadExact(void* buffer, UINT count) {
    if (Read(buffer, count) != count) AfxThrowArchiveException(CArchiveException::endOfFile);
}

void CArchive::Write(const void* buffer, UINT count) {
    need_storing();
    const auto* in = static_cast<const BYTE*>(buffer);
    while (count) {
        // A full buffer is written out before more is copied in. The last partial buffer waits for
        // Flush.
        if (cur_ == buffer_.size()) {
            file_->Write(buffer_.data(), static_cast<UINT>(cur_));
            cur_ = 0;
        }
        size_t n = std::min<size_t>(buffer_.size() - cur_, count);
        std::memcpy(buffer_.data() + cur_, in, n);
        cur_ += n;
        in += n;
        count -= static_cast<UINT>(n);
    }
}

ULONGLONG CArchive::GetBytesLeft() const {
    need_loading();
    ULONGLONG length = file_->GetLength(), position = file_->GetPosition();
    // The bytes left are the ones still buffered plus whatever the file holds past its position,
    // which already lies beyond the buffered bytes. A position past the end counts as zero.
    return (end_ - cur_) + (length > position ? length - position : 0);
}

void CArchive::EnsureLeft(ULONGLONG count) const {
    if (GetBytesLeft() < count) AfxThrowArchiveException(CArchiveException::endOfFile);
}

CArchive& CArchive::operator>>(bool& v) {
    BYTE b = 0;
    get(b);
    // A single byte is read, and any nonzero value is true.
    v = b != 0;
    return *this;
}

// ---------------------------------------------------------------------------------------
// Strings

namespace {

// The length prefix grows as needed: a BYTE below 0xFF; else 0xFF and a WORD below 0xFFFE; else
// 0xFFFF and a DWORD; else 0xFFFFFFFF and a ULONGLONG. A length of 0xFFFE takes the DWORD form,
// because that WORD would be read back as the Unicode marker.
void write_length(CArchive& ar, ULONGLONG n) {
    if (n < 0xFF) {
        ar << static_cast<BYTE>(n);
        return;
    }
    ar << static_cast<BYTE>(0xFF);
    if (n < 0xFFFE) {
        ar << static_cast<WORD>(n);
        return;
    }
    ar << static_cast<WORD>(0xFFFF);
    if (n < 0xFFFFFFFF) {
        ar << static_cast<DWORD>(n);
        return;
    }
    ar << static_cast<DWORD>(0xFFFFFFFF) << static_cast<ULONGLONG>(n);
}

}  // namespace

// Text is always stored as UTF-16: the 0xFF byte, the 0xFFFE marker, the length in characters,
// then the raw characters.
CArchive& CArchive::operator<<(const CString& v) {
    *this << static_cast<BYTE>(0xFF) << unicode_marker;
    write_length(*this, static_cast<ULONGLONG>(v.GetLength()));
    Write(v.GetString(), static_cast<UINT>(v.GetLength() * sizeof(wchar_t)));
    return *this;
}

CArchive& CArchive::operator>>(CString& v) {
    bool unicode = false;
    ULONGLONG length = 0;
    // Reads the prefix that write_length writes. The Unicode marker is accepted once, after a 0xFF
    // byte. Without the marker, the length counts bytes of ANSI text.
    for (;;) {
        BYTE b = 0;
        *this >> b;
        if (b < 0xFF) {
            length = b;
            break;
        }
        WORD w = 0;
        *this >> w;
        if (w == unicode_marker) {
            if (unicode) AfxThrowArchiveException(CArchiveException::genericException);
            unicode = true;
            continue;
        }
        if (w < 0xFFFF) {
            length = w;
            break;
        }
        DWORD d = 0;
        *this >> d;
        if (d < 0xFFFFFFFF) {
            length = d;
            break;
        }
        *this >> length;
        break;
    }
    const ULONGLONG unit = unicode ? sizeof(wchar_t) : 1;
    // The cap keeps the byte count within an int, so Unicode text allows at most INT_MAX/2
    // characters. EnsureLeft then refuses a length greater than the remaining data before any
    // memory is allocated.
    if (length > std::numeric_limits<int>::max() / unit) AfxThrowArchiveException(CArchiveException::endOfFile);
    EnsureLeft(length * unit);
    try {
        if (unicode) {
            std::wstring text(static_cast<size_t>(length), L'\0');
            ReadExact(text.data(), static_cast<UINT>(length * unit));
            v = std::move(text);
        } else {
            std::string bytes(static_cast<size_t>(length), '\0');
            ReadExact(bytes.data(), static_cast<UINT>(length));
            std::wstring text;
            if (length) {
                // ANSI bytes are converted with the system code page: a first call gets the size
                // and a second converts. If the size query fails, the string is left empty.
                int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(length), nullptr, 0);
                text.resize(static_cast<size_t>(std::max(n, 0)));
                if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(length), text.data(), n);
            }
            v = std::move(text);
        }
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
    return *this;
}

// ---------------------------------------------------------------------------------------
// Counts

void CArchive::WriteCount(ULONGLONG count) {
    // A WORD below 0xFFFF; else 0xFFFF and a DWORD; else 0xFFFF, 0xFFFFFFFF and a ULONGLONG.
    if (count < 0xFFFF) {
        *this << static_cast<WORD>(count);
        return;
    }
    *this << static_cast<WORD>(0xFFFF);
    if (count < 0xFFFFFFFF) {
        *this << static_cast<DWORD>(count);
        return;
    }
    *this << static_cast<DWORD>(0xFFFFFFFF) << count;
}

ULONGLONG CArchive::ReadCount() {
    WORD w = 0;
    *this >> w;
    ULONGLONG count = w;
    if (w == 0xFFFF) {
        DWORD d = 0;
        *this >> d;
        count = d;
        if (d == 0xFFFFFFFF) *this >> count;
    }
    // A count larger than the number of bytes left is refused, so a damaged count fails before
    // callers allocate for it.
    EnsureLeft(count);
    return count;
}

// ---------------------------------------------------------------------------------------
// Classes and objects

UINT CArchive::GetObjectSchema() noexcept { return std::exchange(object_schema_, static_cast<UINT>(-1)); }

DWORD CArchive::next_index() {
    // Both sides number classes and objects in the same order, so the loading side must take an
    // index at the same points where the storing side did.
    if (count_ >= max_map_count) AfxThrowArchiveException(CArchiveException::badIndex);
    return count_++;
}

void CArchive::write_index(DWORD index, bool is_class) {
    // Indices below 0x7FFF fit in a WORD with 0x8000 as the class bit. For example, class 5 is
    // written as 0x8005, while object 40000 is written as 0x7FFF followed by the DWORD 40000.
    if (index < big_object_tag) {
        *this << static_cast<WORD>(is_class ? (class_tag | index) : index);
        return;
    }
    *this << big_object_tag << static_cast<DWORD>(is_class ? (big_class_tag | index) : index);
}

void CArchive::WriteClass(const CRuntimeClass* cls) {
    need_storing();
    // A schema of 0xFFFF is refused here, and check_class refuses it again on loading.
    if (cls == nullptr || cls->m_wSchema == 0xFFFF) AfxThrowArchiveException(CArchiveException::badClass);
    auto known = stored_.find(cls);
    // A class already written goes out as its index alone.
    if (known != stored_.end()) {
        write_index(known->second, true);
        return;
    }
    size_t name_length = std::strlen(cls->m_lpszClassName);
    // The name must be 1 to 255 bytes, the same bound that loading checks. The record is the tag,
    // the schema without the versionable bit, the length, and then the name bytes with no
    // terminator.
    if (name_length == 0 || name_length > max_class_name) AfxThrowArchiveException(CArchiveException::badClass);
    *this << new_class_tag << static_cast<WORD>(cls->m_wSchema & ~VERSIONABLE_SCHEMA)
          << static_cast<WORD>(name_length);
    Write(cls->m_lpszClassName, static_cast<UINT>(name_length));
    // The class takes its index after its record, in the same order class_from_tag numbers it.
    stored_[cls] = next_index();
}

void CArchive::WriteObject(const CObject* object) {
    need_storing();
    if (object == nullptr) {
        *this << null_tag;
        return;
    }
    auto known = stored_.find(object);
    if (known != stored_.end()) {
        write_index(known->second, false);
        return;
    }
    // A new object is written as its class record or class index followed by its own data. The
    // object is indexed before Serialize runs, so any reference back to it inside its own data
    // becomes an index tag.
    WriteClass(object->GetRuntimeClass());
    stored_[object] = next_index();
    const_cast<CObject*>(object)->Serialize(*this);
}

DWORD CArchive::read_tag_index(WORD tag, bool& is_class) {
    DWORD index = 0;
    if (tag == big_object_tag) {
        *this >> index;
        is_class = (index & big_class_tag) != 0;
        index &= ~big_class_tag;
    } else {
        is_class = (tag & class_tag) != 0;
        index = tag & ~class_tag;
    }
    return index;
}

namespace {

void check_class(const CRuntimeClass* cls, const CRuntimeClass* requested) {
    // A loaded class must have a schema other than 0xFFFF and a creation function and, when a
    // class is requested, must derive from it.
    if (cls->m_wSchema == 0xFFFF || cls->m_pfnCreateObject == nullptr)
        AfxThrowArchiveException(CArchiveException::badClass);
    if (requested && !cls->IsDerivedFrom(requested)) AfxThrowArchiveException(CArchiveException::badClass);
}

}  // namespace

CRuntimeClass* CArchive::class_from_tag(WORD tag, const CRuntimeClass* requested, UINT* schema) {
    if (tag == null_tag) AfxThrowArchiveException(CArchiveException::badClass);
    CRuntimeClass* cls = nullptr;
    UINT stored_schema = 0;
    if (tag == new_class_tag) {
        WORD schema_word = 0, length = 0;
        *this >> schema_word >> length;
        if (length == 0 || length > max_class_name) AfxThrowArchiveException(CArchiveException::badClass);
        // The zero-filled 256-byte buffer always keeps a terminator after at most 255 name bytes.
        char name[max_class_name + 1] = {};
        ReadExact(name, length);
        cls = CRuntimeClass::FromName(name);
        if (cls == nullptr) AfxThrowArchiveException(CArchiveException::badClass);
        check_class(cls, requested);
        stored_schema = schema_word;
        // A class without a versionable schema reads only what its own version wrote.
        if (!(cls->m_wSchema & VERSIONABLE_SCHEMA) && stored_schema != cls->m_wSchema)
            AfxThrowArchiveException(CArchiveException::badSchema);
        // An index is taken at each point where loaded_ grows, so the positions in loaded_ keep in
        // step with the storing side's numbering.
        next_index();
        loaded_.push_back({cls, stored_schema, nullptr});
    } else {
        bool is_class = false;
        DWORD index = read_tag_index(tag, is_class);
        // The index must point to a class entry already loaded. Object entries have no class and
        // are refused here.
        if (!is_class || index == 0 || index >= loaded_.size() || loaded_[index].cls == nullptr)
            AfxThrowArchiveException(CArchiveException::badIndex);
        cls = loaded_[index].cls;
        stored_schema = loaded_[index].schema;
        check_class(cls, requested);
    }
    if (schema) *schema = stored_schema;
    return cls;
}

CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* requested, UINT* schema) {
    need_loading();
    WORD tag = 0;
    *this >> tag;
    return class_from_tag(tag, requested, schema);
}

CObject* CArchive::ReadObject(const CRuntimeClass* requested) {
    need_loading();
    WORD tag = 0;
    *this >> tag;
    if (tag == null_tag) return nullptr;
    UINT schema = 0;
    CRuntimeClass* cls = nullptr;
    // A new-class tag, or a WORD tag with the class bit, leads to a class record followed by a new
    // object. A 0x7FFF tag must read its DWORD before the class bit is known.
    if (tag == new_class_tag || (tag != big_object_tag && (tag & class_tag))) {
        cls = class_from_tag(tag, requested, &schema);
    } else {
        bool is_class = false;
        DWORD index = read_tag_index(tag, is_class);
        if (is_class) {
            if (index == 0 || index >= loaded_.size() || loaded_[index].cls == nullptr)
                AfxThrowArchiveException(CArchiveException::badIndex);
            cls = loaded_[index].cls;
            schema = loaded_[index].schema;
            check_class(cls, requested);
        } else {
            // A back-reference must name an object that is already loaded and whose entry has not
            // been cleared. When refuse_references_ is set, every back-reference is refused.
            if (refuse_references_ || index == 0 || index >= loaded_.size() || loaded_[index].object == nullptr)
                AfxThrowArchiveException(CArchiveException::badIndex);
            CObject* object = loaded_[index].object;
            if (requested && !object->IsKindOf(requested)) AfxThrowArchiveException(CArchiveException::badClass);
            return object;
        }
    }
    // The nesting of objects inside objects is bounded by depth_limit_.
    if (read_depth_ >= depth_limit_) AfxThrowArchiveException(CArchiveException::genericException);
    std::unique_ptr<CObject> object;
    try {
        object.reset(cls->CreateObject());
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
    // A null result from CreateObject counts as a bad class.
    if (!object) AfxThrowArchiveException(CArchiveException::badClass);
    next_index();
    size_t entry = loaded_.size();
    // The object is indexed before its Serialize runs, so its own data can refer back to it.
    loaded_.push_back({nullptr, 0, object.get()});
    // The stored schema reaches Serialize through GetObjectSchema, which hands it out once and
    // then resets it to -1.
    object_schema_ = schema;
    ++read_depth_;
    // If Serialize throws, the depth and schema are restored and the exception is rethrown, and
    // the unique_ptr then deletes the partly read object.
    try {
        object->Serialize(*this);
    } catch (...) {
        --read_depth_;
        loaded_[entry].object = nullptr;  // freed on the way out: nothing may refer to it
        object_schema_ = static_cast<UINT>(-1);
        throw;
    }
    --read_depth_;
    object_schema_ = static_cast<UINT>(-1);
    // The caller takes ownership of the returned object.
    return object.release();
}

void CArchive::SerializeClass(const CRuntimeClass* cls) {
    if (IsStoring()) {
        WriteClass(cls);
        return;
    }
    UINT schema = 0;
    // Loading requires exactly CLS, not a class derived from it, and leaves the stored schema for
    // GetObjectSchema.
    CRuntimeClass* got = ReadClass(cls, &schema);
    if (got != cls) AfxThrowArchiveException(CArchiveException::badClass);
    object_schema_ = schema;
}
