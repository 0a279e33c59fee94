#pragma once
// The object model: CObject and its run-time class records. Every class declared with
// DECLARE_DYNAMIC, DECLARE_DYNCREATE or DECLARE_SERIAL has one CRuntimeClass record that
// names it, links to its base's record and, for the creatable kinds, makes a new object.
// The records of all linked classes form one list, filled while the program's static
// initialisers run, in which a class can be found and created by name.
#include <windows.h>

#include "classlib/init_order.h"

class CArchive;
class CObject;

struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;  // 0xFFFF for a class that is not serialisable
    CObject* (*m_pfnCreateObject)();
    CRuntimeClass* (*m_pfnGetBaseClass)();
    CRuntimeClass* m_pNextClass;  // the list of registered classes

    // A new object of the class; null when the class is not creatable.
    CObject* CreateObject() const;
    bool IsDerivedFrom(const CRuntimeClass* base) const noexcept;

    // The registered class of that name, or null.
    static CRuntimeClass* FromName(LPCSTR name) noexcept;
    static CRuntimeClass* FromName(LPCWSTR name) noexcept;
    // A new object of the registered class of that name; null when there is none or it is
    // not creatable.
    static CObject* CreateObject(LPCSTR name);
    static CObject* CreateObject(LPCWSTR name);
};

// The first registered class record; the others follow through m_pNextClass.
CRuntimeClass* AfxGetFirstClass() noexcept;


#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

#define DECLARE_DYNAMIC(class_name)                 \
public:                                             \
    static CRuntimeClass class##class_name;         \
    static CRuntimeClass* GetThisClass() noexcept;  \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* CreateObject();

// The schema is kept in the class record; reading and writing objects through an archive
// belongs to the archive class (classlib/serialization/archive.h).
#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

// A schema with this bit lets the class read objects stored with any version of it: its
// Serialize asks the archive for the stored one (CArchive::GetObjectSchema). Without it an
// object of another version is refused.
#define VERSIONABLE_SCHEMA (0x80000000u)

// The start-up registration of a class record: adds it to the list of run-time classes.
void AfxClassInit(CRuntimeClass* record) noexcept;
struct AFX_CLASSINIT {
    explicit AFX_CLASSINIT(CRuntimeClass* record) noexcept { AfxClassInit(record); }
};

// INIT is CLASSLIB_INIT(level): the record registers at that level of the static-initialiser
// table (classlib/init_order.h). The plain IMPLEMENT_ macros register first of all, so the
// records of a program's later levels (the extensions') follow the class library's.
#define CLASSLIB_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, create, init)        \
    CRuntimeClass class_name::class##class_name = {                                              \
        #class_name, static_cast<int>(sizeof(class_name)), schema, create,                      \
        &base_class_name::GetThisClass, nullptr};                                                 \
    CRuntimeClass* class_name::GetThisClass() noexcept { return &class_name::class##class_name; } \
    CRuntimeClass* class_name::GetRuntimeClass() const { return &class_name::class##class_name; } \
    static const AFX_CLASSINIT _init_##class_name init = AFX_CLASSINIT(&class_name::class##class_name);

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    CLASSLIB_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr, CLASSLIB_INIT(CLASSLIB_INIT_CLASSLIB_FIRST))

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                  \
    CObject* class_name::CreateObject() { return new class_name; }                        \
    CLASSLIB_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, &class_name::CreateObject, CLASSLIB_INIT(CLASSLIB_INIT_CLASSLIB_FIRST))

#define IMPLEMENT_SERIAL(class_name, base_class_name, schema)                             \
    CObject* class_name::CreateObject() { return new class_name; }                        \
    CLASSLIB_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, &class_name::CreateObject, CLASSLIB_INIT(CLASSLIB_INIT_CLASSLIB_FIRST))

// IMPLEMENT_SERIAL with the record registered at LEVEL of the static-initialiser table, so
// that the records of several files register in an order of the program's choosing.
#define IMPLEMENT_SERIAL_AT(class_name, base_class_name, schema, level)                   \
    CObject* class_name::CreateObject() { return new class_name; }                        \
    CLASSLIB_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, &class_name::CreateObject, CLASSLIB_INIT(level))

// The object as a pointer to CLASS when it is one (by its run-time class), else null.
#define DYNAMIC_DOWNCAST(class_name, object) \
    (::classlib::details::downcast<class_name>(RUNTIME_CLASS(class_name), object))

class CObject {
public:
    static CRuntimeClass classCObject;
    static CRuntimeClass* GetThisClass() noexcept;
    virtual CRuntimeClass* GetRuntimeClass() const;

    virtual ~CObject() = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    bool IsKindOf(const CRuntimeClass* cls) const noexcept;
    bool IsSerializable() const noexcept { return GetRuntimeClass()->m_wSchema != 0xFFFF; }
    virtual void Serialize(CArchive& ar);

protected:
    CObject() = default;
};

namespace classlib::details {
template <typename T>
T* downcast(const CRuntimeClass* cls, CObject* object) noexcept {
    return object && object->IsKindOf(cls) ? static_cast<T*>(object) : nullptr;
}
template <typename T>
const T* downcast(const CRuntimeClass* cls, const CObject* object) noexcept {
    return object && object->IsKindOf(cls) ? static_cast<const T*>(object) : nullptr;
}
}  // namespace classlib::details
