// The property grid's tips: the in-place tip over a truncated name or value.
#include <algorithm>

#include "classlib/propgrid/grid.h"
#include "classlib/propgrid/grid_internal.h"

namespace {

using classlib::details::register_class_once;
using classlib::details::select_scope;

// The window class name for the tip popup, registered once before the first Create.
constexpr wchar_t tip_class[] = L"ClasslibPropertyGridTip";

// Measures TEXT in FONT on DC. The scope selects the font only for the measurement and then puts
// the previous one back.
int text_width(HDC dc, HFONT font, const CString& text) {
    select_scope scope(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text, text.GetLength(), &size);
    return size.cx;
}

}  // namespace

IMPLEMENT_DYNAMIC(CMFCPropertyGridToolTipCtrl, CWnd)

BEGIN_MESSAGE_MAP(CMFCPropertyGridToolTipCtrl, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CMFCPropertyGridToolTipCtrl::Create(CWnd* parent) {
    // The brush value uses the Win32 convention of a system colour index plus one, which paints
    // the tip in the info background colour.
    register_class_once(tip_class, CS_SAVEBITS, reinterpret_cast<HBRUSH>(COLOR_INFOBK + 1));
    // The tip is created with zero size and without WS_VISIBLE. Track gives it its size and shows
    // it.
    return CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, tip_class, L"", WS_POPUP | WS_BORDER, CRect(0, 0, 0, 0),
                    parent, 0);
}

// RECT is in screen coordinates. The tip keeps at least that width and grows to the text width
// plus 8. For example, a 60-wide cell with 90 pixels of text gives a tip 98 wide.
void CMFCPropertyGridToolTipCtrl::Track(CRect rect, const CString& text, HFONT font) {
    // Before Create has made the window there is nothing to move, and the text is left as it was.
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
    // The stored text is cleared even when no window exists, so the next tip starts empty.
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
    // A 3-pixel inset on each side, which the 8 added in Track leaves room for.
    client.DeflateRect(3, 0);
    ::DrawTextW(dc, m_strText, m_strText.GetLength(), &client, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::EndPaint(m_hWnd, &ps);
}

// The returned tip has no property, so it shows nothing, unless the text under POINT is wider than
// its cell. The 6 added to the width matches the 3-pixel inset on each side that OnDrawName and
// OnDrawValue use.
CMFCPropertyGridCtrl::in_place_tip CMFCPropertyGridCtrl::InPlaceTipAt(CPoint point) {
    in_place_tip tip;
    CMFCPropertyGridProperty::ClickArea area = CMFCPropertyGridProperty::ClickName;
    CMFCPropertyGridProperty* prop = HitTest(point, &area);
    // The expand box and the space outside any row have no text to show.
    if (prop == nullptr || area == CMFCPropertyGridProperty::ClickExpandBox) return tip;
    HDC dc = ::GetDC(m_hWnd);
    bool group = prop->IsPlainGroup();
    if (area == CMFCPropertyGridProperty::ClickName) {
        CRect rect = NameRect(prop);
        // Measured in the same font the row is painted with: bold for a group name.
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
    // The tip is a top-level popup, so the cell's client rectangle becomes screen coordinates.
    ClientToScreen(screen);
    m_IPToolTip.Track(screen, tip.text, tip.bold ? GetBoldFont() : GetRegularFont());
}

// OnMouseMove calls this only when no button or key flag is set during the move.
void CMFCPropertyGridCtrl::TrackToolTip(CPoint point) { ShowInPlaceTip(InPlaceTipAt(point)); }
