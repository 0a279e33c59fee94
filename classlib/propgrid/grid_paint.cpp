// The property grid's painting: the rows, their expand boxes and the column divider.
#include <algorithm>

#include "classlib/propgrid/grid.h"
#include "classlib/propgrid/grid_internal.h"
#include "classlib/propgrid/visual_manager.h"

namespace {

using classlib::details::no_color;
using classlib::details::select_scope;

}  // namespace

// Fills the whole client area with the grid's own background brush, or the system window brush if
// it has none. It then clips to the list rectangle, so rows partly scrolled out of it are cut off.
// Next it draws the entries chosen below, and last the one-pixel column divider over them.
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
    // The saved state is restored before Detach, which undoes the clip rectangle and the
    // transparent background mode set below.
    int saved = ::SaveDC(hdc);
    ::IntersectClipRect(hdc, m_rectList.left, m_rectList.top, m_rectList.right, m_rectList.bottom);
    ::SetBkMode(hdc, TRANSPARENT);
    // Only the entries whose rows are in view: the others draw nothing. A leaf list sorted
    // anew since the rows were placed no longer matches their entries: then every entry.
    const bool placed_in_order = !m_bAlphabeticMode || m_bTerminalListSorted;
    const auto& list = DisplayedList();
    // Each OnDrawProperty call also recurses into expanded sub-items. In this branch only the
    // entries themselves are walked.
    if (!placed_in_order) {
        for (auto* prop : list) OnDrawProperty(&dc, prop);
    } else if (!m_lstShownRows.empty() && m_nRowHeight > 0) {
        // Rows are evenly spaced from the first shown row's top, so a pixel offset divided by the
        // row height gives a row index. For example, list top 100, first_top 40 and row height 20
        // give (100 - 40) / 20 = 3, the fourth shown row.
        const int first_top = m_lstShownRows.front()->m_Rect.top;
        const int last = static_cast<int>(m_lstShownRows.size()) - 1;
        // The clamps keep both indices inside the shown rows when the first row starts below the
        // list top or the last row ends above its bottom.
        const int first_row = std::clamp(static_cast<int>(m_rectList.top - first_top) / m_nRowHeight, 0, last);
        const int last_row = std::clamp(static_cast<int>(m_rectList.bottom - 1 - first_top) / m_nRowHeight, 0, last);
        // One past the entry of the last visible row, capped at the list's size so a stale entry
        // index cannot read past it.
        const size_t end = std::min(list.size(), m_lstShownRowEntries[static_cast<size_t>(last_row)] + 1);
        for (size_t entry = m_lstShownRowEntries[static_cast<size_t>(first_row)]; entry < end; ++entry)
            OnDrawProperty(&dc, list[entry]);
    }
    // The divider between the columns.
    CRect divider(m_rectList.left + m_nLeftColumnWidth, m_rectList.top, m_rectList.left + m_nLeftColumnWidth + 1,
                  m_rectList.bottom);
    // The divider takes the line colour unless it is unset, and falls back to the group colour.
    dc.FillSolidRect(divider, m_clrLine != no_color ? m_clrLine : GetGroupColor());
    ::RestoreDC(hdc, saved);
    // Detach hands the handle back to EndPaint instead of leaving it to the CDC wrapper's
    // destructor.
    dc.Detach();
    ::EndPaint(m_hWnd, &ps);
}

// Draws the row only if its rectangle is non-empty and meets the list rectangle. Its expanded
// sub-items are visited either way, so a parent scrolled out of view still lets its visible
// children draw. The result is FALSE only for a null property.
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
            // The gutter stops where the expand box begins. For example, indent 40 and row height
            // 16 on a property with sub-items give a gutter 24 wide, with the box from 24 to 40.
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
            // The selection counts as focused when the grid or any of its children, such as the
            // in-place control, has the focus.
            bool focused = ::GetFocus() == m_hWnd || ::IsChild(m_hWnd, ::GetFocus());
            dc->FillSolidRect(name, ::GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        }
        // The tests run in order: disabled text is gray before anything else, and a selected plain
        // row takes the highlight text colour only while the grid window itself has the focus.
        COLORREF text = !prop->m_bEnabled ? ::GetSysColor(COLOR_GRAYTEXT)
                        : selected && !group ? ::GetSysColor(::GetFocus() == m_hWnd ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT)
                        : group ? (m_clrGroupText != no_color ? m_clrGroupText
                                                              : CMFCVisualManager::GetInstance()->GetPropertyGridGroupTextColor(this))
                                : GetTextColor();
        dc->SetTextColor(text);
        {
            // Groups, and modified properties while marking is on, draw their name bold. The scope
            // puts the previous font back at the end of the block.
            select_scope font(*dc, group || (m_bMarkModifiedProperties && prop->m_bIsModified) ? GetBoldFont() : regular);
            prop->OnDrawName(dc, name);
        }
        if (!group) {
            CRect value = ValueRect(prop);
            dc->SetTextColor(prop->m_bEnabled ? GetTextColor() : ::GetSysColor(COLOR_GRAYTEXT));
            select_scope font(*dc, m_bMarkModifiedProperties && prop->m_bIsModified ? GetBoldFont() : regular);
            prop->OnDrawValue(dc, value);
            // The drop or ellipsis button is drawn only on the selected row.
            if (selected && !prop->m_rectButton.IsRectEmpty()) prop->OnDrawButton(dc, prop->m_rectButton);
        }
        CRect line(row.left, row.bottom - 1, row.right, row.bottom);
        // A group's bottom line spans the whole row, while other rows start theirs at the indent.
        if (!group) line.left = row.left + IndentOf(prop);
        dc->FillSolidRect(line, m_clrLine != no_color ? m_clrLine : group_color);
    }
    if (prop->m_bExpanded)
        for (auto* sub : prop->m_lstSubItems) OnDrawProperty(dc, sub);
    return TRUE;
}
