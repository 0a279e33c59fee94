/*
 * Extends the class library's property grid. Its window messages and window class are registered
 * during static start-up, and its window procedure builds a grid object for any window created by
 * class name alone. The grid hooks a parent dialog's Cancel button so that pending edits end. It
 * lightens its background while disabled, and it draws coloured rows by swapping its background
 * colours in for the length of each draw. Any step that tells the owner about a value (ending an
 * edit, checking typed text) watches the grid and the property, because the owner may delete
 * either one.
 */
#include "controls/property_grid.h"

#include <algorithm>

#include <commctrl.h>
#include <oleacc.h>

#include "base/seams.h"
#include "classlib/propgrid/visual_manager.h"
#include "controls/colors.h"
#include "controls/init_order.h"
#include "controls/subclass_manager.h"

namespace {

// An all-ones COLORREF that marks "no colour". It is compared against m_clrGray, the backgrounds
// and the row colours.
constexpr COLORREF no_color = static_cast<COLORREF>(-1);
constexpr UINT WM_INITIALUPDATE = 0x0364;
constexpr UINT ID_EDIT_SELECT_ALL = 0xE12A;

// The grid's registrations, in the order the program relies on: the four messages, then the
// window class.
struct property_grid_registrations {
    UINT selchange;
    UINT endedit;
    UINT edit_button;
    UINT icon_click;
    property_grid_registrations()
        : selchange(::RegisterWindowMessageW(L"TVXMSG_PROPERTYGRID_SELCHANGE")),
          endedit(::RegisterWindowMessageW(L"TVXMSG_PROPERTYGRID_ENDEDIT")),
          edit_button(::RegisterWindowMessageW(L"TVXMSG_PROPERTYGRID_EDIT_BUTTON")),
          icon_click(::RegisterWindowMessageW(L"TVXMSG_PROPERTYGRID_ICON_CLICK")) {
        // Also registers the window class. The result is cached, so a second call returns the
        // first outcome.
        register_property_grid_class();
    }
};

// Built at step TVX_INIT_PROPERTY_GRID among the extension initialisers.
const property_grid_registrations registrations CLASSLIB_INIT(TVX_INIT_PROPERTY_GRID);

// Sets or clears WS_EX_LAYOUTRTL on WND; repaints it when that changed.
void follow_layout(CWnd& wnd, bool rtl) {
    if (wnd.m_hWnd == nullptr) return;
    if (wnd.ModifyStyleEx(rtl ? 0 : WS_EX_LAYOUTRTL, rtl ? WS_EX_LAYOUTRTL : 0))
        wnd.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME);
}

}  // namespace

// These are references into registrations, so they hold the registered IDs only once that object
// has been constructed.
const UINT& TVXMSG_PROPERTYGRID_SELCHANGE = registrations.selchange;
const UINT& TVXMSG_PROPERTYGRID_ENDEDIT = registrations.endedit;
const UINT& TVXMSG_PROPERTYGRID_EDIT_BUTTON = registrations.edit_button;
const UINT& TVXMSG_PROPERTYGRID_ICON_CLICK = registrations.icon_click;

// The work runs once per process through a function-local static. A class that the module already
// has counts as success, and a failure is cached too, with no retry.
bool register_property_grid_class() {
    static const bool registered = [] {
        WNDCLASSW wc{};
        if (::GetClassInfoW(::GetModuleHandleW(nullptr), tvx_property_grid_class, &wc)) return true;
        wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
        wc.lpfnWndProc = &TvxPropertyGridWndProc;
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        // A system colour index plus one is the standard way to give a class background brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = tvx_property_grid_class;
        return ::RegisterClassW(&wc) != 0;
    }();
    return registered;
}

LRESULT CALLBACK TvxPropertyGridWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The barrier of the window's first message: a grid that cannot be made fails the
    // window's creation instead of unwinding through the system.
    // A window that the class library made for an object of its own (CreateEx with this
    // class's name) is that object's already: this procedure is then only its default one.
    if (CWnd::FromHandlePermanent(hwnd)) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    // The object comes from the seam table if it supplies create_object, and otherwise from the
    // runtime class.
    CTvxPropertyGridCtrl* grid = nullptr;
    try {
        std::unique_ptr<CObject> object(
            tvx::call_or(tvx::details::property_grid_class_calls().create_object,
                         [] { return RUNTIME_CLASS(CTvxPropertyGridCtrl)->CreateObject(); }));
        grid = dynamic_cast<CTvxPropertyGridCtrl*>(object.get());
        if (grid == nullptr) throw std::runtime_error("property grid: no object");
        grid->AttachClassWindow(hwnd);
        // Ownership passes to the window only after the attach succeeds. If the hook step after
        // this throws, the catch still deletes the grid through grid.
        object.release();
        if (tvx::details::auto_delete_ctrl(grid) == 0) throw std::runtime_error("property grid: no clean-up hook");
    } catch (...) {
        bool attached = grid && grid->m_hWnd;
        if (attached) grid->Detach();
        delete grid;
        // A window that will not be made gets no second try on its way out (WM_NCDESTROY
        // follows); before WM_NCCREATE the next message tries again, or a top-level
        // window would live on without its object.
        if (attached || message == WM_NCCREATE)
            ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&::DefWindowProcW));
        // Returning FALSE from WM_NCCREATE makes the window's creation fail.
        return message == WM_NCCREATE ? FALSE : ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // The message that triggered creation is delivered to the new object through the class
    // library's procedure.
    return ::CallWindowProcW(&AfxWndProc, hwnd, message, wParam, lParam);
}

// One table per process, shared by every grid.
tvx::details::property_grid_class_platform& tvx::details::property_grid_class_calls() noexcept {
    static property_grid_class_platform calls;
    return calls;
}

// Subclasses the dialog's IDCANCEL button for WM_LBUTTONDOWN and returns the subclass ID. It
// returns 0 when there is no dialog window, no Cancel button, or no grid.
UINT_PTR TvxPropertyGridCancelHook(CDialog* dialog, CTvxPropertyGridCtrl* grid) {
    HWND cancel = dialog && dialog->m_hWnd ? ::GetDlgItem(dialog->m_hWnd, IDCANCEL) : nullptr;
    if (cancel == nullptr || grid == nullptr) return 0;
    using tvx::details::subclass_manager;
    return subclass_manager::add<tvx::msg_traits<WM_LBUTTONDOWN>>(cancel, [grid](subclass_manager::msg_record& r) {
        CTvxPropertyGridCtrl* target = grid;  // the hook goes with the grid
        // The owner, told of a saved value, may delete the grid.
        CTvxPropertyGridCtrl::grid_watch alive(*target);
        // Tries to save the edit first. If the save is refused and the grid still exists, the edit
        // ends unsaved.
        if (!target->EndEditItem(TRUE) && alive.alive()) target->EndEditItem(FALSE);
        return r.get_result();
    });
}

IMPLEMENT_DYNCREATE(CTvxPropertyGridCtrl, CMFCPropertyGridCtrl)

BEGIN_MESSAGE_MAP(CTvxPropertyGridCtrl, CMFCPropertyGridCtrl)
    ON_WM_NCCREATE()
    ON_WM_NCDESTROY()
    ON_WM_CREATE()
    ON_MESSAGE(WM_INITIALUPDATE, &CTvxPropertyGridCtrl::OnInitialUpdate)
    ON_WM_ENABLE()
    ON_WM_SYSCOLORCHANGE()
    ON_WM_STYLECHANGED()
    ON_WM_SIZE()
    ON_WM_LBUTTONDBLCLK()
    ON_CBN_KILLFOCUS(AFX_PROPLIST_ID_INPLACE, &CTvxPropertyGridCtrl::OnComboKillFocus)
    ON_REGISTERED_MESSAGE(TVXMSG_PROPERTYGRID_ENDEDIT, &CTvxPropertyGridCtrl::OnEndEdit)
    ON_REGISTERED_MESSAGE(TVXMSG_PROPERTYGRID_EDIT_BUTTON, &CTvxPropertyGridCtrl::OnEditButton)
    ON_COMMAND(ID_EDIT_SELECT_ALL, &CTvxPropertyGridCtrl::OnEditSelectAll)
    ON_WM_DESTROY()
    ON_WM_MEASUREITEM()
    ON_WM_CTLCOLOR()
    ON_NOTIFY(UDN_DELTAPOS, AFX_PROPLIST_ID_INPLACE, &CTvxPropertyGridCtrl::OnSpinDeltaPos)
END_MESSAGE_MAP()

CTvxPropertyGridCtrl::CTvxPropertyGridCtrl() { m_clrGray = no_color; }

// std::exchange leaves m_nCancelHook at 0, so a later removal finds nothing to remove.
CTvxPropertyGridCtrl::~CTvxPropertyGridCtrl() {
    // A grid deleted with its window still there never sees WM_DESTROY as itself (the base
    // destroys the window), so its hook goes here: a later click must not reach this object.
    tvx::details::subclass_manager::remove(std::exchange(m_nCancelHook, 0));
    m_pOwned.reset();
    if (m_hAccel) ::DestroyAcceleratorTable(std::exchange(m_hAccel, nullptr));
}

// Attach throws when the handle already belongs to an object. Clearing m_pfnSuper makes default
// processing go straight to the system's default procedure.
void CTvxPropertyGridCtrl::AttachClassWindow(HWND hwnd) {
    if (!Attach(hwnd)) throw std::runtime_error("property grid: window bound already");
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc));
    m_pfnSuper = nullptr;  // the class's own procedure was only the way in
    m_bCreatedWindow = true;
}

BOOL CTvxPropertyGridCtrl::OnNcCreate(LPCREATESTRUCTW cs) {
    // Changing the CREATESTRUCT alone does not change a window that already exists, so the new
    // styles are also written to it.
    if (cs->dwExStyle & WS_EX_CLIENTEDGE) {
        cs->style |= WS_BORDER;
        cs->dwExStyle &= ~WS_EX_CLIENTEDGE;
        ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(cs->style));
        ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(cs->dwExStyle));
    }
    return static_cast<BOOL>(Default());
}

// Clears the state that OnCreate and UpdateEnabledColors set. With m_bCreated false,
// OnStyleChanged ignores messages from then on.
void CTvxPropertyGridCtrl::OnNcDestroy() {
    if (m_hAccel) ::DestroyAcceleratorTable(std::exchange(m_hAccel, nullptr));
    m_bCreated = false;
    m_bWndEnabled = false;
    m_bDisabledColors = false;
    m_clrSavedBackground = no_color;
    CMFCPropertyGridCtrl::OnNcDestroy();
}

int CTvxPropertyGridCtrl::OnCreate(LPCREATESTRUCTW) {
    // Set before Default so that OnStyleChanged acts on style changes made during the rest of
    // creation.
    m_bCreated = true;
    if (Default() == -1) return -1;
    Init();
    // A maximum width lets the tooltips wrap onto several lines.
    if (m_ToolTip.m_hWnd) m_ToolTip.SendMessage(TTM_SETMAXTIPWIDTH, 0, 0x7FFF);
    if (GetExStyle() & WS_EX_LAYOUTRTL) {
        follow_layout(m_ToolTip, true);
        follow_layout(m_IPToolTip, true);
    }
    m_bWndEnabled = IsWindowEnabled() != FALSE;
    // A grid created disabled gets its disabled background straight away.
    if (!m_bWndEnabled) UpdateEnabledColors(FALSE);
    // Zero makes the first OnSize start the name column at half the width.
    m_nLeftColumnWidth = 0;
    m_bVSDotNetLook = TRUE;
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    SetGroupNameFullWidth(TRUE, FALSE);
    // Ctrl+A sends ID_EDIT_SELECT_ALL, which OnEditSelectAll handles. The new table is created
    // before the old one is destroyed.
    ACCEL select_all{FVIRTKEY | FNOINVERT | FCONTROL, 'A', ID_EDIT_SELECT_ALL};
    HACCEL table = ::CreateAcceleratorTableW(&select_all, 1);
    if (m_hAccel) ::DestroyAcceleratorTable(m_hAccel);
    m_hAccel = table;
    return 0;
}

LRESULT CTvxPropertyGridCtrl::OnInitialUpdate(WPARAM, LPARAM) {
    // Once per grid: a second initial update must not stack hooks on the button.
    if (tvx::details::subclass_manager::contains(m_nCancelHook)) return 0;
    // Only a parent that is a class library CDialog object gets the hook.
    if (auto* dialog = DYNAMIC_DOWNCAST(CDialog, CWnd::FromHandlePermanent(::GetParent(m_hWnd))))
        m_nCancelHook = TvxPropertyGridCancelHook(dialog, this);
    return 0;
}

void CTvxPropertyGridCtrl::OnEnable(BOOL enable) {
    m_bWndEnabled = enable != FALSE;
    // Disabling ends any edit unsaved before the colours change.
    if (!enable) EndEditItem(FALSE);
    UpdateEnabledColors(enable);
    Invalidate();
    Default();
}

void CTvxPropertyGridCtrl::OnSysColorChange() {
    CMFCPropertyGridCtrl::OnSysColorChange();
    // The disabled background is lightened from the group colour, which follows the system's.
    if (m_bDisabledColors) UpdateEnabledColors(FALSE);
}

void CTvxPropertyGridCtrl::UpdateEnabledColors(BOOL enabled) {
    if (enabled) {
        if (m_bDisabledColors) m_clrBackground = m_clrSavedBackground;
        m_bDisabledColors = false;
    } else {
        // The enabled background is saved only on the first disable, so repeated calls (for
        // example from OnSysColorChange) never save the disabled colour over it.
        if (!m_bDisabledColors) m_clrSavedBackground = m_clrBackground;
        m_bDisabledColors = true;
        // The visual manager's colour of now, not the one cached at initialisation.
        COLORREF group = m_clrGroupBackground != no_color
                             ? m_clrGroupBackground
                             : CMFCVisualManager::GetInstance()->GetPropertyGridGroupColor(this);
        DWORD hls = tvx::details::rgb_to_hls(group);
        int l = tvx::details::hls_luminance(hls);
        // Lifts luminance part of the way toward the top of the scale. Examples: 100 becomes
        // 100+70=170, 200 becomes 220, 240 stays 240, and 0 becomes 120.
        int lighter = (l + (12000 - 50 * l) / 100) & 0xFF;
        m_clrBackground = tvx::details::hls_to_rgb(tvx::details::hls_hue(hls), lighter, tvx::details::hls_saturation(hls));
    }
    RebuildBackgroundBrush();
}

void CTvxPropertyGridCtrl::OnStyleChanged(int type, LPSTYLESTRUCT style) {
    // Style changes are ignored before OnCreate and after OnNcDestroy.
    if (!m_bCreated) return;
    Default();
    AdjustLayout();
    if (type == GWL_EXSTYLE && ((style->styleOld ^ style->styleNew) & WS_EX_LAYOUTRTL)) {
        bool rtl = (style->styleNew & WS_EX_LAYOUTRTL) != 0;
        follow_layout(m_ToolTip, rtl);
        follow_layout(m_IPToolTip, rtl);
        follow_layout(m_wndHeader, rtl);
    }
}

void CTvxPropertyGridCtrl::OnSize(UINT, int cx, int) {
    Default();
    {
        // Tries to save first, and ends the edit unsaved if the save is refused.
        grid_watch grid(*this);  // the owner, told of the edit's value, may take the grid away
        if (!EndEditItem(TRUE)) EndEditItem(FALSE);
        if (!grid.alive()) return;
    }
    // The lower bound is applied first and the upper bound last, so the upper one wins on narrow
    // grids. Examples, with row height 20 and scroll width 17: cx=300 keeps 150, and cx=30 gives
    // 30-17-5=8.
    if (cx >= 1) {
        if (m_nLeftColumnWidth < 1) m_nLeftColumnWidth = cx / 2;
        m_nLeftColumnWidth = std::max(m_nLeftColumnWidth, m_nRowHeight + 5);
        m_nLeftColumnWidth = std::min(m_nLeftColumnWidth, cx - ::GetSystemMetrics(SM_CXHSCROLL) - 5);
    }
    AdjustLayout();
}

void CTvxPropertyGridCtrl::OnLButtonDblClk(UINT flags, CPoint point) {
    int divider = m_rectList.left + m_nLeftColumnWidth;
    // Only a double-click within 2 pixels of the column divider, inside the list, resizes the
    // column; all other double-clicks go to the base.
    if (point.y > m_rectList.bottom || std::abs(point.x - divider) > 2) {
        CMFCPropertyGridCtrl::OnLButtonDblClk(flags, point);
        return;
    }
    Default();
    // -1 means no name has been measured yet; with nothing measured, the column becomes half the
    // list.
    int width = -1;
    {
        CClientDC dc(this);
        HFONT font = m_hFont ? m_hFont : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        HGDIOBJ old = dc.SelectObject(font);
        for (auto* prop : DisplayedList()) {
            if (auto* own = DYNAMIC_DOWNCAST(CTvxPropertyGridProperty, prop)) own->CalcNameWidth(&dc, width);
            else CalcNameColumnWidth(&dc, prop, width);
        }
        dc.SelectObject(old);
    }
    int list = m_rectList.Width();
    if (width < 0) width = list / 2;
    if (width > list * 2 / 3) width = list * 2 / 3;
    CRect client;
    GetClientRect(client);
    // The final width is at least the row height plus 5, and at most the client width minus a
    // scroll bar and 5.
    m_nLeftColumnWidth = std::min<int>(client.Width() - ::GetSystemMetrics(SM_CXHSCROLL) - 5, std::max(m_nRowHeight + 5, width));
    AdjustLayout();
}

// Raises width to the space this property's name needs. Expanded sub-items are visited first, with
// the grid's own property type measuring itself through CalcNameWidth. Hidden properties, plain
// groups and properties that opt out add nothing themselves. Example: a 60-pixel name at hierarchy
// level 2 with row height 20, in categorised mode and not a group, needs 60+8+40=108.
void CTvxPropertyGridCtrl::CalcNameColumnWidth(CDC* dc, CMFCPropertyGridProperty* prop, int& width) {
    auto* own = DYNAMIC_DOWNCAST(CTvxPropertyGridProperty, prop);
    bool counts = own == nullptr || own->IsNameMeasured();
    if (prop->IsExpanded() && prop->GetExpandedSubItems(FALSE) > 0) {
        for (int i = 0; i < prop->GetSubItemsCount(); ++i) {
            CMFCPropertyGridProperty* sub = prop->GetSubItem(i);
            if (auto* own_sub = DYNAMIC_DOWNCAST(CTvxPropertyGridProperty, sub)) own_sub->CalcNameWidth(dc, width);
            else CalcNameColumnWidth(dc, sub, width);
        }
    }
    if (!prop->IsVisible() || prop->IsPlainGroup() || !counts) return;
    int need = dc->GetTextExtent(prop->GetName()).cx + 8;
    if (m_bAlphabeticMode) need += m_nRowHeight;
    else need += prop->GetHierarchyLevel() * m_nRowHeight + (prop->IsGroup() ? m_nRowHeight : 0);
    if (prop->GetParent() && prop->GetParent()->IsValueList()) need += m_nRowHeight;
    if (own) {
        if (own->m_dwExFlags & tvx::details::prop_flags::row_icon) need += m_nRowHeight;
        if (own->m_dwExFlags & tvx::details::prop_flags::small_icon) need += ::GetSystemMetrics(SM_CXSMICON) + 2;
    }
    width = std::max(width, need);
}

void CTvxPropertyGridCtrl::OnComboKillFocus() {
    auto* own = DYNAMIC_DOWNCAST(CTvxPropertyGridProperty, m_pSel);
    // When this flag is set, losing focus from the in-place combo leaves the edit open.
    if (own && (own->m_dwExFlags & tvx::details::prop_flags::combo_keeps_focus)) return;
    CMFCPropertyGridCtrl::OnComboKillFocus();
}

LRESULT CTvxPropertyGridCtrl::OnEndEdit(WPARAM wParam, LPARAM) {
    // Returns 0 when the edit was saved. Otherwise a non-zero wParam discards the edit, and zero
    // returns focus to the in-place control; both of those cases return 1.
    if (EndEditItem(TRUE)) return 0;
    if (wParam) {
        EndEditItem(FALSE);
        return 1;
    }
    if (m_pSel && m_pSel->GetInPlaceWnd() && ::IsWindow(m_pSel->GetInPlaceWnd()->m_hWnd)) m_pSel->GetInPlaceWnd()->SetFocus();
    return 1;
}

LRESULT CTvxPropertyGridCtrl::OnEditButton(WPARAM wParam, LPARAM lParam) {
    // Any process can send this message: wParam is only compared, never followed.
    if (m_pSel == nullptr || wParam != reinterpret_cast<WPARAM>(m_pSel)) return 0;
    if (auto* own = DYNAMIC_DOWNCAST(CTvxPropertyGridProperty, m_pSel))
        own->ClickButton(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    return 0;
}

void CTvxPropertyGridCtrl::OnEditSelectAll() {
    auto* own = DYNAMIC_DOWNCAST(CTvxPropertyGridProperty, m_pSel);
    if (own == nullptr || !own->IsInPlaceEditing() || own->GetInPlaceWnd() == nullptr) return;
    CWnd* control = own->GetInPlaceWnd();
    // Only controls that report DLGC_HASSETSEL are asked to select all their text.
    if (control->SendMessage(WM_GETDLGCODE) & DLGC_HASSETSEL) control->SendMessage(EM_SETSEL, 0, -1);
}

void CTvxPropertyGridCtrl::OnDestroy() {
    // The grid goes: its edit ends unsaved whatever a property's hold flags say.
    CMFCPropertyGridCtrl::EndEditItem(FALSE);
    // With the window gone, the Cancel button hook must not call this grid again.
    tvx::details::subclass_manager::remove(std::exchange(m_nCancelHook, 0));
    CMFCPropertyGridCtrl::OnDestroy();
}

void CTvxPropertyGridCtrl::OnMeasureItem(int id, LPMEASUREITEMSTRUCT item) {
    if (item && item->CtlType == ODT_COMBOBOX && m_pOwnerDrawProp && m_pOwnerDrawProp->GetComboWnd()) {
        const MSG* current = GetCurrentMessage();
        // A combo that this grid draws itself measures its own items; it receives the raw
        // parameters of the current message.
        m_pOwnerDrawProp->GetComboWnd()->OnChildNotify(WM_MEASUREITEM, current->wParam, current->lParam, nullptr);
        return;
    }
    CMFCPropertyGridCtrl::OnMeasureItem(id, item);
}

HBRUSH CTvxPropertyGridCtrl::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    HBRUSH brush = CMFCPropertyGridCtrl::OnCtlColor(dc, wnd, ctlColor);
    COLORREF row = no_color, blended = no_color;
    CComboBox* combo = m_pSel ? m_pSel->GetComboWnd() : nullptr;
    // Only the drop-down list of the selected property's combo is recoloured, and only when that
    // row has a colour.
    if (combo && wnd && GetPropertyColors(m_pSel, row, blended)) {
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        if (::GetComboBoxInfo(combo->m_hWnd, &info) && info.hwndList == wnd->m_hWnd) {
            COLORREF list = tvx::details::blend_colors(::GetSysColor(COLOR_WINDOW), row);
            // Black text goes on a list brighter than mid-grey, and white text on a darker one.
            dc->SetTextColor(tvx::details::color_brightness(list) > 128 ? RGB(0, 0, 0) : RGB(255, 255, 255));
            dc->SetBkColor(list);
            ::SetDCBrushColor(*dc, list);
            // The stock DC brush takes its colour from the DC, so no brush object has to be
            // created or freed.
            brush = static_cast<HBRUSH>(::GetStockObject(DC_BRUSH));
        }
    }
    return brush;
}

void CTvxPropertyGridCtrl::OnSpinDeltaPos(NMHDR* header, LRESULT* result) {
    CMFCPropertyGridCtrl::OnSpinDeltaPos(header, result);
    auto* own = DYNAMIC_DOWNCAST(CTvxPropertyGridProperty, m_pSel);
    // Marks the spin notification as handled when the property has consumed the step itself.
    if (own && own->IsInPlaceEditing() && own->OnSpinDelta(reinterpret_cast<NMUPDOWN*>(header)->iDelta)) *result = 1;
}

void CTvxPropertyGridCtrl::OnChangeSelection(CMFCPropertyGridProperty* newSel, CMFCPropertyGridProperty* oldSel) {
    CTvxPropertyGridSelChange change{newSel, oldSel};
    HWND owner = m_hWndOwner ? m_hWndOwner : ::GetParent(m_hWnd);
    if (owner)
        ::SendMessageW(owner, TVXMSG_PROPERTYGRID_SELCHANGE, static_cast<WPARAM>(GetDlgCtrlID()),
                       reinterpret_cast<LPARAM>(&change));
}

BOOL CTvxPropertyGridCtrl::EditItem(CMFCPropertyGridProperty* prop, LPPOINT clickPoint) {
    // No edit starts while the grid is read-only or disabled, or for a null or disabled property.
    if (!m_bEditable || !m_bWndEnabled || prop == nullptr || !prop->IsEnabled()) return FALSE;
    return StartEditItem(prop, clickPoint);
}

BOOL CTvxPropertyGridCtrl::EndEditItem(BOOL updateValue) {
    using namespace tvx::details::prop_flags;
    auto* own = DYNAMIC_DOWNCAST(CTvxPropertyGridProperty, m_pSel);
    // Both hold flags must be set to refuse. The refusal returns FALSE, the same result as a
    // failed end, which is why OnDestroy calls the base version directly.
    if (own && (own->m_dwExFlags & hold_edit) && (own->m_dwExFlags & hold_edit_with)) return FALSE;
    return CMFCPropertyGridCtrl::EndEditItem(updateValue);
}

void CTvxPropertyGridCtrl::OnClickButton(CPoint point) {
    // Unlike the class library's grid, no wait cursor.
    if (m_pSel == nullptr) return;
    auto* list = DYNAMIC_DOWNCAST(CTvxPropertyGridListProperty, m_pSel);
    auto* yes_no = DYNAMIC_DOWNCAST(CTvxPropertyGridBoolProperty, m_pSel);
    // List and yes/no properties first check the typed text before the button acts.
    if (prop_list_base* checked = list ? static_cast<prop_list_base*>(list) : yes_no) {
        // A typed value taken is told to the owner, who may take the grid or the property away.
        grid_watch grid(*this);
        property_watch kept(checked);
        checked->m_dwExFlags |= tvx::details::prop_flags::checking_typed;
        BOOL taken = checked->OnUpdateValue();
        // If the property is gone its flag goes with it, so the function returns before touching
        // it.
        if (!kept.alive()) return;
        if (!taken && grid.alive() && checked->GetInPlaceWnd())
            checked->GetInPlaceWnd()->SetWindowText(checked->FormatProperty());
        checked->m_dwExFlags &= ~tvx::details::prop_flags::checking_typed;
        if (!grid.alive()) return;
    }
    ClickSelectionButton(point);
}

void CTvxPropertyGridCtrl::UpdateColor(COLORREF color) {
    if (auto* prop = DYNAMIC_DOWNCAST(CTvxPropertyGridColorProperty, m_pSel)) prop->ChangeColor(color);
}

HRESULT CTvxPropertyGridCtrl::get_accState(VARIANT child, VARIANT* state) {
    HRESULT hr = CMFCPropertyGridCtrl::get_accState(child, state);
    bool self = child.vt == VT_I4 && child.lVal == CHILDID_SELF;
    // Child items are reported as read-only while the grid is read-only or disabled.
    if (SUCCEEDED(hr) && !self && m_pAccProp && (!m_bEditable || !m_bWndEnabled)) state->lVal |= STATE_SYSTEM_READONLY;
    return hr;
}

bool CTvxPropertyGridCtrl::GetPropertyColors(CMFCPropertyGridProperty* prop, COLORREF& row, COLORREF& blended) const {
    row = tvx::details::row_color_of(prop);
    if (row == no_color) return false;
    COLORREF group = GetGroupColor();
    // The group colour weighs at least 128/255. Example with alpha 128, a group channel of 200 and
    // a row channel of 100: (25600+12700)/255 = 150.
    int alpha = static_cast<int>((group >> 24) & 0xFF) | 0x80;
    auto mix = [alpha](int g, int r) { return (g * alpha + r * (255 - alpha)) / 255; };
    blended = RGB(mix(GetRValue(group), GetRValue(row)), mix(GetGValue(group), GetGValue(row)),
                  mix(GetBValue(group), GetBValue(row)));
    return true;
}

int CTvxPropertyGridCtrl::OnDrawProperty(CDC* dc, CMFCPropertyGridProperty* prop) {
    // Set while a coloured row and its sub-items are drawn (one for all grids).
    static bool drawing_colored_row = false;
    auto fill_row = [&] {
        CRect row;
        if (m_brBackground.m_hObject && row.IntersectRect(prop->GetRect(), m_rectList))
            ::FillRect(*dc, &row, static_cast<HBRUSH>(m_brBackground.m_hObject));
    };
    COLORREF row = no_color, blended = no_color;
    if (!drawing_colored_row && GetPropertyColors(prop, row, blended)) {
        struct restore {
            CTvxPropertyGridCtrl* grid;
            COLORREF background, group_background;
            // The destructor puts back the grid's own colours and clears the flag on every exit
            // from the coloured branch, including an exception.
            ~restore() {
                grid->m_clrBackground = background;
                grid->RebuildBackgroundBrush();
                grid->m_clrGroupBackground = group_background;
                drawing_colored_row = false;
            }
        } guard{this, m_clrBackground, m_clrGroupBackground};
        drawing_colored_row = true;
        m_clrBackground = row;
        m_clrGroupBackground = blended;
        RebuildBackgroundBrush();
        fill_row();
        return CMFCPropertyGridCtrl::OnDrawProperty(dc, prop);
    }
    if (drawing_colored_row) fill_row();
    return CMFCPropertyGridCtrl::OnDrawProperty(dc, prop);
}
