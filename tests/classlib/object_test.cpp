// The object model: run-time class records, kind tests and creation by name.
#include <memory>

#include <gtest/gtest.h>

#include "classlib/classlib.h"

namespace {

// Declares a small class tree under CObject with three levels of run-time support: CShape is
// dynamic only, CCircle can be created by name, and CSquare is serial with schema 2. The tests
// check kind tests along the base chain, downcasts, creation by narrow and wide name, and that the
// global class list holds each record once. The IMPLEMENT macros supply the records, so creation
// by name needs no setup in the tests.
class CShape : public CObject {
    DECLARE_DYNAMIC(CShape)
};
IMPLEMENT_DYNAMIC(CShape, CObject)

class CCircle : public CShape {
    DECLARE_DYNCREATE(CCircle)
public:
    int m_nRadius = 3;
};
IMPLEMENT_DYNCREATE(CCircle, CShape)

class CSquare : public CShape {
    DECLARE_SERIAL(CSquare)
};
IMPLEMENT_SERIAL(CSquare, CShape, 2)

TEST(RuntimeClass, KindTestsFollowTheBaseChain) {
    CCircle circle;
    struct {
        CRuntimeClass* cls;
        bool kind;
    } cases[] = {
        {RUNTIME_CLASS(CObject), true},
        {RUNTIME_CLASS(CShape), true},
        {RUNTIME_CLASS(CCircle), true},
        {RUNTIME_CLASS(CSquare), false},
        {RUNTIME_CLASS(CWnd), false},
    };
    for (const auto& c : cases) EXPECT_EQ(circle.IsKindOf(c.cls), c.kind) << c.cls->m_lpszClassName;
    EXPECT_EQ(circle.GetRuntimeClass(), RUNTIME_CLASS(CCircle));
    EXPECT_EQ(DYNAMIC_DOWNCAST(CShape, &circle), &circle);
    EXPECT_EQ(DYNAMIC_DOWNCAST(CSquare, &circle), nullptr);
    EXPECT_TRUE(RUNTIME_CLASS(CDialog)->IsDerivedFrom(RUNTIME_CLASS(CWnd)));
}

TEST(RuntimeClass, CreatesRegisteredClassesByName) {
    // Creation by name default-constructs a CCircle, so its radius is the initializer's 3.
    std::unique_ptr<CObject> made(CRuntimeClass::CreateObject("CCircle"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(DYNAMIC_DOWNCAST(CCircle, made.get())->m_nRadius, 3);
    std::unique_ptr<CObject> wide(CRuntimeClass::CreateObject(L"CSquare"));
    ASSERT_NE(wide, nullptr);
    EXPECT_TRUE(wide->IsSerializable());
    EXPECT_EQ(wide->GetRuntimeClass()->m_wSchema, 2u);
    EXPECT_FALSE(made->IsSerializable());
    // Not creatable, unknown, or not a plain name.
    EXPECT_EQ(CRuntimeClass::CreateObject("CShape"), nullptr);
    EXPECT_EQ(CRuntimeClass::CreateObject("CNothing"), nullptr);
    // A name with a non-ASCII letter and a null name both give no record.
    EXPECT_EQ(CRuntimeClass::FromName(L"C\u00e9"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName(static_cast<LPCSTR>(nullptr)), nullptr);
}

TEST(RuntimeClass, ListHoldsEachRecordOnceFromTheFirst) {
    int circles = 0;
    // The loop counts matches over the whole chain instead of stopping at the first, so it shows
    // that the record is linked only once.
    for (CRuntimeClass* c = AfxGetFirstClass(); c; c = c->m_pNextClass)
        if (c == RUNTIME_CLASS(CCircle)) ++circles;
    EXPECT_EQ(circles, 1);
    // The class library's own records are in the list as well.
    EXPECT_EQ(CRuntimeClass::FromName("CDialog"), RUNTIME_CLASS(CDialog));
}

}  // namespace
