/*
 * Implements a toolbar window: an ordered list of owned button objects, laid out in one row or
 * column, painted, driven by the mouse, given tooltips, loaded from toolbar resources, and saved
 * to or loaded from archives and the registry. Every toolbar joins a process-wide list while it
 * exists, which GetCommandButtons searches. Each change to the button list ends in AdjustLayout,
 * which measures every button, places it, sizes the window and rebuilds the tooltips. A press
 * captures a button index, and releasing over that same button either runs its OnClick or posts
 * WM_COMMAND to the owner. Saved state combines a toolbar block (buttons, name, reset items) with
 * the pane block, and the rules in classlib::toolbar_state can skip or adjust each block.
 */
#include "classlib/toolbar/toolbar.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "classlib/app.h"
#include "classlib/frame/frame.h"
#include "classlib/frame/keyboard_manager.h"
#include "classlib/frame/settings_store.h"
#include "classlib/frame/user_tools.h"
#include "classlib/frame/winapp_ex.h"
#include "classlib/serialization/archive.h"
#include "classlib/global_data.h"

IMPLEMENT_SERIAL(CMFCToolBar, CMFCBaseToolBar, VERSIONABLE_SCHEMA | 1)

BEGIN_MESSAGE_MAP(CMFCToolBar, CMFCBaseToolBar)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_STYLECHANGED()
    ON_WM_SETTINGCHANGE()
    ON_WM_SYSCOLORCHANGE()
    ON_MESSAGE(WM_MOUSELEAVE, &CMFCToolBar::OnMouseLeave)
END_MESSAGE_MAP()

BOOL CMFCToolBar::m_bShowTooltips = TRUE;
// These switches are static, so each one applies to every toolbar at once.
BOOL CMFCToolBar::m_bShowShortcutKeys = TRUE;
BOOL CMFCToolBar::m_bCustomizeMode = FALSE;

namespace {

constexpr wchar_t window_class[] = L"ClasslibToolBar";
constexpr wchar_t toolbars_section[] = L"ToolBars";
// With path "P\\" and index 3, the key is "P\\MFCToolBar-3". The extra form appends the id in
// lowercase hex.
constexpr wchar_t key_format[] = L"%sMFCToolBar-%d";
constexpr wchar_t key_format_extra[] = L"%sMFCToolBar-%d%x";
constexpr wchar_t name_value[] = L"Name";
constexpr wchar_t buttons_value[] = L"Buttons";
constexpr wchar_t reset_items_value[] = L"OrigResetItems";
// The memory file grows 1024 bytes at a time while a state archive is written.
constexpr UINT memory_grow_bytes = 1024;
constexpr int archive_buffer_bytes = 4096;
// Room between the window's edge and its buttons.
constexpr int border = 2;
// The class library's toolbar cuts the tip of a command string at this length.
constexpr int base_tip_length = 255;

// A function-local static is built on first use, so toolbars constructed during static
// initialisation in other files find the list ready.
CObList& all_toolbars() {
    static CObList list;
    return list;
}

bool register_window_class() {
    // Registration is attempted once. A failure is remembered, and every later Create fails
    // without retrying.
    static const bool registered = classlib::register_window_class(window_class, COLOR_BTNFACE);
    return registered;
}

// Deletes the buttons of a list that was read only in part.
struct button_list_guard {
    CObList& list;
    bool keep = false;
    // Unless keep is set, the guard deletes every button in the list and empties it. This covers a
    // throw partway through filling the list.
    ~button_list_guard() {
        if (keep) return;
        for (POSITION p = list.GetHeadPosition(); p;) delete list.GetNext(p);
        list.RemoveAll();
    }
};

void delete_all(CObList& list) noexcept {
    for (POSITION p = list.GetHeadPosition(); p;) delete list.GetNext(p);
    list.RemoveAll();
}

CMFCToolBarButton* copy_of(const CMFCToolBarButton& button) {
    // The copy has the source's runtime class. If the class cannot be created or is not a button,
    // nullptr is returned and the unique_ptr frees any object made.
    std::unique_ptr<CObject> made(button.GetRuntimeClass()->CreateObject());
    auto* copy = DYNAMIC_DOWNCAST(CMFCToolBarButton, made.get());
    if (copy == nullptr) return nullptr;
    made.release();
    copy->CopyFrom(button);
    return copy;
}

std::vector<BYTE> store_object(CObject& object) {
    CMemFile file(memory_grow_bytes);
    CArchive ar(&file, CArchive::store, archive_buffer_bytes);
    object.Serialize(ar);
    // Close flushes the archive's buffer into the file. Without it, Detach would return bytes that
    // are missing their tail.
    ar.Close();
    return file.Detach();
}

}  // namespace

namespace classlib {
toolbar_state_rules& toolbar_state() noexcept {
    // A single set of rules serves every toolbar. A hook left empty means the default behaviour.
    static toolbar_state_rules rules;
    return rules;
}
}  // namespace classlib

// ---------------------------------------------------------------------------------------
// Life

CMFCToolBar::CMFCToolBar() { all_toolbars().AddTail(this); }

CMFCToolBar::~CMFCToolBar() {
    // The window goes first, while the object is still a toolbar for its last messages.
    if (m_hWnd && m_bCreatedWindow && ::IsWindow(m_hWnd)) DestroyWindow();
    // The toolbar leaves the global list before its buttons are deleted, so GetCommandButtons
    // never walks a destroyed toolbar.
    if (POSITION p = all_toolbars().Find(this)) all_toolbars().RemoveAt(p);
    delete_all(m_Buttons);
    delete_all(m_OrigResetButtons);
    delete m_pToolTip;
}

LPCWSTR CMFCToolBar::GetWindowClassName() noexcept { return register_window_class() ? window_class : nullptr; }

BOOL CMFCToolBar::Create(CWnd* parent, DWORD style, UINT id) {
    // The rectangle is ignored by CreateEx. The window starts at zero size, and AdjustLayout sizes
    // it in OnCreate.
    return CreateEx(parent, 0, style, CRect(1, 1, 1, 1), id);
}

BOOL CMFCToolBar::CreateEx(CWnd* parent, DWORD ctrlStyle, DWORD style, CRect, UINT id) {
    (void)ctrlStyle;
    if (parent == nullptr || GetWindowClassName() == nullptr) return FALSE;
    // The low 16 bits of style are the pane style and the high 16 go to the window. WS_VISIBLE |
    // CBRS_TOP gives m_dwStyle 0x2000 and a visible child window.
    m_dwStyle = style & 0xFFFF;
    DWORD windowStyle = (style & 0xFFFF0000u) | WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    // A toolbar is laid out right to left when its parent is.
    DWORD exStyle = parent->GetExStyle() & WS_EX_LAYOUTRTL;
    return CWnd::CreateEx(exStyle, window_class, nullptr, windowStyle, CRect(0, 0, 0, 0), parent, id);
}

int CMFCToolBar::OnCreate(LPCREATESTRUCTW) {
    // Default() runs first, so the window exists before its id is recorded and its tooltip is
    // created.
    if (Default() == -1) return -1;
    KeepPaneId();
    auto tooltip = std::make_unique<CMFCToolTipCtrl>();
    // A tooltip that fails to create is deleted, and the toolbar simply shows no tips.
    if (tooltip->Create(this)) m_pToolTip = tooltip.release();
    // Buttons inserted before the window existed get this toolbar as their parent only now.
    UpdateButtonParents();
    AdjustLayout();
    return 0;
}

void CMFCToolBar::OnDestroy() {
    // The id is recorded before the window goes, so a save made after destruction still finds the
    // pane's own key.
    KeepPaneId();
    if (m_pToolTip) {
        m_pToolTip->DestroyWindow();
        delete std::exchange(m_pToolTip, nullptr);
    }
    Default();
}

// ---------------------------------------------------------------------------------------
// The lists

const CObList& CMFCToolBar::GetAllToolbars() { return all_toolbars(); }

// Matches are appended to buttons, which is not cleared first. The result counts only the matches
// added by this call, across every live toolbar.
int CMFCToolBar::GetCommandButtons(UINT cmd, CObList& buttons) {
    int found = 0;
    for (POSITION t = all_toolbars().GetHeadPosition(); t;) {
        auto* toolbar = static_cast<CMFCToolBar*>(all_toolbars().GetNext(t));
        for (POSITION b = toolbar->m_Buttons.GetHeadPosition(); b;) {
            auto* button = static_cast<CMFCToolBarButton*>(toolbar->m_Buttons.GetNext(b));
            if (button && button->m_nID == cmd) {
                buttons.AddTail(button);
                ++found;
            }
        }
    }
    return found;
}

// ---------------------------------------------------------------------------------------
// Buttons

int CMFCToolBar::InsertButton(const CMFCToolBarButton& button, INT_PTR pos) {
    // The list always holds its own copy of the button. If it cannot be inserted, the copy is
    // deleted and -1 is returned.
    CMFCToolBarButton* copy = copy_of(button);
    if (copy == nullptr) return -1;
    int index = InsertButton(copy, pos);
    if (index < 0) delete copy;
    return index;
}

int CMFCToolBar::InsertButton(CMFCToolBarButton* button, INT_PTR pos) {
    // A button already in the list is refused with -1, and the caller then keeps ownership of it.
    // On success the toolbar owns the button.
    if (button && m_Buttons.Find(button)) return -1;
    int index = 0;
    // A negative or past-the-end position appends. With 3 buttons and pos 7, the button becomes
    // index 3.
    if (pos < 0 || pos >= m_Buttons.GetCount()) {
        m_Buttons.AddTail(button);
        index = GetCount() - 1;
    } else {
        m_Buttons.InsertBefore(m_Buttons.FindIndex(pos), button);
        index = static_cast<int>(pos);
    }
    // Parenting and layout wait for a window. OnCreate catches up on both.
    if (button && m_hWnd) {
        button->OnChangeParentWnd(this);
        AdjustLayout();
    }
    return index;
}

int CMFCToolBar::InsertSeparator(INT_PTR pos) {
    auto* separator = new CMFCToolBarButton;
    separator->m_nStyle = TBBS_SEPARATOR;
    int index = InsertButton(separator, pos);
    // A separator that could not be inserted is deleted here, because the list never took it.
    if (index < 0) delete separator;
    return index;
}

BOOL CMFCToolBar::RemoveButton(int index) {
    POSITION p = m_Buttons.FindIndex(index);
    if (p == nullptr) return FALSE;
    auto* button = static_cast<CMFCToolBarButton*>(m_Buttons.GetAt(p));
    m_Buttons.RemoveAt(p);
    // Highlight and capture are cleared only when they point at the removed index.
    if (m_iHighlighted == index) m_iHighlighted = -1;
    if (m_iButtonCapture == index) m_iButtonCapture = -1;
    // The button is detached from its parent before it is deleted.
    if (button) button->OnChangeParentWnd(nullptr);
    delete button;
    AdjustLayout();
    return TRUE;
}

void CMFCToolBar::RemoveAllButtons() {
    m_iHighlighted = m_iButtonCapture = -1;
    for (POSITION p = m_Buttons.GetHeadPosition(); p;)
        if (auto* button = static_cast<CMFCToolBarButton*>(m_Buttons.GetNext(p))) button->OnChangeParentWnd(nullptr);
    delete_all(m_Buttons);
    AdjustLayout();
}

int CMFCToolBar::ReplaceButton(UINT id, const CMFCToolBarButton& button, BOOL all) {
    int replaced = 0;
    // The next search starts after the replaced slot, so a replacement that carries the same id is
    // not found and replaced again.
    for (int index = CommandToIndex(id); index >= 0; index = CommandToIndex(id, index + 1)) {
        CMFCToolBarButton* copy = copy_of(button);
        // A button that cannot be copied stops the replacing. The slots already done stay
        // replaced.
        if (copy == nullptr) break;
        POSITION p = m_Buttons.FindIndex(index);
        auto* old = static_cast<CMFCToolBarButton*>(m_Buttons.GetAt(p));
        m_Buttons.SetAt(p, copy);
        if (old) old->OnChangeParentWnd(nullptr);
        delete old;
        if (m_hWnd) copy->OnChangeParentWnd(this);
        ++replaced;
        if (!all) break;
    }
    // The count returned is the number of slots replaced: 0 or 1 when all is FALSE.
    if (replaced) AdjustLayout();
    return replaced;
}

BOOL CMFCToolBar::SetButtons(const UINT* ids, int count) {
    // Any earlier buttons are deleted first.
    RemoveAllButtons();
    int image = 0;
    for (int i = 0; i < count; ++i) {
        // An id of 0, or a null array, gives a separator. Only real buttons take an image index,
        // so ids {10, 0, 11} give image 0, a separator, then image 1.
        if (ids == nullptr || ids[i] == 0) InsertSeparator();
        else InsertButton(new CMFCToolBarButton(ids[i], image++));
    }
    AdjustLayout();
    return TRUE;
}

CMFCToolBarButton* CMFCToolBar::GetButton(int index) const {
    POSITION p = m_Buttons.FindIndex(index);
    return p ? static_cast<CMFCToolBarButton*>(m_Buttons.GetAt(p)) : nullptr;
}

int CMFCToolBar::CommandToIndex(UINT id, int start) const {
    int index = 0;
    for (POSITION p = m_Buttons.GetHeadPosition(); p; ++index) {
        auto* button = static_cast<CMFCToolBarButton*>(m_Buttons.GetNext(p));
        // The search returns the first button with this id at or after start, or -1 if there is
        // none.
        if (index >= start && button && button->m_nID == id) return index;
    }
    return -1;
}

int CMFCToolBar::ButtonToIndex(const CMFCToolBarButton* button) const {
    if (button == nullptr) return -1;
    int index = 0;
    for (POSITION p = m_Buttons.GetHeadPosition(); p; ++index)
        if (m_Buttons.GetNext(p) == button) return index;
    return -1;
}

void CMFCToolBar::GetItemRect(int index, LPRECT rect) const {
    if (rect == nullptr) return;
    CMFCToolBarButton* button = GetButton(index);
    *rect = button ? button->Rect() : CRect();
}

int CMFCToolBar::HitTest(CPoint point) {
    int index = 0;
    for (POSITION p = m_Buttons.GetHeadPosition(); p; ++index) {
        auto* button = static_cast<CMFCToolBarButton*>(m_Buttons.GetNext(p));
        // Hidden buttons, invisible buttons and separators never take the mouse. The first button
        // whose rectangle holds the point wins.
        if (button && button->IsVisible() && !button->IsHidden() && !button->IsSeparator() &&
            button->Rect().PtInRect(point))
            return index;
    }
    return -1;
}

void CMFCToolBar::UpdateButtonParents() {
    for (POSITION p = m_Buttons.GetHeadPosition(); p;)
        if (auto* button = static_cast<CMFCToolBarButton*>(m_Buttons.GetNext(p)))
            button->OnChangeParentWnd(m_hWnd ? this : nullptr);
}

// ---------------------------------------------------------------------------------------
// Layout and drawing

void CMFCToolBar::SetSizes(SIZE button, SIZE image) {
    m_sizeButton = button;
    m_sizeImage = image;
    // The image list is told the new size before the buttons are laid out again.
    m_Images.SetImageSize(image);
    AdjustLayout();
}

void CMFCToolBar::SetHorizontal(BOOL horizontal) {
    // Only the alignment bits change. Horizontal becomes TOP and vertical becomes LEFT.
    m_dwStyle = (m_dwStyle & ~CBRS_ALIGN_ANY) | (horizontal ? CBRS_ALIGN_TOP : CBRS_ALIGN_LEFT);
    AdjustLayout();
}

CSize CMFCToolBar::CalcSize(BOOL vertical) {
    // Released also when a button's measure throws.
    CClientDC screen(this);
    CDC* dc = CDC::FromHandle(screen);
    const BOOL horz = !vertical;
    int along = 0, across = horz ? m_sizeButton.cy : m_sizeButton.cx;
    for (POSITION p = m_Buttons.GetHeadPosition(); p;) {
        auto* button = static_cast<CMFCToolBarButton*>(m_Buttons.GetNext(p));
        if (button == nullptr || !button->IsVisible()) continue;
        CSize size = button->OnCalculateSize(dc, m_sizeButton, horz);
        // The size is measured without placing anything. Horizontal buttons of widths 23, 23 and
        // 33 at height 22 give 79 + 4 by 22 + 4, that is (83, 26).
        along += horz ? size.cx : size.cy;
        across = std::max<int>(across, horz ? size.cy : size.cx);
    }
    return horz ? CSize(along + 2 * border, across + 2 * border) : CSize(across + 2 * border, along + 2 * border);
}

void CMFCToolBar::AdjustLayout() {
    // Without a window there is nothing to place. OnCreate lays the buttons out later.
    if (m_hWnd == nullptr) return;
    const BOOL horz = IsHorizontal();
    int at = border, across = horz ? m_sizeButton.cy : m_sizeButton.cx;
    struct placed {
        CMFCToolBarButton* button;
        CSize size;
    };
    // All buttons are measured first, because the thickest one sets the row's thickness before any
    // button is placed.
    std::vector<placed> buttons;
    {
        // Released also when a button's measure throws.
        CClientDC screen(this);
        CDC* dc = CDC::FromHandle(screen);
        for (POSITION p = m_Buttons.GetHeadPosition(); p;) {
            auto* button = static_cast<CMFCToolBarButton*>(m_Buttons.GetNext(p));
            if (button == nullptr) continue;
            CSize size = button->IsVisible() ? CSize(button->OnCalculateSize(dc, m_sizeButton, horz)) : CSize();
            buttons.push_back({button, size});
            across = std::max<int>(across, horz ? size.cy : size.cx);
        }
    }
    for (auto& b : buttons) {
        // An invisible button gets an empty rectangle and takes no room.
        if (!b.button->IsVisible()) {
            b.button->SetRect(CRect());
            continue;
        }
        // Buttons are centred across the row: a tall control does not move the others.
        CRect rect = horz ? CRect(at, border + (across - b.size.cy) / 2, at + b.size.cx,
                                  border + (across - b.size.cy) / 2 + b.size.cy)
                          : CRect(border + (across - b.size.cx) / 2, at, border + (across - b.size.cx) / 2 + b.size.cx,
                                  at + b.size.cy);
        b.button->SetRect(rect);
        at += horz ? b.size.cx : b.size.cy;
    }
    CSize total = horz ? CSize(at + border, across + 2 * border) : CSize(across + 2 * border, at + border);
    // Only the size changes. The parent decides where the toolbar sits.
    SetWindowPos(nullptr, 0, 0, total.cx, total.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Tooltip rectangles follow the new button rectangles.
    UpdateTooltips();
    Invalidate();
}

void CMFCToolBar::OnSize(UINT, int, int) { Default(); }

void CMFCToolBar::OnPaint() {
    PAINTSTRUCT ps{};
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    CDC* dc = CDC::FromHandle(hdc);
    CRect client;
    GetClientRect(&client);
    AFX_GLOBAL_DATA* global = GetGlobalData();
    // The background is filled with the button-face colour before the buttons are drawn over it.
    dc->FillSolidRect(&client, global->clrBtnFace);
    const BOOL horz = IsHorizontal();
    int index = 0;
    // The index counts every button, including skipped ones, so it can be compared with
    // m_iHighlighted.
    for (POSITION p = m_Buttons.GetHeadPosition(); p; ++index) {
        auto* button = static_cast<CMFCToolBarButton*>(m_Buttons.GetNext(p));
        if (button == nullptr || !button->IsVisible() || button->IsHidden()) continue;
        CRect rect = button->Rect();
        if (button->IsSeparator()) {
            // A separator is drawn as a 2-pixel etched line across the middle of its rectangle,
            // inset by 2 pixels at each end.
            CRect line = horz ? CRect(rect.left + rect.Width() / 2 - 1, rect.top + 2, rect.left + rect.Width() / 2 + 1, rect.bottom - 2)
                              : CRect(rect.left + 2, rect.top + rect.Height() / 2 - 1, rect.right - 2, rect.top + rect.Height() / 2 + 1);
            ::DrawEdge(hdc, &line, EDGE_ETCHED, horz ? BF_LEFT : BF_TOP);
            continue;
        }
        button->OnDraw(dc, rect, &m_Images, horz, IsCustomizeMode(), index == m_iHighlighted, TRUE, TRUE);
    }
    ::EndPaint(m_hWnd, &ps);
}

void CMFCToolBar::InvalidateButton(int index) {
    // An index of -1, or any index without a button, invalidates nothing.
    if (CMFCToolBarButton* button = GetButton(index); button && m_hWnd) {
        CRect rect = button->GetInvalidateRect();
        ::InvalidateRect(m_hWnd, &rect, TRUE);
    }
}

// ---------------------------------------------------------------------------------------
// Mouse

void CMFCToolBar::SetHighlightedButton(int index) {
    if (index == m_iHighlighted) return;
    // Both the old and the new button are repainted, so only one button ever shows the highlight.
    InvalidateButton(m_iHighlighted);
    m_iHighlighted = index;
    InvalidateButton(m_iHighlighted);
}

void CMFCToolBar::OnMouseMove(UINT, CPoint point) {
    if (!m_bTracking) {
        // Leave tracking is asked for once per entry, so WM_MOUSELEAVE arrives. OnMouseLeave
        // resets the flag for the next entry.
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        m_bTracking = ::TrackMouseEvent(&track) != FALSE;
    }
    // While a button is pressed, the highlight stays on that button.
    if (m_iButtonCapture < 0) SetHighlightedButton(HitTest(point));
    Default();
}

LRESULT CMFCToolBar::OnMouseLeave(WPARAM, LPARAM) {
    m_bTracking = false;
    if (m_iButtonCapture < 0) SetHighlightedButton(-1);
    return 0;
}

void CMFCToolBar::OnLButtonDown(UINT, CPoint point) {
    int index = HitTest(point);
    CMFCToolBarButton* button = GetButton(index);
    // Misses, disabled buttons and customise mode go to the default handling without any press.
    if (button == nullptr || (button->m_nStyle & TBBS_DISABLED) || IsCustomizeMode()) {
        Default();
        return;
    }
    m_iButtonCapture = index;
    button->m_nStyle |= TBBS_PRESSED;
    ::SetCapture(m_hWnd);
    InvalidateButton(index);
}

// The class has CS_DBLCLKS: the second of two quick clicks arrives as a double-click, and
// is a press like the first, so that each click gives its command.
void CMFCToolBar::OnLButtonDblClk(UINT flags, CPoint point) { OnLButtonDown(flags, point); }

void CMFCToolBar::OnLButtonUp(UINT, CPoint point) {
    // The capture is cleared first, so every path below, including the early returns, ends the
    // press.
    int captured = std::exchange(m_iButtonCapture, -1);
    if (captured < 0) {
        Default();
        return;
    }
    ::ReleaseCapture();
    CMFCToolBarButton* button = GetButton(captured);
    if (button == nullptr) return;
    button->m_nStyle &= ~TBBS_PRESSED;
    InvalidateButton(captured);
    // A release outside the pressed button does nothing, and so does a button with id 0 or
    // (UINT)-1.
    if (HitTest(point) != captured || button->m_nID == 0 || button->m_nID == static_cast<UINT>(-1)) return;
    // OnClick returns TRUE when the button handled the click itself, for example by opening a
    // menu. Otherwise the command is posted, not sent, to the owner, with a notify code of 0.
    if (button->OnClick(this, FALSE)) return;
    if (CWnd* owner = GetOwner()) owner->PostMessage(WM_COMMAND, MAKEWPARAM(button->m_nID, 0), 0);
}

void CMFCToolBar::OnStyleChanged(int, LPSTYLESTRUCT) { Default(); }

void CMFCToolBar::OnSettingChange(UINT, LPCWSTR) {
    Default();
    // The shared fonts and colours are refreshed before the buttons take the new fonts and are
    // measured again.
    GetGlobalData()->UpdateFonts();
    GetGlobalData()->UpdateSysColors();
    // The buttons take the fonts again and are measured anew.
    for (POSITION p = m_Buttons.GetHeadPosition(); p;)
        if (auto* button = static_cast<CMFCToolBarButton*>(m_Buttons.GetNext(p))) button->OnGlobalFontsChanged();
    AdjustLayout();
}

void CMFCToolBar::OnSysColorChange() {
    Default();
    GetGlobalData()->UpdateSysColors();
    Invalidate();
}

// ---------------------------------------------------------------------------------------
// Commands of the buttons' controls

BOOL CMFCToolBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    HWND control = reinterpret_cast<HWND>(lParam);
    // Only control notifications carry a window in lParam. Menu and accelerator commands go
    // straight to the base class.
    if (control) {
        int index = 0;
        for (POSITION p = m_Buttons.GetHeadPosition(); p; ++index) {
            auto* button = static_cast<CMFCToolBarButton*>(m_Buttons.GetNext(p));
            // The first button that owns the control handles the command.
            if (button && button->IsOwnerOf(control)) {
                NotifyControlCommand(button, FALSE, HIWORD(wParam), wParam, lParam);
                return TRUE;
            }
        }
    }
    return CMFCBaseToolBar::OnCommand(wParam, lParam);
}

BOOL CMFCToolBar::NotifyControlCommand(CMFCToolBarButton* button, BOOL accelerator, int notifyCode, WPARAM,
                                       LPARAM lParam) {
    if (button == nullptr) return FALSE;
    // The button's own handling may call into the application, which can delete the button.
    const UINT id = button->m_nID;
    // Accelerators skip the button's own handling. A button that returns FALSE stops the command
    // from reaching the owner.
    if (!accelerator && !button->NotifyCommand(notifyCode)) return FALSE;
    // The saved id is used here and the notify code goes in the high word.
    if (CWnd* owner = GetOwner()) owner->PostMessage(WM_COMMAND, MAKEWPARAM(id, static_cast<WORD>(notifyCode)), lParam);
    return TRUE;
}

// ---------------------------------------------------------------------------------------
// Tooltips

void CMFCToolBar::UpdateTooltips() {
    if (m_pToolTip == nullptr || m_pToolTip->m_hWnd == nullptr) return;
    // Tools are rebuilt from scratch, so a removed or moved button leaves no stale tool behind.
    m_pToolTip->RemoveAllTools();
    int index = 0;
    for (POSITION p = m_Buttons.GetHeadPosition(); p; ++index) {
        auto* button = static_cast<CMFCToolBarButton*>(m_Buttons.GetNext(p));
        if (button == nullptr || !button->IsVisible() || button->IsSeparator()) continue;
        CString text;
        // A button that handles the tip itself returns TRUE. Otherwise the tool is its rectangle,
        // with id index + 1 (index 2 gives tool 3), and the text is asked for when the tip is
        // shown.
        if (!button->OnUpdateToolTip(this, index, *m_pToolTip, text))
            m_pToolTip->AddTool(this, LPSTR_TEXTCALLBACKW, &button->Rect(), static_cast<UINT_PTR>(index) + 1);
    }
}

BOOL CMFCToolBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && m_pToolTip && header->hwndFrom == m_pToolTip->m_hWnd && header->code == TTN_GETDISPINFOW) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        // The tool is a button's rectangle (index + 1) or a button's control (its handle).
        int index = -1;
        if (info->uFlags & TTF_IDISHWND) {
            int i = 0;
            for (POSITION p = m_Buttons.GetHeadPosition(); p && index < 0; ++i) {
                auto* button = static_cast<CMFCToolBarButton*>(m_Buttons.GetNext(p));
                if (button && button->IsOwnerOf(reinterpret_cast<HWND>(header->idFrom))) index = i;
            }
        } else {
            // Tool ids are index + 1, so subtracting 1 gives the button index.
            index = static_cast<int>(header->idFrom) - 1;
        }
        // The text is kept in a member, so the pointer handed back to the tooltip stays valid
        // after this handler returns.
        m_strTipText.Empty();
        if (CMFCToolBarButton* button = GetButton(index)) {
            TOOLINFOW ti{};
            ti.cbSize = sizeof ti;
            CRect rect = button->Rect();
            // The tip is built by hit-testing the button's centre, the same path a mouse hover
            // takes.
            CPoint centre(rect.left + rect.Width() / 2, rect.top + rect.Height() / 2);
            if (OnToolHitTest(centre, &ti) != -1 && ti.lpszText && ti.lpszText != LPSTR_TEXTCALLBACKW) {
                m_strTipText = ti.lpszText;
                // Text produced by OnToolHitTest is freed here once it has been copied.
                std::free(ti.lpszText);
            }
        }
        // If no button was found, the tooltip gets an empty string.
        info->lpszText = const_cast<LPWSTR>(m_strTipText.GetString());
        if (result) *result = 0;
        return TRUE;
    }
    return CMFCBaseToolBar::OnNotify(wParam, lParam, result);
}

// This returns FALSE, so every button takes its tip from the rules below.
BOOL CMFCToolBar::OnUserToolTip(CMFCToolBarButton*, CString&) const { return FALSE; }

CString CMFCToolBar::GetButtonTipText(CMFCToolBarButton& button, UINT tipId, int maxLength) const {
    CString text;
    if (OnUserToolTip(&button, text)) return text;
    text.Empty();
    // A button without a tip id, or a user button, shows its own text with every ampersand
    // removed, so "&Open" becomes "Open".
    if ((tipId == 0 || tipId == static_cast<UINT>(-1) || button.m_bUserButton) && !button.m_strText.IsEmpty()) {
        text = button.m_strText;
        text.Replace(L"&", L"");
        return text;
    }
    if (afxUserToolsManager && afxUserToolsManager->IsUserToolCmd(button.m_nID)) return button.m_strText;
    CString full;
    // An id with no string resource gives an empty tip, which OnToolHitTest treats as no tip.
    if (tipId == 0 || tipId == static_cast<UINT>(-1) || !full.LoadString(tipId)) return CString();
    if (maxLength > 0 && full.GetLength() > maxLength) full = full.Left(maxLength);
    // The resource string is cut to maxLength, then the part after its first newline is taken.
    // "Open a file\nOpen" gives "Open".
    AfxExtractSubString(text, full, 1, L'\n');
    return text;
}

INT_PTR CMFCToolBar::FinishToolHitTest(int index, UINT tipId, const CString& tipText, TOOLINFOW* info) const {
    CMFCToolBarButton* button = GetButton(index);
    const UINT id = button->m_nID;
    // A button with id (UINT)-1 reports tool id 0.
    const UINT toolId = id == static_cast<UINT>(-1) ? 0 : id;
    CString text = tipText;
    if (id != 0 && id != static_cast<UINT>(-1) && m_bShowShortcutKeys) {
        CString label;
        CFrameWnd* frame = AFXGetTopLevelFrame(AFXGetParentFrame(this));
        // The shortcut is looked up in the top-level frame first, then in its active frame. A
        // match is appended in parentheses, for example "Open (Ctrl+O)".
        if (frame && !CKeyboardManager::FindDefaultAccelerator(id, label, frame, TRUE))
            CKeyboardManager::FindDefaultAccelerator(id, label, frame->GetActiveFrame(), FALSE);
        if (!label.IsEmpty()) text += L" (" + label + L")";
    }
    CString description;
    // The description is the frame's message string for the tip id. It stays empty when there is
    // no parent frame window.
    if (CFrameWnd* parentFrame = GetParentFrame(); parentFrame && parentFrame->m_hWnd)
        parentFrame->GetMessageString(tipId, description);
    CTooltipManager::SetTooltipText(info, m_pToolTip, AFX_TOOLTIP_TYPE_TOOLBAR, text, description);
    if (info) {
        GetItemRect(index, &info->rect);
        info->uId = toolId;
        info->hwnd = m_hWnd;
    }
    return static_cast<INT_PTR>(toolId);
}

INT_PTR CMFCToolBar::OnToolHitTest(CPoint point, TOOLINFOW* info) const {
    // When tips are switched off for all toolbars, no toolbar shows any tip.
    if (!m_bShowTooltips) return -1;
    // A child window's own tip comes first here.
    INT_PTR child = CMFCBaseToolBar::OnToolHitTest(point, info);
    if (child != -1) return child;
    int index = const_cast<CMFCToolBar*>(this)->HitTest(point);
    if (index < 0 || m_Buttons.FindIndex(index) == nullptr) return -1;
    CMFCToolBarButton* button = GetButton(index);
    if (button == nullptr) AfxThrowInvalidArgException();
    const UINT id = button->m_nID;
    // With no info to fill, only the tool id is returned.
    if (info == nullptr) return id == static_cast<UINT>(-1) ? 0 : static_cast<INT_PTR>(id);
    CString text = GetButtonTipText(*button, id, base_tip_length);
    // An empty text gives -1, so such a button shows no tip.
    if (text.IsEmpty()) return -1;
    return FinishToolHitTest(index, id, text, info);
}

// ---------------------------------------------------------------------------------------
// Resources

BOOL CMFCToolBar::LoadBitmap(UINT resId, UINT coldResId, UINT menuResId, BOOL locked, UINT disabledResId,
                             UINT menuDisabledResId) {
    CMFCToolBarInfo params;
    // Here resId becomes the hot image resource.
    params.m_uiHotResID = resId;
    params.m_uiColdResID = coldResId;
    params.m_uiMenuResID = menuResId;
    params.m_uiDisabledResID = disabledResId;
    params.m_uiMenuDisabledResID = menuDisabledResId;
    return LoadBitmapEx(params, locked);
}

BOOL CMFCToolBar::LoadToolBar(UINT resId, UINT coldResId, UINT menuResId, BOOL locked, UINT disabledResId,
                              UINT menuDisabledResId, UINT hotResId) {
    CMFCToolBarInfo params;
    // Here resId is the toolbar resource that lists the ids, and hotResId is the image.
    params.m_uiHotResID = hotResId;
    params.m_uiColdResID = coldResId;
    params.m_uiMenuResID = menuResId;
    params.m_uiDisabledResID = disabledResId;
    params.m_uiMenuDisabledResID = menuDisabledResId;
    return LoadToolBarEx(resId, params, locked);
}

BOOL CMFCToolBar::LoadBitmapEx(CMFCToolBarInfo& params, BOOL locked) {
    m_bLocked = locked;
    m_Images.SetImageSize(m_sizeImage);
    // The image strip is loaded from the hot resource id alone. An id of 0, or a failed load,
    // returns FALSE with m_bLocked already set.
    if (params.m_uiHotResID == 0 || !m_Images.Load(params.m_uiHotResID)) return FALSE;
    Invalidate();
    return TRUE;
}

BOOL CMFCToolBar::LoadToolBarEx(UINT resId, CMFCToolBarInfo& params, BOOL locked) {
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(resId), RT_TOOLBAR);
    if (found == nullptr) return FALSE;
    DWORD size = ::SizeofResource(module, found);
    HGLOBAL loaded = ::LoadResource(module, found);
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (data == nullptr) return FALSE;
    std::vector<UINT> ids;
    CSize image;
    const auto* words = static_cast<const WORD*>(data);
    const auto* dwords = static_cast<const DWORD*>(data);
    // The WORD form holds a version of 1, then width, height, count and the ids. It is accepted
    // only when the resource holds all the ids: a count of 4 needs (4 + 4) * 2 = 16 bytes.
    if (size >= 4 * sizeof(WORD) && words[0] == 1 && size >= (4 + static_cast<DWORD>(words[3])) * sizeof(WORD)) {
        image = CSize(words[1], words[2]);
        ids.assign(words + 4, words + 4 + words[3]);
    } else if (size >= 3 * sizeof(DWORD) && dwords[2] <= (size - 3 * sizeof(DWORD)) / sizeof(DWORD)) {
        // The form some resource compilers write: DWORD width, height, count and ids.
        image = CSize(static_cast<int>(dwords[0]), static_cast<int>(dwords[1]));
        ids.assign(dwords + 3, dwords + 3 + dwords[2]);
    } else {
        return FALSE;
    }
    // An image size outside 1 to 4095 in either direction is ignored, and the current image size
    // is kept.
    if (image.cx > 0 && image.cy > 0 && image.cx < 0x1000 && image.cy < 0x1000) m_sizeImage = image;
    CMFCToolBarInfo images = params;
    // Without a separate image resource, the toolbar resource itself supplies the images.
    if (images.m_uiHotResID == 0) images.m_uiHotResID = resId;
    if (!LoadBitmapEx(images, locked)) return FALSE;
    SetButtons(ids.data(), static_cast<int>(ids.size()));
    // The buttons just made become the state that RestoreOriginalState returns to.
    SetOrigResetButtons(m_Buttons);
    m_uiOriginalResID = resId;
    return TRUE;
}

void CMFCToolBar::SetOrigResetButtons(const CObList& buttons) {
    CObList copies;
    // The copies are built first under the guard, so a throw keeps the old reset list. Buttons
    // that cannot be copied are left out.
    button_list_guard guard{copies};
    for (POSITION p = buttons.GetHeadPosition(); p;)
        if (auto* button = static_cast<CMFCToolBarButton*>(buttons.GetNext(p)))
            if (CMFCToolBarButton* copy = copy_of(*button)) copies.AddTail(copy);
    delete_all(m_OrigResetButtons);
    m_OrigResetButtons.Swap(copies);
}

BOOL CMFCToolBar::CanBeRestored() const { return !m_OrigResetButtons.IsEmpty(); }

BOOL CMFCToolBar::RestoreOriginalState() {
    if (!CanBeRestored()) return FALSE;
    RemoveAllButtons();
    for (POSITION p = m_OrigResetButtons.GetHeadPosition(); p;)
        InsertButton(*static_cast<CMFCToolBarButton*>(m_OrigResetButtons.GetNext(p)));
    AdjustLayout();
    return TRUE;
}

// ---------------------------------------------------------------------------------------
// Archives and saved state

void CMFCToolBar::SerializeButtons(CArchive& ar, CObList& buttons) {
    if (ar.IsStoring()) {
        // Stored form: the count, then each button as an archive object, in list order.
        ar.WriteCount(static_cast<ULONGLONG>(buttons.GetCount()));
        for (POSITION p = buttons.GetHeadPosition(); p;) ar.WriteObject(buttons.GetNext(p));
        return;
    }
    classlib::read_owned_buttons(ar, buttons, RUNTIME_CLASS(CMFCToolBarButton), true);
}

void CMFCToolBar::Serialize(CArchive& ar) {
    CMFCBaseToolBar::Serialize(ar);
    if (ar.IsStoring()) {
        SerializeButtons(ar, m_Buttons);
        return;
    }
    // The archive is read into a separate list. The current buttons are dropped only after the
    // read succeeds, and a throw leaves them untouched while the guard frees the partial list.
    CObList fresh;
    button_list_guard guard{fresh};
    SerializeButtons(ar, fresh);
    RemoveAllButtons();
    m_Buttons.Swap(fresh);
    // After the swap, fresh holds the emptied old list, so the guard must not delete the new
    // buttons.
    guard.keep = true;
    if (m_hWnd) UpdateButtonParents();
    AdjustLayout();
}

CString CMFCToolBar::GetStateKey(const CString& path, int index, UINT extraId) const {
    // An index of -1 means the pane's control id.
    if (index == -1) index = static_cast<int>(GetPaneId());
    CString key;
    if (extraId == static_cast<UINT>(-1)) key.Format(key_format, path.GetString(), index);
    else key.Format(key_format_extra, path.GetString(), index, extraId);
    return key;
}

namespace {

// The class library's profile path of the toolbar block.
CString default_toolbar_path(LPCWSTR profile) {
    CString given(profile);  // a text or a string-table id
    return given.IsEmpty() ? AFXGetRegPath(toolbars_section) : given;
}

// The profile path of TOOLBAR's own block, nothing when the program's rules skip the block.
std::optional<CString> toolbar_block_path(const CMFCToolBar& toolbar, LPCWSTR profile) {
    auto& rules = classlib::toolbar_state();
    CString path;
    // A rule returning false skips the toolbar block. A rule may also fill the path, and an empty
    // path falls back to the default.
    if (rules.toolbar_path && !rules.toolbar_path(toolbar, profile, path)) return std::nullopt;
    if (path.IsEmpty()) path = default_toolbar_path(profile);
    return path;
}

}  // namespace

// The result of a save or load: TRUE when a block ran and every block that ran succeeded.
// A pane block that did not run is nullopt.
static BOOL state_result(bool toolbarRan, bool toolbarOk, std::optional<bool> pane) {
    // With the toolbar block OK and the pane block skipped, the result is TRUE. With both skipped
    // it is FALSE, and with the toolbar block failed it is FALSE.
    if (!toolbarRan && !pane) return FALSE;
    return (!toolbarRan || toolbarOk) && pane.value_or(true);
}

std::optional<bool> CMFCToolBar::RunPaneBlock(bool save, LPCWSTR profileName, int index, UINT extraId) {
    auto& rules = classlib::toolbar_state();
    CString paneProfile(profileName);
    // A rule may skip the pane block or rewrite its profile. An empty profile becomes null, so the
    // pane falls back to the application's section path.
    if (rules.pane_profile && !rules.pane_profile(*this, profileName, paneProfile)) return std::nullopt;
    LPCWSTR profile = paneProfile.IsEmpty() ? nullptr : paneProfile.GetString();
    if (save) return CMFCBaseToolBar::SaveState(profile, index, extraId) != FALSE;
    bool loaded = CMFCBaseToolBar::LoadState(profile, index, extraId) != FALSE;
    // A load may change visibility, so the toolbar is laid out again.
    AdjustLayout();
    return loaded;
}

BOOL CMFCToolBar::SaveState(LPCWSTR profileName, int index, UINT extraId) {
    auto& rules = classlib::toolbar_state();
    bool toolbarOk = false;
    std::optional<CString> path = toolbar_block_path(*this, profileName);
    if (path) {
        CString key = GetStateKey(*path, index, extraId);
        bool valuesOk = false, buttonsOk = false;
        try {
            // The whole toolbar is archived here, base class data included. An empty archive
            // writes nothing.
            std::vector<BYTE> data = store_object(*this);
            CSettingsStore store(FALSE, FALSE);
            if (!data.empty() && store.CreateKey(key)) {
                if (m_hWnd) {
                    CString name;
                    GetWindowText(name);
                    store.Write(name_value, name);
                }
                // The toolbar block counts as successful only when the rule's extra values and the
                // button data were both written. The name and reset items do not affect the
                // result.
                valuesOk = !rules.write_values || rules.write_values(store);
                buttonsOk = store.Write(buttons_value, data.data(), static_cast<UINT>(data.size()));
                if (m_OrigResetButtons.IsEmpty()) {
                    // A list written by an earlier save is no longer this toolbar's.
                    store.DeleteValue(reset_items_value);
                } else {
                    std::vector<BYTE> reset = store_object(m_OrigResetButtons);
                    store.Write(reset_items_value, reset.data(), static_cast<UINT>(reset.size()));
                }
            }
        } catch (const CException&) {
            // Out of memory or a button that cannot be stored: the block ends where it got.
        }
        toolbarOk = valuesOk && buttonsOk;
    }
    // The pane block runs whether or not the toolbar block succeeded.
    return state_result(path.has_value(), toolbarOk, RunPaneBlock(true, profileName, index, extraId));
}

BOOL CMFCToolBar::LoadState(LPCWSTR profileName, int index, UINT extraId) {
    auto& rules = classlib::toolbar_state();
    bool toolbarOk = false;
    std::optional<CString> path = toolbar_block_path(*this, profileName);
    if (path) {
        CSettingsStore store(FALSE, TRUE);
        std::vector<BYTE> data;
        // These early returns report failure and also skip the pane block.
        if (!store.Open(GetStateKey(*path, index, extraId))) return FALSE;
        // A rule may refuse the stored values, and then the stored state is not loaded at all.
        if (rules.accept_values && !rules.accept_values(store)) return FALSE;
        if (!store.Read(buttons_value, data)) return FALSE;
        try {
            CMemFile file(data.data(), static_cast<UINT>(data.size()));
            CArchive ar(&file, CArchive::load, archive_buffer_bytes);
            Serialize(ar);
            toolbarOk = true;
        } catch (const CException&) {
            // A damaged archive: the buttons stay as they were.
        }
        // A state whose buttons are damaged is refused whole: neither its reset items nor
        // its pane state (the toolbar's visibility) are taken, the toolbar stays as it was.
        if (!toolbarOk) return FALSE;
        std::vector<BYTE> reset;
        if (store.Read(reset_items_value, reset)) {
            try {
                CMemFile file(reset.data(), static_cast<UINT>(reset.size()));
                CArchive ar(&file, CArchive::load, archive_buffer_bytes);
                CObList items;
                button_list_guard guard{items};
                SerializeButtons(ar, items);
                // Reset items replace the current ones only when the list read is not empty and
                // has no null entry.
                if (!items.IsEmpty() && !items.Find(nullptr)) {
                    delete_all(m_OrigResetButtons);
                    m_OrigResetButtons.Swap(items);
                }
            } catch (const CException&) {
                // The reset items keep what the resource gave.
            }
        }
    }
    // The pane block runs only after the buttons loaded successfully, or when the toolbar block
    // was skipped.
    return state_result(path.has_value(), toolbarOk, RunPaneBlock(false, profileName, index, extraId));
}
