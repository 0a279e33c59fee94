#pragma once
// For the property grid tests: an owner that takes the grid away when it hears of a change
// (deletes it, destroys its window or removes its properties), and properties that note a
// call of their operations once their grid's window is gone. Grids and properties made with
// guarded_new as well show any touch after their deletion, even where the heap would let it
// pass.
#include <initializer_list>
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

// What the owner does to GRID on hearing of a change; a deleted grid leaves GRID null.
template <typename Grid>
void take_away(Grid*& grid, owner_action action) {
    if (grid == nullptr) return;
    switch (action) {
    case owner_action::delete_grid: delete std::exchange(grid, nullptr); break;
    case owner_action::destroy_window: grid->DestroyWindow(); break;
    case owner_action::remove_properties: grid->RemoveAll(); break;
    }
}

// Adds PROPS to GRID, then twenty rows of class ROW so that the list scrolls.
template <typename Row>
void add_properties(CMFCPropertyGridCtrl& grid, std::initializer_list<CMFCPropertyGridProperty*> props) {
    for (CMFCPropertyGridProperty* prop : props) grid.AddProperty(prop);
    for (int i = 0; i < 20; ++i) grid.AddProperty(new Row(L"Row", COleVariant(static_cast<long>(i))));
}

// Starts the edit of PROP and types TEXT into its in-place control, which it answers.
inline HWND edit_with(CMFCPropertyGridCtrl& grid, CMFCPropertyGridProperty* prop, const wchar_t* text) {
    EXPECT_TRUE(grid.EditItem(prop));
    CWnd* in_place = prop->GetInPlaceWnd();
    if (in_place == nullptr) return nullptr;
    in_place->SetWindowText(text);
    return in_place->m_hWnd;
}

// Forgets the touches noted so far: the next ones are the path's.
inline void forget_touches() {
    touched_without_window = false;
    (void)guarded_new::touched_after_delete();
}

// After a path: nothing deleted was touched, no probe ran without its window, the owner took
// the grid away once (TAKEN times), and the grid is as ACTION left it. WINDOW was its
// window; GRID is not touched when deleted.
inline void expect_taken_away(owner_action action, int taken, CMFCPropertyGridCtrl* grid, HWND window) {
    EXPECT_FALSE(guarded_new::touched_after_delete());
    EXPECT_FALSE(touched_without_window);
    EXPECT_EQ(taken, 1);
    switch (action) {
    case owner_action::delete_grid: EXPECT_FALSE(::IsWindow(window)); break;
    case owner_action::destroy_window: EXPECT_EQ(grid->m_hWnd, nullptr); break;
    case owner_action::remove_properties:
        EXPECT_EQ(grid->GetPropertyCount(), 0);
        EXPECT_EQ(grid->GetCurSel(), nullptr);
        EXPECT_NE(::GetCapture(), window);
        break;
    }
}

}  // namespace tvx_test
