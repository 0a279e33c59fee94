/*
 * Keeps every run-time class record in one singly linked list whose head is a function-local
 * static, so records registered from any file's static initialisers find it ready. AfxClassInit
 * appends a record once, FromName walks the list comparing names, and CreateObject by name looks
 * the record up and then calls its creation function. IsDerivedFrom climbs the chain of base-class
 * getters until it meets the asked record or a null getter, which only CObject's record has here.
 */
#include "classlib/object.h"

#include <cstring>
#include <string>

namespace {

// A function-local static is zero-initialised before any initialiser calls this, whatever order
// the files' initialisers run in.
CRuntimeClass*& first_class() noexcept {
    static CRuntimeClass* first = nullptr;
    return first;
}

// Copies each UTF-16 unit to a char; a null name or any non-ASCII unit gives an empty string,
// which the wide FromName treats as no match.
std::string narrow(LPCWSTR name) {
    std::string out;
    for (; name && *name; ++name) {
        if (*name > 0x7F) return {};  // class names are plain identifiers
        out += static_cast<char>(*name);
    }
    return out;
}

}  // namespace

// A null creator and a null base getter make this the root: IsDerivedFrom's walk always ends at
// this record.
CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF,
                                       nullptr, nullptr, nullptr};
CRuntimeClass* CObject::GetThisClass() noexcept { return &classCObject; }
CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }
static const AFX_CLASSINIT _init_CObject CLASSLIB_INIT(CLASSLIB_INIT_CLASSLIB_FIRST) = AFX_CLASSINIT(&CObject::classCObject);

bool CObject::IsKindOf(const CRuntimeClass* cls) const noexcept {
    return GetRuntimeClass()->IsDerivedFrom(cls);
}

void CObject::Serialize(CArchive&) {}

CObject* CRuntimeClass::CreateObject() const {
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

// A class counts as derived from itself. For B derived from A derived from CObject, the records of
// B, A and CObject are compared in turn, and CObject's null getter ends the walk.
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const noexcept {
    for (const CRuntimeClass* c = this; c; c = c->m_pfnGetBaseClass ? c->m_pfnGetBaseClass() : nullptr)
        if (c == base) return true;
    return false;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR name) noexcept {
    if (name == nullptr) return nullptr;
    // Linear search; the first record with that exact, case-sensitive name wins.
    for (CRuntimeClass* c = first_class(); c; c = c->m_pNextClass)
        if (std::strcmp(c->m_lpszClassName, name) == 0) return c;
    return nullptr;
}

CRuntimeClass* CRuntimeClass::FromName(LPCWSTR name) noexcept {
    // narrow can throw on allocation; the catch keeps the noexcept promise by answering null.
    try {
        std::string n = narrow(name);
        return n.empty() ? nullptr : FromName(n.c_str());
    } catch (...) {
        return nullptr;
    }
}

CObject* CRuntimeClass::CreateObject(LPCSTR name) {
    CRuntimeClass* c = FromName(name);
    return c ? c->CreateObject() : nullptr;
}

CObject* CRuntimeClass::CreateObject(LPCWSTR name) {
    CRuntimeClass* c = FromName(name);
    return c ? c->CreateObject() : nullptr;
}

CRuntimeClass* AfxGetFirstClass() noexcept { return first_class(); }

void AfxClassInit(CRuntimeClass* record) noexcept {
    // A repeated registration is a no-op; appending the same record again would link the tail back
    // into the list and make every walk endless.
    for (CRuntimeClass* c = first_class(); c; c = c->m_pNextClass)
        if (c == record) return;
    // Appended, so the list keeps the order in which the initialisers ran.
    CRuntimeClass** tail = &first_class();
    while (*tail) tail = &(*tail)->m_pNextClass;
    *tail = record;
}
