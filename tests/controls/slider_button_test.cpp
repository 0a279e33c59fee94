// The publisher's slider button: range and position shared by the buttons of one command,
// the parent hook that takes the control's scroll messages, the size on a vertical toolbar,
// the hover prompt, the stored form made safe, and the control's hook going with it.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "classlib/serialization/archive.h"
#include "controls/subclass_manager.h"
#include "controls/toolbar/slider_button.h"
#include "support/guarded_new.h"
#include "support/toolbar_fixture.h"

namespace {

CWinApp theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

using tvx::details::subclass_manager;
using tvx_test::load;
using tvx_test::stored;
using tvx_test::toolbar_host;

constexpr UINT slider_id = 4001;
// Command wParam as the owner records it: the command id in the low word and notification code 0
// in the high word.
constexpr WPARAM slider_command = MAKEWPARAM(slider_id, 0);

// Counts how many recorded wParams equal slider_command, which is how many times the owner got
// this slider's command.
size_t commands(const tvx_test::COwnerWnd& owner) {
    return static_cast<size_t>(std::count(owner.m_commands.begin(), owner.m_commands.end(), slider_command));
}

// Two toolbars with different ids, each holding a slider button with the same command id. Only a
// gets a range, so any range seen on b must come from the state shared by that command.
struct two_sliders {
    toolbar_host first{101}, second{102};
    CTvxToolBarSliderButton* a = first.add(new CTvxToolBarSliderButton(slider_id));
    CTvxToolBarSliderButton* b = second.add(new CTvxToolBarSliderButton(slider_id));
    two_sliders() { a->SetRange(0, 100); }
};

// b reports a's range 0..100 on both the button and its control, so the range is held per command
// rather than per button.
TEST(SliderCommand, SetPosMovesEverySliderAndOnlyTheCallerNotifies) {
    two_sliders s;
    ASSERT_NE(s.a->GetSlider(), nullptr);
    ASSERT_NE(s.b->GetSlider(), nullptr);
    EXPECT_EQ(s.b->GetRangeMax(), 100);
    EXPECT_EQ(s.b->GetSlider()->GetRangeMax(), 100);
    // true means notify. Only the caller's owner (first) gets a command, even though both controls
    // move to 40.
    s.a->SetPos(40, true);
    EXPECT_EQ(s.a->GetSlider()->GetPos(), 40);
    EXPECT_EQ(s.b->GetSlider()->GetPos(), 40);
    EXPECT_EQ(s.b->GetPos(), 40);
    EXPECT_EQ(commands(s.first.owner), 1u);
    EXPECT_EQ(commands(s.second.owner), 0u);
    // The total stays at 1, so false moves every slider of the command but sends no command.
    s.b->SetPos(10, false);
    EXPECT_EQ(s.a->GetSlider()->GetPos(), 10);
    EXPECT_EQ(commands(s.first.owner) + commands(s.second.owner), 1u);
}

TEST(SliderScroll, HookTakesTheControlsScrollMessages) {
    two_sliders s;
    // A hook installed before the control's runs after it: it sees what reaches the toolbar.
    std::vector<UINT> reached;
    // The probe records only WM_HSCROLL: 1 when lParam names a control, 0 otherwise. It returns
    // the existing result, so the message keeps going.
    UINT_PTR probe = subclass_manager::add<void>(s.second.toolbar.m_hWnd, [&reached](subclass_manager::msg_record& r) {
        if (r.message == WM_HSCROLL) reached.push_back(static_cast<UINT>(r.lparam != 0));
        return r.get_result();
    });
    // Removing and re-adding the button creates a new control whose parent hook is newer than the
    // probe.
    s.second.toolbar.RemoveAllButtons();
    auto* b = s.second.add(new CTvxToolBarSliderButton(slider_id));
    b->SetRange(0, 100);
    HWND control = b->GetSlider()->m_hWnd;

    // The control is moved directly, so the button's stored position differs when TB_THUMBTRACK
    // arrives. The hook adopts 70, shares it with a's slider, sends one command and returns 0
    // without passing the message on.
    b->GetSlider()->SetPos(70);
    EXPECT_EQ(s.second.toolbar.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 70), reinterpret_cast<LPARAM>(control)), 0);
    EXPECT_TRUE(reached.empty());  // consumed
    EXPECT_EQ(b->GetPos(), 70);
    EXPECT_EQ(s.a->GetSlider()->GetPos(), 70);
    EXPECT_EQ(commands(s.second.owner), 1u);

    // The drag ends where it is: one more command, on TB_ENDTRACK.
    s.second.toolbar.SendMessage(WM_HSCROLL, TB_ENDTRACK, reinterpret_cast<LPARAM>(control));
    EXPECT_EQ(commands(s.second.owner), 2u);
    s.second.toolbar.SendMessage(WM_HSCROLL, TB_THUMBPOSITION, reinterpret_cast<LPARAM>(control));
    EXPECT_EQ(commands(s.second.owner), 2u);  // no change, not the end: nothing

    // Another window's scroll message goes on to the toolbar.
    s.second.toolbar.SendMessage(WM_HSCROLL, TB_ENDTRACK, reinterpret_cast<LPARAM>(s.a->GetSlider()->m_hWnd));
    // Only the scroll naming a's control, a window this button does not own, reached the toolbar,
    // and it was recorded as 1 because lParam was set.
    EXPECT_EQ(reached.size(), 1u);
    EXPECT_EQ(commands(s.second.owner), 2u);
    // The probe captures reached by reference, so it must go before the vector leaves scope.
    subclass_manager::remove(probe);
}

// Control and button both sit at 5, so TB_THUMBTRACK changes nothing and sends no command.
// TB_ENDTRACK still ends the drag with exactly one.
TEST(SliderScroll, EndOfADragWithoutAChangeGivesOneCommand) {
    toolbar_host host;
    auto* button = host.add(new CTvxToolBarSliderButton(slider_id));
    button->SetRange(0, 10);
    // false keeps this setup from being counted as a command.
    button->SetPos(5, false);
    HWND control = button->GetSlider()->m_hWnd;
    host.toolbar.SendMessage(WM_HSCROLL, TB_THUMBTRACK, reinterpret_cast<LPARAM>(control));
    host.toolbar.SendMessage(WM_HSCROLL, TB_ENDTRACK, reinterpret_cast<LPARAM>(control));
    EXPECT_EQ(commands(host.owner), 1u);
}

// A slider button whose object and control fault at once when touched after their deletion.
class CGuardedSlider : public CTvxToolBarSliderButton, public tvx_test::guarded_new {
public:
    using CTvxToolBarSliderButton::CTvxToolBarSliderButton;
    // The control gets the same guard as the button. unique_ptr deletes it if Create fails, which
    // returns nullptr. On success the raw pointer is handed out and the unique_ptr gives up
    // ownership.
    mfc::details::tb_slider_ctrl* CreateSlider(CWnd* parent, const CRect& rect) override {
        auto slider = std::make_unique<control>(this);
        if (!slider->Create(m_dwStyle, rect, parent, m_nID)) return nullptr;
        return slider.release();
    }

private:
    struct control : mfc::details::tb_slider_ctrl, tvx_test::guarded_new {
        using tb_slider_ctrl::tb_slider_ctrl;
    };
};

// Each case makes the scroll produce one command, and the owner deletes every button, with its
// control, while that command is being handled. The scroll handling must then stop touching the
// button and the control.
TEST(SliderScroll, OwnerThatClearsTheToolbarOnTheCommandLeavesTheGoneButtonAlone) {
    struct {
        const char* what;
        WPARAM code;
        // 30 differs from the button's position after SetRange(0, 100), so the track case is a
        // move. 0 matches it, so the end case has no move.
        int pos;  // where the control is when the scroll comes
    } cases[] = {
        {"a moved position", TB_THUMBTRACK, 30},
        {"the end of a drag that moved nothing", TB_ENDTRACK, 0},
    };
    for (const auto& c : cases) {
        toolbar_host host;
        auto* button = host.add(new CGuardedSlider(slider_id));
        button->SetRange(0, 100);
        button->GetSlider()->SetPos(c.pos);
        HWND control = button->GetSlider()->m_hWnd;
        // host is captured by reference. m_react runs for each message the owner handles, here
        // clearing the toolbar from inside WM_COMMAND.
        host.owner.m_react = [&host](UINT message) {
            if (message == WM_COMMAND) host.toolbar.RemoveAllButtons();
        };
        host.toolbar.SendMessage(WM_HSCROLL, c.code, reinterpret_cast<LPARAM>(control));
        EXPECT_EQ(commands(host.owner), 1u) << c.what;
        EXPECT_EQ(host.toolbar.GetCount(), 0) << c.what;
        EXPECT_FALSE(::IsWindow(control)) << c.what;
        EXPECT_FALSE(tvx_test::guarded_new::touched_after_delete()) << c.what;
    }
}

// The mouse move sends the prompt, and the owner deletes the toolbar's buttons while handling it.
// The control's mouse handling must not use the deleted objects after the prompt returns.
TEST(SliderHover, OwnerThatClearsTheToolbarOnThePromptLeavesTheGoneControlAlone) {
    toolbar_host host;
    auto* button = host.add(new CGuardedSlider(slider_id));
    HWND control = button->GetSlider()->m_hWnd;
    host.owner.m_react = [&host](UINT message) {
        if (message == tvx_test::set_message_string) host.toolbar.RemoveAllButtons();
    };
    ::SendMessageW(control, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(host.owner.m_prompts, std::vector<WPARAM>{slider_id});
    EXPECT_FALSE(::IsWindow(control));
    EXPECT_FALSE(tvx_test::guarded_new::touched_after_delete());
}

// The width is 120. On a vertical toolbar, cx comes from the default size 23 and cy is the width
// 120. The control gets 2 less each way, 21 by 118, and the label is left out.
TEST(SliderSize, VerticalIsAsTallAsItsWidthWithoutALabel) {
    toolbar_host host;
    auto* button = host.add(new CTvxToolBarSliderButton(slider_id, 120));
    button->SetLabel(0, L"Volume");
    SIZE vertical = button->OnCalculateSize(nullptr, CSize(23, 22), FALSE);
    EXPECT_EQ(vertical.cx, 23);
    EXPECT_EQ(vertical.cy, 120);
    EXPECT_EQ(button->GetSliderSize(), CSize(21, 118));
    EXPECT_TRUE(button->GetSlider()->GetStyle() & TBS_VERT);
    // Back on a horizontal toolbar the label is measured and shown.
    SIZE horizontal = button->OnCalculateSize(nullptr, CSize(23, 22), TRUE);
    int label = button->GetLabelSize().cx;
    EXPECT_GT(label, 0);
    // Horizontal width is the slider width, plus the measured label width, plus 1: for a 30-pixel
    // label, 120 + 30 + 1 = 151.
    EXPECT_EQ(horizontal.cx, 120 + label + 1);
    EXPECT_FALSE(button->GetSlider()->GetStyle() & TBS_VERT);
}

// Any mouse move prompts with the command id. On leave, the idle message is sent unless the button
// is still highlighted outside customise mode. Menu mode makes no difference.
TEST(SliderHover, PromptWhileOverAndIdleAfterUnlessStillHot) {
    toolbar_host host;
    auto* button = host.add(new CTvxToolBarSliderButton(slider_id));
    auto* control = button->GetSlider();
    control->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(host.owner.m_prompts, std::vector<WPARAM>{slider_id});
    EXPECT_TRUE(control->IsHovering());

    int index = host.toolbar.ButtonToIndex(button);
    struct {
        const char* name;
        bool highlighted, menuMode, customize;
        bool idle;
    } cases[] = {
        {"left", false, false, false, true},
        {"still highlighted", true, false, false, false},
        {"highlighted in menu mode", true, true, false, false},
        {"highlighted while customising", true, false, true, true},
    };
    for (const auto& c : cases) {
        host.owner.m_prompts.clear();
        host.toolbar.SetHighlightedButton(c.highlighted ? index : -1);
        host.toolbar.SetMenuMode(c.menuMode);
        CMFCToolBar::SetCustomizeMode(c.customize);
        // Wine sends no WM_MOUSELEAVE of its own: the test sends it.
        control->SendMessage(WM_MOUSELEAVE);
        EXPECT_FALSE(control->IsHovering()) << c.name;
        EXPECT_EQ(host.owner.m_prompts, c.idle ? std::vector<WPARAM>{AFX_IDS_IDLEMESSAGE} : std::vector<WPARAM>{})
            << c.name;
    }
    // Customise mode is global and menu mode belongs to the host, so both are reset here to keep
    // them out of later tests.
    CMFCToolBar::SetCustomizeMode(FALSE);
    host.toolbar.SetMenuMode(FALSE);
}

// The stored form is the base button's bytes followed by width, style, label id and label text.
// Range and position are not written, so a loaded button reports 0 for all three.
TEST(SliderStoredForm, WidthStyleAndLabelOnlyAndMadeSafe) {
    CTvxToolBarSliderButton source(slider_id, 90);
    source.SetLabel(0, L"Pan");
    source.SetRange(-5, 5);
    source.SetPos(3, false);
    std::vector<BYTE> bytes = stored(source);
    CMFCToolBarButton base(slider_id, -1);
    std::vector<BYTE> expected = stored(base);
    const std::vector<BYTE> own = {
        90, 0, 0, 0,              // width
        0x10, 0x01, 0x00, 0x50,   // style 0x50000110
        0, 0, 0, 0,               // label id
        0xFF, 0xFE, 0xFF, 0x03, 'P', 0, 'a', 0, 'n', 0,
    };
    expected.insert(expected.end(), own.begin(), own.end());
    EXPECT_EQ(bytes, expected);

    CTvxToolBarSliderButton loaded;
    load(loaded, bytes);
    EXPECT_EQ(loaded.GetWidth(), 90);
    EXPECT_EQ(loaded.GetLabel(), L"Pan");
    EXPECT_EQ(loaded.GetRangeMin(), 0);
    EXPECT_EQ(loaded.GetRangeMax(), 0);
    EXPECT_EQ(loaded.GetPos(), 0);

    // A damaged archive: a negative width and a popup style.
    size_t at = stored(base).size();
    const BYTE hostile[] = {0xF6, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xCF, 0x90};  // -10, WS_POPUP | WS_OVERLAPPEDWINDOW | WS_VISIBLE
    // Width and style are overwritten at the offset right after the base button's bytes, where the
    // slider's own fields begin.
    std::copy(std::begin(hostile), std::end(hostile), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    CTvxToolBarSliderButton damaged;
    load(damaged, bytes);
    // The negative width loads as 0. The style keeps WS_CHILD and loses the popup and frame bits.
    EXPECT_EQ(damaged.GetWidth(), 0);
    EXPECT_EQ(damaged.GetSliderStyle() & (WS_POPUP | WS_CHILD | WS_DLGFRAME | WS_THICKFRAME | WS_SYSMENU),
              static_cast<DWORD>(WS_CHILD));
}

// A copy from a slider button takes width, range, position and label. A copy from a plain toolbar
// button leaves the slider fields as they were.
TEST(SliderCopy, TakesStyleWidthRangeAndLabelFromItsOwnKindOnly) {
    CTvxToolBarSliderButton source(slider_id, 77);
    source.SetRange(1, 9);
    source.SetPos(4, false);
    source.SetLabel(0, L"Gain");
    CTvxToolBarSliderButton copy;
    copy.CopyFrom(source);
    EXPECT_EQ(copy.GetWidth(), 77);
    EXPECT_EQ(copy.GetRangeMax(), 9);
    EXPECT_EQ(copy.GetPos(), 4);
    EXPECT_EQ(copy.GetLabel(), L"Gain");
    CMFCToolBarButton plain(5, -1, L"Plain");
    copy.CopyFrom(plain);
    EXPECT_EQ(copy.GetWidth(), 77);
}

// The control is created by hand on the toolbar, so its parent hook is registered with
// subclass_manager under an id. Deleting the control object must unregister that id.
TEST(SliderControl, DestroyedObjectTakesItsParentHookWithIt) {
    toolbar_host host;
    CTvxToolBarSliderButton button(slider_id);
    auto* control = new mfc::details::tb_slider_ctrl(&button);
    ASSERT_TRUE(control->Create(CTvxToolBarSliderButton::default_style, CRect(0, 0, 100, 20), &host.toolbar, slider_id));
    UINT_PTR hook = control->GetParentHookId();
    ASSERT_TRUE(subclass_manager::contains(hook));
    HWND window = control->m_hWnd;
    delete control;
    EXPECT_FALSE(subclass_manager::contains(hook));
    // The parent's scroll messages meet no hook of the deleted control.
    host.toolbar.SendMessage(WM_HSCROLL, TB_ENDTRACK, reinterpret_cast<LPARAM>(window));
}

}  // namespace
