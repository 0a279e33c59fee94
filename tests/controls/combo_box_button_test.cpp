// The publisher's combo-box button: the wheel over the combo box as a table of cases, the
// wheel hooks across a move between toolbars, the label beside the combo box and what
// storing and copying keep.
#include <vector>

#include <gtest/gtest.h>

#include "classlib/serialization/archive.h"
#include "controls/subclass_manager.h"
#include "controls/toolbar/combo_box_button.h"
#include "support/toolbar_fixture.h"

namespace {

// The application object these tests initialise the class library with.
CWinApp theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

using tvx::details::subclass_manager;
using tvx_test::load;
using tvx_test::stored;
using tvx_test::toolbar_host;

// Used both to build the buttons and to recognise their CBN_SELENDOK in take_posted_selection.
constexpr UINT combo_id = 3001;

// Items are named "0" to items - 1; a negative selected leaves the combo box with no selection,
// which is the -1 that "no selection" expects.
CTvxToolBarComboBoxButton* combo_button(int mode, int items, int selected) {
    auto* button = new CTvxToolBarComboBoxButton(combo_id, -1, CBS_DROPDOWNLIST, 150);
    button->SetWheelMode(mode);
    for (int i = 0; i < items; ++i) button->AddItem(CString(std::to_wstring(i)));
    if (selected >= 0) button->SelectItem(selected, FALSE);
    return button;
}

// Turns the wheel one notch over POINT (screen coordinates) of the toolbar.
void wheel(CWnd& toolbar, POINT point, int delta, WORD keys = 0) {
    // delta goes through short to WORD so a negative value keeps its sign in the high word: -120
    // becomes 0xFF88. The keys go in the low word, and both screen coordinates are packed into
    // lParam.
    toolbar.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<WORD>(static_cast<short>(delta))),
                        MAKELPARAM(point.x, point.y));
}

POINT combo_centre(CTvxToolBarComboBoxButton& button) {
    CRect rect;
    button.GetComboBox()->GetWindowRect(&rect);
    // 10 pixels in from the left edge and at half the height, in screen coordinates.
    return {rect.left + 10, rect.top + rect.Height() / 2};
}

// The WM_COMMAND the wheel posted to the toolbar, if any (taken from the queue).
bool take_posted_selection(CWnd& toolbar, HWND combo) {
    MSG msg;
    bool found = false;
    // Every WM_COMMAND for the toolbar is removed, matching or not, so nothing left in the queue
    // carries over to the next case.
    while (::PeekMessageW(&msg, toolbar.m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE))
        found = found || (msg.wParam == MAKEWPARAM(combo_id, CBN_SELENDOK) && msg.lParam == reinterpret_cast<LPARAM>(combo));
    return found;
}

TEST(ComboWheel, StepsTheSelectionAsTheTableSays) {
    enum where { over_combo, outside };
    struct {
        const char* name;
        int mode, items, selected, delta;
        WORD keys;
        where at;
        bool dropped, disabled;
        int expected;  // the selection afterwards; a step also posts the selection
    } cases[] = {
        {"toward the user steps down", 1, 5, 2, -120, 0, over_combo, false, false, 3},
        {"away from the user steps up", 1, 5, 2, 120, 0, over_combo, false, false, 1},
        {"stops at the last", 1, 5, 4, -120, 0, over_combo, false, false, 4},
        {"wraps to the first", 2, 5, 4, -120, 0, over_combo, false, false, 0},
        {"stops at the first", 1, 5, 0, 120, 0, over_combo, false, false, 0},
        {"wraps to the last", 2, 5, 0, 120, 0, over_combo, false, false, 4},
        {"with Ctrl", 1, 5, 2, -120, MK_CONTROL, over_combo, false, false, 2},
        {"with Shift", 1, 5, 2, -120, MK_SHIFT, over_combo, false, false, 2},
        {"with a mouse button", 2, 5, 2, -120, MK_LBUTTON, over_combo, false, false, 2},
        {"outside the combo box", 1, 5, 2, -120, 0, outside, false, false, 2},
        {"dropped down", 1, 5, 2, -120, 0, over_combo, true, false, 2},
        {"disabled", 1, 5, 2, -120, 0, over_combo, false, true, 2},
        {"one item", 2, 1, 0, -120, 0, over_combo, false, false, 0},
        {"no selection", 2, 5, -1, -120, 0, over_combo, false, false, -1},
        {"wheel mode off", 0, 5, 2, -120, 0, over_combo, false, false, 2},
    };
    for (const auto& c : cases) {
        // A fresh toolbar for each case, so no hook, style or selection carries over.
        toolbar_host host;
        // A hook installed first runs last: it shows whether the toolbar still got the message.
        int seen = 0;
        // The probe counts its calls; seen must be 1 in every case, steps included, so the wheel
        // hook must pass the message on and not swallow it.
        UINT_PTR probe = subclass_manager::add<tvx::msg_traits<WM_MOUSEWHEEL>>(
            host.toolbar.m_hWnd, [&seen](subclass_manager::msg_record& r) { ++seen; return r.get_result(); });
        auto* button = host.add(combo_button(c.mode, c.items, c.selected));
        ASSERT_NE(button->GetComboBox(), nullptr) << c.name;
        HWND combo = button->GetComboBox()->m_hWnd;
        if (c.disabled) button->SetStyle(button->m_nStyle | TBBS_DISABLED);
        if (c.dropped) {
            button->GetComboBox()->SendMessage(CB_SHOWDROPDOWN, TRUE);
            ASSERT_TRUE(button->GetComboBox()->SendMessage(CB_GETDROPPEDSTATE)) << c.name;
        }
        POINT point = combo_centre(*button);
        // 40 pixels below the centre, off the combo box.
        if (c.at == outside) point.y += 40;  // below the closed combo box
        wheel(host.toolbar, point, c.delta, c.keys);
        EXPECT_EQ(button->GetCurSel(), c.expected) << c.name;
        // A notification is posted exactly when the selection moved.
        EXPECT_EQ(take_posted_selection(host.toolbar, combo), c.expected != c.selected) << c.name;
        EXPECT_EQ(seen, 1) << c.name;
        if (c.dropped) button->GetComboBox()->SendMessage(CB_SHOWDROPDOWN, FALSE);
        subclass_manager::remove(probe);
    }
}

TEST(ComboWheel, OneNotchStepsOneItemAfterMovesBetweenToolbars) {
    toolbar_host first(101), second(102);
    CTvxToolBarComboBoxButton button(combo_id, -1, CBS_DROPDOWNLIST, 150);
    button.SetWheelMode(CTvxToolBarComboBoxButton::wheel_wrap);
    for (int i = 0; i < 6; ++i) button.AddItem(CString(std::to_wstring(i)));
    button.SelectItem(0, FALSE);
    // Each placement repeats what a toolbar layout does: new parent, size, then rectangle.
    auto place = [&button](CWnd& parent) {
        button.OnChangeParentWnd(&parent);
        button.OnCalculateSize(nullptr, CSize(23, 22), TRUE);
        button.SetRect(CRect(10, 2, 170, 30));
    };
    place(first.toolbar);
    // The hook installed on the first toolbar; after the moves it must be gone.
    UINT_PTR onFirst = button.GetWheelHookId();
    place(second.toolbar);
    // Placing on the same parent twice must not add a second hook, or one notch would step twice.
    place(second.toolbar);  // the same parent again
    place(first.toolbar);
    place(second.toolbar);
    EXPECT_FALSE(subclass_manager::contains(onFirst));
    ASSERT_NE(button.GetWheelHookId(), 0u);

    wheel(second.toolbar, combo_centre(button), -120);
    // From item 0 to 1: a single step, so only one hook acted.
    EXPECT_EQ(button.GetCurSel(), 1);
    // Only the current parent's hook reacts, so a wheel over the old toolbar leaves the selection
    // alone.
    wheel(first.toolbar, combo_centre(button), -120);  // the old toolbar steps nothing
    EXPECT_EQ(button.GetCurSel(), 1);
    // Processes the posted selection messages before the toolbars and button go.
    tvx_test::pump();
}

TEST(ComboWheel, ButtonDestroyedBeforeItsToolbarLeavesNoHook) {
    toolbar_host host;
    UINT_PTR id = 0;
    {
        CTvxToolBarComboBoxButton button(combo_id, -1, CBS_DROPDOWNLIST, 150);
        button.SetWheelMode(CTvxToolBarComboBoxButton::wheel_stop);
        button.AddItem(L"a");
        button.AddItem(L"b");
        button.OnChangeParentWnd(&host.toolbar);
        id = button.GetWheelHookId();
        ASSERT_TRUE(subclass_manager::contains(id));
    }
    // The button's destruction removed its hook, so the later wheel message meets no hook for it.
    EXPECT_FALSE(subclass_manager::contains(id));
    wheel(host.toolbar, POINT{5, 5}, -120);  // no hook calls a deleted button
}

TEST(ComboLabel, ComboStartsRightOfTheLabelAndTheButtonIsWider) {
    toolbar_host host;
    auto* button = host.add(combo_button(0, 3, 0));
    // Width with no label, the baseline for the labelled width.
    SIZE plain = button->OnCalculateSize(nullptr, CSize(23, 22), TRUE);
    button->SetLabel(0, L"Size");
    // Measured on a vertical toolbar first: the horizontal one still gets its label.
    button->OnCalculateSize(nullptr, CSize(23, 22), FALSE);
    SIZE labelled = button->OnCalculateSize(nullptr, CSize(23, 22), TRUE);
    int label = button->GetLabelSize().cx;
    EXPECT_GT(label, 0);
    // The label adds exactly its own width: labelled = plain + label.
    EXPECT_EQ(labelled.cx, plain.cx + label);
    host.toolbar.AdjustLayout();
    CRect combo;
    button->GetComboBox()->GetWindowRect(&combo);
    host.toolbar.ScreenToClient(&combo);
    // The combo box starts one pixel right of the label.
    EXPECT_EQ(combo.left, button->Rect().left + label + 1);
}

TEST(ComboStoredForm, KeepsTheLabelNotTheWheelMode) {
    CTvxToolBarComboBoxButton source(combo_id, -1);
    source.SetLabel(300, L"Size");
    source.SetWheelMode(CTvxToolBarComboBoxButton::wheel_wrap);
    source.AddItem(L"one");
    // stored gives the bytes the button writes to an archive.
    std::vector<BYTE> bytes = stored(source);
    // The label comes last: id, then the text.
    const std::vector<BYTE> tail = {0x2C, 0x01, 0x00, 0x00, 0xFF, 0xFE, 0xFF, 0x04, 'S', 0, 'i', 0, 'z', 0, 'e', 0};
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<std::ptrdiff_t>(tail.size())));

    CTvxToolBarComboBoxButton loaded;
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    loaded.Serialize(ar);
    // A label id takes precedence over the stored text: string 300 gives "Zoom", not "Size".
    EXPECT_EQ(loaded.GetLabel(), L"Zoom");  // string 300
    // The wheel mode is not part of the stored form, so a loaded button keeps wheel_off.
    EXPECT_EQ(loaded.GetWheelMode(), CTvxToolBarComboBoxButton::wheel_off);
    EXPECT_EQ(loaded.GetCount(), 1);

    CTvxToolBarComboBoxButton copy;
    copy.CopyFrom(source);
    EXPECT_EQ(copy.GetWheelMode(), CTvxToolBarComboBoxButton::wheel_wrap);
    // The copy has a wheel mode but no parent, so no hook is installed.
    EXPECT_EQ(copy.GetWheelHookId(), 0u);
    CMFCToolBarButton plain(9, -1, L"Plain");
    copy.CopyFrom(plain);  // another kind: only the base's part
    EXPECT_EQ(copy.GetWheelMode(), CTvxToolBarComboBoxButton::wheel_wrap);
}

TEST(ComboStoredForm, DamagedItemCountIsAnArchiveError) {
    CTvxToolBarComboBoxButton source(combo_id, -1);
    source.AddItem(L"one");
    std::vector<BYTE> bytes = stored(source);
    CMFCToolBarButton base(combo_id, -1);
    size_t countAt = stored(base).size() + 12;  // after width, style and drop-down height
    bytes[countAt] = 0xFE;                        // 254 items announced, one there
    CTvxToolBarComboBoxButton loaded;
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    EXPECT_THROW(loaded.Serialize(ar), CArchiveException);
    // After the throw the loaded button holds no items, not a partial list.
    EXPECT_EQ(loaded.GetCount(), 0);
}

}  // namespace
