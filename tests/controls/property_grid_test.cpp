// The publisher's property grid: its window class in a dialog template, its registered
// messages, the name column's rules, selection and editing messages, enabled and disabled
// colours, painted row colours, accessibility, right-to-left following, the spin, the
// keyboard rules given as MSG records, and an owner that takes the grid away when it hears
// of a change.
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include "classlib/classlib.h"
#include "classlib/global_data.h"
#include "controls/colors.h"
#include "controls/property_grid.h"
#include "controls/subclass_manager.h"
#include "support/grid_owner.h"
#include "support/guarded_new.h"
#include "support/scoped_override.h"

namespace {

// The keyboard tests need the focus to stay where they put it: test programs that run at the
// same time must not take the activation, so this one works on a desktop of its own.
struct own_desktop {
    own_desktop() {
        wchar_t name[64];
        wsprintfW(name, L"TvxGridTest%lu", ::GetCurrentProcessId());
        if (HDESK desk = ::CreateDesktopW(name, nullptr, nullptr, 0, GENERIC_ALL, nullptr)) ::SetThreadDesktop(desk);
    }
} desktop CLASSLIB_INIT(CLASSLIB_INIT_CLASSLIB_FIRST);

// The class library's application object, needed before any of its windows are made here.
CWinApp theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

constexpr UINT IDD_GRID_DIALOG = 100;
constexpr int IDC_GRID = 1000;
constexpr int IDC_BEFORE = 1001;
constexpr int IDC_AFTER = 1002;
// All bits set. Given to SetCustomColors, it leaves that colour to the grid's default, and the
// getters hand it back unchanged for such a colour.
constexpr COLORREF no_color = static_cast<COLORREF>(-1);
constexpr COLORREF red = RGB(255, 0, 0);

using namespace tvx::details::prop_flags;

// A property that notes its button clicks and can refuse spin steps.
class CProbeProperty : public CTvxPropertyGridProperty {
public:
    using CTvxPropertyGridProperty::CTvxPropertyGridProperty;
    // The x and y of each click in the order they came, checked against what the edit button
    // message carried.
    std::vector<std::pair<int, int>> clicks;
    // Whether the grid had button_pressed set while the click ran. The test then checks that it is
    // clear again once the click returns.
    bool pressed_during_click = false;
    bool refuse_up = false;
    bool measured = true;
    bool multi_line = false;
    // When set, OnEdit refuses, so no edit can start on this row. The Tab walk then passes over
    // it.
    bool declines = false;
    BOOL OnEdit(LPPOINT point) override { return declines ? FALSE : CTvxPropertyGridProperty::OnEdit(point); }
    void OnClickEditButton(int x, int y) override {
        clicks.emplace_back(x, y);
        pressed_during_click = (m_dwExFlags & button_pressed) != 0;
    }
    // True only for an upward step while refuse_up is set. The grid turns that into its answer to
    // the up-down control.
    bool OnSpinDelta(int delta) override { return refuse_up && delta > 0; }
    BOOL IsNameMeasured() override { return measured; }

protected:
    // Only the Enter test asks for a multi-line edit here; any other call gets the base class's
    // edit. The unique_ptr deletes the CEdit if its window cannot be made, and release hands the
    // object to the caller only once the window exists.
    CWnd* CreateInPlaceEdit(CRect rect, BOOL& defaultFormat) override {
        if (!multi_line) return CTvxPropertyGridProperty::CreateInPlaceEdit(rect, defaultFormat);
        defaultFormat = TRUE;
        auto edit = std::make_unique<CEdit>();
        if (!edit->CreateEx(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, rect, m_pWndList,
                            AFX_PROPLIST_ID_INPLACE))
            return nullptr;
        return edit.release();
    }
};

// A window that notes the messages a grid sends it.
class CListener : public CWnd {
public:
    // A hidden popup of the system's static class with no parent. It can then stand as the parent
    // or the owner of a grid.
    BOOL CreateListener() { return CreateEx(0, L"STATIC", L"", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0); }
    std::vector<std::pair<WPARAM, CTvxPropertyGridSelChange>> selections;
    std::function<void(CMFCPropertyGridProperty*)> on_changed;

protected:
    // The record is copied rather than kept by pointer, so the test can still read it after the
    // grid's send has returned.
    LRESULT OnSelChange(WPARAM w, LPARAM l) {
        selections.emplace_back(w, *reinterpret_cast<const CTvxPropertyGridSelChange*>(l));
        return 0;
    }
    // Lets a test count AFX_WM_PROPERTY_CHANGED notices or act on them. The lParam carries the
    // property whose value changed.
    LRESULT OnChanged(WPARAM, LPARAM l) {
        if (on_changed) on_changed(reinterpret_cast<CMFCPropertyGridProperty*>(l));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

// The values of registered messages are only known at run time, so they go through
// ON_REGISTERED_MESSAGE rather than fixed message entries.
BEGIN_MESSAGE_MAP(CListener, CWnd)
    ON_REGISTERED_MESSAGE(TVXMSG_PROPERTYGRID_SELCHANGE, &CListener::OnSelChange)
    ON_REGISTERED_MESSAGE(AFX_WM_PROPERTY_CHANGED, &CListener::OnChanged)
END_MESSAGE_MAP()

// Notes its own deletion.
struct deletion_probe : CObject {
    // Points at a flag owned by the test. The destructor sets it, which shows the grid deleted the
    // object it held.
    bool* deleted;
    explicit deletion_probe(bool* d) : deleted(d) {}
    ~deletion_probe() override { *deleted = true; }
};

// Drains this thread's queue, so anything the grid queued is handled before a test reads the
// result.
void pump() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// A grid in a top-level window, made through its window class.
struct GridFixture : ::testing::Test {
    CListener parent;
    CTvxPropertyGridCtrl* grid = nullptr;

    void SetUp() override { ASSERT_TRUE(parent.CreateListener()); }
    // Destroying the parent takes the child grid with it. The pump then clears what was still
    // queued, so nothing reaches the next test.
    void TearDown() override {
        parent.DestroyWindow();
        pump();
    }
    // The parent is sized 50 pixels beyond the grid and shown, so the whole grid is on screen for
    // the paint and pixel checks.
    CTvxPropertyGridCtrl* make_grid(int width, int height, DWORD exStyle = 0, DWORD style = WS_CHILD | WS_VISIBLE) {
        ::SetWindowPos(parent.m_hWnd, nullptr, 0, 0, width + 50, height + 50, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        // Made through the class name alone, so it is the window class's own creation that makes
        // the C++ object. No grid class is named here.
        HWND hwnd = ::CreateWindowExW(exStyle, tvx_property_grid_class, L"", style, 0, 0, width, height, parent.m_hWnd,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_GRID)), nullptr, nullptr);
        // Gives null unless a grid object is attached permanently to the window. The dynamic_cast
        // also gives null for any other kind of window.
        grid = dynamic_cast<CTvxPropertyGridCtrl*>(CWnd::FromHandlePermanent(hwnd));
        // The stock GUI font, so that the text extents measured later with the same font match the
        // grid's own.
        if (grid) grid->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)));
        return grid;
    }
    int client_width() const {
        CRect r;
        grid->GetClientRect(r);
        return r.Width();
    }
    void paint() {
        // Invalidate, erase and update at once, so the pixels read back are the ones just painted,
        // children included.
        grid->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    COLORREF pixel(int x, int y) {
        // Reads through the grid's own client DC, so only what is really on screen counts. This is
        // why the grid has to be shown and not covered.
        HDC dc = ::GetDC(grid->m_hWnd);
        COLORREF c = ::GetPixel(dc, x, y);
        ::ReleaseDC(grid->m_hWnd, dc);
        return c;
    }
};

TEST(PropertyGridRegistration, MessagesAndWindowClassAreRegisteredAtStartUp) {
    // RegisterWindowMessage gives the same value for the same name, so each equality shows the
    // message was registered under that exact name.
    EXPECT_EQ(TVXMSG_PROPERTYGRID_SELCHANGE, ::RegisterWindowMessageW(L"TVXMSG_PROPERTYGRID_SELCHANGE"));
    EXPECT_EQ(TVXMSG_PROPERTYGRID_ENDEDIT, ::RegisterWindowMessageW(L"TVXMSG_PROPERTYGRID_ENDEDIT"));
    EXPECT_EQ(TVXMSG_PROPERTYGRID_EDIT_BUTTON, ::RegisterWindowMessageW(L"TVXMSG_PROPERTYGRID_EDIT_BUTTON"));
    EXPECT_EQ(TVXMSG_PROPERTYGRID_ICON_CLICK, ::RegisterWindowMessageW(L"TVXMSG_PROPERTYGRID_ICON_CLICK"));
    WNDCLASSW wc{};
    ASSERT_TRUE(::GetClassInfoW(::GetModuleHandleW(nullptr), tvx_property_grid_class, &wc));
    EXPECT_EQ(wc.style, static_cast<UINT>(CS_DBLCLKS | CS_GLOBALCLASS));
    EXPECT_EQ(wc.lpfnWndProc, &TvxPropertyGridWndProc);
    EXPECT_EQ(wc.hbrBackground, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // Registering the class again, after start-up already did it, still reports success.
    EXPECT_TRUE(register_property_grid_class());
}

class CGridDialog : public CDialog {
public:
    CGridDialog() : CDialog(IDD_GRID_DIALOG) {}
    // Finds the grid by its control id in the template. It gives null when that window has no
    // permanent grid object.
    CTvxPropertyGridCtrl* Grid() const {
        return dynamic_cast<CTvxPropertyGridCtrl*>(CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, IDC_GRID)));
    }
};

// The template alone makes the grid: no creation function is called for it in this test.
TEST(PropertyGridDialog, TemplateGridWorksAndIsDeletedWithTheDialog) {
    CGridDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_GRID_DIALOG));
    CTvxPropertyGridCtrl* grid = dialog.Grid();
    ASSERT_NE(grid, nullptr);
    HWND hwnd = grid->m_hWnd;
    EXPECT_TRUE(grid->GetStyle() & WS_BORDER);
    EXPECT_FALSE(grid->GetExStyle() & WS_EX_CLIENTEDGE);
    EXPECT_NE(grid->GetAccelerators(), nullptr);
    EXPECT_TRUE(grid->IsVSDotNetLook());
    EXPECT_EQ(grid->GetToolTipCtrl().SendMessage(TTM_GETMAXTIPWIDTH), 0x7FFF);
    auto* prop = new CTvxPropertyGridProperty(L"Name", COleVariant(L"value"));
    grid->AddProperty(prop);
    grid->SetCurSel(prop);
    EXPECT_EQ(grid->GetCurSel(), prop);
    // The probe shows that destroying the dialog's window deleted the object the grid owned.
    bool deleted = false;
    grid->SetOwnedObject(std::make_unique<deletion_probe>(&deleted));
    dialog.DestroyWindow();
    EXPECT_TRUE(deleted);
    // The handle no longer maps to any C++ object, so the grid went with its window.
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
}

int foreign_deleted = 0;
struct foreign_object : CObject {
    ~foreign_object() override { ++foreign_deleted; }
};

TEST(PropertyGridDialog, GridThatCannotBeMadeFailsItsWindowAndLeavesNothing) {
    // Each case swaps in another object-making function. scoped_override puts the usual one back
    // at the end of each pass, so the window made after the loop comes from the usual function.
    // Only the object of another class is deleted, and only once; a throw or a null leaves nothing
    // to delete.
    struct {
        const char* what;
        CObject* (*create)();
        int deleted;  // objects deleted by one failed creation
    } cases[] = {
        {"throws", []() -> CObject* { throw std::bad_alloc(); }, 0},
        {"throws an HRESULT", []() -> CObject* { throw static_cast<long>(E_OUTOFMEMORY); }, 0},
        {"no object", []() -> CObject* { return nullptr; }, 0},
        {"another class", []() -> CObject* { return new foreign_object; }, 1},
    };
    HWND parent = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    auto make = [parent] {
        return ::CreateWindowExW(0, tvx_property_grid_class, L"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 150, parent, nullptr,
                                 nullptr, nullptr);
    };
    for (const auto& c : cases) {
        const tvx_test::scoped_override maker(tvx::details::property_grid_class_calls().create_object, c.create);
        foreign_deleted = 0;
        EXPECT_EQ(make(), nullptr) << c.what;
        // No half-made child window is left under the parent.
        EXPECT_EQ(::GetWindow(parent, GW_CHILD), nullptr) << c.what;
        EXPECT_EQ(foreign_deleted, c.deleted) << c.what;
        // A dialog whose template holds the grid is not made either.
        CGridDialog dialog;
        // The grid in the template cannot be made, so the dialog's creation fails as a whole and
        // leaves no handle.
        EXPECT_FALSE(dialog.Create(IDD_GRID_DIALOG)) << c.what;
        EXPECT_EQ(dialog.m_hWnd, nullptr) << c.what;
    }
    // The next window of the class is a grid as usual, deleted with its window.
    HWND hwnd = make();
    ASSERT_NE(hwnd, nullptr);
    auto* grid = dynamic_cast<CTvxPropertyGridCtrl*>(CWnd::FromHandlePermanent(hwnd));
    ASSERT_NE(grid, nullptr);
    bool deleted = false;
    grid->SetOwnedObject(std::make_unique<deletion_probe>(&deleted));
    ::DestroyWindow(parent);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
}

TEST(PropertyGridDialog, CancelHookEndsTheEditOnceAndLeavesWithTheGrid) {
    CGridDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_GRID_DIALOG));
    CTvxPropertyGridCtrl* grid = dialog.Grid();
    ASSERT_NE(grid, nullptr);
    auto* prop = new CTvxPropertyGridProperty(L"Number", COleVariant(1L));
    grid->AddProperty(prop);
    grid->SendMessage(0x0364);  // the initial update, twice
    grid->SendMessage(0x0364);
    // Pressing and releasing Cancel is what ends the running edit here. That happens before the
    // dialog itself reacts to the button.
    HWND cancel = ::GetDlgItem(dialog.m_hWnd, IDCANCEL);
    ASSERT_TRUE(grid->EditItem(prop));
    prop->GetInPlaceWnd()->SetWindowText(L"not a number");
    ::SendMessageW(cancel, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    ::SendMessageW(cancel, WM_LBUTTONUP, 0, 0);
    EXPECT_FALSE(prop->IsInPlaceEditing());  // refused, so cancelled
    // The refused text leaves the value at 1.
    EXPECT_EQ(prop->GetValue().lVal, 1);
    ASSERT_TRUE(grid->EditItem(prop));
    prop->GetInPlaceWnd()->SetWindowText(L"5");
    ::SendMessageW(cancel, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    ::SendMessageW(cancel, WM_LBUTTONUP, 0, 0);
    // This time the typed text is taken before the button ends the edit.
    EXPECT_EQ(prop->GetValue().lVal, 5);
    // The grid goes before its dialog: the button works on without it.
    ::DestroyWindow(grid->m_hWnd);
    ::SendMessageW(cancel, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    ::SendMessageW(cancel, WM_LBUTTONUP, 0, 0);
    // Reaching this line shows that Cancel went on working after the grid's window was gone.
    dialog.DestroyWindow();
}

// A grid whose object faults at once when touched after its deletion.
class CGuardedGrid : public CTvxPropertyGridCtrl, public tvx_test::guarded_new {
public:
    // Hands out the hook handle the grid keeps, so the test can ask the subclass manager whether
    // the hook is still registered.
    UINT_PTR CancelHook() const noexcept { return m_nCancelHook; }
};

TEST(PropertyGridDialog, GridDeletedBeforeItsWindowTakesItsCancelHookWithIt) {
    CGridDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_GRID_DIALOG));
    // A grid the program made and deletes itself: the base destroys the window, after the
    // grid's own part of the object is gone.
    auto* grid = new CGuardedGrid;
    ASSERT_TRUE(grid->Create(WS_VISIBLE, CRect(0, 0, 100, 100), &dialog, IDC_GRID + 10));
    grid->SendMessage(0x0364);  // the initial update
    // Read only after the initial update, by which time the hook has to be registered.
    UINT_PTR hook = grid->CancelHook();
    ASSERT_TRUE(tvx::details::subclass_manager::contains(hook));
    delete grid;
    // Deleting the object removes the hook, even though the base destroys the window after the
    // grid's own part is gone.
    EXPECT_FALSE(tvx::details::subclass_manager::contains(hook));
    HWND cancel = ::GetDlgItem(dialog.m_hWnd, IDCANCEL);
    ::SendMessageW(cancel, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    ::SendMessageW(cancel, WM_LBUTTONUP, 0, 0);
    // guarded_new notes any touch of the freed grid. Clicking Cancel after the deletion must cause
    // none.
    EXPECT_FALSE(tvx_test::guarded_new::touched_after_delete());
    dialog.DestroyWindow();
}

// The first size gives half the width: 400 gives 200. Later sizes only clamp the column between
// row height + 5 and width - bar - 5. With a 17-pixel bar, a width of 100 gives 78. A width of 300
// keeps 78 unless row + 5 is larger. A width of row + 6 gives row - 16, below the lower bound, and
// there the upper bound wins.
TEST_F(GridFixture, FirstSizeHalvesAndLaterSizesBoundTheNameColumn) {
    ASSERT_NE(make_grid(400, 200), nullptr);
    const int bar = ::GetSystemMetrics(SM_CXHSCROLL);
    const int row = grid->GetRowHeight();
    ASSERT_EQ(client_width(), 400);
    EXPECT_EQ(grid->GetLeftColumnWidth(), 200);
    struct {
        int width;
        int expected;
    } cases[] = {
        {100, 100 - bar - 5},
        {300, std::max(100 - bar - 5, row + 5)},
        {row + 6, row + 6 - bar - 5},  // the upper bound wins when the two cross
    };
    for (const auto& c : cases) {
        grid->SetWindowPos(nullptr, 0, 0, c.width, 200, SWP_NOZORDER | SWP_NOMOVE);
        EXPECT_EQ(grid->GetLeftColumnWidth(), c.expected) << c.width;
    }
}

TEST_F(GridFixture, DividerDoubleClickFitsTheWidestMeasuredName) {
    ASSERT_NE(make_grid(400, 200), nullptr);
    const int row = grid->GetRowHeight();
    HDC dc = ::GetDC(grid->m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    auto extent = [&](const wchar_t* text) {
        SIZE s{};
        ::GetTextExtentPoint32W(dc, text, lstrlenW(text), &s);
        return static_cast<int>(s.cx);
    };
    auto* short_name = new CProbeProperty(L"A", COleVariant(1L));
    auto* long_name = new CProbeProperty(L"A longer name", COleVariant(1L));
    auto* group = new CTvxPropertyGridGroupProperty(L"Group");
    auto* nested = new CProbeProperty(L"Nested", COleVariant(1L));
    group->AddSubItem(nested);
    grid->AddProperty(short_name);
    grid->AddProperty(long_name);
    grid->AddProperty(group);
    // The divider's x in client coordinates: the list's left edge plus the name column.
    const int divider = grid->GetListRect().left + grid->GetLeftColumnWidth();
    const int y = grid->GetListRect().top + 2;

    // Three pixels away: an ordinary double-click.
    grid->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(divider + 3, y));
    EXPECT_EQ(grid->GetLeftColumnWidth(), 200);

    // The widest measured name, plus 8 pixels. A name one level down in a group adds one row
    // height. A row icon adds a row height; a small icon adds the system's small-icon width + 2.
    // With nothing measured, the column falls back to half the list's width.
    struct {
        const char* what;
        std::function<void()> setup;
        int expected;
    } cases[] = {
        {"widest name", [] {}, std::max(extent(L"A longer name") + 8, extent(L"Nested") + 8 + row)},
        {"row icon", [&] { long_name->m_dwExFlags = row_icon; }, extent(L"A longer name") + 8 + row},
        {"small icon", [&] { long_name->m_dwExFlags = small_icon; },
         extent(L"A longer name") + 8 + ::GetSystemMetrics(SM_CXSMICON) + 2},
        {"nothing measured", [&] { short_name->measured = long_name->measured = nested->measured = false; },
         grid->GetListRect().Width() / 2},
    };
    for (const auto& c : cases) {
        // Flags are cleared before each case, so only that case's icon setting counts.
        long_name->m_dwExFlags = 0;
        c.setup();
        // The column starts from 150 each time, so one case's result never becomes the next case's
        // divider.
        grid->SetLeftColumnWidth(150);
        const int at = grid->GetListRect().left + grid->GetLeftColumnWidth();
        // Two pixels left of the divider, which counts as a hit on it, unlike the click three
        // pixels to its right above.
        grid->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(at - 2, y));
        // The fitted width is clamped between row + 5 and two thirds of the list. A 400-wide list,
        // for example, caps it at 266.
        EXPECT_EQ(grid->GetLeftColumnWidth(), std::max(row + 5, std::min(c.expected, grid->GetListRect().Width() * 2 / 3)))
            << c.what;
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(grid->m_hWnd, dc);
}

TEST_F(GridFixture, SelectionGoesToTheOwnerWithOldAndNew) {
    ASSERT_NE(make_grid(300, 200), nullptr);
    auto* a = new CTvxPropertyGridProperty(L"a", COleVariant(1L));
    auto* b = new CTvxPropertyGridProperty(L"b", COleVariant(2L));
    grid->AddProperty(a);
    grid->AddProperty(b);
    grid->SetCurSel(a);
    grid->SetCurSel(b);
    // Selecting the row that is already selected sends nothing, so three calls give two notices.
    grid->SetCurSel(b);
    ASSERT_EQ(parent.selections.size(), 2u);
    // The wParam is the grid's control id.
    EXPECT_EQ(parent.selections[0].first, static_cast<WPARAM>(IDC_GRID));
    EXPECT_EQ(parent.selections[0].second.pNewSel, a);
    EXPECT_EQ(parent.selections[0].second.pOldSel, nullptr);
    EXPECT_EQ(parent.selections[1].second.pNewSel, b);
    EXPECT_EQ(parent.selections[1].second.pOldSel, a);
    CListener owner;
    ASSERT_TRUE(owner.CreateListener());
    // Once an owner is set, notices go to the owner and no longer to the parent.
    grid->SetOwner(&owner);
    grid->SetCurSel(nullptr);
    EXPECT_EQ(parent.selections.size(), 2u);
    ASSERT_EQ(owner.selections.size(), 1u);
    EXPECT_EQ(owner.selections[0].second.pOldSel, b);
    owner.DestroyWindow();
}

TEST_F(GridFixture, EndEditMessageEndsCancelsOrRefocuses) {
    ASSERT_NE(make_grid(300, 200), nullptr);
    auto* prop = new CTvxPropertyGridProperty(L"Number", COleVariant(1L));
    grid->AddProperty(prop);
    EXPECT_EQ(grid->SendMessage(TVXMSG_PROPERTYGRID_ENDEDIT, 1), 0);  // no edit running

    // An accepted text answers 0. A refused one answers 1. With cancel set, a refused edit is
    // cancelled; with it clear, the edit stays open with its focus. The hold flags keep the edit
    // open even when cancel is asked for.
    struct {
        const char* what;
        const wchar_t* typed;
        DWORD flags;
        WPARAM cancel;
        LRESULT answer;
        bool still_editing;
        long value;
    } cases[] = {
        {"accepted", L"4", 0, 0, 0, false, 4},
        {"refused, cancel", L"x", 0, 1, 1, false, 4},
        {"refused, keep", L"x", 0, 0, 1, true, 4},
        {"held open", L"7", hold_edit | combo_keeps_focus, 1, 1, true, 4},
    };
    for (const auto& c : cases) {
        prop->m_dwExFlags = 0;
        // The base class's EndEditItem clears an edit held open by the previous case, so each case
        // starts with a fresh edit.
        grid->CMFCPropertyGridCtrl::EndEditItem(FALSE);
        ASSERT_TRUE(grid->EditItem(prop)) << c.what;
        ASSERT_TRUE(prop->IsInPlaceEditing()) << c.what;
        prop->GetInPlaceWnd()->SetWindowText(c.typed);
        grid->SetFocus();
        // The flags are set only after the edit started and the text was typed, so they bear on
        // the message alone.
        prop->m_dwExFlags = c.flags;
        EXPECT_EQ(grid->SendMessage(TVXMSG_PROPERTYGRID_ENDEDIT, c.cancel), c.answer) << c.what;
        EXPECT_EQ(prop->IsInPlaceEditing() != FALSE, c.still_editing) << c.what;
        EXPECT_EQ(prop->GetValue().lVal, c.value) << c.what;
        // The focus is checked only in the plain refused case that keeps the edit; there it must
        // be back in the in-place control.
        if (c.still_editing && c.flags == 0) {
            EXPECT_EQ(::GetFocus(), prop->GetInPlaceWnd()->m_hWnd) << c.what;
        }
    }
    // The grid's end cancels even a held edit.
    HWND edit = prop->GetInPlaceWnd()->m_hWnd;
    grid->DestroyWindow();
    EXPECT_FALSE(::IsWindow(edit));
}

TEST_F(GridFixture, EditButtonMessageActsOnlyForTheSelectedProperty) {
    ASSERT_NE(make_grid(300, 200), nullptr);
    auto* selected = new CProbeProperty(L"selected", COleVariant(1L));
    auto* other = new CProbeProperty(L"other", COleVariant(1L));
    grid->AddProperty(selected);
    grid->AddProperty(other);
    grid->SetCurSel(selected);
    // Only the selected property's own pointer acts. Another property, an arbitrary value and zero
    // are all ignored, and every case answers 0.
    struct {
        WPARAM property;
        size_t clicks;
    } cases[] = {
        {reinterpret_cast<WPARAM>(other), 0},
        {0x12345678, 0},  // anything another process may send
        {0, 0},
        {reinterpret_cast<WPARAM>(selected), 1},
    };
    for (const auto& c : cases) {
        // The low word is read back as a signed x, so -3 arrives as -3, and y arrives as 7.
        EXPECT_EQ(grid->SendMessage(TVXMSG_PROPERTYGRID_EDIT_BUTTON, c.property, MAKELPARAM(-3, 7)), 0);
        EXPECT_EQ(selected->clicks.size(), c.clicks);
    }
    EXPECT_TRUE(other->clicks.empty());
    EXPECT_EQ(selected->clicks[0], std::make_pair(-3, 7));
    // The flag was set while the click ran and is clear again afterwards.
    EXPECT_TRUE(selected->pressed_during_click);
    EXPECT_FALSE(selected->m_dwExFlags & button_pressed);
    // The grid has the focus after handling the button.
    EXPECT_EQ(::GetFocus(), grid->m_hWnd);
}

TEST_F(GridFixture, DisablingLightensTheGroupColourAndEnablingRestores) {
    ASSERT_NE(make_grid(300, 200), nullptr);
    auto* prop = new CTvxPropertyGridProperty(L"p", COleVariant(1L));
    grid->AddProperty(prop);
    struct {
        COLORREF background;
    } cases[] = {{no_color}, {RGB(1, 2, 3)}};
    for (const auto& c : cases) {
        // The only thing that varies is the background, none or a custom one; the group background
        // is 240 grey in both passes.
        grid->SetCustomColors(c.background, no_color, RGB(240, 240, 240), no_color, no_color, no_color, no_color);
        grid->EnableWindow(FALSE);
        // The disabled background is 247 grey whatever the background was, so it follows the
        // 240-grey group colour.
        EXPECT_EQ(grid->GetBackgroundColor(), RGB(247, 247, 247));
        // A disabled grid starts no edit.
        EXPECT_FALSE(grid->EditItem(prop));
        grid->UpdateEnabledColors(FALSE);  // a second disable keeps the first saved colour
        grid->EnableWindow(TRUE);
        // Enabling brings back the background saved at the first disable, "no colour" included.
        EXPECT_EQ(grid->GetBackgroundColor(), c.background);
        EXPECT_TRUE(grid->EditItem(prop));
        grid->EndEditItem(FALSE);
    }
    // Enabling a grid that was never disabled keeps its colour.
    grid->UpdateEnabledColors(TRUE);
    EXPECT_EQ(grid->GetBackgroundColor(), RGB(1, 2, 3));
}

TEST_F(GridFixture, SystemColourChangeAppliesTheDisabledColourRuleAgain) {
    ASSERT_NE(make_grid(300, 200), nullptr);
    // The face colour as the global data held it before the system's colours changed.
    tvx_test::scoped_override old_face(GetGlobalData()->clrBtnFace, RGB(200, 0, 0));
    grid->EnableWindow(FALSE);
    // The disabled colour here is made from the overridden face colour.
    const COLORREF before = grid->GetBackgroundColor();

    grid->SendMessage(WM_SYSCOLORCHANGE);
    const COLORREF after = grid->GetBackgroundColor();
    // The colour changes on the system colour message, so the rule is applied again rather than
    // the old result kept.
    EXPECT_NE(after, before);
    // As a disable under the new colours makes it.
    grid->EnableWindow(TRUE);
    // Enabling restores "no colour", since no background was ever set.
    EXPECT_EQ(grid->GetBackgroundColor(), no_color);
    grid->EnableWindow(FALSE);
    // A fresh disable gives the same colour the system colour message produced.
    EXPECT_EQ(grid->GetBackgroundColor(), after);
    grid->EnableWindow(TRUE);
}

TEST_F(GridFixture, PaintedRowsShowTheirColours) {
    ASSERT_NE(make_grid(300, 200), nullptr);
    const COLORREF group_colour = RGB(200, 200, 200);
    grid->SetCustomColors(no_color, no_color, group_colour, no_color, no_color, no_color, no_color);
    auto* group = new CTvxPropertyGridGroupProperty(L"Group");
    auto* coloured = new CTvxPropertyGridProperty(L"coloured", COleVariant(1L));
    auto* also = new CTvxPropertyGridColorProperty(L"colour", RGB(0, 0, 255));
    coloured->m_clrRow = red;
    also->m_clrRow = red;
    group->AddSubItem(coloured);
    group->AddSubItem(also);
    auto* plain = new CTvxPropertyGridProperty(L"plain", COleVariant(2L));
    grid->AddProperty(group);
    grid->AddProperty(plain);
    paint();
    // Per channel, 128/255 of the group colour and 127/255 of the row colour, rounded down. For
    // 200 and 255, (25600 + 32385) / 255 gives 227; for 200 and 0, 25600 / 255 gives 100. The
    // result is RGB(227, 100, 100).
    auto blend = [](int g, int r) { return (g * 128 + r * 127) / 255; };
    const COLORREF blended = RGB(blend(200, 255), blend(200, 0), blend(200, 0));
    // Three pixels inside the list's right edge, at the far end of the value column.
    const int x = grid->GetListRect().right - 3;
    EXPECT_EQ(pixel(x, coloured->GetRect().top + 2), red);
    EXPECT_EQ(pixel(x, group->GetRect().top + 2), blended);
    // A row with no colour of its own shows the system window colour.
    EXPECT_EQ(pixel(x, plain->GetRect().top + 2), ::GetSysColor(COLOR_WINDOW));
    // The grid's own colours are back after drawing.
    COLORREF background, text, groupBackground, groupText, db, dt, line;
    // Drawing leaves the grid's own colours as they were set: the background still none, the group
    // background still 200 grey.
    grid->GetCustomColors(background, text, groupBackground, groupText, db, dt, line);
    EXPECT_EQ(background, no_color);
    EXPECT_EQ(groupBackground, group_colour);
}

TEST_F(GridFixture, DropDownListTakesTheBlendedRowColour) {
    ASSERT_NE(make_grid(300, 200), nullptr);
    struct {
        COLORREF row;
    } cases[] = {{RGB(0, 0, 128)}, {RGB(255, 255, 0)}, {RGB(0, 0, 0)}};
    for (const auto& c : cases) {
        grid->RemoveAll();
        auto* list = new CTvxPropertyGridListProperty(L"list", L"one");
        list->AddOption(L"one");
        list->AddOption(L"two");
        list->m_clrRow = c.row;
        grid->AddProperty(list);
        ASSERT_TRUE(grid->EditItem(list));
        ASSERT_NE(list->GetComboWnd(), nullptr);
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        ASSERT_TRUE(::GetComboBoxInfo(list->GetComboWnd()->m_hWnd, &info));
        HDC dc = ::GetDC(grid->m_hWnd);
        // Sent as the combo's list would send it, with the list's handle as lParam.
        LRESULT brush = grid->SendMessage(WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(info.hwndList));
        const COLORREF expected = tvx::details::blend_colors(::GetSysColor(COLOR_WINDOW), c.row);
        // The stock DC brush takes its colour from the DC, which is why the DC's brush colour is
        // checked next.
        EXPECT_EQ(brush, reinterpret_cast<LRESULT>(::GetStockObject(DC_BRUSH)));
        EXPECT_EQ(::GetDCBrushColor(dc), expected);
        EXPECT_EQ(::GetBkColor(dc), expected);
        // Black on a bright list, white on a dark one.
        EXPECT_EQ(::GetTextColor(dc), tvx::details::color_brightness(expected) > 128 ? RGB(0, 0, 0) : RGB(255, 255, 255));
        ::ReleaseDC(grid->m_hWnd, dc);
        grid->EndEditItem(FALSE);
    }
}

TEST_F(GridFixture, AccessibilityStates) {
    ASSERT_NE(make_grid(300, 200), nullptr);
    auto* prop = new CTvxPropertyGridProperty(L"p", COleVariant(1L));
    auto* disabled = new CTvxPropertyGridProperty(L"d", COleVariant(1L));
    disabled->Enable(FALSE);
    auto* group = new CTvxPropertyGridGroupProperty(L"g");
    group->AddSubItem(new CTvxPropertyGridProperty(L"s", COleVariant(1L)));
    grid->AddProperty(prop);
    grid->AddProperty(disabled);
    grid->AddProperty(group);
    VARIANT self{}, child{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    child.vt = VT_I4;
    child.lVal = 1;
    // The child with a null out pointer is refused as an invalid argument.
    EXPECT_EQ(grid->get_accState(child, nullptr), E_INVALIDARG);
    VARIANT state{};
    EXPECT_EQ(grid->get_accState(self, &state), S_OK);
    EXPECT_EQ(state.lVal, 0);
    EXPECT_EQ(grid->get_accState(child, &state), S_OK);
    EXPECT_EQ(state.lVal, 0x300000);  // nothing selected
    // An enabled property in an editable grid gives one value. A disabled property, a group, or a
    // grid that is not editable sets one more bit, 0x40.
    struct {
        CMFCPropertyGridProperty* selected;
        bool editable;
        LONG expected;
    } cases[] = {
        {prop, true, 0x300006},
        {disabled, true, 0x300046},
        {group, true, 0x300046},
        {prop, false, 0x300046},
    };
    for (const auto& c : cases) {
        grid->SetEditable(c.editable);
        grid->SetCurSel(c.selected);
        ASSERT_EQ(grid->get_accState(child, &state), S_OK);
        EXPECT_EQ(state.vt, VT_I4);
        EXPECT_EQ(state.lVal, c.expected) << c.selected->GetName().GetString();
    }
}

TEST_F(GridFixture, RightToLeftLayoutReachesTheTipsAndTheHeader) {
    // Made with right-to-left layout from the start, which both tooltips follow.
    ASSERT_NE(make_grid(300, 200, WS_EX_LAYOUTRTL), nullptr);
    auto rtl = [](CWnd& w) { return (w.GetExStyle() & WS_EX_LAYOUTRTL) != 0; };
    EXPECT_TRUE(rtl(grid->GetToolTipCtrl()));
    EXPECT_TRUE(rtl(grid->GetInPlaceToolTip()));
    grid->ModifyStyleEx(WS_EX_LAYOUTRTL, 0);
    EXPECT_FALSE(rtl(grid->GetToolTipCtrl()));
    EXPECT_FALSE(rtl(grid->GetInPlaceToolTip()));
    // Changing the grid's style afterwards reaches the header as well as both tooltips.
    EXPECT_FALSE(rtl(grid->GetHeaderCtrl()));
    grid->ModifyStyleEx(0, WS_EX_LAYOUTRTL);
    EXPECT_TRUE(rtl(grid->GetToolTipCtrl()));
    EXPECT_TRUE(rtl(grid->GetInPlaceToolTip()));
    EXPECT_TRUE(rtl(grid->GetHeaderCtrl()));
}

TEST_F(GridFixture, SpinStepRefusedByThePropertyAnswersOne) {
    ASSERT_NE(make_grid(300, 200), nullptr);
    auto* prop = new CProbeProperty(L"count", COleVariant(5L));
    prop->EnableSpinControl(TRUE, 0, 10);
    prop->refuse_up = true;
    grid->AddProperty(prop);
    ASSERT_TRUE(grid->EditItem(prop));
    ASSERT_NE(prop->GetSpinWnd(), nullptr);
    for (int delta : {1, -1}) {
        NMUPDOWN notify{};
        notify.hdr.hwndFrom = prop->GetSpinWnd()->m_hWnd;
        notify.hdr.idFrom = AFX_PROPLIST_ID_INPLACE;
        notify.hdr.code = UDN_DELTAPOS;
        notify.iDelta = delta;
        // A nonzero answer to UDN_DELTAPOS keeps the up-down control from moving. The refused
        // upward step answers 1, the downward one 0.
        EXPECT_EQ(grid->SendMessage(WM_NOTIFY, AFX_PROPLIST_ID_INPLACE, reinterpret_cast<LPARAM>(&notify)), delta > 0 ? 1 : 0);
    }
}

TEST_F(GridFixture, UnchangedColourPickIsLeftAloneByPlainColourProperties) {
    ASSERT_NE(make_grid(300, 200), nullptr);
    auto* plain = new CMFCPropertyGridColorProperty(L"plain", RGB(1, 1, 1));
    auto* own = new CTvxPropertyGridColorProperty(L"own", RGB(1, 1, 1));
    grid->AddProperty(plain);
    grid->AddProperty(own);
    grid->SetCurSel(plain);
    // UpdateColor acts on the current selection. The plain colour property keeps its colour; the
    // publisher's takes RGB(9, 9, 9).
    grid->UpdateColor(RGB(9, 9, 9));
    EXPECT_EQ(plain->GetColor(), RGB(1, 1, 1));
    grid->SetCurSel(own);
    grid->UpdateColor(RGB(9, 9, 9));
    EXPECT_EQ(own->GetColor(), RGB(9, 9, 9));
}

// ---------------------------------------------------------------------------------------
// Keyboard

void set_keys(std::initializer_list<int> down) {
    // The high bit, 0x80, marks a key as down in the state SetKeyboardState installs for this
    // thread, which GetKeyState then reports.
    BYTE keys[256] = {};
    for (int k : down) keys[k] = 0x80;
    ::SetKeyboardState(keys);
}

// GRID's keyboard rules for a key message to TARGET, with the keys DOWN held.
BOOL press_key(CTvxPropertyGridCtrl* grid, HWND target, UINT message, WPARAM key, std::initializer_list<int> down = {}) {
    // The held keys are set only around this one PreTranslateMessage call. They are cleared
    // afterwards so they never reach later messages.
    set_keys(down);
    MSG msg{target, message, key, 0, 0, {}};
    BOOL taken = grid->PreTranslateMessage(&msg);
    set_keys({});
    return taken;
}

struct KeyboardFixture : GridFixture {
    void TearDown() override {
        // Clears the keys even when a test stopped between setting and clearing them.
        set_keys({});
        GridFixture::TearDown();
    }
    BOOL press(HWND target, UINT message, WPARAM key, std::initializer_list<int> down = {}) {
        return press_key(grid, target, message, key, down);
    }
};

TEST_F(KeyboardFixture, EnterStaysInAMultiLineEditAndEndsASingleLineOne) {
    ASSERT_NE(make_grid(300, 200), nullptr);
    auto* prop = new CProbeProperty(L"text", COleVariant(L"a"));
    grid->AddProperty(prop);
    // A multi-line edit keeps Enter for itself, so the grid does not take it and the edit goes on.
    // A single-line edit gives Enter to the grid, which ends it.
    struct {
        bool multi_line;
        BOOL taken;
        bool still_editing;
    } cases[] = {{true, FALSE, true}, {false, TRUE, false}};
    for (const auto& c : cases) {
        prop->multi_line = c.multi_line;
        ASSERT_TRUE(grid->EditItem(prop));
        EXPECT_EQ(press(prop->GetInPlaceWnd()->m_hWnd, WM_KEYDOWN, VK_RETURN), c.taken);
        EXPECT_EQ(prop->IsInPlaceEditing() != FALSE, c.still_editing);
        grid->EndEditItem(FALSE);
    }
}

TEST_F(KeyboardFixture, CtrlASelectsTheWholeTextOfOwnPropertiesOnly) {
    ASSERT_NE(make_grid(300, 200), nullptr);
    auto* own = new CTvxPropertyGridProperty(L"own", COleVariant(L"hello"));
    auto* plain = new CMFCPropertyGridProperty(L"plain", COleVariant(L"hello"));
    grid->AddProperty(own);
    grid->AddProperty(plain);
    // Ctrl+A is taken for both. The publisher's property selects all five characters; the plain
    // property leaves the caret at 1.
    struct {
        CMFCPropertyGridProperty* prop;
        DWORD selection;
    } cases[] = {{own, MAKELONG(0, 5)}, {plain, MAKELONG(1, 1)}};
    for (const auto& c : cases) {
        ASSERT_TRUE(grid->EditItem(c.prop));
        CWnd* edit = c.prop->GetInPlaceWnd();
        edit->SendMessage(EM_SETSEL, 1, 1);
        EXPECT_TRUE(press(edit->m_hWnd, WM_KEYDOWN, 'A', {VK_CONTROL}));
        // Runs whatever was queued by the key before the selection is read.
        pump();
        EXPECT_EQ(static_cast<DWORD>(edit->SendMessage(EM_GETSEL)), c.selection) << c.prop->GetName().GetString();
        grid->EndEditItem(FALSE);
    }
}

// A list property with two options, added to GRID.
CTvxPropertyGridListProperty* add_list(CTvxPropertyGridCtrl& grid, bool enabled = true) {
    // The value "one" is the first of its two options.
    auto* list = new CTvxPropertyGridListProperty(L"list", L"one");
    list->AddOption(L"one");
    list->AddOption(L"two");
    list->Enable(enabled);
    grid.AddProperty(list);
    return list;
}

TEST_F(KeyboardFixture, F4AndAltDownOpenTheListUnlessReadOnly) {
    ASSERT_NE(make_grid(300, 200), nullptr);
    auto* list = add_list(*grid);
    // F4, or Alt+Down with Alt held, opens the list of a selected list property. In a grid that is
    // not editable, the same key is not taken and starts nothing.
    struct {
        UINT message;
        WPARAM key;
        std::initializer_list<int> down;
        bool editable;
        BOOL taken;
    } cases[] = {
        {WM_KEYDOWN, VK_F4, {}, true, TRUE},
        {WM_SYSKEYDOWN, VK_DOWN, {VK_MENU}, true, TRUE},
        {WM_KEYDOWN, VK_F4, {}, false, FALSE},
    };
    for (const auto& c : cases) {
        grid->SetCurSel(list);
        grid->SetEditable(c.editable);
        EXPECT_EQ(press(grid->m_hWnd, c.message, c.key, c.down), c.taken);
        // An edit runs exactly when the key was taken.
        EXPECT_EQ(list->IsInPlaceEditing() != FALSE, c.taken != FALSE);
        grid->EndEditItem(FALSE);
        // The selection is cleared so each case selects the list afresh.
        grid->SetCurSel(nullptr);
    }
}

TEST_F(KeyboardFixture, DisabledPropertyIsNotEditedFromTheKeyboard) {
    ASSERT_NE(make_grid(300, 200), nullptr);
    auto* list = add_list(*grid, false);
    grid->SetCurSel(list);
    EXPECT_FALSE(grid->EditItem(list));
    // Enter and F4 as the grid's window gets them, after its keyboard rules let them pass.
    for (WPARAM key : {VK_RETURN, VK_F4}) {
        EXPECT_FALSE(press(grid->m_hWnd, WM_KEYDOWN, key)) << key;
        // Sent straight to the window, as the window would get a key that PreTranslateMessage let
        // pass.
        grid->SendMessage(WM_KEYDOWN, key);
        EXPECT_FALSE(list->IsInPlaceEditing()) << key;
        EXPECT_EQ(list->GetComboWnd(), nullptr) << key;
    }
}

TEST_F(KeyboardFixture, NavigationKeysFromTheHeaderMoveTheSelection) {
    ASSERT_NE(make_grid(300, 200), nullptr);
    grid->EnableHeaderCtrl(TRUE);
    auto* first = new CTvxPropertyGridProperty(L"first", COleVariant(1L));
    auto* second = new CTvxPropertyGridProperty(L"second", COleVariant(2L));
    grid->AddProperty(first);
    grid->AddProperty(second);
    grid->SetCurSel(first);
    HWND header = grid->GetHeaderCtrl().m_hWnd;
    // Down, Home and End from the header are taken and move the selection. With Shift held the key
    // is left alone.
    struct {
        WPARAM key;
        std::initializer_list<int> down;
        BOOL taken;
        CMFCPropertyGridProperty* selected;
    } cases[] = {
        {VK_DOWN, {}, TRUE, second},
        {VK_UP, {VK_SHIFT}, FALSE, second},  // with a modifier the rule does not apply
        {VK_HOME, {}, TRUE, first},
        {VK_END, {}, TRUE, second},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(press(header, WM_KEYDOWN, c.key, c.down), c.taken) << c.key;
        EXPECT_EQ(grid->GetCurSel(), c.selected) << c.key;
    }
}

// A grid in a dialog between two buttons: Tab walks through the properties and out.
struct TabFixture : KeyboardFixture {
    CGridDialog dialog;
    CTvxPropertyGridProperty* first = nullptr;
    CTvxPropertyGridProperty* disabled = nullptr;
    CTvxPropertyGridProperty* third = nullptr;
    CTvxPropertyGridGroupProperty* group = nullptr;
    CTvxPropertyGridProperty* last = nullptr;

    // The fixture's listener still gets made, but grid is pointed at the dialog's grid, so the
    // helpers act on that one.
    void SetUp() override {
        KeyboardFixture::SetUp();
        ASSERT_TRUE(dialog.Create(IDD_GRID_DIALOG));
        dialog.ShowWindow(SW_SHOW);
        grid = dialog.Grid();
        ASSERT_NE(grid, nullptr);
        first = new CTvxPropertyGridProperty(L"first", COleVariant(L"1"));
        disabled = new CTvxPropertyGridProperty(L"disabled", COleVariant(L"2"));
        disabled->Enable(FALSE);
        third = new CTvxPropertyGridProperty(L"third", COleVariant(L"3"));
        group = new CTvxPropertyGridGroupProperty(L"group");
        last = new CTvxPropertyGridProperty(L"last", COleVariant(L"4"));
        group->AddSubItem(last);
        // The rows run in this order: first, disabled, third, then the group holding last.
        for (auto* p : std::initializer_list<CMFCPropertyGridProperty*>{first, disabled, third, group}) grid->AddProperty(p);
        // The focus starts in the grid, so the first Tab is the grid's to handle.
        grid->SetFocus();
    }
    void TearDown() override {
        dialog.DestroyWindow();
        KeyboardFixture::TearDown();
    }
    // The Tab as the dialog's loop gives it: the grid's rules, then the dialog's.
    void tab(bool shift = false) {
        set_keys(shift ? std::initializer_list<int>{VK_SHIFT} : std::initializer_list<int>{});
        key(VK_TAB);
        set_keys({});
    }
    // KEY to the focus as the dialog's loop gives it.
    void key(WPARAM key) {
        // Sent to whatever window has the focus, as a dialog's message loop would send it.
        MSG msg{::GetFocus(), WM_KEYDOWN, key, 0, 0, {}};
        // Each window from the focus up to the dialog gets its PreTranslateMessage. Only if none
        // takes the key is it translated and dispatched.
        if (!CWnd::WalkPreTranslateTree(dialog.m_hWnd, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        pump();
    }
    // A click into the value of PROP, clear of its button; whether its edit started.
    bool click_value(CMFCPropertyGridProperty* prop) {
        CRect row = prop->GetRect();
        // Ten pixels right of the divider, in the value column, at the row's vertical middle.
        LPARAM point = MAKELPARAM(grid->GetListRect().left + grid->GetLeftColumnWidth() + 10, (row.top + row.bottom) / 2);
        grid->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, point);
        grid->SendMessage(WM_LBUTTONUP, 0, point);
        pump();
        return prop->IsInPlaceEditing() && prop->GetInPlaceWnd() != nullptr;
    }
    // TEXT typed into the in-place control of PROP (a list that takes no typing selects it).
    static void type(CMFCPropertyGridProperty* prop, const wchar_t* text) {
        CWnd* control = prop->GetInPlaceWnd();
        // The low two bits of a combo box's style hold its type. A CB_SELECTSTRING starting at -1
        // searches the whole list.
        if (prop->GetComboWnd() && (control->GetStyle() & 3) == CBS_DROPDOWNLIST)
            control->SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
        else
            control->SetWindowText(text);
    }
};

TEST_F(TabFixture, TabSkipsDisabledStopsOnGroupsAndLeavesAtTheEnds) {
    // The tests below rely on the dialog carrying the control-parent style.
    ASSERT_TRUE(dialog.GetExStyle() & WS_EX_CONTROLPARENT);
    // With no selection, Tab picks the first property and starts its edit. It passes over the
    // disabled row, stops on the group without editing it, and then edits the row inside. From the
    // last row, Tab moves the focus to the next dialog control and leaves last selected but no
    // longer edited.
    struct {
        bool shift;
        CMFCPropertyGridProperty* selected;
        bool editing;
        int focus;  // a control of the dialog, or 0: inside the grid
    } steps[] = {
        {false, first, true, 0},   // nothing selected: the first property
        {false, third, true, 0},   // over the disabled one
        {false, group, false, 0},  // a group stops the walk
        {false, last, true, 0},
        {false, last, false, IDC_AFTER},  // the end: one control on
    };
    for (const auto& s : steps) {
        tab(s.shift);
        EXPECT_EQ(grid->GetCurSel(), s.selected) << s.selected->GetName().GetString();
        EXPECT_EQ(s.selected->IsInPlaceEditing() != FALSE, s.editing) << s.selected->GetName().GetString();
        HWND focus = ::GetFocus();
        if (s.focus) EXPECT_EQ(focus, ::GetDlgItem(dialog.m_hWnd, s.focus));
        else EXPECT_TRUE(focus == grid->m_hWnd || ::IsChild(grid->m_hWnd, focus));
    }
}

TEST_F(TabFixture, ValueListIsAGroupToTheTabWalk) {
    // A TRUE third argument makes the property a value list made of its sub-items.
    auto* point = new CMFCPropertyGridProperty(L"point", 0, TRUE);
    auto* x = new CTvxPropertyGridProperty(L"x", COleVariant(1L));
    point->AddSubItem(x);
    point->AddSubItem(new CTvxPropertyGridProperty(L"y", COleVariant(2L)));
    grid->AddProperty(point);
    grid->SetCurSel(last);
    // The first Tab starts the edit of the selected row. The next stops on the value list without
    // editing it, and the one after that goes on into the list's first part.
    struct {
        CMFCPropertyGridProperty* selected;
        bool editing;
    } steps[] = {
        {last, true},    // the selection, activated
        {point, false},  // a value list stops the walk, not edited
        {x, true},       // and is not activated: the walk goes on into it
    };
    for (const auto& s : steps) {
        tab();
        EXPECT_EQ(grid->GetCurSel(), s.selected) << s.selected->GetName().GetString();
        EXPECT_EQ(s.selected->IsInPlaceEditing() != FALSE, s.editing) << s.selected->GetName().GetString();
    }
}

TEST_F(TabFixture, ShiftTabOnTheFirstPropertyMovesToThePreviousControl) {
    grid->SetCurSel(first);
    tab(true);
    EXPECT_EQ(grid->GetCurSel(), first);
    // The selection stays on first while the focus goes to the control before the grid.
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog.m_hWnd, IDC_BEFORE));
}

TEST_F(TabFixture, ShiftTabWithoutSelectionWalksForward) {
    tab(true);
    EXPECT_EQ(grid->GetCurSel(), first);
    // Without a selection, Shift+Tab still starts at the first property and edits it.
    EXPECT_TRUE(first->IsInPlaceEditing());
}

TEST_F(TabFixture, WalkEndRestoresSelectionAndScrollPosition) {
    // Rows below the view that take no edit: the walk scrolls down to each, then finds none.
    for (int i = 0; i < 30; ++i) {
        auto* more = new CProbeProperty(L"more", COleVariant(L"x"));
        // Every added row declines its edit, so the walk finds no row to stop on past last.
        more->declines = true;
        grid->AddProperty(more);
    }
    grid->SetCurSel(last);
    tab();
    ASSERT_TRUE(last->IsInPlaceEditing());
    // The view is still at the top while last is edited.
    ASSERT_EQ(grid->GetVertScrollOffset(), 0);
    tab();
    EXPECT_EQ(grid->GetCurSel(), last);
    EXPECT_FALSE(last->IsInPlaceEditing());
    // Once the walk has found nothing, the scroll offset is back at the top and the selection is
    // back on last.
    EXPECT_EQ(grid->GetVertScrollOffset(), 0);
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog.m_hWnd, IDC_AFTER));
}

// Counts the balloon tips shown on this thread's edit controls while it lives.
int balloons_shown = 0;
LRESULT CALLBACK count_balloon_tips(int code, WPARAM wParam, LPARAM lParam) {
    // A hook on this thread only. It sees each message sent to this thread's windows, counts the
    // balloon tip requests among them, and passes every message on down the chain.
    if (code == HC_ACTION && reinterpret_cast<const CWPSTRUCT*>(lParam)->message == EM_SHOWBALLOONTIP) ++balloons_shown;
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}
struct balloon_counter {
    // The member's initializer installs the hook first; the constructor body then resets the
    // count.
    HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROC, &count_balloon_tips, nullptr, ::GetCurrentThreadId());
    balloon_counter() { balloons_shown = 0; }
    ~balloon_counter() { ::UnhookWindowsHookEx(hook); }
};

// A property of each kind that the class library and the publisher define for editing, with
// a text that it takes and one that it refuses (null where nothing can be typed or refused).
struct editable_kind {
    const char* name;
    CMFCPropertyGridProperty* (*make)();
    const wchar_t* taken;
    const wchar_t* after;  // the value's text once TAKEN is
    const wchar_t* refused;
};

template <typename Property>
CMFCPropertyGridProperty* with_options(Property* prop, std::initializer_list<const wchar_t*> options) {
    for (const wchar_t* option : options) prop->AddOption(option);
    return prop;
}

CMFCPropertyGridProperty* value_list_of(std::initializer_list<CMFCPropertyGridProperty*> subs) {
    auto* list = new CMFCPropertyGridProperty(L"list", 0, TRUE);
    for (auto* sub : subs) list->AddSubItem(sub);
    return list;
}

// Value lists join their parts with ", ". So "3,4" is formatted as "3, 4", while "3" alone, with
// too few parts, is refused. A list without options can take no text, so its taken case is null
// and skipped. A number refuses a word, and a colour takes six hex digits.
const editable_kind editable_kinds[] = {
    {"text", [] { return new CMFCPropertyGridProperty(L"p", COleVariant(L"a")); }, L"b", L"b", nullptr},
    {"number", [] { return new CMFCPropertyGridProperty(L"p", COleVariant(7L)); }, L"8", L"8", L"eight"},
    {"real number", [] { return new CMFCPropertyGridProperty(L"p", COleVariant(1.5)); }, L"2.5", L"2.5", L"x"},
    {"yes/no", [] { return new CMFCPropertyGridProperty(L"p", make_bool_variant(true)); }, L"False", L"False", nullptr},
    {"text with options",
     [] { return with_options(new CMFCPropertyGridProperty(L"p", COleVariant(L"one")), {L"one", L"two"}); }, L"two",
     L"two", nullptr},
    {"number with a spin",
     [] {
         // The spin's range, 0 to 100, holds both 5 and 6.
         auto* prop = new CMFCPropertyGridProperty(L"p", COleVariant(5L));
         prop->EnableSpinControl(TRUE, 0, 100);
         return prop;
     },
     L"6", L"6", L"six"},
    {"colour", []() -> CMFCPropertyGridProperty* { return new CMFCPropertyGridColorProperty(L"p", RGB(1, 2, 3)); },
     L"0A0B0C", L"0A0B0C", L"xyz"},
    {"value list",
     [] {
         return value_list_of({new CMFCPropertyGridProperty(L"x", COleVariant(1L)),
                               new CMFCPropertyGridProperty(L"y", COleVariant(2L))});
     },
     L"3, 4", L"3, 4", L"3, x"},
    {"value list given too few parts",
     [] {
         return value_list_of({new CMFCPropertyGridProperty(L"x", COleVariant(1L)),
                               new CMFCPropertyGridProperty(L"y", COleVariant(2L))});
     },
     L"3,4", L"3, 4", L"3"},
    {"publisher's text", []() -> CMFCPropertyGridProperty* { return new CTvxPropertyGridProperty(L"p", COleVariant(L"a")); },
     L"b", L"b", nullptr},
    {"publisher's number", []() -> CMFCPropertyGridProperty* { return new CTvxPropertyGridProperty(L"p", COleVariant(7L)); },
     L"8", L"8", L"eight"},
    {"publisher's colour",
     []() -> CMFCPropertyGridProperty* { return new CTvxPropertyGridColorProperty(L"p", RGB(1, 2, 3)); }, L"0A0B0C",
     L"0A0B0C", L"xyz"},
    {"publisher's button property",
     []() -> CMFCPropertyGridProperty* { return new CTvxPropertyGridButtonProperty(L"p", COleVariant(L"a")); }, L"b", L"b",
     nullptr},
    {"list", [] { return with_options(new CTvxPropertyGridListProperty(L"p", L"one"), {L"one", L"two"}); }, L"two",
     L"two", L"three"},
    {"list whose value is none of its options",
     [] { return with_options(new CTvxPropertyGridListProperty(L"p", L"zero"), {L"one", L"two"}); }, L"two", L"two",
     L"three"},
    {"list without options", []() -> CMFCPropertyGridProperty* { return new CTvxPropertyGridListProperty(L"p", L"zero"); },
     nullptr, nullptr, L"one"},
    {"publisher's yes/no", []() -> CMFCPropertyGridProperty* { return new CTvxPropertyGridBoolProperty(L"p", true); },
     L"False", L"False", nullptr},
    {"value list of a list and a number",
     [] {
         // A value list whose first part is a list: "three" is not an option, so the whole text is
         // refused.
         return value_list_of({with_options(new CTvxPropertyGridListProperty(L"x", L"one"), {L"one", L"two"}),
                               new CTvxPropertyGridProperty(L"y", COleVariant(2L))});
     },
     L"two, 5", L"two, 5", L"three, 5"},
};

// Every kind of property, edited by a click into its value, gets a text and is left by Enter,
// by Tab, by a click on another row or by the focus moving away: its own text unchanged and a
// text it takes end the edit (the second with one notification); a text it refuses keeps the
// edit with the focus, tells the user once, and is left by Escape or by the property's own
// text typed again.
TEST_F(TabFixture, EveryKindOfPropertyEndsItsEditEveryWayOrTellsOnceAndKeepsIt) {
    int changes = 0;
    // Counts the change notices that reach the listener once it is the grid's owner.
    parent.on_changed = [&changes](CMFCPropertyGridProperty*) { ++changes; };
    grid->SetOwner(&parent);
    struct way {
        const char* name;
        void (*leave)(TabFixture& f, CMFCPropertyGridProperty* other);
    };
    const way ways[] = {
        {"Enter", [](TabFixture& f, CMFCPropertyGridProperty*) { f.key(VK_RETURN); }},
        {"Tab", [](TabFixture& f, CMFCPropertyGridProperty*) { f.tab(); }},
        {"a click on another row",
         [](TabFixture& f, CMFCPropertyGridProperty* other) {
             CRect row = other->GetRect();
             // Thirty pixels into the other row, on its name, two pixels below its top.
             f.grid->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(row.left + 30, row.top + 2));
             f.grid->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(row.left + 30, row.top + 2));
             pump();
         }},
        {"the focus moving away",
         [](TabFixture& f, CMFCPropertyGridProperty*) {
             ::SetFocus(::GetDlgItem(f.dialog.m_hWnd, IDC_BEFORE));
             pump();
         }},
    };
    enum class typed { unchanged, taken, refused };
    for (const auto& kind : editable_kinds) {
        for (const auto& w : ways) {
            for (typed t : {typed::unchanged, typed::taken, typed::refused}) {
                // The unchanged case uses an empty text only to get past the null check; nothing
                // is typed for it.
                const wchar_t* text = t == typed::taken ? kind.taken : t == typed::refused ? kind.refused : L"";
                if (text == nullptr) continue;
                SCOPED_TRACE(std::string(kind.name) + ", " + w.name + ", " +
                             (t == typed::unchanged ? "unchanged" : t == typed::taken ? "a text taken" : "a text refused"));
                // Fresh contents each round, so no edit or value carries over. The other row is
                // added first and sits above the property.
                grid->RemoveAll();
                auto* other = new CTvxPropertyGridProperty(L"other", COleVariant(L"o"));
                CMFCPropertyGridProperty* prop = kind.make();
                grid->AddProperty(other);
                grid->AddProperty(prop);
                grid->SetFocus();
                // The property's text before the edit, compared with its text once the edit is
                // left.
                const std::wstring before = prop->FormatProperty().GetString();

                ASSERT_TRUE(click_value(prop));
                ASSERT_TRUE(prop->IsInPlaceEditing());
                if (t != typed::unchanged) type(prop, text);
                // Counts are reset after typing, and the balloon counter is made only now, so only
                // the act of leaving is counted.
                changes = 0;
                balloon_counter told;
                w.leave(*this, other);

                if (t != typed::refused) {
                    EXPECT_FALSE(prop->IsInPlaceEditing());
                    EXPECT_EQ(std::wstring(prop->FormatProperty()), t == typed::taken ? kind.after : before.c_str());
                    // A taken text gives exactly one notice; leaving with the text unchanged gives
                    // none.
                    EXPECT_EQ(changes, t == typed::taken ? 1 : 0);
                    EXPECT_EQ(balloons_shown, 0);
                    continue;
                }
                EXPECT_TRUE(prop->IsInPlaceEditing());
                EXPECT_EQ(std::wstring(prop->FormatProperty()), before);
                EXPECT_EQ(changes, 0);
                EXPECT_EQ(balloons_shown, 1);
                // Stops here if the edit ended anyway, since its in-place window is then gone.
                if (!prop->IsInPlaceEditing()) continue;
                HWND focus = ::GetFocus();
                HWND in_place = prop->GetInPlaceWnd()->m_hWnd;
                EXPECT_TRUE(focus == in_place || ::IsChild(in_place, focus));
                // The property's own text again leaves the edit; so does Escape.
                type(prop, before.c_str());
                key(VK_RETURN);
                EXPECT_FALSE(prop->IsInPlaceEditing());
                ASSERT_TRUE(click_value(prop));
                // The refused text again, and Enter keeps the edit open. Escape then ends it, with
                // the value and the change count as they were before.
                type(prop, text);
                key(VK_RETURN);
                EXPECT_TRUE(prop->IsInPlaceEditing());
                key(VK_ESCAPE);
                EXPECT_FALSE(prop->IsInPlaceEditing());
                EXPECT_EQ(std::wstring(prop->FormatProperty()), before);
                EXPECT_EQ(changes, 0);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// An owner that takes the grid away (deletes it, destroys its window or removes its
// properties) when it hears of a changed value (AFX_WM_PROPERTY_CHANGED) or of a new
// selection (TVXMSG_PROPERTYGRID_SELCHANGE); and an owner that starts the edit of another
// property when it hears of a changed value. The grid and the properties live in guarded
// memory, so any touch of them after their deletion is noted even where Wine's heap would
// let it pass.

using tvx_test::centre_of;
using tvx_test::CProbe;
using tvx_test::notice;
using tvx_test::path_start;
using tvx_test::value_of;

// A colour property of the publisher's whose button picks a colour at once (in place of the
// colour dialog). Not a probe: when only the grid's window went, its own ChangeColor still
// puts its colour right, and its redraw then finds no window to draw in.
class CPickingColorProperty : public CTvxPropertyGridColorProperty, public tvx_test::guarded_new {
public:
    CPickingColorProperty() : CTvxPropertyGridColorProperty(L"Colour", RGB(1, 2, 3)) {}
    // Picks RGB(4, 5, 6) through the grid's UpdateColor, the grid's own path for a chosen colour.
    void OnClickButton(CPoint) override { m_pWndList->UpdateColor(RGB(4, 5, 6)); }
};

// A property of the publisher's whose edit button sets its value and tells the owner, as a
// button that offers a choice does.
class CSettingButtonProperty : public CTvxPropertyGridProperty {
public:
    using CTvxPropertyGridProperty::CTvxPropertyGridProperty;
    // Sets the value to 99 and then calls the grid's OnPropertyChanged, so the owner hears of the
    // change while the click is still being handled.
    void OnClickEditButton(int, int) override {
        SetValue(COleVariant(99L));
        m_pWndList->OnPropertyChanged(this);
    }
};

using taking_context = tvx_test::path_context<CGuardedGrid>;

// Each entry names a path through the grid, the notice its owner reacts to, whether the path
// starts with an edit running or with the row only selected, and the action that sets the path
// off.
const tvx_test::owner_path<CGuardedGrid> taking_paths[] = {
    {"A change of size", notice::value, 0, false, path_start::editing,
     [](taking_context& c) { ::SendMessageW(c.window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(280, 180)); }},
    {"Scrolling to a row offset", notice::value, 0, false, path_start::editing,
     [](taking_context& c) { c.grid->SetVertScrollOffset(3); }},
    {"Tab out of the edit", notice::value, 0, false, path_start::editing,
     [](taking_context& c) { press_key(c.grid, c.in_place, WM_KEYDOWN, VK_TAB); }},
    {"The list property's button takes the typed option", notice::value, 0, true, path_start::editing,
     [](taking_context& c) { c.grid->OnClickButton(centre_of(c.edited->GetButtonRect())); }},
    {"The button's reaction picks a colour", notice::value, 0, false, path_start::selected,
     [](taking_context& c) {
         c.grid->SetCurSel(c.props.colour);
         c.grid->OnClickButton(centre_of(c.props.colour->GetButtonRect()));
     }},
    {"A key in the dropped list takes an option", notice::value, 0, true, path_start::editing,
     [](taking_context& c) {
         // The value's own text again, so that the key moves the list on to a new option.
         c.edited->GetInPlaceWnd()->SetWindowText(L"one");
         // The list is dropped first, so the Down key below goes to an open list.
         c.edited->GetComboWnd()->SendMessage(CB_SHOWDROPDOWN, TRUE);
         // The grid's keyboard rules take the key while the list is open.
         EXPECT_TRUE(press_key(c.grid, c.in_place, WM_KEYDOWN, VK_DOWN));
     }},
    {"The edit button's reaction sets a value", notice::value, 0, false, path_start::selected,
     [](taking_context& c) {
         ::SendMessageW(c.window, TVXMSG_PROPERTYGRID_EDIT_BUTTON, reinterpret_cast<WPARAM>(c.edited), 0);
     }},
    {"The end-of-edit message", notice::value, 0, false, path_start::editing,
     [](taking_context& c) { EXPECT_EQ(::SendMessageW(c.window, TVXMSG_PROPERTYGRID_ENDEDIT, 0, 0), 0); }},
    {"Selecting another property", notice::selection, 0, false, path_start::selected,
     [](taking_context& c) { c.grid->SetCurSel(c.props.other); }},
    {"A click on another row's value", notice::selection, 0, false, path_start::selected,
     [](taking_context& c) { ::SendMessageW(c.window, WM_LBUTTONDOWN, MK_LBUTTON, value_of(c.props.other)); }},
    {"A right click on another row", notice::selection, 0, false, path_start::selected,
     [](taking_context& c) { ::SendMessageW(c.window, WM_RBUTTONDOWN, MK_RBUTTON, value_of(c.props.other)); }},
    {"A key that moves the selection", notice::selection, 0, false, path_start::selected,
     [](taking_context& c) { ::SendMessageW(c.window, WM_KEYDOWN, VK_DOWN, 0); }},
    {"A navigation key from the header", notice::selection, 0, false, path_start::selected,
     [](taking_context& c) { EXPECT_TRUE(press_key(c.grid, c.grid->GetHeaderCtrl().m_hWnd, WM_KEYDOWN, VK_DOWN)); }},
    {"Editing another property", notice::selection, 0, false, path_start::selected,
     [](taking_context& c) { EXPECT_FALSE(c.grid->EditItem(c.props.other)); }},
    {"Shift+Tab to the previous property", notice::selection, 0, true, path_start::selected,
     [](taking_context& c) { press_key(c.grid, c.window, WM_KEYDOWN, VK_TAB, {VK_SHIFT}); }},
    // Over the disabled first row and off the top: the walk selects the choice again.
    {"The Tab walk's end selecting the property again", notice::selection, 1, true, path_start::selected,
     [](taking_context& c) {
         c.props.text->Enable(FALSE);
         // With the text row disabled, the Shift+Tab walk finds no row above and comes back to
         // select the same property.
         press_key(c.grid, c.window, WM_KEYDOWN, VK_TAB, {VK_SHIFT});
     }},
    {"Removing every property", notice::selection, 0, false, path_start::selected,
     [](taking_context& c) { c.grid->RemoveAll(); }},
};

TEST(PropertyGridOwner, TakingTheGridAwayOnANoticeLeavesItUntouchedOnEveryPath) {
    // The three property classes the helper builds its rows from: the setting button, the list and
    // the picking colour. The selection notice is passed as the registered message to listen for.
    tvx_test::expect_untouched_on_every_path<CSettingButtonProperty, CTvxPropertyGridListProperty, CPickingColorProperty>(
        taking_paths, TVXMSG_PROPERTYGRID_SELCHANGE);
}

// The grid's own ways of ending an edit that go on when it is refused: they go no further
// either when the owner started another edit instead. (A change of size and the Cancel
// button end that edit too: no edit outlives them.)
const tvx_test::editing_path<CTvxPropertyGridCtrl> owner_editing_paths[] = {
    {"Tab out of the edit",
     [](CTvxPropertyGridCtrl& grid, CMFCPropertyGridProperty*) {
         // Tab from the in-place control of the row now selected, which is the edit the owner
         // started.
         EXPECT_TRUE(press_key(&grid, grid.GetCurSel()->GetInPlaceWnd()->m_hWnd, WM_KEYDOWN, VK_TAB));
     }},
    // Answers 1: an edit runs.
    {"The end-of-edit message",
     [](CTvxPropertyGridCtrl& grid, CMFCPropertyGridProperty*) {
         EXPECT_EQ(grid.SendMessage(TVXMSG_PROPERTYGRID_ENDEDIT, 0), 1);
     }},
};

TEST(PropertyGridOwner, AnEditTheOwnerStartsOnAChangeIsTheOneLeftRunning) {
    tvx_test::expect_owner_edit_left_running<CTvxPropertyGridProperty>(owner_editing_paths);
}

// An owner that starts the edit of each new selection with a changed value typed, and removes
// every property when it hears of that value. The Tab walk's scrolling to a row out of view
// ends that edit: the row the walk was about to activate is then gone.
class CEditingThenRemovingOwner : public tvx_test::COwnerHost {
public:
    CTvxPropertyGridCtrl* m_pGrid = nullptr;
    // Kept false while the grid is set up, so the selections made then do nothing.
    bool m_bListening = false;
    int m_nRemoved = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // After the first removal every message passes through, so the properties are removed only
        // once.
        if (!m_bListening || m_nRemoved > 0) return CWnd::WindowProc(message, wParam, lParam);
        if (message == TVXMSG_PROPERTYGRID_SELCHANGE) {
            CMFCPropertyGridProperty* selected = m_pGrid->GetCurSel();
            // The edit gets "77", so ending it reports a changed value.
            if (selected && m_pGrid->EditItem(selected)) selected->GetInPlaceWnd()->SetWindowText(L"77");
            return 0;
        }
        if (message == AFX_WM_PROPERTY_CHANGED) {
            ++m_nRemoved;
            // This removes every property while the grid is still inside its Tab walk.
            m_pGrid->RemoveAll();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(PropertyGridOwner, TabWalkToARowTheOwnerRemovesWhileItScrollsThereTouchesItNoMore) {
    CEditingThenRemovingOwner owner;
    ASSERT_TRUE(owner.CreateHost());
    auto* grid = new CGuardedGrid;
    owner.m_pGrid = grid;
    ASSERT_TRUE(grid->Create(WS_VISIBLE, CRect(0, 0, 300, 200), &owner, 5));
    for (int i = 0; i < 30; ++i)
        grid->AddProperty(new CProbe<CTvxPropertyGridProperty>(L"Row", COleVariant(static_cast<long>(i))));
    // Scrolled down, with the first row in view selected: Shift+Tab walks to the row above it,
    // which is out of view.
    grid->SetVertScrollOffset(5);
    CMFCPropertyGridProperty* top = nullptr;
    for (int i = 0; i < grid->GetPropertyCount() && !top; ++i) {
        CMFCPropertyGridProperty* row = grid->GetProperty(i);
        // After the scroll, the first row whose rectangle starts at or below the top and has a
        // height is the first one in view.
        if (row->GetRect().top >= 0 && row->GetRect().bottom > row->GetRect().top) top = row;
    }
    ASSERT_NE(top, nullptr);
    // A row above it exists and is out of view, so the walk has to scroll to reach it.
    ASSERT_NE(top, grid->GetProperty(0));
    grid->SetCurSel(top);
    // Reset so that only what happens during the walk is checked afterwards.
    tvx_test::touched_without_window = false;
    (void)tvx_test::guarded_new::touched_after_delete();

    owner.m_bListening = true;
    // The walk selects the row above. The owner starts that row's edit, the scroll ends it, and
    // the change notice then makes the owner remove everything.
    press_key(grid, grid->m_hWnd, WM_KEYDOWN, VK_TAB, {VK_SHIFT});
    owner.m_bListening = false;

    EXPECT_EQ(owner.m_nRemoved, 1);
    EXPECT_FALSE(tvx_test::guarded_new::touched_after_delete());
    // The grid is left empty with no selection, and it can still be deleted in the usual way.
    EXPECT_EQ(grid->GetPropertyCount(), 0);
    EXPECT_EQ(grid->GetCurSel(), nullptr);
    delete grid;
}

// ---------------------------------------------------------------------------------------
// Tooltips

TEST_F(GridFixture, NameTipStartsAfterTheIconAndValueTipMayBeBold) {
    ASSERT_NE(make_grid(300, 200), nullptr);
    grid->SetLeftColumnWidth(80);
    const wchar_t* long_text = L"A name far too long for its column";
    const std::wstring long_value = std::wstring(long_text) + L", and a value longer than the value column";
    auto* prop = new CTvxPropertyGridProperty(long_text, COleVariant(long_value.c_str()));
    grid->AddProperty(prop);
    // The right edges of the row's icon and image, which place the start of the name tip.
    prop->m_nIconRight = 30;
    prop->m_nImageRight = 40;
    CMFCPropertyGridToolTipCtrl& tip = grid->GetInPlaceToolTip();
    const int y = prop->GetRect().top + 2;
    auto tip_left = [&] {
        CRect r;
        tip.GetWindowRect(r);
        grid->ScreenToClient(r);
        return static_cast<int>(r.left);
    };
    struct {
        DWORD flags;
        int left;
    } name_cases[] = {{row_icon, 31}, {small_icon, 41}, {row_icon | small_icon, 31}};
    for (const auto& c : name_cases) {
        prop->m_dwExFlags = c.flags;
        // x = 50 lies inside the 80-pixel name column, over the truncated name.
        grid->TrackToolTip(CPoint(50, y));
        ASSERT_TRUE(tip.IsWindowVisible());
        EXPECT_EQ(tip_left(), c.left) << std::hex << c.flags;
        EXPECT_EQ(std::wstring(tip.GetText()), long_text);
    }
    prop->m_dwExFlags = 0;
    grid->TrackToolTip(CPoint(50, y));
    const int plain_left = tip_left();
    EXPECT_GT(plain_left, grid->GetListRect().left);
    // With no icon flags the tip starts elsewhere, though still inside the list.
    EXPECT_NE(plain_left, 31);

    struct {
        DWORD flags;
        HFONT font;
    } value_cases[] = {{0, grid->GetRegularFont()}, {bold_value_tip, grid->GetBoldFont()}};
    for (const auto& c : value_cases) {
        prop->m_dwExFlags = c.flags;
        // x = 200 lies in the value column, over the truncated value.
        grid->TrackToolTip(CPoint(200, y));
        ASSERT_TRUE(tip.IsWindowVisible());
        EXPECT_EQ(tip.GetTipFont(), c.font);
    }
    // Away from any truncated text the tip goes.
    grid->TrackToolTip(CPoint(200, 190));
    EXPECT_FALSE(tip.IsWindowVisible());
}

}  // namespace
