// The publisher's property classes: the common colour of a group, the colour change that a
// listener can refuse, and the button press, also one whose reaction empties the grid.
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "classlib/classlib.h"
#include "controls/property_grid.h"

namespace {

// The test program's one application object, built before any test creates a grid window.
CWinApp theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

// All bits set stands for no colour; the group tests expect it whenever sub-items have no single
// shared colour.
constexpr COLORREF no_color = static_cast<COLORREF>(-1);
constexpr COLORREF red = RGB(255, 0, 0);
constexpr COLORREF blue = RGB(0, 0, 255);

// Each helper returns a raw new property; AddSubItem hands it to the group, and the outermost
// group is owned by the test's unique_ptr.
CMFCPropertyGridProperty* own_with(COLORREF row) {
    auto* p = new CTvxPropertyGridProperty(L"p", COleVariant(1L));
    p->m_clrRow = row;
    return p;
}
CMFCPropertyGridProperty* colour_with(COLORREF row) {
    auto* p = new CTvxPropertyGridColorProperty(L"c", RGB(1, 2, 3));
    p->m_clrRow = row;
    return p;
}
CMFCPropertyGridProperty* group_of(std::initializer_list<CMFCPropertyGridProperty*> subs) {
    auto* g = new CTvxPropertyGridGroupProperty(L"g");
    for (auto* s : subs) g->AddSubItem(s);
    return g;
}

// A group has a common colour only when every sub-item is one of the publisher's properties with
// the same m_clrRow; nested groups count by their own common colour, and an empty group or a
// class-library property gives no_color.
TEST(GroupProperty, CommonColourOfItsSubItems) {
    struct {
        const char* what;
        std::function<CMFCPropertyGridProperty*()> make;
        COLORREF expected;
    } cases[] = {
        {"own and colour property alike", [] { return group_of({own_with(red), colour_with(red)}); }, red},
        {"one without a colour", [] { return group_of({own_with(red), own_with(no_color)}); }, no_color},
        {"colours differ", [] { return group_of({own_with(red), own_with(blue)}); }, no_color},
        {"a class-library property", [] { return group_of({own_with(red), new CMFCPropertyGridProperty(L"x", COleVariant(1L))}); }, no_color},
        {"empty", [] { return group_of({}); }, no_color},
        {"nested group with its colour", [] { return group_of({own_with(red), group_of({own_with(red)})}); }, red},
        {"nested group without one", [] { return group_of({group_of({own_with(no_color)}), own_with(red)}); }, no_color},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CMFCPropertyGridProperty> group(c.make());
        // Every case's make returns a group_of result, so the cast matches the object's real type.
        auto* g = static_cast<CTvxPropertyGridGroupProperty*>(group.get());
        EXPECT_EQ(g->GetCommonColor(), c.expected) << c.what;
        EXPECT_EQ(g->HasCommonColor(), c.expected != no_color) << c.what;
    }
}

// A grid whose property-changed notification is a test's own.
class CListeningGrid : public CTvxPropertyGridCtrl {
public:
    // Runs inside the notification, so a test can inspect or refuse the change while it is still
    // in progress.
    std::function<void(CMFCPropertyGridProperty*)> listener;
    int notified = 0;
    // OnPropertyChanged is const in the base, so the counter is bumped through const_cast; each
    // call counts, with or without a listener.
    void OnPropertyChanged(CMFCPropertyGridProperty* prop) const override {
        ++const_cast<CListeningGrid*>(this)->notified;
        if (listener) listener(prop);
    }
};

// Each test gets a grid on a hidden popup parent holding one red colour property; destroying the
// parent in TearDown ends the grid window too.
struct ColourFixture : ::testing::Test {
    CWnd parent;
    CListeningGrid grid;
    CTvxPropertyGridColorProperty* prop = nullptr;
    void SetUp() override {
        ASSERT_TRUE(parent.CreateEx(0, L"STATIC", L"", WS_POPUP, CRect(0, 0, 300, 300), nullptr, 0));
        ASSERT_TRUE(grid.Create(WS_VISIBLE, CRect(0, 0, 300, 200), &parent, 1));
        prop = new CTvxPropertyGridColorProperty(L"colour", red);
        grid.AddProperty(prop);
    }
    void TearDown() override { parent.DestroyWindow(); }
};

// For each case the colour starts red and the change to blue is notified once while change_running
// is set; a refusal restores red in both colour and value, and RefuseChange's second argument
// makes ChangeColor report success anyway; flags and error text end cleared every time.
TEST_F(ColourFixture, ChangeColorAcceptsRefusesAndRestores) {
    struct {
        const char* what;
        std::function<void(CTvxPropertyGridColorProperty*)> listener;
        bool result;
        COLORREF color;
    } cases[] = {
        {"accepted", nullptr, true, blue},
        {"refused", [](auto* p) { p->RefuseChange(L"No."); }, false, red},
        {"refused, reported as success", [](auto* p) { p->RefuseChange(CString(), true); }, true, red},
    };
    for (const auto& c : cases) {
        prop->SetColor(red);
        grid.notified = 0;
        grid.listener = [&](CMFCPropertyGridProperty* changed) {
            EXPECT_EQ(changed, prop);
            EXPECT_EQ(prop->GetColor(), blue);  // the listener sees the new colour
            EXPECT_TRUE(prop->m_dwChangeFlags & CTvxPropertyGridColorProperty::change_running);
            if (c.listener) c.listener(prop);
        };
        EXPECT_EQ(prop->ChangeColor(blue), c.result) << c.what;
        EXPECT_EQ(grid.notified, 1) << c.what;
        EXPECT_EQ(prop->GetColor(), c.color) << c.what;
        EXPECT_EQ(prop->GetValue().lVal, static_cast<long>(c.color)) << c.what;
        EXPECT_EQ(prop->m_dwChangeFlags, 0u) << c.what;
        EXPECT_TRUE(prop->m_strError.IsEmpty()) << c.what;
    }
}

// Setting the current colour notifies nothing unless ApplyUnchanged came first, and that request
// is used up by the one call, so the flags read 0 afterwards.
TEST_F(ColourFixture, UnchangedColourNotifiesOnlyWhenAsked) {
    grid.notified = 0;
    EXPECT_TRUE(prop->ChangeColor(red));
    EXPECT_EQ(grid.notified, 0);
    prop->ApplyUnchanged();
    EXPECT_TRUE(prop->ChangeColor(red));
    EXPECT_EQ(grid.notified, 1);
    EXPECT_EQ(prop->m_dwChangeFlags, 0u);
}

// Whether the listener throws a standard exception or a plain long, it passes out of ChangeColor
// with the colour back at red; after the first throw the value is red too and apply_unchanged is
// still set.
TEST_F(ColourFixture, ThrowingListenerLeavesColourValueAndFlagAsTheyWere) {
    prop->ApplyUnchanged();
    grid.listener = [](CMFCPropertyGridProperty*) { throw std::runtime_error("listener failed"); };
    EXPECT_THROW(prop->ChangeColor(blue), std::runtime_error);
    EXPECT_EQ(prop->GetColor(), red);
    EXPECT_EQ(prop->GetValue().lVal, static_cast<long>(red));
    EXPECT_EQ(prop->m_dwChangeFlags, CTvxPropertyGridColorProperty::apply_unchanged);
    grid.listener = [](CMFCPropertyGridProperty*) { throw static_cast<long>(E_ACCESSDENIED); };
    EXPECT_THROW(prop->ChangeColor(blue), long);
    EXPECT_EQ(prop->GetColor(), red);
}

// Typed text that is not one of the options is refused when the grid's button is pressed: the edit
// box shows the old value again, checking_typed is cleared and the property still formats as one.
TEST_F(ColourFixture, ListPropertyRefusingItsTypedTextGetsItsValueBackBeforeTheClick) {
    auto* list = new CTvxPropertyGridListProperty(L"list", L"one");
    list->AddOption(L"one");
    list->AddOption(L"two");
    list->AllowEdit(TRUE);
    grid.AddProperty(list);
    ASSERT_TRUE(grid.EditItem(list));
    list->GetInPlaceWnd()->SetWindowText(L"three");
    grid.OnClickButton(CPoint(-1, -1));
    CString text;
    list->GetInPlaceWnd()->GetWindowText(text);
    EXPECT_EQ(std::wstring(text), L"one");
    EXPECT_FALSE(list->m_dwExFlags & tvx::details::prop_flags::checking_typed);
    EXPECT_EQ(std::wstring(list->FormatProperty()), L"one");
}

// A button property whose reaction empties the grid and selects a new property, as a button
// that rebuilds the grid's contents does. Its storage stays after deletion, wiped, so that any
// use of the deleted property fails at once instead of reading freed memory unnoticed.
class CClearingProperty : public CTvxPropertyGridButtonProperty {
public:
    using CTvxPropertyGridButtonProperty::CTvxPropertyGridButtonProperty;
    // Hands out the single static slot below, so after deletion the storage stays in place and
    // readable, wiped by operator delete.
    static void* operator new(std::size_t size);
    // Sized delete zeroes the object's bytes and records the deletion; the slot is never freed, so
    // a later use of the property reads zeros instead of freed memory.
    static void operator delete(void* p, std::size_t size) noexcept {
        std::memset(p, 0, size);
        deleted = true;
    }
    static inline bool deleted = false;
    // m_pWndList is the grid holding this property; RemoveAll deletes this object while its own
    // OnClickButton is still running, so nothing after it touches this object's members.
    void OnClickButton(CPoint) override {
        CMFCPropertyGridCtrl* grid = m_pWndList;
        grid->RemoveAll();
        auto* replacement = new CTvxPropertyGridProperty(L"replacement", COleVariant(L"new"));
        grid->AddProperty(replacement);
        grid->SetCurSel(replacement);
    }
};

// Aligned for any type so the property can be built in it; only one CClearingProperty can live in
// it at a time.
alignas(std::max_align_t) unsigned char clearing_slot[sizeof(CClearingProperty)];
void* CClearingProperty::operator new(std::size_t size) {
    // A larger request gets bad_alloc instead of overrunning the slot; each successful new resets
    // deleted for the next test.
    if (size > sizeof clearing_slot) throw std::bad_alloc();
    deleted = false;
    return clearing_slot;
}

// Counts change notifications, then passes each to the wrapped grid's own handling.
template <typename Grid>
class CCountingGrid : public Grid {
public:
    int notified = 0;
    void OnPropertyChanged(CMFCPropertyGridProperty* prop) const override {
        ++const_cast<CCountingGrid*>(this)->notified;
        Grid::OnPropertyChanged(prop);
    }
};

template <typename Grid>
void click_button_that_empties_the_grid() {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, L"STATIC", L"", WS_POPUP, CRect(0, 0, 300, 300), nullptr, 0));
    {
        CCountingGrid<Grid> grid;
        ASSERT_TRUE(grid.Create(WS_VISIBLE, CRect(0, 0, 300, 200), &parent, 1));
        auto* prop = new CClearingProperty(L"rebuild", COleVariant(L"old"));
        grid.AddProperty(prop);
        // Editing makes this property the selection, so the grid's OnClickButton goes to its
        // button.
        ASSERT_TRUE(grid.EditItem(prop));
        grid.OnClickButton(CPoint(-1, -1));
        EXPECT_TRUE(CClearingProperty::deleted);
        EXPECT_EQ(grid.GetPropertyCount(), 1);
        ASSERT_NE(grid.GetCurSel(), nullptr);
        EXPECT_EQ(std::wstring(grid.GetCurSel()->GetName()), L"replacement");
        // The property whose button was pressed is gone: no change of it is notified.
        EXPECT_EQ(grid.notified, 0);
    }
    // The grid was destroyed at the end of the inner scope, before its parent window.
    parent.DestroyWindow();
}

TEST(ButtonClick, ReactionThatEmptiesThePublishersGridLeavesTheDeletedPropertyAlone) {
    click_button_that_empties_the_grid<CTvxPropertyGridCtrl>();
}

TEST(ButtonClick, ReactionThatEmptiesTheClassLibraryGridLeavesTheDeletedPropertyAlone) {
    click_button_that_empties_the_grid<CMFCPropertyGridCtrl>();
}

}  // namespace
