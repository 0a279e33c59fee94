// Archives over memory files: the exact stored bytes of values, strings, counts and
// objects, versionable schemas, and damaged data that must end in an archive exception.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "classlib/classlib.h"
#include "classlib/serialization/archive.h"
#include "classlib/serialization/oblist.h"

namespace {

using bytes = std::vector<BYTE>;

class CStamp : public CObject {
    DECLARE_SERIAL(CStamp)
public:
    int m_nValue = 0;
    CString m_strLabel;
    UINT m_nLoadedSchema = 0;
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << m_nValue << m_strLabel;
            return;
        }
        m_nLoadedSchema = ar.GetObjectSchema();
        ar >> m_nValue;
        // Version 1 had no label.
        if (m_nLoadedSchema >= 2) ar >> m_strLabel;
    }
};
IMPLEMENT_SERIAL(CStamp, CObject, VERSIONABLE_SCHEMA | 2)

class CFixed : public CObject {
    DECLARE_SERIAL(CFixed)
public:
    BYTE m_b = 0;
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) ar << m_b;
        else ar >> m_b;
    }
};
IMPLEMENT_SERIAL(CFixed, CObject, 2)

bytes store(const std::function<void(CArchive&)>& write) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    write(ar);
    ar.Close();
    return file.Detach();
}

void load(const bytes& data, const std::function<void(CArchive&)>& read) {
    CMemFile file(data.data(), static_cast<UINT>(data.size()));
    CArchive ar(&file, CArchive::load);
    read(ar);
}

bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bytes ascii(const char* text) { return bytes(text, text + std::strlen(text)); }

bytes utf16(const std::wstring& text) {
    bytes out;
    for (wchar_t c : text) out.push_back(static_cast<BYTE>(c & 0xFF)), out.push_back(static_cast<BYTE>(c >> 8));
    return out;
}

int cause_of(const bytes& data, const std::function<void(CArchive&)>& read) {
    try {
        load(data, read);
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return CArchiveException::none;
}

// Each value takes its own width, low byte first: the int -2 becomes FE FF FF FF, and each bool
// takes a single byte, 01 or 00.
TEST(Archive, NumbersAreLittleEndianInTheirOwnSizes) {
    bytes got = store([](CArchive& ar) {
        ar << static_cast<BYTE>(0x12) << static_cast<WORD>(0x3456) << static_cast<DWORD>(0x789ABCDE) << -2
           << static_cast<LONGLONG>(0x0102030405060708) << true << false;
    });
    EXPECT_EQ(got, (bytes{0x12, 0x56, 0x34, 0xDE, 0xBC, 0x9A, 0x78, 0xFE, 0xFF, 0xFF, 0xFF, 0x08, 0x07, 0x06, 0x05,
                          0x04, 0x03, 0x02, 0x01, 0x01, 0x00}));
    load(got, [](CArchive& ar) {
        BYTE b = 0;
        WORD w = 0;
        DWORD d = 0;
        int i = 0;
        LONGLONG ll = 0;
        bool t = false, f = true;
        ar >> b >> w >> d >> i >> ll >> t >> f;
        EXPECT_EQ(b, 0x12);
        EXPECT_EQ(w, 0x3456);
        EXPECT_EQ(d, 0x789ABCDEu);
        EXPECT_EQ(i, -2);
        EXPECT_EQ(ll, 0x0102030405060708);
        EXPECT_TRUE(t);
        EXPECT_FALSE(f);
    });
}

// Traced from the cases: a character count below 255 fits in one byte; 0xFF escapes to a WORD, and
// a WORD of 0xFFFF escapes to a DWORD. So 255 is FF FF 00, 0xFFFD is FF FD FF, and 0xFFFE needs FF
// FF FF and then FE FF 00 00.
TEST(Archive, StringLengthFormsAtTheirBoundaries) {
    // Written before every stored string: FF, then the WORD 0xFFFE.
    const bytes marker{0xFF, 0xFE, 0xFF};
    struct {
        int length;
        bytes prefix;  // after the Unicode marker
    } cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {0x10000, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        std::wstring text(static_cast<size_t>(c.length), L'\0');
        for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<wchar_t>(L'a' + i % 26);
        // The first character is set to U+00E9, outside ASCII, and stored as E9 00 like every
        // other character.
        if (!text.empty()) text[0] = L'\u00e9';
        bytes got = store([&](CArchive& ar) { ar << CString(text); });
        // The count is in characters, not bytes: 254 characters take 508 text bytes after the
        // single FE.
        EXPECT_EQ(got, marker + c.prefix + utf16(text)) << c.length;
        load(got, [&](CArchive& ar) {
            CString back;
            ar >> back;
            EXPECT_EQ(back.str(), text) << c.length;
            // No bytes left means the reader took exactly the prefix and 2 bytes per character, no
            // more.
            EXPECT_EQ(ar.GetBytesLeft(), 0u);
        });
    }
}

// Without the FF FE FF marker, the same length forms are followed by one byte per character. The
// 300-character case uses FF and then the WORD 2C 01, which is 0x012C = 300.
TEST(Archive, ReadsTheUnmarkedAnsiForm) {
    std::string long_text(300, 'x');
    struct {
        bytes data;
        std::wstring text;
    } cases[] = {
        {bytes{0x00}, L""},
        {bytes{0x03} + ascii("abc"), L"abc"},
        {bytes{0xFF, 0x2C, 0x01} + ascii(long_text.c_str()), std::wstring(300, L'x')},
    };
    for (const auto& c : cases) {
        load(c.data, [&](CArchive& ar) {
            CString back;
            ar >> back;
            EXPECT_EQ(back.str(), c.text);
        });
    }
}

// Tags traced from the expected bytes. FF FF starts a new class: a WORD schema, a WORD name length
// and the name. A class seen before is its index with the high bit set (0x8001). An object seen
// before is its plain index, and 0 is null. Classes and objects share one numbering: CStamp is 1,
// a is 2, b is 3.
TEST(Archive, ClassTagOnceThenReferencesByIndex) {
    CStamp a, b;
    CFixed f;
    a.m_nValue = 1;
    b.m_nValue = 2;
    f.m_b = 9;
    bytes got = store([&](CArchive& ar) {
        ar.WriteObject(&a);
        ar.WriteObject(&b);
        ar.WriteObject(&f);
        ar.WriteObject(&a);        // the same object again
        ar.WriteObject(nullptr);
    });
    const bytes empty_label{0xFF, 0xFE, 0xFF, 0x00};
    bytes expected = bytes{0xFF, 0xFF, 0x02, 0x00, 0x06, 0x00} + ascii("CStamp") + bytes{1, 0, 0, 0} + empty_label +
                     bytes{0x01, 0x80} + bytes{2, 0, 0, 0} + empty_label +  // class 1, object 3
                     bytes{0xFF, 0xFF, 0x02, 0x00, 0x06, 0x00} + ascii("CFixed") + bytes{9} +
                     bytes{0x02, 0x00} +  // object 2 is a
                     bytes{0x00, 0x00};
    EXPECT_EQ(got, expected);
    load(got, [](CArchive& ar) {
        // Passing RUNTIME_CLASS(CObject) or nullptr accepts a CStamp or a CFixed, while a CStamp
        // request refuses CFixed (see "foreign class" below).
        std::unique_ptr<CObject> first(ar.ReadObject(RUNTIME_CLASS(CStamp)));
        std::unique_ptr<CObject> second(ar.ReadObject(RUNTIME_CLASS(CObject)));
        std::unique_ptr<CObject> fixed(ar.ReadObject(nullptr));
        // Not owned by a unique_ptr: a back reference returns the pointer already held by first,
        // so deleting it too would free it twice.
        CObject* again = ar.ReadObject(RUNTIME_CLASS(CStamp));
        EXPECT_EQ(again, first.get());
        EXPECT_EQ(ar.ReadObject(nullptr), nullptr);
        EXPECT_EQ(static_cast<CStamp*>(second.get())->m_nValue, 2);
        EXPECT_EQ(static_cast<CFixed*>(fixed.get())->m_b, 9);
    });
}

// In both cases the stored schema is 1 while the registered one is 2. Only the VERSIONABLE_SCHEMA
// class lets Serialize see the 1.
TEST(Archive, VersionableSchemaReadsOlderVersionsAndFixedSchemaRefusesThem) {
    // A CStamp of version 1: no label.
    bytes v1 = bytes{0xFF, 0xFF, 0x01, 0x00, 0x06, 0x00} + ascii("CStamp") + bytes{7, 0, 0, 0};
    load(v1, [](CArchive& ar) {
        std::unique_ptr<CObject> object(ar.ReadObject(RUNTIME_CLASS(CStamp)));
        auto* stamp = static_cast<CStamp*>(object.get());
        EXPECT_EQ(stamp->m_nLoadedSchema, 1u);
        EXPECT_EQ(stamp->m_nValue, 7);
        // Once ReadObject has returned, the archive reports -1 again, so CStamp saves the value
        // while it is still readable.
        EXPECT_EQ(ar.GetObjectSchema(), static_cast<UINT>(-1));  // only for the object being read
    });
    EXPECT_EQ(RUNTIME_CLASS(CFixed)->m_wSchema, 2u);
    bytes fixed_v1 = bytes{0xFF, 0xFF, 0x01, 0x00, 0x06, 0x00} + ascii("CFixed") + bytes{1};
    // The object is deleted inside the lambda because cause_of keeps nothing but the cause.
    EXPECT_EQ(cause_of(fixed_v1, [](CArchive& ar) { delete ar.ReadObject(nullptr); }), CArchiveException::badSchema);
}

TEST(Archive, DamagedDataGivesArchiveExceptions) {
    auto read_stamp = [](CArchive& ar) { delete ar.ReadObject(RUNTIME_CLASS(CStamp)); };
    auto read_string = [](CArchive& ar) {
        CString s;
        ar >> s;
    };
    // On a failure part way through, the list already holds the objects read so far. They are
    // deleted here before rethrowing so nothing leaks.
    auto read_list = [](CArchive& ar) {
        CObList list;
        try {
            list.Serialize(ar);
        } catch (...) {
            for (POSITION p = list.GetHeadPosition(); p;) delete list.GetNext(p);
            throw;
        }
    };
    // Each case gives the bytes, how to read them, and the cause expected. A read that ends with
    // no exception gives none, which matches no case here.
    struct {
        const char* what;
        bytes data;
        std::function<void(CArchive&)> read;
        int cause;
    } cases[] = {
        {"huge string length", bytes{0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, read_string,
         CArchiveException::endOfFile},
        {"string longer than the data", bytes{0xFF, 0xFE, 0xFF, 0xFF, 0x00, 0x10, 'a', 0}, read_string,
         CArchiveException::endOfFile},
        {"two Unicode markers", bytes{0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x00}, read_string,
         CArchiveException::genericException},
        {"huge count", bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, read_list,
         CArchiveException::endOfFile},
        {"count beyond the data", bytes{0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}, read_list,
         CArchiveException::endOfFile},
        {"foreign class", bytes{0xFF, 0xFF, 0x02, 0x00, 0x06, 0x00} + ascii("CFixed") + bytes{1}, read_stamp,
         CArchiveException::badClass},
        {"unknown class", bytes{0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00} + ascii("CNone"), read_stamp,
         CArchiveException::badClass},
        {"class that is not serialisable", bytes{0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00} + ascii("CWnd"),
         [](CArchive& ar) { delete ar.ReadObject(nullptr); }, CArchiveException::badClass},
        {"empty class name", bytes{0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00}, read_stamp, CArchiveException::badClass},
        {"class name of 1000 characters", bytes{0xFF, 0xFF, 0x01, 0x00, 0xE8, 0x03} + bytes(1000, 'A'), read_stamp,
         CArchiveException::badClass},
        {"reference to no object", bytes{0x05, 0x00}, read_stamp, CArchiveException::badIndex},
        {"reference to no class", bytes{0x03, 0x80}, read_stamp, CArchiveException::badIndex},
        {"big reference to no object", bytes{0xFF, 0x7F, 0x00, 0x00, 0x01, 0x00}, read_stamp,
         CArchiveException::badIndex},
        {"nothing", bytes{}, read_stamp, CArchiveException::endOfFile},
    };
    // The string of each case is streamed after the result so a failure names which input it was.
    for (const auto& c : cases) EXPECT_EQ(cause_of(c.data, c.read), c.cause) << c.what;
}

// Every prefix shorter than the whole archive must fail as endOfFile, including the empty one (n =
// 0), never a bad index or class. This holds even when the cut falls inside a tag, a length or a
// label.
TEST(Archive, EveryTruncationOfAnArchiveIsAnEndOfFile) {
    CObList list;
    CStamp a, b;
    a.m_strLabel = L"first";
    b.m_strLabel = L"second";
    list.AddTail(&a);
    list.AddTail(&b);
    list.AddTail(&a);
    bytes whole = store([&](CArchive& ar) { list.Serialize(ar); });
    // Only the pointers are removed: a and b live on the stack and are never deleted.
    list.RemoveAll();
    for (size_t n = 0; n < whole.size(); ++n) {
        bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        int cause = cause_of(part, [](CArchive& ar) {
            CObList back;
            try {
                back.Serialize(ar);
            } catch (...) {
                // What was read before stays in the list for its owner; back references
                // name the same object twice.
                std::vector<CObject*> seen;
                for (POSITION p = back.GetHeadPosition(); p;) {
                    CObject* o = back.GetNext(p);
                    // a was added twice, so the loaded list holds its pointer twice; deleting each
                    // entry would free it twice.
                    if (std::find(seen.begin(), seen.end(), o) == seen.end()) seen.push_back(o);
                }
                for (CObject* o : seen) delete o;
                throw;
            }
        });
        EXPECT_EQ(cause, CArchiveException::endOfFile) << n;
    }
}

// A chain of objects, each owning the next: nesting as deep as the chain is long.
class CLink : public CObject {
    // Storing writes the next link as an object, so each link's Serialize runs inside its
    // predecessor's ReadObject.
    DECLARE_SERIAL(CLink)
public:
    CLink* m_pNext = nullptr;
    // Each link owns the rest of the chain, so deleting the head frees every link after it.
    ~CLink() override { delete m_pNext; }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) ar.WriteObject(m_pNext);
        else m_pNext = static_cast<CLink*>(ar.ReadObject(RUNTIME_CLASS(CLink)));
    }
};
IMPLEMENT_SERIAL(CLink, CObject, 1)

bytes chain_of(int length) {
    std::unique_ptr<CLink> head;
    for (int i = 0; i < length; ++i) {
        auto link = std::make_unique<CLink>();
        link->m_pNext = head.release();
        head = std::move(link);
    }
    return store([&](CArchive& ar) { ar.WriteObject(head.get()); });
}

TEST(Archive, OwnedObjectsScopeRefusesBackReferencesAndNestingBeyondItsDepth) {
    CStamp a;
    bytes twice = store([&](CArchive& ar) {
        ar.WriteObject(&a);
        ar.WriteObject(&a);
        ar.WriteObject(&a);
    });
    // The first two reads are outside any scope, so the second returns the pointer already held by
    // first. The third, inside the scope, refers back to that same object and must fail with
    // badIndex.
    auto read_three = [](UINT depth) {
        return [depth](CArchive& ar) {
            std::unique_ptr<CObject> first(ar.ReadObject(nullptr));
            EXPECT_EQ(ar.ReadObject(nullptr), first.get());  // outside a scope: the same object
            classlib::owned_objects_scope owned(ar, depth);
            ar.ReadObject(nullptr);
        };
    };
    EXPECT_EQ(cause_of(twice, read_three(10)), CArchiveException::badIndex);

    // Two scopes are open at once; the cases show the tighter depth of the two is the one
    // enforced, whichever is outer.
    auto read_chain = [](UINT outer, UINT inner) {
        return [outer, inner](CArchive& ar) {
            classlib::owned_objects_scope owned(ar, outer);
            classlib::owned_objects_scope nested(ar, inner);
            delete ar.ReadObject(RUNTIME_CLASS(CLink));
        };
    };
    struct {
        int length;
        UINT outer, inner;
        int cause;
    } cases[] = {
        {5, 5, 5, CArchiveException::none},
        {6, 5, 5, CArchiveException::genericException},
        {6, 5, 100, CArchiveException::genericException},  // an inner scope does not loosen
        {6, 100, 5, CArchiveException::genericException},
    };
    // Depth counts nested objects: a chain of 5 fits a depth of 5, and a sixth link gives
    // genericException.
    for (const auto& c : cases)
        EXPECT_EQ(cause_of(chain_of(c.length), read_chain(c.outer, c.inner)), c.cause)
            << c.length << " " << c.outer << " " << c.inner;

    // After the scope, objects nest and references work as before.
    load(chain_of(150), [](CArchive& ar) {
        { classlib::owned_objects_scope owned(ar, 3); }
        // The scope closed before this read, so a chain of 150 nested links loads with no depth
        // limit.
        delete ar.ReadObject(RUNTIME_CLASS(CLink));
    });
}

// A file built with a step of 1024 grows its buffer in whole steps: 1 + 1024 = 1025 bytes need
// 2048. GetLength reports only the bytes written.
TEST(Archive, MemoryFileGrowsInItsSteps) {
    CMemFile file(1024);
    BYTE one = 1;
    file.Write(&one, 1);
    EXPECT_EQ(file.GetBufferSize(), 1024u);
    std::vector<BYTE> more(1024, 2);
    file.Write(more.data(), static_cast<UINT>(more.size()));
    EXPECT_EQ(file.GetBufferSize(), 2048u);
    EXPECT_EQ(file.GetLength(), 1025u);
    // A file over given data cannot grow.
    CMemFile fixed(more.data(), 4);
    // Seeking to the end makes the next write need more room than the given 4 bytes.
    fixed.Seek(0, CFile::end);
    EXPECT_THROW(fixed.Write(&one, 1), CMemoryException);
}

TEST(Archive, WritingIntoALoadingArchiveIsRefused) {
    CMemFile file;
    CArchive ar(&file, CArchive::load);
    // Storing into an archive opened for loading throws before anything is written.
    EXPECT_THROW(ar << 1, CArchiveException);
    CFixed f;
    CMemFile out;
    CArchive st(&out, CArchive::store);
    CWnd wnd;
    // CWnd has no serial registration, so storing it is refused with an archive exception.
    EXPECT_THROW(st.WriteObject(&wnd), CArchiveException);  // not serialisable
}

}  // namespace
