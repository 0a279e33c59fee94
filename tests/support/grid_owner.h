#pragma once
// For the property grid tests of the class library and of the extension grid: an owner that
// takes the grid away when it hears of a change (deletes it, destroys its window or removes
// its properties) and the table runner that drives a grid down each path that tells it; an
// owner that starts the edit of another property when it hears of a changed value; and
// properties that note a call of their operations once their grid's window is gone. Grids
// and properties made with guarded_new as well show any touch after their deletion, even
// where the heap would let it pass.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <windows.h>

#include "classlib/propgrid/grid.h"
#include "support/guarded_new.h"

namespace tvx_test {

enum class owner_action { delete_grid, destroy_window, remove_properties };

inline constexpr std::pair<owner_action, const char*> owner_actions[] = {
    {owner_action::delete_grid, "deletes the grid"},
    {owner_action::destroy_window, "destroys the grid's window"},
    {owner_action::remove_properties, "removes the properties"},
};

// What the owner hears of: a changed value (AFX_WM_PROPERTY_CHANGED) or a new selection (the
// message a derived grid sends from its OnChangeSelection).
enum class notice { value, selection };

// Set by a probe's operation that runs while its grid has no window any more.
inline bool touched_without_window = false;

template <typename Base>
class CProbe : public Base, public guarded_new {
public:
    using Base::Base;
    CString FormatProperty() override { return note(), Base::FormatProperty(); }
    BOOL OnEdit(LPPOINT point) override { return note(), Base::OnEdit(point); }
    BOOL OnEndEdit() override { return note(), Base::OnEndEdit(); }
    void Redraw() override {
        note();
        Base::Redraw();
    }

protected:
    void note() {
        if (this->GetGrid() && this->GetGrid()->m_hWnd == nullptr) touched_without_window = true;
    }
};

// The grid's owner in the tests: a hidden top-level window.
class COwnerHost : public CWnd {
public:
    BOOL CreateHost() { return CreateEx(0, L"STATIC", L"", WS_POPUP, CRect(0, 0, 400, 400), nullptr, 0); }
};

// Takes the grid away by ACTION at the notice ON that follows LET_PASS of its kind; only
// while listening (notices before are the test's own set-up). SELECTION is the message by
// which the grid tells of a new selection.
class CTakingOwner : public COwnerHost {
public:
    CTakingOwner(owner_action action, UINT selection, notice on, int letPass)
        : m_action(action), m_nSelection(selection), m_on(on), m_nLetPass(letPass) {}
    ~CTakingOwner() override { delete m_pGrid; }
    CMFCPropertyGridCtrl* m_pGrid = nullptr;
    bool m_bListening = false;
    int m_nTaken = 0;
    int m_nHeard[2] = {};  // notices of each kind heard while listening

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == AFX_WM_PROPERTY_CHANGED) return Heard(notice::value);
        if (message == m_nSelection) return Heard(notice::selection);
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    LRESULT Heard(notice what) {
        if (!m_bListening) return 0;
        ++m_nHeard[static_cast<int>(what)];
        if (what != m_on || m_nTaken > 0 || m_nLetPass-- > 0 || m_pGrid == nullptr) return 0;
        ++m_nTaken;
        switch (m_action) {
        case owner_action::delete_grid: delete std::exchange(m_pGrid, nullptr); break;
        case owner_action::destroy_window: m_pGrid->DestroyWindow(); break;
        case owner_action::remove_properties: m_pGrid->RemoveAll(); break;
        }
        return 0;
    }

    owner_action m_action;
    UINT m_nSelection;
    notice m_on;
    int m_nLetPass;
};

inline POINT centre_of(const CRect& rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }
inline LPARAM at(POINT point) { return MAKELPARAM(point.x, point.y); }
// A point in the value column of PROP's row.
inline LPARAM value_of(const CMFCPropertyGridProperty* prop) {
    CRect row = prop->GetRect();
    return MAKELPARAM(row.right - 20, (row.top + row.bottom) / 2);
}

// The properties the paths work on, the grid's first rows.
struct path_properties {
    CMFCPropertyGridProperty* text;    // a number
    CMFCPropertyGridProperty* choice;  // with the options "one" (its value) and "two"
    CMFCPropertyGridProperty* other;
    CMFCPropertyGridProperty* colour;  // whose button picks a colour at once
};

// Adds the paths' properties to GRID (the text and the other a probe of class PROPERTY, the
// choice a probe of class CHOICE, the colour a COLOUR), then twenty rows of class PROPERTY so
// that the list scrolls.
template <typename Property, typename Choice, typename Colour>
path_properties add_path_properties(CMFCPropertyGridCtrl& grid) {
    path_properties props{new CProbe<Property>(L"Text", COleVariant(7L)), new CProbe<Choice>(L"Choice", L"one"),
                          new CProbe<Property>(L"Other", COleVariant(L"o")), new Colour};
    props.choice->AddOption(L"one");
    props.choice->AddOption(L"two");
    for (CMFCPropertyGridProperty* prop : {props.text, props.choice, props.other, props.colour}) grid.AddProperty(prop);
    for (int i = 0; i < 20; ++i) grid.AddProperty(new Property(L"Row", COleVariant(static_cast<long>(i))));
    return props;
}

// What a path works on. Nothing here may be touched once the path has run: the owner may
// have taken it away.
template <typename Grid>
struct path_context {
    Grid* grid;
    HWND window;
    path_properties props;
    CMFCPropertyGridProperty* edited;  // text or choice, as the path starts
    HWND in_place;                     // the edited property's in-place control, when editing
};

// How a path starts: the property edited with a changed value typed, the property selected,
// or neither.
enum class path_start { editing, selected, idle };

template <typename Grid>
struct owner_path {
    const char* name;
    notice on;     // the notice the owner acts on
    int let_pass;  // how many of them pass first
    bool options;  // the path works on the choice, else on the text
    path_start start;
    void (*run)(path_context<Grid>&);
};

// Runs every path once for each thing the owner may do, on a new grid of class GRID whose
// new selections come as SELECTION, with the properties of add_path_properties. Afterwards
// nothing deleted was touched, no probe ran without its window, the owner took the grid
// away once and heard of no changed value after that, and the grid is as the owner left it.
template <typename Property, typename Choice, typename Colour, typename Grid, std::size_t N>
void expect_untouched_on_every_path(const owner_path<Grid> (&paths)[N], UINT selection) {
    for (const auto& path : paths) {
        for (const auto& [action, what] : owner_actions) {
            SCOPED_TRACE(std::string(path.name) + ", the owner " + what);
            CTakingOwner owner(action, selection, path.on, path.let_pass);
            ASSERT_TRUE(owner.CreateHost());
            auto* grid = new Grid;
            owner.m_pGrid = grid;
            ASSERT_TRUE(grid->Create(WS_VISIBLE, CRect(0, 0, 300, 200), &owner, 5));
            grid->SetLeftColumnWidth(150);
            path_properties props = add_path_properties<Property, Choice, Colour>(*grid);

            CMFCPropertyGridProperty* edited = path.options ? props.choice : props.text;
            HWND in_place = nullptr;
            if (path.start == path_start::editing) {
                ASSERT_TRUE(grid->EditItem(edited));
                ASSERT_NE(edited->GetInPlaceWnd(), nullptr);
                in_place = edited->GetInPlaceWnd()->m_hWnd;
                edited->GetInPlaceWnd()->SetWindowText(path.options ? L"two" : L"8");
            } else if (path.start == path_start::selected) {
                grid->SetCurSel(edited);
            }
            path_context<Grid> context{grid, grid->m_hWnd, props, edited, in_place};
            touched_without_window = false;
            (void)guarded_new::touched_after_delete();

            owner.m_bListening = true;
            path.run(context);
            owner.m_bListening = false;

            EXPECT_FALSE(guarded_new::touched_after_delete());
            EXPECT_FALSE(touched_without_window);
            EXPECT_EQ(owner.m_nTaken, 1);
            EXPECT_EQ(owner.m_nHeard[static_cast<int>(notice::value)], path.on == notice::value ? path.let_pass + 1 : 0);
            switch (action) {
            case owner_action::delete_grid: EXPECT_FALSE(::IsWindow(context.window)); break;
            case owner_action::destroy_window: EXPECT_EQ(grid->m_hWnd, nullptr); break;
            case owner_action::remove_properties:
                EXPECT_EQ(grid->GetPropertyCount(), 0);
                EXPECT_EQ(grid->GetCurSel(), nullptr);
                EXPECT_NE(::GetCapture(), context.window);
                break;
            }
        }
    }
}

// Told of the first changed value, starts the edit of NEXT.
class CEditingOwner : public COwnerHost {
public:
    CMFCPropertyGridCtrl* m_pGrid = nullptr;
    CMFCPropertyGridProperty* m_pNext = nullptr;
    int m_nChanged = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != AFX_WM_PROPERTY_CHANGED) return CWnd::WindowProc(message, wParam, lParam);
        if (++m_nChanged == 1) m_pGrid->EditItem(m_pNext);
        return 0;
    }
};

inline int in_place_controls(HWND grid) {
    int count = 0;
    for (HWND child = ::GetWindow(grid, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (::GetDlgCtrlID(child) == static_cast<int>(AFX_PROPLIST_ID_INPLACE)) ++count;
    return count;
}

template <typename Grid>
struct editing_path {
    const char* name;
    void (*run)(Grid& grid, CMFCPropertyGridProperty* other);
};

// Runs every path from the edit of a first property with a changed value typed, on a grid of
// class GRID with properties of class PROPERTY, for an owner that, told of the change,
// starts the edit of another property: that edit is the one left running (selected, holding
// the mouse, the grid's only in-place control), and the way that ended the first edit goes
// no further.
template <typename Property, typename Grid, std::size_t N>
void expect_owner_edit_left_running(const editing_path<Grid> (&paths)[N]) {
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        CEditingOwner owner;
        ASSERT_TRUE(owner.CreateHost());
        Grid grid;
        ASSERT_TRUE(grid.Create(WS_VISIBLE, CRect(0, 0, 300, 200), &owner, 5));
        grid.SetLeftColumnWidth(150);
        auto* text = new Property(L"Text", COleVariant(7L));
        auto* other = new Property(L"Other", COleVariant(L"o"));
        auto* next = new Property(L"Next", COleVariant(L"n"));
        for (CMFCPropertyGridProperty* prop : std::initializer_list<CMFCPropertyGridProperty*>{text, other, next})
            grid.AddProperty(prop);
        owner.m_pGrid = &grid;
        owner.m_pNext = next;
        ASSERT_TRUE(grid.EditItem(text));
        text->GetInPlaceWnd()->SetWindowText(L"8");

        path.run(grid, other);

        EXPECT_EQ(owner.m_nChanged, 1);
        EXPECT_EQ(text->GetValue().lVal, 8);
        EXPECT_FALSE(text->IsInPlaceEditing());
        EXPECT_FALSE(other->IsInPlaceEditing());
        EXPECT_TRUE(next->IsInPlaceEditing());
        EXPECT_EQ(grid.GetCurSel(), next);
        EXPECT_EQ(in_place_controls(grid.m_hWnd), 1);
        EXPECT_EQ(::GetCapture(), grid.m_hWnd);
    }
}

}  // namespace tvx_test
