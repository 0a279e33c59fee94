/*
 * Implements the base toolbar button. The layout measures it with OnCalculateSize and places it
 * with SetRect, which then calls OnMove. OnDraw paints the button's image from the toolbar's image
 * strip and its text in the regular font. Serialize writes and reads the fields in one fixed
 * order. CopyFrom copies the same descriptive fields, plus the locked and text-below flags. The
 * click, tooltip and notification hooks answer FALSE here. GetHwnd answers null, so IsOwnerOf and
 * HasFocus are false unless a derived button returns a control. read_owned_buttons reads a counted
 * list of buttons within a nesting limit.
 */
#include "classlib/toolbar/toolbar_button.h"

#include <algorithm>

#include "classlib/serialization/archive.h"
#include "classlib/serialization/oblist.h"
#include "classlib/global_data.h"
#include "classlib/toolbar/toolbar.h"
#include "classlib/toolbar/toolbar_images.h"

IMPLEMENT_SERIAL(CMFCToolBarButton, CObject, VERSIONABLE_SCHEMA | 1)

namespace {

// Room around a button's image and text.
constexpr int text_margin = 6;
// A separator's thickness along the toolbar: 8 wide on a horizontal bar and 8 high on a vertical
// one, with the default size across.
constexpr int separator_width = 8;

}  // namespace

CMFCToolBarButton::CMFCToolBarButton() = default;

CMFCToolBarButton::CMFCToolBarButton(UINT id, int image, LPCWSTR text, BOOL userImage, BOOL locked)
    : m_nID(id), m_strText(text), m_bUserButton(userImage), m_bLocked(locked), m_iImage(image) {
    // An index of -1 or below means no image, so the image flag starts off; an index of 0 or more
    // turns it on.
    m_bImage = image >= 0;
}

CMFCToolBarButton::~CMFCToolBarButton() = default;

void CMFCToolBarButton::SetRect(const CRect& rect) {
    m_rect = rect;
    // OnMove runs after m_rect is assigned, so it sees the new rectangle.
    OnMove();
}

void CMFCToolBarButton::Serialize(CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        // This write order must match the read order below, field by field. Each BOOL flag is
        // written as a bool, so any nonzero value is stored as true.
        ar << m_nID << m_nStyle << m_iImage << (m_bUserButton != FALSE) << (m_bText != FALSE) << (m_bImage != FALSE)
           << m_strText << (m_bVisible != FALSE);
        return;
    }
    // The flags are read into local bools and then widened to BOOL. Visible starts as true before
    // the read.
    bool user = false, text = false, image = false, visible = true;
    ar >> m_nID >> m_nStyle >> m_iImage >> user >> text >> image >> m_strText >> visible;
    m_bUserButton = user;
    m_bText = text;
    m_bImage = image;
    m_bVisible = visible;
}

// The target keeps its own rectangle, text size, parent, orientation, hidden flag and extra-size
// flag.
void CMFCToolBarButton::CopyFrom(const CMFCToolBarButton& source) {
    m_nID = source.m_nID;
    m_nStyle = source.m_nStyle;
    m_strText = source.m_strText;
    m_bUserButton = source.m_bUserButton;
    m_bText = source.m_bText;
    m_bImage = source.m_bImage;
    m_bLocked = source.m_bLocked;
    m_bTextBelow = source.m_bTextBelow;
    m_iImage = source.m_iImage;
    m_bVisible = source.m_bVisible;
}

BOOL CMFCToolBarButton::CanBeDropped(CMFCToolBar*) { return TRUE; }

// "&File" becomes "File". Every "&" is removed, a doubled one included.
CString CMFCToolBarButton::GetDisplayText() const {
    CString text = m_strText;
    text.Replace(L"&", L"");
    return text;
}

// Orientation and a zero m_sizeText are set before any early return, so an invisible button
// reports 0 by 0. Example: default 23x22, image shown, text 40x16 on a horizontal bar gives cx =
// 23 + 40 + 6 = 69 and cy = max(22, 16 + 6) = 22. On a vertical bar only the height can grow.
SIZE CMFCToolBarButton::OnCalculateSize(CDC* dc, const CSize& defaultSize, BOOL horz) {
    m_bHorz = horz;
    m_sizeText = CSize();
    if (!IsVisible()) return CSize();
    if (IsSeparator()) return horz ? CSize(separator_width, defaultSize.cy) : CSize(defaultSize.cx, separator_width);
    CSize size = defaultSize;
    if (m_bText && !m_strText.IsEmpty() && dc) {
        // Measures with the regular font when it has been created, otherwise with the font the DC
        // already holds.
        CFont* font = GetGlobalData()->fontRegular.m_hObject ? &GetGlobalData()->fontRegular : nullptr;
        CFont* old = font ? dc->SelectObject(font) : nullptr;
        CSize extent = dc->GetTextExtent(GetDisplayText());
        // The previous font is selected back, leaving the caller's DC as it came.
        if (old) dc->SelectObject(old);
        // The image takes one default width, but only when it is shown and has an index.
        int imageWidth = m_bImage && m_iImage >= 0 ? defaultSize.cx : 0;
        if (horz) size.cx = imageWidth + extent.cx + text_margin;
        size.cy = std::max<LONG>(size.cy, extent.cy + text_margin);
    }
    return size;
}

// The image is centred in a square whose side is the shorter of the rectangle's height and width,
// and the text starts after that square. Example: rect 0,0 to 69,22 with a 16x15 image gives a
// square of 22. The image goes at (3, 3) by integer division, and the text runs from 25 to 66.
void CMFCToolBarButton::OnDraw(CDC* dc, const CRect& rect, CMFCToolBarImages* images, BOOL horz, BOOL customizeMode,
                               BOOL highlight, BOOL drawBorder, BOOL grayDisabledButtons) {
    (void)horz;
    (void)customizeMode;
    if (dc == nullptr || IsSeparator()) return;
    AFX_GLOBAL_DATA* global = GetGlobalData();
    const bool disabled = (m_nStyle & TBBS_DISABLED) != 0;
    if (highlight && drawBorder && HaveHotBorder())
        ::DrawEdge(dc->m_hDC, const_cast<CRect*>(&rect), BDR_RAISEDINNER, BF_RECT);
    int x = rect.left;
    if (m_bImage && images && m_iImage >= 0) {
        CSize image = images->GetImageSize();
        images->Draw(dc, x + (std::min<int>(rect.Height(), rect.Width()) - image.cx) / 2,
                     rect.top + (rect.Height() - image.cy) / 2, m_iImage, disabled && grayDisabledButtons);
        x += std::min<int>(rect.Height(), rect.Width());
    }
    if (m_bText && !m_strText.IsEmpty()) {
        CRect text(x + text_margin / 2, rect.top, rect.right - text_margin / 2, rect.bottom);
        // Font, text colour and background mode are each restored after drawing. The text is drawn
        // without DT_NOPREFIX, so "&" underlines the access key instead of appearing.
        CFont* old = global->fontRegular.m_hObject ? dc->SelectObject(&global->fontRegular) : nullptr;
        // The disabled colour applies whatever grayDisabledButtons says; that flag only affects
        // the image.
        COLORREF color = dc->SetTextColor(disabled ? global->clrGrayedText : global->clrBtnText);
        int mode = dc->SetBkMode(TRANSPARENT);
        dc->DrawText(m_strText, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        dc->SetBkMode(mode);
        dc->SetTextColor(color);
        if (old) dc->SelectObject(old);
    }
}

// The display text has no "&" left, so DT_NOPREFIX draws it as is. The rectangle's width is
// answered even when DC is null.
int CMFCToolBarButton::OnDrawOnCustomizeList(CDC* dc, const CRect& rect, BOOL selected) {
    if (dc) {
        CRect r = rect;
        dc->FillSolidRect(&r, selected ? ::GetSysColor(COLOR_HIGHLIGHT) : GetGlobalData()->clrBtnFace);
        COLORREF color = dc->SetTextColor(selected ? ::GetSysColor(COLOR_HIGHLIGHTTEXT) : GetGlobalData()->clrBtnText);
        int mode = dc->SetBkMode(TRANSPARENT);
        dc->DrawText(GetDisplayText(), &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        dc->SetBkMode(mode);
        dc->SetTextColor(color);
    }
    return rect.right - rect.left;
}

void CMFCToolBarButton::OnChangeParentWnd(CWnd* parent) {
    m_pWndParent = parent;
    // DYNAMIC_DOWNCAST yields null for a null parent or a parent that is not a CMFCToolBar, which
    // clears the extra-size flag.
    auto* toolbar = DYNAMIC_DOWNCAST(CMFCToolBar, parent);
    m_bExtraSize = toolbar && toolbar->IsButtonExtraSizeAvailable();
}

CSize CMFCToolBarButton::CalcTextBelowSize(CDC* dc, int width, int height) const {
    CRect area(0, 0, width, height);
    HDC target = dc ? dc->GetSafeHdc() : ::GetDC(nullptr);
    ::DrawTextW(target, m_strText, m_strText.GetLength(), &area, DT_CENTER | DT_CALCRECT | DT_WORDBREAK);
    if (dc == nullptr) ::ReleaseDC(nullptr, target);
    return area.Size();
}

bool CMFCToolBarButton::IsControlIn(const CWnd* control, const CWnd* parent) noexcept {
    // Both windows must still exist; a control whose window is gone counts as not in PARENT.
    return control && control->GetSafeHwnd() && parent && parent->GetSafeHwnd() &&
           ::GetParent(control->GetSafeHwnd()) == parent->GetSafeHwnd();
}

void CMFCToolBarButton::PrepareControl(CWnd& control) const {
    control.SetFont(&GetGlobalData()->fontRegular, FALSE);
    control.EnableWindow((m_nStyle & TBBS_DISABLED) == 0);
}

BOOL CMFCToolBarButton::OnClick(CWnd*, BOOL) { return FALSE; }

BOOL CMFCToolBarButton::IsOwnerOf(HWND hwnd) {
    HWND own = GetHwnd();
    return own && hwnd && (hwnd == own || ::IsChild(own, hwnd));
}

BOOL CMFCToolBarButton::HasFocus() const {
    // GetHwnd is not const, hence the cast. True when focus is on the control or any window inside
    // it.
    HWND own = const_cast<CMFCToolBarButton*>(this)->GetHwnd();
    HWND focus = ::GetFocus();
    return own && focus && (focus == own || ::IsChild(own, focus));
}

BOOL CMFCToolBarButton::OnUpdateToolTip(CWnd*, int, CToolTipCtrl&, CString&) { return FALSE; }

BOOL CMFCToolBarButton::NotifyCommand(int) { return FALSE; }

void classlib::read_owned_buttons(CArchive& ar, CObList& list, const CRuntimeClass* cls, bool keepNulls) {
    owned_objects_scope owned(ar, max_button_nesting);
    ULONGLONG count = ar.ReadCount();
    // Checks that the archive has room for every announced entry's tag before reading any, so an
    // oversized count fails before the loop.
    ar.EnsureLeft(count * 2);  // every entry takes at least its tag
    for (ULONGLONG i = 0; i < count; ++i) {
        CObject* button = ar.ReadObject(cls);
        // With keepNulls off, null entries are dropped, so the list can grow by fewer than count.
        if (button || keepNulls) list.AddTail(button);
    }
}
