/*
 * Implements a property-grid window that owns a list of top-level properties and, for alphabetic
 * mode, a flat name-sorted list of leaf properties that is rebuilt only when marked unsorted. Init
 * creates the header, scroll bar and tooltip children once, and the fonts, row height and colours
 * are derived from the shared global data and the visual manager, then refreshed on font, setting
 * and colour-change messages. Selection changes and RemoveAll call the overridable
 * OnChangeSelection. They guard with watch objects, because the owner may delete the grid or the
 * properties during that call.
 */
#include "classlib/propgrid/grid.h"

#include <algorithm>
#include <utility>

#include <oleacc.h>

#include "classlib/global_data.h"
#include "classlib/propgrid/grid_internal.h"
#include "classlib/propgrid/visual_manager.h"

// RegisterWindowMessageW gives the same id for the same string to every window in the session, so
// owners can compare incoming messages with this value; it runs during static initialisation.
const UINT AFX_WM_PROPERTY_CHANGED = ::RegisterWindowMessageW(L"ClasslibPropertyGridPropertyChanged");

namespace {

using classlib::details::no_color;
using classlib::details::register_class_once;
using classlib::details::select_scope;
using classlib::details::WM_UPDATE_SPIN;

constexpr wchar_t grid_class[] = L"ClasslibPropertyGrid";
constexpr int header_id = 1;
constexpr int scroll_id = 2;

// Case-insensitive comparison; used with stable sorts and merges, so equal names keep their
// earlier order.
bool by_name(const CMFCPropertyGridProperty* a, const CMFCPropertyGridProperty* b) {
    return ::lstrcmpiW(a->GetName(), b->GetName()) < 0;
}

// Only plain groups are descended into; any other property is taken as a leaf and its sub-items
// are not visited. A group G holding a, b and a plain group H with c gives a, b, c.
void collect_terminal(CMFCPropertyGridProperty* prop, std::vector<CMFCPropertyGridProperty*>& out) {
    if (!prop->IsPlainGroup()) {
        out.push_back(prop);
        return;
    }
    for (int i = 0; i < prop->GetSubItemsCount(); ++i) collect_terminal(prop->GetSubItem(i), out);
}

}  // namespace

IMPLEMENT_DYNAMIC(CMFCPropertyGridCtrl, CWnd)

BEGIN_MESSAGE_MAP(CMFCPropertyGridCtrl, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_NCDESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_KEYDOWN()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSEWHEEL()
    ON_WM_VSCROLL()
    ON_WM_CANCELMODE()
    ON_WM_CAPTURECHANGED()
    ON_WM_GETDLGCODE()
    ON_WM_SETTINGCHANGE()
    ON_WM_SYSCOLORCHANGE()
    ON_WM_CTLCOLOR()
    ON_WM_MEASUREITEM()
    ON_MESSAGE(WM_SETFONT, &CMFCPropertyGridCtrl::OnSetFontMsg)
    ON_MESSAGE(WM_GETFONT, &CMFCPropertyGridCtrl::OnGetFontMsg)
    ON_MESSAGE(WM_UPDATE_SPIN, &CMFCPropertyGridCtrl::OnUpdateSpin)
    ON_NOTIFY(UDN_DELTAPOS, AFX_PROPLIST_ID_INPLACE, &CMFCPropertyGridCtrl::OnSpinDeltaPos)
    ON_CBN_KILLFOCUS(AFX_PROPLIST_ID_INPLACE, &CMFCPropertyGridCtrl::OnComboKillFocus)
    ON_CBN_SELCHANGE(AFX_PROPLIST_ID_INPLACE, &CMFCPropertyGridCtrl::OnSelectCombo)
    ON_CONTROL(CBN_CLOSEUP, AFX_PROPLIST_ID_INPLACE, &CMFCPropertyGridCtrl::OnComboCloseUp)
    ON_EN_KILLFOCUS(AFX_PROPLIST_ID_INPLACE, &CMFCPropertyGridCtrl::OnEditKillFocus)
END_MESSAGE_MAP()

CMFCPropertyGridCtrl::CMFCPropertyGridCtrl() {
    // Taken here before any window exists; Init and the setting and colour handlers take it again.
    m_clrGray = CMFCVisualManager::GetInstance()->GetPropertyGridGroupColor(this);
}

CMFCPropertyGridCtrl::~CMFCPropertyGridCtrl() {
    // The window first: its children (the in-place controls) belong to the properties.
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this && m_bCreatedWindow) DestroyWindow();
    // Each top-level entry belongs to the grid and is deleted only after its window is gone.
    for (auto* prop : m_lstProps) delete prop;
}

// WS_CHILD is always added; CS_DBLCLKS is needed for the double-click handler to receive messages.
BOOL CMFCPropertyGridCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    register_class_once(grid_class, CS_DBLCLKS, nullptr);
    return CreateEx(0, grid_class, L"", style | WS_CHILD, rect, parent, id);
}

// Safe to call more than once: each child window is created only while its handle is null, whereas
// fonts, colour and layout are refreshed on every call.
void CMFCPropertyGridCtrl::Init() {
    RebuildBoldFont();
    m_clrGray = CMFCVisualManager::GetInstance()->GetPropertyGridGroupColor(this);
    if (m_wndHeader.m_hWnd == nullptr) {
        m_wndHeader.CreateEx(0, WC_HEADERW, L"", WS_CHILD | HDS_HORZ, CRect(0, 0, 0, 0), this, header_id);
        HDITEMW item{};
        item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
        item.fmt = HDF_LEFT;
        item.pszText = const_cast<LPWSTR>(L"Property");
        m_wndHeader.SendMessage(HDM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        item.pszText = const_cast<LPWSTR>(L"Value");
        m_wndHeader.SendMessage(HDM_INSERTITEMW, 1, reinterpret_cast<LPARAM>(&item));
    }
    if (m_wndScrollVert.m_hWnd == nullptr)
        m_wndScrollVert.CreateEx(0, L"SCROLLBAR", L"", WS_CHILD | SBS_VERT, CRect(0, 0, 0, 0), this, scroll_id);
    if (m_ToolTip.m_hWnd == nullptr) {
        m_ToolTip.CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSW, L"", WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                           CRect(0, 0, 0, 0), this, 0);
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // With TTF_IDISHWND and the grid's own handle as uId, the whole client area is one tool;
        // LPSTR_TEXTCALLBACKW makes the tooltip ask for its text each time it shows.
        tool.uFlags = TTF_IDISHWND;
        tool.hwnd = m_hWnd;
        tool.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
        tool.lpszText = LPSTR_TEXTCALLBACKW;
        m_ToolTip.SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    if (m_IPToolTip.m_hWnd == nullptr) m_IPToolTip.Create(this);
    AdjustLayout();
}

int CMFCPropertyGridCtrl::OnCreate(LPCREATESTRUCTW) {
    // The class's default creation runs first; when it fails, no child window is made.
    if (Default() == -1) return -1;
    Init();
    return 0;
}

void CMFCPropertyGridCtrl::OnDestroy() {
    // The in-place edit is dropped without committing its value: the flag is cleared before the
    // controls go.
    if (m_pSel && m_pSel->m_bInPlaceEdit) {
        m_pSel->m_bInPlaceEdit = FALSE;
        m_pSel->DestroyInPlaceControls();
    }
    m_IPToolTip.Deactivate();
    if (m_ToolTip.m_hWnd) m_ToolTip.DestroyWindow();
    if (m_IPToolTip.m_hWnd) m_IPToolTip.DestroyWindow();
    Default();
}

void CMFCPropertyGridCtrl::OnNcDestroy() { CWnd::OnNcDestroy(); }

HFONT CMFCPropertyGridCtrl::GetRegularFont() const noexcept {
    // Order of fallback: the font set by WM_SETFONT, then the shared regular font, then the stock
    // GUI font.
    if (m_hFont) return m_hFont;
    const CFont& regular = GetGlobalData()->fontRegular;
    return static_cast<HFONT>(regular.m_hObject ? regular.m_hObject : ::GetStockObject(DEFAULT_GUI_FONT));
}

COLORREF CMFCPropertyGridCtrl::GetGroupColor() const noexcept {
    // A custom group colour wins, then the visual manager's colour cached in m_clrGray, then a
    // fresh query.
    if (m_clrGroupBackground != no_color) return m_clrGroupBackground;
    if (m_clrGray != no_color) return m_clrGray;
    return CMFCVisualManager::GetInstance()->GetPropertyGridGroupColor(const_cast<CMFCPropertyGridCtrl*>(this));
}

COLORREF CMFCPropertyGridCtrl::GetTextColor() const noexcept {
    return m_clrText != no_color ? m_clrText : GetGlobalData()->clrWindowText;
}

void CMFCPropertyGridCtrl::RebuildBoldFont() {
    LOGFONTW font{};
    ::GetObjectW(GetRegularFont(), sizeof font, &font);
    font.lfWeight = FW_BOLD;
    m_fntBold.DeleteObject();
    m_fntBold.CreateFontIndirect(&font);
    if (m_hWnd) {
        HDC dc = ::GetDC(m_hWnd);
        select_scope scope(dc, GetRegularFont());
        TEXTMETRICW tm{};
        ::GetTextMetricsW(dc, &tm);
        ::ReleaseDC(m_hWnd, dc);
        // Row height is the regular font's height plus 4 pixels; a 16-pixel font gives 20-pixel
        // rows. Without a window the old height stays.
        m_nRowHeight = tm.tmHeight + 4;
    }
}

void CMFCPropertyGridCtrl::RebuildBackgroundBrush() {
    m_brBackground.DeleteObject();
    // With no custom background colour the brush is left empty.
    if (m_clrBackground != no_color) m_brBackground.CreateSolidBrush(m_clrBackground);
}

LRESULT CMFCPropertyGridCtrl::OnSetFontMsg(WPARAM wParam, LPARAM lParam) {
    // A null handle falls back to GetRegularFont's defaults; a nonzero low word of lParam asks for
    // a repaint, as WM_SETFONT defines.
    m_hFont = reinterpret_cast<HFONT>(wParam);
    RebuildBoldFont();
    AdjustLayout();
    if (LOWORD(lParam)) Invalidate();
    return 0;
}

LRESULT CMFCPropertyGridCtrl::OnGetFontMsg(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(GetRegularFont()); }

void CMFCPropertyGridCtrl::OnSettingChange(UINT, LPCWSTR) {
    Default();
    // The shared fonts and colours are refreshed first, because the group colour, bold font and
    // row height are derived from them.
    GetGlobalData()->UpdateFonts();
    GetGlobalData()->UpdateSysColors();
    m_clrGray = CMFCVisualManager::GetInstance()->GetPropertyGridGroupColor(this);
    RebuildBoldFont();
    AdjustLayout();
}

void CMFCPropertyGridCtrl::OnSysColorChange() {
    Default();
    GetGlobalData()->UpdateSysColors();
    m_clrGray = CMFCVisualManager::GetInstance()->GetPropertyGridGroupColor(this);
    Invalidate();
}

int CMFCPropertyGridCtrl::AddProperty(CMFCPropertyGridProperty* prop, BOOL redraw, BOOL adjustLayout) {
    // A null or already-owned property gives -1 and stays the caller's; otherwise the result is
    // the new entry's index.
    if (prop == nullptr) return -1;
    // A property that this or another grid owns, as an entry or a sub-item, stays theirs.
    if (prop->m_pWndList || prop->m_pParent) return -1;
    m_lstProps.push_back(prop);
    prop->SetOwnerList(this);
    // In alphabetic order the new leaves are merged in (the order stays that of one sort);
    // otherwise the leaf list waits until alphabetic order needs it.
    if (m_bAlphabeticMode && m_bTerminalListSorted) {
        std::vector<CMFCPropertyGridProperty*> added;
        collect_terminal(prop, added);
        std::stable_sort(added.begin(), added.end(), by_name);
        size_t middle = m_lstTerminalProps.size();
        m_lstTerminalProps.insert(m_lstTerminalProps.end(), added.begin(), added.end());
        std::inplace_merge(m_lstTerminalProps.begin(), m_lstTerminalProps.begin() + static_cast<std::ptrdiff_t>(middle),
                           m_lstTerminalProps.end(), by_name);
    } else {
        m_bTerminalListSorted = false;
    }
    // Without a window the property is only recorded; layout waits until one exists.
    if (m_hWnd == nullptr) return static_cast<int>(m_lstProps.size()) - 1;
    // AppendToLayout adds the new rows without a full pass; when it cannot, the whole layout is
    // redone. With adjustLayout false, redraw only repaints.
    if (adjustLayout && !AppendToLayout(prop, redraw)) {
        AdjustLayout();
    } else if (redraw && !adjustLayout) {
        Invalidate();
    }
    return static_cast<int>(m_lstProps.size()) - 1;
}

void CMFCPropertyGridCtrl::RemoveAll() {
    EndEditItem(FALSE);
    // Selection and lists are emptied before the owner is told, so a callback from
    // OnChangeSelection sees an empty grid.
    CMFCPropertyGridProperty* old = std::exchange(m_pSel, nullptr);
    m_pAccProp = nullptr;
    auto props = std::move(m_lstProps);
    // A moved-from vector is valid but unspecified, hence the clear.
    m_lstProps.clear();
    m_lstTerminalProps.clear();
    // An empty leaf list counts as sorted, so AddProperty can merge into it straight away.
    m_bTerminalListSorted = true;
    m_lstShownRows.clear();
    m_lstShownRowEntries.clear();
    // The owner, told that nothing is selected any more, may delete the grid or destroy its
    // window. The properties go all the same; their clean-up then leaves the grid out.
    grid_watch grid(*this);
    if (old) OnChangeSelection(nullptr, old);
    const bool alive = grid.alive();
    for (auto* prop : props) {
        if (!alive) prop->SetOwnerList(nullptr);
        delete prop;
    }
    if (alive && m_hWnd) {
        AdjustLayout();
        Invalidate();
    }
}

CMFCPropertyGridProperty* CMFCPropertyGridCtrl::GetProperty(int index) const {
    // Any index outside [0, count), negatives included, gives null.
    return index >= 0 && index < GetPropertyCount() ? m_lstProps[static_cast<size_t>(index)] : nullptr;
}

// Though const, this refills the cached leaf list and its flag.
void CMFCPropertyGridCtrl::RebuildTerminalList() const {
    m_lstTerminalProps.clear();
    for (auto* prop : m_lstProps) collect_terminal(prop, m_lstTerminalProps);
    std::stable_sort(m_lstTerminalProps.begin(), m_lstTerminalProps.end(), by_name);
    m_bTerminalListSorted = true;
}

const std::vector<CMFCPropertyGridProperty*>& CMFCPropertyGridCtrl::DisplayedList() const {
    // Hierarchical mode shows the top-level entries; alphabetic mode shows the flat leaf list,
    // sorting it only when a change has marked it unsorted.
    if (!m_bAlphabeticMode) return m_lstProps;
    if (!m_bTerminalListSorted) RebuildTerminalList();
    return m_lstTerminalProps;
}

void CMFCPropertyGridCtrl::SetCustomColors(COLORREF background, COLORREF text, COLORREF groupBackground,
                                           COLORREF groupText, COLORREF descriptionBackground,
                                           COLORREF descriptionText, COLORREF line) {
    m_clrBackground = background;
    m_clrText = text;
    m_clrGroupBackground = groupBackground;
    m_clrGroupText = groupText;
    m_clrDescriptionBackground = descriptionBackground;
    m_clrDescriptionText = descriptionText;
    m_clrLine = line;
    // Painting uses the brush, so it is rebuilt together with the colours; no_color in a slot
    // means that slot's default.
    RebuildBackgroundBrush();
    if (m_hWnd) Invalidate();
}

void CMFCPropertyGridCtrl::GetCustomColors(COLORREF& background, COLORREF& text, COLORREF& groupBackground,
                                           COLORREF& groupText, COLORREF& descriptionBackground,
                                           COLORREF& descriptionText, COLORREF& line) const {
    background = m_clrBackground;
    text = m_clrText;
    groupBackground = m_clrGroupBackground;
    groupText = m_clrGroupText;
    descriptionBackground = m_clrDescriptionBackground;
    descriptionText = m_clrDescriptionText;
    line = m_clrLine;
}

void CMFCPropertyGridCtrl::SetAlphabeticMode(BOOL alphabetic) {
    if (m_bAlphabeticMode == alphabetic) return;
    // Any in-place edit ends without committing, and the scroll returns to the top because the
    // rows change in number and order.
    EndEditItem(FALSE);
    m_bAlphabeticMode = alphabetic;
    m_nVertScrollOffset = 0;
    if (m_hWnd) {
        AdjustLayout();
        Invalidate();
    }
}

void CMFCPropertyGridCtrl::SetVSDotNetLook(BOOL set) {
    m_bVSDotNetLook = set;
    if (m_hWnd) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
}

void CMFCPropertyGridCtrl::SetGroupNameFullWidth(BOOL set, BOOL redraw) {
    m_bGroupNameFullWidth = set;
    if (redraw && m_hWnd) Invalidate();
}

void CMFCPropertyGridCtrl::MarkModifiedProperties(BOOL mark, BOOL redraw) {
    m_bMarkModifiedProperties = mark;
    if (redraw && m_hWnd) Invalidate();
}

void CMFCPropertyGridCtrl::EnableHeaderCtrl(BOOL enable, LPCWSTR left, LPCWSTR right) {
    m_bHeaderCtrl = enable;
    if (m_wndHeader.m_hWnd) {
        HDITEMW item{};
        item.mask = HDI_TEXT;
        // Null texts become empty; the flag itself takes effect at the next layout.
        item.pszText = const_cast<LPWSTR>(left ? left : L"");
        m_wndHeader.SendMessage(HDM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        item.pszText = const_cast<LPWSTR>(right ? right : L"");
        m_wndHeader.SendMessage(HDM_SETITEMW, 1, reinterpret_cast<LPARAM>(&item));
    }
    if (m_hWnd) AdjustLayout();
}

void CMFCPropertyGridCtrl::SetCurSel(CMFCPropertyGridProperty* prop, BOOL redraw) {
    CMFCPropertyGridProperty* old = m_pSel;
    // Selecting the current property again does nothing, so OnChangeSelection is not called.
    if (old == prop) return;
    m_pSel = prop;
    m_pAccProp = prop;
    // A derived grid tells its owner, who may take the grid or the two properties away.
    grid_watch grid(*this);
    // The watches tell, after the callback, whether the grid and each property still exist; only
    // survivors are repainted.
    property_watch was(old), now(prop);
    OnChangeSelection(prop, old);
    if (!grid.alive() || !redraw || m_hWnd == nullptr) return;
    if (was.alive()) InvalidateRect(&old->m_Rect);
    if (now.alive()) InvalidateRect(&prop->m_Rect);
    UpdateWindow();
}

// Does nothing here; a hook for derived grids.
void CMFCPropertyGridCtrl::OnChangeSelection(CMFCPropertyGridProperty*, CMFCPropertyGridProperty*) {}

HRESULT CMFCPropertyGridCtrl::get_accState(VARIANT child, VARIANT* state) {
    if (state == nullptr) return E_INVALIDARG;
    state->vt = VT_I4;
    // The grid itself reports state 0; any other child id describes m_pAccProp, whatever its
    // number.
    if (child.vt == VT_I4 && child.lVal == CHILDID_SELF) {
        state->lVal = 0;
        return S_OK;
    }
    LONG value = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_SELECTABLE;
    if (m_pAccProp) {
        if (m_pAccProp == m_pSel) value |= STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED;
        // A disabled property or a plain group reads as read-only.
        if (!m_pAccProp->m_bEnabled || m_pAccProp->IsPlainGroup()) value |= STATE_SYSTEM_READONLY;
    }
    state->lVal = value;
    return S_OK;
}

void CMFCPropertyGridCtrl::OnSetFocus(CWnd*) {
    Default();
    m_bFocused = TRUE;
    if (m_pSel) m_pSel->Redraw();
}

void CMFCPropertyGridCtrl::OnKillFocus(CWnd* next) {
    Default();
    // Focus moving to the grid itself or one of its children, such as an in-place editor, leaves
    // focus state and editing untouched.
    if (next && (next->m_hWnd == m_hWnd || ::IsChild(m_hWnd, next->m_hWnd))) return;
    m_bFocused = FALSE;
    m_IPToolTip.Deactivate();
    if (m_pSel && m_pSel->m_bInPlaceEdit) {
        grid_watch grid(*this);
        // EndEditItem(TRUE) commits the edit; when it fails or the grid is gone, nothing more is
        // done.
        if (!EndEditItem(TRUE) || !grid.alive()) return;
    }
    if (m_pSel) m_pSel->Redraw();
}
