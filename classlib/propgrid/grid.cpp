#include "classlib/propgrid/grid.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <oleacc.h>

#include "classlib/global_data.h"
#include "classlib/propgrid/visual_manager.h"

const UINT AFX_WM_PROPERTY_CHANGED = ::RegisterWindowMessageW(L"ClasslibPropertyGridPropertyChanged");

namespace {

constexpr wchar_t grid_class[] = L"ClasslibPropertyGrid";
constexpr wchar_t tip_class[] = L"ClasslibPropertyGridTip";
constexpr UINT WM_UPDATE_SPIN = WM_USER + 101;
constexpr int header_id = 1;
constexpr int scroll_id = 2;
constexpr COLORREF no_color = static_cast<COLORREF>(-1);

void register_class_once(const wchar_t* name, UINT style, HBRUSH background) {
    WNDCLASSW wc{};
    HINSTANCE module = ::GetModuleHandleW(nullptr);
    if (::GetClassInfoW(module, name, &wc)) return;
    wc.style = style;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = module;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    ::RegisterClassW(&wc);
}

// Selects a GDI object into a device context for a scope.
class select_scope {
public:
    select_scope(HDC dc, HGDIOBJ object) noexcept : dc_(dc), old_(object ? ::SelectObject(dc, object) : nullptr) {}
    ~select_scope() {
        if (old_) ::SelectObject(dc_, old_);
    }
    select_scope(const select_scope&) = delete;
    select_scope& operator=(const select_scope&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

int text_width(HDC dc, HFONT font, const CString& text) {
    select_scope scope(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text, text.GetLength(), &size);
    return size.cx;
}

void collect_shown(const std::vector<CMFCPropertyGridProperty*>& list, std::vector<CMFCPropertyGridProperty*>& out) {
    for (auto* prop : list) {
        if (prop->GetRect().IsRectEmpty()) continue;
        out.push_back(prop);
        std::vector<CMFCPropertyGridProperty*> subs;
        for (int i = 0; i < prop->GetSubItemsCount(); ++i) subs.push_back(prop->GetSubItem(i));
        collect_shown(subs, out);
    }
}

void collect_terminal(CMFCPropertyGridProperty* prop, std::vector<CMFCPropertyGridProperty*>& out) {
    if (!prop->IsPlainGroup()) {
        out.push_back(prop);
        return;
    }
    for (int i = 0; i < prop->GetSubItemsCount(); ++i) collect_terminal(prop->GetSubItem(i), out);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// In-place tip

IMPLEMENT_DYNAMIC(CMFCPropertyGridToolTipCtrl, CWnd)

BEGIN_MESSAGE_MAP(CMFCPropertyGridToolTipCtrl, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CMFCPropertyGridToolTipCtrl::Create(CWnd* parent) {
    register_class_once(tip_class, CS_SAVEBITS, reinterpret_cast<HBRUSH>(COLOR_INFOBK + 1));
    return CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, tip_class, L"", WS_POPUP | WS_BORDER, CRect(0, 0, 0, 0),
                    parent, 0);
}

void CMFCPropertyGridToolTipCtrl::Track(CRect rect, const CString& text, HFONT font) {
    if (m_hWnd == nullptr) return;
    m_strText = text;
    m_hFont = font;
    HDC dc = ::GetDC(m_hWnd);
    int width = text_width(dc, font, text) + 8;
    ::ReleaseDC(m_hWnd, dc);
    rect.right = std::max(rect.right, rect.left + width);
    SetWindowPos(&CWnd::wndTopMost, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Invalidate();
}

void CMFCPropertyGridToolTipCtrl::Deactivate() {
    m_strText.Empty();
    if (m_hWnd && IsWindowVisible()) ShowWindow(SW_HIDE);
}

void CMFCPropertyGridToolTipCtrl::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    CRect client;
    GetClientRect(client);
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_INFOBK));
    select_scope font(dc, m_hFont);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_INFOTEXT));
    client.DeflateRect(3, 0);
    ::DrawTextW(dc, m_strText, m_strText.GetLength(), &client, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::EndPaint(m_hWnd, &ps);
}

// ---------------------------------------------------------------------------------------
// Grid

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
    m_clrGray = CMFCVisualManager::GetInstance()->GetPropertyGridGroupColor(this);
}

CMFCPropertyGridCtrl::~CMFCPropertyGridCtrl() {
    // The window first: its children (the in-place controls) belong to the properties.
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this && m_bCreatedWindow) DestroyWindow();
    for (auto* prop : m_lstProps) delete prop;
}

BOOL CMFCPropertyGridCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    register_class_once(grid_class, CS_DBLCLKS, nullptr);
    return CreateEx(0, grid_class, L"", style | WS_CHILD, rect, parent, id);
}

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
    if (Default() == -1) return -1;
    Init();
    return 0;
}

void CMFCPropertyGridCtrl::OnDestroy() {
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
    if (m_hFont) return m_hFont;
    const CFont& regular = GetGlobalData()->fontRegular;
    return static_cast<HFONT>(regular.m_hObject ? regular.m_hObject : ::GetStockObject(DEFAULT_GUI_FONT));
}

COLORREF CMFCPropertyGridCtrl::GetGroupColor() const noexcept {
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
        m_nRowHeight = tm.tmHeight + 4;
    }
}

void CMFCPropertyGridCtrl::RebuildBackgroundBrush() {
    m_brBackground.DeleteObject();
    if (m_clrBackground != no_color) m_brBackground.CreateSolidBrush(m_clrBackground);
}

LRESULT CMFCPropertyGridCtrl::OnSetFontMsg(WPARAM wParam, LPARAM lParam) {
    m_hFont = reinterpret_cast<HFONT>(wParam);
    RebuildBoldFont();
    AdjustLayout();
    if (LOWORD(lParam)) Invalidate();
    return 0;
}

LRESULT CMFCPropertyGridCtrl::OnGetFontMsg(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(GetRegularFont()); }

void CMFCPropertyGridCtrl::OnSettingChange(UINT, LPCWSTR) {
    Default();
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
    if (prop == nullptr) return -1;
    if (std::find(m_lstProps.begin(), m_lstProps.end(), prop) != m_lstProps.end() || prop->m_pParent) return -1;
    m_lstProps.push_back(prop);
    prop->SetOwnerList(this);
    RebuildTerminalList();
    if (adjustLayout && m_hWnd) AdjustLayout();
    if (redraw && m_hWnd) Invalidate();
    return static_cast<int>(m_lstProps.size()) - 1;
}

void CMFCPropertyGridCtrl::RemoveAll() {
    EndEditItem(FALSE);
    CMFCPropertyGridProperty* old = std::exchange(m_pSel, nullptr);
    m_pAccProp = nullptr;
    auto props = std::move(m_lstProps);
    m_lstProps.clear();
    m_lstTerminalProps.clear();
    if (old) OnChangeSelection(nullptr, old);
    for (auto* prop : props) delete prop;
    if (m_hWnd) {
        AdjustLayout();
        Invalidate();
    }
}

CMFCPropertyGridProperty* CMFCPropertyGridCtrl::GetProperty(int index) const {
    return index >= 0 && index < GetPropertyCount() ? m_lstProps[static_cast<size_t>(index)] : nullptr;
}

void CMFCPropertyGridCtrl::RebuildTerminalList() {
    m_lstTerminalProps.clear();
    for (auto* prop : m_lstProps) collect_terminal(prop, m_lstTerminalProps);
    std::stable_sort(m_lstTerminalProps.begin(), m_lstTerminalProps.end(),
                     [](auto* a, auto* b) { return ::lstrcmpiW(a->GetName(), b->GetName()) < 0; });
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
        item.pszText = const_cast<LPWSTR>(left ? left : L"");
        m_wndHeader.SendMessage(HDM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        item.pszText = const_cast<LPWSTR>(right ? right : L"");
        m_wndHeader.SendMessage(HDM_SETITEMW, 1, reinterpret_cast<LPARAM>(&item));
    }
    if (m_hWnd) AdjustLayout();
}

void CMFCPropertyGridCtrl::SetLeftColumnWidth(int width) {
    m_nLeftColumnWidth = width;
    if (m_hWnd) AdjustLayout();
}

int CMFCPropertyGridCtrl::IndentOf(const CMFCPropertyGridProperty* prop) const noexcept {
    int level = 0;
    if (m_bAlphabeticMode) {
        for (auto* p = prop->m_pParent; p && !p->IsPlainGroup(); p = p->m_pParent) ++level;
    } else {
        level = prop->GetHierarchyLevel();
    }
    return (level + 1) * m_nRowHeight;
}

CRect CMFCPropertyGridCtrl::NameRect(const CMFCPropertyGridProperty* prop) const noexcept {
    CRect rect = prop->m_Rect;
    rect.left += IndentOf(prop);
    if (!prop->IsPlainGroup() || !m_bGroupNameFullWidth)
        rect.right = std::max<LONG>(rect.left, m_rectList.left + m_nLeftColumnWidth);
    return rect;
}

CRect CMFCPropertyGridCtrl::ValueRect(const CMFCPropertyGridProperty* prop) const noexcept {
    CRect rect = prop->m_Rect;
    rect.left = m_rectList.left + m_nLeftColumnWidth + 1;
    return rect;
}

void CMFCPropertyGridProperty::Reposition(int& y, BOOL shown) {
    CMFCPropertyGridCtrl* grid = m_pWndList;
    bool in_list = !grid->m_bAlphabeticMode || !IsPlainGroup();
    if (shown && m_bVisible && in_list) {
        m_Rect.SetRect(grid->m_rectList.left, y, grid->m_rectList.right, y + grid->m_nRowHeight);
        y += grid->m_nRowHeight;
    } else {
        m_Rect.SetRect(0, 0, 0, 0);
    }
    m_rectButton.SetRect(0, 0, 0, 0);
    if (!m_Rect.IsRectEmpty() && (m_dwFlags & (AFX_PROP_HAS_LIST | AFX_PROP_HAS_BUTTON))) {
        m_rectButton = m_Rect;
        m_rectButton.left = m_rectButton.right - m_Rect.Height();
    }
    BOOL children = shown && m_bVisible && m_bExpanded && (in_list || !grid->m_bAlphabeticMode);
    for (auto* sub : m_lstSubItems) sub->Reposition(y, children);
}

void CMFCPropertyGridCtrl::ReposProperties() {
    int y = m_rectList.top - m_nVertScrollOffset * m_nRowHeight;
    if (m_bAlphabeticMode) {
        for (auto* prop : m_lstProps) {
            int ignored = 0;
            prop->Reposition(ignored, FALSE);  // groups and everything else off first
        }
        for (auto* prop : m_lstTerminalProps) prop->Reposition(y, TRUE);
    } else {
        for (auto* prop : m_lstProps) prop->Reposition(y, TRUE);
    }
}

std::vector<CMFCPropertyGridProperty*> CMFCPropertyGridCtrl::ShownRows() const {
    std::vector<CMFCPropertyGridProperty*> rows;
    collect_shown(DisplayedList(), rows);
    return rows;
}

void CMFCPropertyGridCtrl::AdjustLayout() {
    if (m_hWnd == nullptr) return;
    if (m_nRowHeight == 0) RebuildBoldFont();
    CRect client;
    GetClientRect(client);
    m_nHeaderHeight = 0;
    if (m_bHeaderCtrl && m_wndHeader.m_hWnd) {
        m_nHeaderHeight = m_nRowHeight + 4;
        m_wndHeader.SetWindowPos(nullptr, client.left, client.top, client.Width(), m_nHeaderHeight,
                                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        HDITEMW item{};
        item.mask = HDI_WIDTH;
        item.cxy = m_nLeftColumnWidth;
        m_wndHeader.SendMessage(HDM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        item.cxy = std::max(0, client.Width() - m_nLeftColumnWidth);
        m_wndHeader.SendMessage(HDM_SETITEMW, 1, reinterpret_cast<LPARAM>(&item));
    } else if (m_wndHeader.m_hWnd) {
        m_wndHeader.ShowWindow(SW_HIDE);
    }
    m_rectList = client;
    m_rectList.top += m_nHeaderHeight;

    // Rows first at full width, to learn whether they need the scroll bar.
    int offset = m_nVertScrollOffset;
    m_nVertScrollOffset = 0;
    ReposProperties();
    int total = static_cast<int>(ShownRows().size());
    int page = m_nRowHeight > 0 ? m_rectList.Height() / m_nRowHeight : 0;
    if (total > page && page > 0) {
        int bar = ::GetSystemMetrics(SM_CXVSCROLL);
        m_rectList.right = std::max(m_rectList.left, m_rectList.right - bar);
        m_nVertScrollTotal = total;
        m_nVertScrollPage = page;
        m_nVertScrollOffset = std::clamp(offset, 0, total - page + 1);
        if (m_wndScrollVert.m_hWnd) {
            m_wndScrollVert.SetWindowPos(nullptr, m_rectList.right, m_rectList.top, bar, m_rectList.Height(),
                                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
            SCROLLINFO info{sizeof info, SIF_ALL, 0, total, static_cast<UINT>(page), m_nVertScrollOffset, 0};
            m_wndScrollVert.SetScrollInfo(SB_CTL, &info, TRUE);
        }
    } else {
        m_nVertScrollTotal = 0;
        m_nVertScrollPage = 0;
        if (m_wndScrollVert.m_hWnd) m_wndScrollVert.ShowWindow(SW_HIDE);
    }
    ReposProperties();
    if (m_pSel && m_pSel->m_bInPlaceEdit && m_pSel->m_pWndInPlace) {
        CRect edit, spin;
        m_pSel->AdjustInPlaceEditRect(edit, spin);
        m_pSel->m_pWndInPlace->MoveWindow(edit.left, edit.top, edit.Width(),
                                          m_pSel->m_pWndCombo ? 200 : edit.Height());
        if (m_pSel->m_pWndSpin) m_pSel->m_pWndSpin->MoveWindow(spin);
    }
    Invalidate();
}

void CMFCPropertyGridCtrl::SetScrollOffset(int offset) {
    if (m_nVertScrollTotal == 0) return;
    offset = std::clamp(offset, 0, m_nVertScrollTotal - m_nVertScrollPage + 1);
    if (offset == m_nVertScrollOffset) return;
    EndEditItem(TRUE);
    m_IPToolTip.Deactivate();
    int old = std::exchange(m_nVertScrollOffset, offset);
    m_wndScrollVert.SetScrollPos(SB_CTL, offset, TRUE);
    ReposProperties();
    ::ScrollWindowEx(m_hWnd, 0, (old - offset) * m_nRowHeight, &m_rectList, &m_rectList, nullptr, nullptr,
                     SW_INVALIDATE | SW_ERASE);
    UpdateWindow();
}

void CMFCPropertyGridCtrl::OnVScroll(UINT code, UINT, CWnd*) {
    SCROLLINFO info{};
    m_wndScrollVert.GetScrollInfo(SB_CTL, &info, SIF_ALL);
    int offset = m_nVertScrollOffset;
    switch (code) {
    case SB_LINEUP: --offset; break;
    case SB_LINEDOWN: ++offset; break;
    case SB_PAGEUP: offset -= std::max(1, m_nVertScrollPage); break;
    case SB_PAGEDOWN: offset += std::max(1, m_nVertScrollPage); break;
    case SB_TOP: offset = 0; break;
    case SB_BOTTOM: offset = m_nVertScrollTotal; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: offset = info.nTrackPos; break;
    default: return;
    }
    SetScrollOffset(offset);
}

BOOL CMFCPropertyGridCtrl::OnMouseWheel(UINT, short delta, CPoint) {
    if (m_nVertScrollTotal == 0) return FALSE;
    SetScrollOffset(m_nVertScrollOffset - delta / WHEEL_DELTA * 3);
    return TRUE;
}

void CMFCPropertyGridCtrl::OnSize(UINT, int, int) {
    Default();
    EndEditItem(FALSE);
    AdjustLayout();
}

void CMFCPropertyGridCtrl::OnPaint() {
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    CDC dc;
    dc.Attach(hdc);
    select_scope font(hdc, GetRegularFont());
    CRect client;
    GetClientRect(client);
    HBRUSH background = m_brBackground.m_hObject ? static_cast<HBRUSH>(m_brBackground.m_hObject)
                                                 : ::GetSysColorBrush(COLOR_WINDOW);
    ::FillRect(hdc, &client, background);
    int saved = ::SaveDC(hdc);
    ::IntersectClipRect(hdc, m_rectList.left, m_rectList.top, m_rectList.right, m_rectList.bottom);
    ::SetBkMode(hdc, TRANSPARENT);
    for (auto* prop : DisplayedList()) OnDrawProperty(&dc, prop);
    // The divider between the columns.
    CRect divider(m_rectList.left + m_nLeftColumnWidth, m_rectList.top, m_rectList.left + m_nLeftColumnWidth + 1,
                  m_rectList.bottom);
    dc.FillSolidRect(divider, m_clrLine != no_color ? m_clrLine : GetGroupColor());
    ::RestoreDC(hdc, saved);
    dc.Detach();
    ::EndPaint(m_hWnd, &ps);
}

int CMFCPropertyGridCtrl::OnDrawProperty(CDC* dc, CMFCPropertyGridProperty* prop) {
    if (prop == nullptr) return FALSE;
    CRect row = prop->m_Rect;
    CRect visible;
    if (!row.IsRectEmpty() && visible.IntersectRect(row, m_rectList)) {
        HFONT regular = GetRegularFont();
        bool group = prop->IsPlainGroup();
        COLORREF group_color = GetGroupColor();
        if (group) {
            CRect fill = row;
            dc->FillSolidRect(fill, group_color);
        } else if (m_bVSDotNetLook) {
            CRect gutter(row.left, row.top, row.left + IndentOf(prop) - (prop->m_lstSubItems.empty() ? 0 : m_nRowHeight), row.bottom);
            if (gutter.right > gutter.left) dc->FillSolidRect(gutter, group_color);
        }
        if (!prop->m_lstSubItems.empty()) {
            int box_left = row.left + IndentOf(prop) - m_nRowHeight;
            prop->OnDrawExpandBox(dc, CRect(box_left, row.top, box_left + m_nRowHeight, row.bottom), prop->m_bExpanded);
        }
        CRect name = NameRect(prop);
        bool selected = prop == m_pSel;
        if (selected && !group) {
            bool focused = ::GetFocus() == m_hWnd || ::IsChild(m_hWnd, ::GetFocus());
            dc->FillSolidRect(name, ::GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        }
        COLORREF text = !prop->m_bEnabled ? ::GetSysColor(COLOR_GRAYTEXT)
                        : selected && !group ? ::GetSysColor(::GetFocus() == m_hWnd ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT)
                        : group ? (m_clrGroupText != no_color ? m_clrGroupText
                                                              : CMFCVisualManager::GetInstance()->GetPropertyGridGroupTextColor(this))
                                : GetTextColor();
        dc->SetTextColor(text);
        {
            select_scope font(*dc, group || (m_bMarkModifiedProperties && prop->m_bIsModified) ? GetBoldFont() : regular);
            prop->OnDrawName(dc, name);
        }
        if (!group) {
            CRect value = ValueRect(prop);
            dc->SetTextColor(prop->m_bEnabled ? GetTextColor() : ::GetSysColor(COLOR_GRAYTEXT));
            select_scope font(*dc, m_bMarkModifiedProperties && prop->m_bIsModified ? GetBoldFont() : regular);
            prop->OnDrawValue(dc, value);
            if (selected && !prop->m_rectButton.IsRectEmpty()) prop->OnDrawButton(dc, prop->m_rectButton);
        }
        CRect line(row.left, row.bottom - 1, row.right, row.bottom);
        if (!group) line.left = row.left + IndentOf(prop);
        dc->FillSolidRect(line, m_clrLine != no_color ? m_clrLine : group_color);
    }
    if (prop->m_bExpanded)
        for (auto* sub : prop->m_lstSubItems) OnDrawProperty(dc, sub);
    return TRUE;
}

CMFCPropertyGridProperty* CMFCPropertyGridCtrl::HitTest(CPoint point, CMFCPropertyGridProperty::ClickArea* area) const {
    if (!m_rectList.PtInRect(point)) return nullptr;
    for (auto* prop : ShownRows()) {
        if (!prop->m_Rect.PtInRect(point)) continue;
        if (area) {
            int indent = IndentOf(prop);
            if (!prop->m_lstSubItems.empty() && point.x >= prop->m_Rect.left + indent - m_nRowHeight &&
                point.x < prop->m_Rect.left + indent)
                *area = CMFCPropertyGridProperty::ClickExpandBox;
            else if (prop->IsPlainGroup() || point.x < m_rectList.left + m_nLeftColumnWidth)
                *area = CMFCPropertyGridProperty::ClickName;
            else
                *area = CMFCPropertyGridProperty::ClickValue;
        }
        return prop;
    }
    return nullptr;
}

void CMFCPropertyGridCtrl::SetCurSel(CMFCPropertyGridProperty* prop, BOOL redraw) {
    CMFCPropertyGridProperty* old = m_pSel;
    if (old == prop) return;
    m_pSel = prop;
    m_pAccProp = prop;
    OnChangeSelection(prop, old);
    if (redraw && m_hWnd) {
        if (old) InvalidateRect(&old->m_Rect);
        if (prop) InvalidateRect(&prop->m_Rect);
        UpdateWindow();
    }
}

void CMFCPropertyGridCtrl::OnChangeSelection(CMFCPropertyGridProperty*, CMFCPropertyGridProperty*) {}

void CMFCPropertyGridCtrl::EnsureVisible(CMFCPropertyGridProperty* prop, BOOL expandParents) {
    if (prop == nullptr || m_hWnd == nullptr) return;
    if (expandParents) {
        bool changed = false;
        for (auto* p = prop->m_pParent; p; p = p->m_pParent)
            if (!p->m_bExpanded) p->m_bExpanded = TRUE, changed = true;
        if (changed) AdjustLayout();
    }
    if (prop->m_Rect.IsRectEmpty() || m_nVertScrollTotal == 0) return;
    if (prop->m_Rect.top < m_rectList.top)
        SetScrollOffset(m_nVertScrollOffset - (m_rectList.top - prop->m_Rect.top + m_nRowHeight - 1) / m_nRowHeight);
    else if (prop->m_Rect.bottom > m_rectList.bottom)
        SetScrollOffset(m_nVertScrollOffset + (prop->m_Rect.bottom - m_rectList.bottom + m_nRowHeight - 1) / m_nRowHeight);
}

void CMFCPropertyGridCtrl::ExpandAll(BOOL expand) {
    struct walker {
        static void run(CMFCPropertyGridProperty* p, BOOL e) {
            if (p->GetSubItemsCount() > 0) p->m_bExpanded = e;
            for (auto* sub : p->m_lstSubItems) run(sub, e);
        }
    };
    for (auto* prop : m_lstProps) walker::run(prop, expand);
    if (m_hWnd) AdjustLayout();
}

BOOL CMFCPropertyGridCtrl::EditItem(CMFCPropertyGridProperty* prop, LPPOINT clickPoint) {
    if (prop == nullptr || !prop->m_bEnabled) return FALSE;
    return StartEditItem(prop, clickPoint);
}

BOOL CMFCPropertyGridCtrl::StartEditItem(CMFCPropertyGridProperty* prop, LPPOINT clickPoint) {
    if (!EndEditItem(TRUE)) return FALSE;
    if (prop->IsPlainGroup()) return FALSE;
    if (!prop->OnEdit(clickPoint)) return TRUE;
    prop->Redraw();
    SetCurSel(prop);
    SetCapture();
    return TRUE;
}

BOOL CMFCPropertyGridCtrl::EndEditItem(BOOL updateValue) {
    if (m_pSel == nullptr || !m_pSel->m_bInPlaceEdit) return TRUE;
    CMFCPropertyGridProperty* prop = m_pSel;
    if (updateValue && (!ValidateItemData(prop) || !prop->OnUpdateValue())) return FALSE;
    if (!prop->OnEndEdit()) return FALSE;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    prop->Redraw();
    return TRUE;
}

void CMFCPropertyGridCtrl::OnPropertyChanged(CMFCPropertyGridProperty* prop) const {
    prop->SetModifiedFlag();
    if (CWnd* owner = GetOwner())
        owner->SendMessage(AFX_WM_PROPERTY_CHANGED, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(prop));
}

void CMFCPropertyGridCtrl::OnClickButton(CPoint point) {
    if (m_pSel == nullptr) return;
    HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    ClickSelectionButton(point);
    ::SetCursor(old);
}

void CMFCPropertyGridCtrl::ClickSelectionButton(CPoint point) {
    CMFCPropertyGridProperty* prop = m_pSel;
    if (prop == nullptr || !prop->OnUpdateValue()) return;
    CString before = prop->FormatProperty();
    prop->OnClickButton(point);
    if (m_pSel == prop && prop->FormatProperty() != before) OnPropertyChanged(prop);
}

void CMFCPropertyGridCtrl::UpdateColor(COLORREF color) {
    if (auto* prop = DYNAMIC_DOWNCAST(CMFCPropertyGridColorProperty, m_pSel)) {
        COLORREF before = prop->GetColor();
        prop->SetColor(color);
        if (before != color) OnPropertyChanged(prop);
    }
}

HRESULT CMFCPropertyGridCtrl::get_accState(VARIANT child, VARIANT* state) {
    if (state == nullptr) return E_INVALIDARG;
    state->vt = VT_I4;
    if (child.vt == VT_I4 && child.lVal == CHILDID_SELF) {
        state->lVal = 0;
        return S_OK;
    }
    LONG value = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_SELECTABLE;
    if (m_pAccProp) {
        if (m_pAccProp == m_pSel) value |= STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED;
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
    if (next && (next->m_hWnd == m_hWnd || ::IsChild(m_hWnd, next->m_hWnd))) return;
    m_bFocused = FALSE;
    m_IPToolTip.Deactivate();
    if (m_pSel && m_pSel->m_bInPlaceEdit && !EndEditItem(TRUE)) return;
    if (m_pSel) m_pSel->Redraw();
}

void CMFCPropertyGridCtrl::OnComboKillFocus() {
    if (m_pSel == nullptr || m_pSel->m_pWndCombo == nullptr || !m_pSel->m_bEnabled) return;
    HWND focus = ::GetFocus();
    if (focus && ::IsChild(m_hWnd, focus)) return;
    if (!EndEditItem(TRUE)) {
        if (m_pSel && m_pSel->m_pWndCombo) m_pSel->m_pWndCombo->SetFocus();
        return;
    }
    OnKillFocus(CWnd::FromHandle(focus));
}

void CMFCPropertyGridCtrl::OnEditKillFocus() {
    if (m_pSel == nullptr || m_pSel->m_pWndInPlace == nullptr || m_pSel->m_pWndCombo) return;
    HWND focus = ::GetFocus();
    if (focus && (focus == m_hWnd || ::IsChild(m_hWnd, focus))) return;
    if (!EndEditItem(TRUE)) {
        if (m_pSel && m_pSel->m_pWndInPlace) m_pSel->m_pWndInPlace->SetFocus();
        return;
    }
    OnKillFocus(CWnd::FromHandle(focus));
}

void CMFCPropertyGridCtrl::OnSelectCombo() {
    if (m_pSel && m_pSel->m_bInPlaceEdit) m_pSel->OnSelectCombo();
}

void CMFCPropertyGridCtrl::OnComboCloseUp() {}

void CMFCPropertyGridCtrl::OnSpinDeltaPos(NMHDR*, LRESULT* result) {
    *result = 0;
    PostMessage(WM_UPDATE_SPIN);
}

LRESULT CMFCPropertyGridCtrl::OnUpdateSpin(WPARAM, LPARAM) {
    if (m_pSel && m_pSel->m_bInPlaceEdit) m_pSel->OnUpdateValue();
    return 0;
}

HBRUSH CMFCPropertyGridCtrl::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    HBRUSH brush = reinterpret_cast<HBRUSH>(Default());
    if (m_pSel && wnd && m_pSel->m_pWndInPlace && wnd->m_hWnd == m_pSel->m_pWndInPlace->m_hWnd)
        if (HBRUSH own = m_pSel->OnCtlColor(dc, ctlColor)) brush = own;
    return brush;
}

void CMFCPropertyGridCtrl::OnMeasureItem(int, LPMEASUREITEMSTRUCT) { Default(); }

void CMFCPropertyGridCtrl::OnCancelMode() {
    Default();
    if (m_bTracking) {
        m_bTracking = FALSE;
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    }
    m_IPToolTip.Deactivate();
}

void CMFCPropertyGridCtrl::OnLButtonDown(UINT, CPoint point) {
    if (::GetFocus() != m_hWnd && !(m_pSel && m_pSel->m_bInPlaceEdit)) SetFocus();
    m_IPToolTip.Deactivate();
    if (m_pSel && m_pSel->m_bInPlaceEdit && m_pSel->m_pWndInPlace) {
        CRect in_place;
        m_pSel->m_pWndInPlace->GetWindowRect(in_place);
        ScreenToClient(in_place);
        if (in_place.PtInRect(point)) {
            // A click on the in-place control while the grid holds the mouse goes to it.
            if (::GetCapture() == m_hWnd) ::ReleaseCapture();
            CPoint local = point;
            ::MapWindowPoints(m_hWnd, m_pSel->m_pWndInPlace->m_hWnd, &local, 1);
            m_pSel->m_pWndInPlace->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(local.x, local.y));
            return;
        }
        if (m_pSel->m_rectButton.PtInRect(point)) {
            OnClickButton(point);
            return;
        }
        if (!EndEditItem(TRUE)) return;
    }
    if (m_rectList.PtInRect(point) && std::abs(point.x - (m_rectList.left + m_nLeftColumnWidth)) <= 2) {
        m_bTracking = TRUE;
        SetCapture();
        return;
    }
    CMFCPropertyGridProperty::ClickArea area = CMFCPropertyGridProperty::ClickName;
    CMFCPropertyGridProperty* prop = HitTest(point, &area);
    if (prop == nullptr) return;
    if (area == CMFCPropertyGridProperty::ClickExpandBox) {
        prop->Expand(!prop->m_bExpanded);
        return;
    }
    SetCurSel(prop);
    if (area == CMFCPropertyGridProperty::ClickValue && prop->m_bEnabled) {
        EditItem(prop, &point);
        if (prop->m_bInPlaceEdit && prop->m_rectButton.PtInRect(point)) OnClickButton(point);
    }
}

void CMFCPropertyGridCtrl::OnLButtonUp(UINT, CPoint point) {
    if (!m_bTracking) {
        Default();
        return;
    }
    m_bTracking = FALSE;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    int width = std::clamp<int>(point.x - m_rectList.left, m_nRowHeight + 5, std::max(m_nRowHeight + 5, m_rectList.Width() - 5));
    SetLeftColumnWidth(width);
}

void CMFCPropertyGridCtrl::OnLButtonDblClk(UINT, CPoint point) {
    CMFCPropertyGridProperty::ClickArea area = CMFCPropertyGridProperty::ClickName;
    CMFCPropertyGridProperty* prop = HitTest(point, &area);
    if (prop == nullptr) return;
    if (!prop->m_lstSubItems.empty() && area != CMFCPropertyGridProperty::ClickValue) {
        prop->Expand(!prop->m_bExpanded);
    } else if ((prop->m_dwFlags & AFX_PROP_HAS_LIST) && !prop->m_bInPlaceEdit && prop->m_bEnabled &&
               prop->GetOptionCount() > 0) {
        // The next option, as a shortcut for the list.
        CString current = prop->FormatProperty();
        int index = 0;
        for (int i = 0; i < prop->GetOptionCount(); ++i)
            if (current == prop->GetOption(i)) index = (i + 1) % prop->GetOptionCount();
        COleVariant before = prop->m_varValue;
        if (prop->TextToVar(prop->GetOption(index)) && prop->m_varValue != before) {
            prop->Redraw();
            OnPropertyChanged(prop);
        }
    }
}

void CMFCPropertyGridCtrl::OnRButtonDown(UINT, CPoint point) {
    if (CMFCPropertyGridProperty* prop = HitTest(point)) {
        if (!EndEditItem(TRUE)) return;
        SetCurSel(prop);
    }
    Default();
}

void CMFCPropertyGridCtrl::OnMouseMove(UINT flags, CPoint point) {
    if (m_bTracking) {
        int width = std::clamp<int>(point.x - m_rectList.left, m_nRowHeight + 5,
                                    std::max(m_nRowHeight + 5, m_rectList.Width() - 5));
        if (width != m_nLeftColumnWidth) SetLeftColumnWidth(width);
        return;
    }
    if (flags == 0) TrackToolTip(point);
}

void CMFCPropertyGridCtrl::OnKeyDown(UINT key, UINT, UINT) {
    auto rows = ShownRows();
    if (rows.empty()) {
        Default();
        return;
    }
    auto it = std::find(rows.begin(), rows.end(), m_pSel);
    int index = it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
    int last = static_cast<int>(rows.size()) - 1;
    auto select = [&](int i) {
        i = std::clamp(i, 0, last);
        if (!EndEditItem(TRUE)) return;
        SetCurSel(rows[static_cast<size_t>(i)]);
        EnsureVisible(rows[static_cast<size_t>(i)]);
    };
    switch (key) {
    case VK_UP: select(index < 0 ? 0 : index - 1); break;
    case VK_DOWN: select(index + 1); break;
    case VK_HOME: select(0); break;
    case VK_END: select(last); break;
    case VK_PRIOR: select(index - std::max(1, m_nVertScrollPage - 1)); break;
    case VK_NEXT: select(index + std::max(1, m_nVertScrollPage - 1)); break;
    case VK_LEFT:
    case VK_SUBTRACT:
        if (m_pSel && !m_pSel->m_lstSubItems.empty() && m_pSel->m_bExpanded) m_pSel->Expand(FALSE);
        else if (key == VK_LEFT && m_pSel && m_pSel->m_pParent && !m_pSel->m_pParent->m_Rect.IsRectEmpty())
            select(static_cast<int>(std::find(rows.begin(), rows.end(), m_pSel->m_pParent) - rows.begin()));
        break;
    case VK_RIGHT:
    case VK_ADD:
        if (m_pSel && !m_pSel->m_lstSubItems.empty() && !m_pSel->m_bExpanded) m_pSel->Expand(TRUE);
        break;
    case VK_RETURN:
        if (m_pSel && m_pSel->IsPlainGroup()) m_pSel->Expand(!m_pSel->m_bExpanded);
        else if (m_pSel) EditItem(m_pSel);
        break;
    case VK_F4:
        if (m_pSel && EditItem(m_pSel) && m_pSel && m_pSel->m_bInPlaceEdit) OnClickButton(CPoint(-1, -1));
        break;
    default: Default(); break;
    }
}

BOOL CMFCPropertyGridCtrl::PreTranslateMessage(MSG* msg) {
    switch (msg->message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_MOUSEMOVE:
        if (m_ToolTip.m_hWnd) m_ToolTip.SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
        break;
    default: break;
    }
    if (msg->message == WM_KEYDOWN && m_pSel && m_pSel->m_bInPlaceEdit && m_pSel->m_pWndInPlace) {
        HWND in_place = m_pSel->m_pWndInPlace->m_hWnd;
        bool from_in_place = msg->hwnd == in_place || ::IsChild(in_place, msg->hwnd);
        if (from_in_place && msg->wParam == VK_RETURN) {
            if (m_pSel->m_pWndCombo && m_pSel->m_pWndCombo->SendMessage(CB_GETDROPPEDSTATE)) return FALSE;
            if (EndEditItem(TRUE)) SetFocus();
            return TRUE;
        }
        if (from_in_place && msg->wParam == VK_ESCAPE) {
            if (m_pSel->m_pWndCombo && m_pSel->m_pWndCombo->SendMessage(CB_GETDROPPEDSTATE)) return FALSE;
            EndEditItem(FALSE);
            SetFocus();
            return TRUE;
        }
    }
    return CWnd::PreTranslateMessage(msg);
}

CMFCPropertyGridCtrl::in_place_tip CMFCPropertyGridCtrl::InPlaceTipAt(CPoint point) {
    in_place_tip tip;
    CMFCPropertyGridProperty::ClickArea area = CMFCPropertyGridProperty::ClickName;
    CMFCPropertyGridProperty* prop = HitTest(point, &area);
    if (prop == nullptr || area == CMFCPropertyGridProperty::ClickExpandBox) return tip;
    HDC dc = ::GetDC(m_hWnd);
    bool group = prop->IsPlainGroup();
    if (area == CMFCPropertyGridProperty::ClickName) {
        CRect rect = NameRect(prop);
        HFONT font = group ? GetBoldFont() : GetRegularFont();
        int needed = text_width(dc, font, prop->m_strName) + 6;
        if (needed > rect.Width()) {
            tip.prop = prop;
            tip.name = true;
            tip.rect = rect;
            tip.text = prop->m_strName;
            tip.bold = group;
        }
    } else if (!prop->m_bInPlaceEdit) {
        CRect rect = ValueRect(prop);
        bool bold = m_bMarkModifiedProperties && prop->m_bIsModified;
        CString text = prop->FormatProperty();
        int needed = text_width(dc, bold ? GetBoldFont() : GetRegularFont(), text) + 6;
        if (needed > rect.Width()) {
            tip.prop = prop;
            tip.rect = rect;
            tip.text = text;
            tip.bold = bold;
        }
    }
    ::ReleaseDC(m_hWnd, dc);
    return tip;
}

void CMFCPropertyGridCtrl::ShowInPlaceTip(const in_place_tip& tip) {
    if (tip.prop == nullptr || tip.text.IsEmpty()) {
        m_IPToolTip.Deactivate();
        return;
    }
    CRect screen = tip.rect;
    ClientToScreen(screen);
    m_IPToolTip.Track(screen, tip.text, tip.bold ? GetBoldFont() : GetRegularFont());
}

void CMFCPropertyGridCtrl::TrackToolTip(CPoint point) { ShowInPlaceTip(InPlaceTipAt(point)); }
