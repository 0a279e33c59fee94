// The property grid's layout and scrolling: the rows' places, the header and the scroll bar.
#include <algorithm>
#include <utility>

#include "classlib/propgrid/grid.h"

namespace {

// With WHEEL_DELTA at 120, each row takes 40 units of the wheel's turn.
constexpr int wheel_rows_per_notch = 3;

}  // namespace

// Before the window exists the width is only stored, and the first layout uses it.
void CMFCPropertyGridCtrl::SetLeftColumnWidth(int width) {
    m_nLeftColumnWidth = width;
    if (m_hWnd) AdjustLayout();
}

// Example: with a row height of 20, a property one level deep is indented by 40, because even top
// level keeps a one-row gutter. In alphabetic mode, plain groups have no row, so they do not count
// as a level.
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
    // A plain group keeps the row's full width when full-width group names are on; any other name
    // ends at the divider, but never left of its own indent.
    if (!prop->IsPlainGroup() || !m_bGroupNameFullWidth)
        rect.right = std::max<LONG>(rect.left, m_rectList.left + m_nLeftColumnWidth);
    return rect;
}

CRect CMFCPropertyGridCtrl::ValueRect(const CMFCPropertyGridProperty* prop) const noexcept {
    CRect rect = prop->m_Rect;
    // The value starts one pixel right of the divider.
    rect.left = m_rectList.left + m_nLeftColumnWidth + 1;
    return rect;
}

// Every row of the tree shares the cursor Y. A shown row takes one row height and moves Y down,
// while a hidden row gets an empty rectangle, so the hit tests and ShownRowIndex pass over it.
void CMFCPropertyGridProperty::Reposition(int& y, BOOL shown) {
    CMFCPropertyGridCtrl* grid = m_pWndList;
    bool in_list = !grid->m_bAlphabeticMode || !IsPlainGroup();
    if (shown && m_bVisible && in_list) {
        m_Rect.SetRect(grid->m_rectList.left, y, grid->m_rectList.right, y + grid->m_nRowHeight);
        y += grid->m_nRowHeight;
        // A row with an empty rectangle (zero height, or a list with no width) is left out of the
        // shown rows.
        if (!m_Rect.IsRectEmpty()) grid->m_lstShownRows.push_back(this);
    } else {
        m_Rect.SetRect(0, 0, 0, 0);
    }
    m_rectButton.SetRect(0, 0, 0, 0);
    if (!m_Rect.IsRectEmpty() && (m_dwFlags & (AFX_PROP_HAS_LIST | AFX_PROP_HAS_BUTTON))) {
        m_rectButton = m_Rect;
        // The button is a square at the right end of the row, one row height wide.
        m_rectButton.left = m_rectButton.right - m_Rect.Height();
    }
    BOOL children = shown && m_bVisible && m_bExpanded && (in_list || !grid->m_bAlphabeticMode);
    for (auto* sub : m_lstSubItems) sub->Reposition(y, children);
}

void CMFCPropertyGridCtrl::ReposProperties() {
    m_lstShownRows.clear();
    m_lstShownRowEntries.clear();
    // Scrolled-out rows lie above the list: with a top of 24, an offset of 3 and rows of 20, the
    // first row starts at -36.
    int y = m_rectList.top - m_nVertScrollOffset * m_nRowHeight;
    if (m_bAlphabeticMode) {
        // The alphabetic list holds leaf properties only, so every tree is first given empty
        // rectangles; groups, and anything the list leaves out, then stay unshown.
        for (auto* prop : m_lstProps) {
            int ignored = 0;
            prop->Reposition(ignored, FALSE);  // groups and everything else off first
        }
    }
    const auto& list = DisplayedList();
    for (size_t entry = 0; entry < list.size(); ++entry) {
        list[entry]->Reposition(y, TRUE);
        // The rows this entry just added, itself and its expanded sub-items, are all mapped to its
        // index.
        m_lstShownRowEntries.resize(m_lstShownRows.size(), entry);
    }
}

// Needs a laid-out grid whose last top-level property is PROP; in any other case the caller has to
// run the whole layout.
BOOL CMFCPropertyGridCtrl::AppendToLayout(CMFCPropertyGridProperty* prop, BOOL redraw) {
    if (m_bAlphabeticMode || m_nRowHeight <= 0 || m_lstShownRows.empty() || m_lstProps.empty() ||
        m_lstProps.back() != prop)
        return FALSE;
    // The next row after the shown ones: with a top of 24, 10 shown rows, an offset of 2 and rows
    // of 20, that is 24 + 8 × 20 = 184.
    const int top = m_rectList.top + (static_cast<int>(m_lstShownRows.size()) - m_nVertScrollOffset) * m_nRowHeight;
    int y = top;
    prop->Reposition(y, TRUE);
    // In this mode DisplayedList is the top-level list, so the new rows belong to its last entry.
    m_lstShownRowEntries.resize(m_lstShownRows.size(), m_lstProps.size() - 1);
    const int total = static_cast<int>(m_lstShownRows.size());
    const int page = m_rectList.Height() / m_nRowHeight;
    if (m_nVertScrollTotal == 0) {
        // With no scroll bar yet and more rows than fit, a full layout is needed, because the bar
        // narrows every row. With a bar already there, only its range grows.
        if (total > page && page > 0) return FALSE;  // the scroll bar narrows every row
    } else {
        m_nVertScrollTotal = total;
        if (m_wndScrollVert.m_hWnd) {
            SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE, 0, total, static_cast<UINT>(page), 0, 0};
            m_wndScrollVert.SetScrollInfo(SB_CTL, &info, FALSE);
            m_wndScrollVert.Invalidate();
        }
    }
    CRect added(m_rectList.left, top, m_rectList.right, y), shown;
    // Only the part of the new rows that lies inside the list is redrawn.
    if (redraw && shown.IntersectRect(added, m_rectList)) InvalidateRect(&shown);
    return TRUE;
}

CMFCPropertyGridProperty* CMFCPropertyGridCtrl::ShownRowAt(CPoint point) const noexcept {
    if (m_lstShownRows.empty() || m_nRowHeight <= 0) return nullptr;
    const int first = m_lstShownRows.front()->m_Rect.top;
    if (point.y < first) return nullptr;
    // Rows lie one row height apart from the first, so division finds the row: with the first at
    // -36, Y 50 and rows of 20, it is (50 + 36) / 20 = 4. PtInRect then checks X as well.
    const size_t index = static_cast<size_t>((point.y - first) / m_nRowHeight);
    if (index >= m_lstShownRows.size()) return nullptr;
    CMFCPropertyGridProperty* row = m_lstShownRows[index];
    return row->m_Rect.PtInRect(point) ? row : nullptr;
}

int CMFCPropertyGridCtrl::ShownRowIndex(const CMFCPropertyGridProperty* prop) const noexcept {
    if (prop == nullptr || prop->m_Rect.IsRectEmpty() || m_lstShownRows.empty() || m_nRowHeight <= 0) return -1;
    const int offset = prop->m_Rect.top - m_lstShownRows.front()->m_Rect.top;
    if (offset < 0) return -1;
    const size_t index = static_cast<size_t>(offset / m_nRowHeight);
    // The same division, confirmed by checking that the row found is PROP itself.
    return index < m_lstShownRows.size() && m_lstShownRows[index] == prop ? static_cast<int>(index) : -1;
}

void CMFCPropertyGridCtrl::AdjustLayout() {
    if (m_hWnd == nullptr) return;
    // The header's height and the page are counted in row heights, so a zero row height has
    // RebuildBoldFont run first.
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
        // The value column takes the rest of the client width, and never less than zero.
        item.cxy = std::max(0, client.Width() - m_nLeftColumnWidth);
        m_wndHeader.SendMessage(HDM_SETITEMW, 1, reinterpret_cast<LPARAM>(&item));
    } else if (m_wndHeader.m_hWnd) {
        m_wndHeader.ShowWindow(SW_HIDE);
    }
    m_rectList = client;
    m_rectList.top += m_nHeaderHeight;

    // Rows first at full width, to learn whether they need the scroll bar.
    int offset = m_nVertScrollOffset;
    // The first pass runs at full width from offset 0 to count the rows. The saved offset is then
    // clamped to the new range.
    m_nVertScrollOffset = 0;
    ReposProperties();
    int total = static_cast<int>(m_lstShownRows.size());
    int page = m_nRowHeight > 0 ? m_rectList.Height() / m_nRowHeight : 0;
    // A list lower than one row (page 0) gets no scroll bar.
    if (total > page && page > 0) {
        int bar = ::GetSystemMetrics(SM_CXVSCROLL);
        m_rectList.right = std::max(m_rectList.left, m_rectList.right - bar);
        m_nVertScrollTotal = total;
        m_nVertScrollPage = page;
        // With 30 rows and a page of 10, the offset can go up to 21.
        m_nVertScrollOffset = std::clamp(offset, 0, total - page + 1);
        if (m_wndScrollVert.m_hWnd) {
            m_wndScrollVert.SetWindowPos(nullptr, m_rectList.right, m_rectList.top, bar, m_rectList.Height(),
                                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
            // Drawn with the rest, not once more at each of many layouts in a row.
            SCROLLINFO info{sizeof info, SIF_ALL, 0, total, static_cast<UINT>(page), m_nVertScrollOffset, 0};
            m_wndScrollVert.SetScrollInfo(SB_CTL, &info, FALSE);
            m_wndScrollVert.Invalidate();
        }
    } else {
        m_nVertScrollTotal = 0;
        m_nVertScrollPage = 0;
        if (m_wndScrollVert.m_hWnd) m_wndScrollVert.ShowWindow(SW_HIDE);
    }
    // The second pass places the rows at the final width and offset.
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
    // Clamped like the layout's offset: with 30 rows and a page of 10, SB_BOTTOM's 30 becomes 21.
    offset = std::clamp(offset, 0, m_nVertScrollTotal - m_nVertScrollPage + 1);
    if (offset == m_nVertScrollOffset) return;
    {
        grid_watch grid(*this);  // the owner, told of the edit's value, may take the grid away
        // The running edit ends with its value before the rows move; the scroll goes on even when
        // the value is refused.
        EndEditItem(TRUE);
        if (!grid.alive()) return;
    }
    m_IPToolTip.Deactivate();
    int old = std::exchange(m_nVertScrollOffset, offset);
    m_wndScrollVert.SetScrollPos(SB_CTL, offset, TRUE);
    // The pixels move by the offset's change: from 5 to 8 with rows of 20, the view shifts up by
    // 60, and UpdateWindow paints the uncovered strip at once.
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
    // Paging here moves a whole page, while Page Up and Page Down on the keyboard move one row
    // less.
    case SB_PAGEUP: offset -= std::max(1, m_nVertScrollPage); break;
    case SB_PAGEDOWN: offset += std::max(1, m_nVertScrollPage); break;
    case SB_TOP: offset = 0; break;
    case SB_BOTTOM: offset = m_nVertScrollTotal; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: offset = info.nTrackPos; break;
    // Other codes, such as SB_ENDSCROLL, change nothing.
    default: return;
    }
    SetScrollOffset(offset);
}

BOOL CMFCPropertyGridCtrl::OnMouseWheel(UINT, short delta, CPoint) {
    // FALSE when there is no scroll bar, so the grid does not use the wheel.
    if (m_nVertScrollTotal == 0) return FALSE;
    // Three rows a notch (WHEEL_DELTA); the finer steps of a touchpad or a free wheel add up
    // until they make a row. A turn the other way starts afresh.
    constexpr int per_row = WHEEL_DELTA / wheel_rows_per_notch;
    if ((m_nWheelRemainder < 0 && delta > 0) || (m_nWheelRemainder > 0 && delta < 0)) m_nWheelRemainder = 0;
    m_nWheelRemainder += delta;
    // A notch of 120 gives 3 rows and leaves 0. Touchpad steps of 30 give 0 rows, then 60 gives 1
    // row and leaves 20. -50 gives -1 row and leaves -10, because the division truncates toward
    // zero.
    int rows = m_nWheelRemainder / per_row;
    m_nWheelRemainder -= rows * per_row;
    // A positive turn lowers the offset and scrolls toward the top.
    if (rows != 0) SetScrollOffset(m_nVertScrollOffset - rows);
    return TRUE;
}

void CMFCPropertyGridCtrl::OnSize(UINT, int, int) {
    Default();
    // The edit is dropped without taking its value, so no owner is told of anything while the grid
    // is resized.
    EndEditItem(FALSE);
    AdjustLayout();
}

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
            // Only properties with sub-items take the flag. Expand is not called, and a single
            // layout follows the whole walk.
            if (p->GetSubItemsCount() > 0) p->m_bExpanded = e;
            for (auto* sub : p->m_lstSubItems) run(sub, e);
        }
    };
    for (auto* prop : m_lstProps) walker::run(prop, expand);
    if (m_hWnd) AdjustLayout();
}
