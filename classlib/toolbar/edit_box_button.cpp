/*
 * Implements the edit-box toolbar button and its edit control. The text lives in m_strContents.
 * OnChangeParentWnd builds a CMFCToolBarEditCtrl through CreateEdit and pushes the text into it
 * through SetContents. Text the user types comes back through NotifyCommand on EN_UPDATE and is
 * copied to the other buttons of the same command. m_bChangingText marks writes made by the
 * program, so SetContents on one button does not start another round of copying.
 */
#include "classlib/toolbar/edit_box_button.h"

#include "classlib/global_data.h"
#include "classlib/serialization/archive.h"
#include "classlib/toolbar/toolbar.h"
#include "classlib/toolbar/tooltip.h"

IMPLEMENT_DYNAMIC(CMFCToolBarEditCtrl, CMFCEditBrowseCtrl)
IMPLEMENT_SERIAL(CMFCToolBarEditBoxButton, CMFCToolBarButton, 1)

namespace {
// The width of an edit box whose button gives none.
constexpr int default_edit_width = 150;
}  // namespace

BOOL CMFCToolBarEditCtrl::PreTranslateMessage(MSG* msg) {
    // Only key-down messages aimed at this edit window are handled here; everything else goes to
    // the base class.
    if (msg->message == WM_KEYDOWN && msg->hwnd == m_hWnd) {
        auto* toolbar = DYNAMIC_DOWNCAST(CMFCToolBar, m_buttonEdit.m_pWndParent);
        // The owner is looked up only when the button's parent is a CMFCToolBar.
        CWnd* owner = toolbar ? toolbar->GetOwner() : nullptr;
        if (msg->wParam == VK_ESCAPE) {
            if (owner) owner->SetFocus();
            // Returning TRUE keeps the key from reaching the edit, even when no owner was found.
            return TRUE;
        }
        if (msg->wParam == VK_RETURN) {
            // WM_COMMAND with wParam equal to the button's ID, a notification code of 0 and lParam
            // 0.
            if (owner) owner->SendMessage(WM_COMMAND, m_buttonEdit.m_nID);
            return TRUE;
        }
    }
    return CMFCEditBrowseCtrl::PreTranslateMessage(msg);
}

CMFCToolBarEditBoxButton::CMFCToolBarEditBoxButton() : m_iWidth(default_edit_width) {}

// WS_TABSTOP is always added; a width of zero or less falls back to the default.
CMFCToolBarEditBoxButton::CMFCToolBarEditBoxButton(UINT id, int image, DWORD style, int width)
    : CMFCToolBarButton(id, image), m_iWidth(width > 0 ? width : default_edit_width),
      m_dwStyle(AfxSafeChildStyle(style | WS_TABSTOP)) {}

CMFCToolBarEditBoxButton::~CMFCToolBarEditBoxButton() { DestroyEdit(); }

void CMFCToolBarEditBoxButton::DestroyEdit() {
    if (m_pWndEdit == nullptr) return;
    m_pWndEdit->DestroyWindow();
    delete m_pWndEdit;
    m_pWndEdit = nullptr;
}

void CMFCToolBarEditBoxButton::Serialize(CArchive& ar) {
    CMFCToolBarButton::Serialize(ar);
    if (ar.IsStoring()) {
        // The browse-button settings are not part of the stored form; CopyFrom does carry them.
        ar << m_iWidth << m_dwStyle << m_strContents;
        return;
    }
    int width = 0;
    DWORD style = 0;
    CString contents;
    ar >> width >> style >> contents;
    // Values are assigned only after all three fields have been read; a width of zero or less
    // becomes 0 here, not the default.
    m_iWidth = width > 0 ? width : 0;
    m_dwStyle = AfxSafeChildStyle(style);
    m_strContents = contents;
}

void CMFCToolBarEditBoxButton::CopyFrom(const CMFCToolBarButton& source) {
    CMFCToolBarButton::CopyFrom(source);
    const auto* edit = DYNAMIC_DOWNCAST(CMFCToolBarEditBoxButton, &source);
    if (edit == nullptr) return;
    m_iWidth = edit->m_iWidth;
    m_dwStyle = edit->m_dwStyle;
    m_strContents = edit->m_strContents;
    m_bBrowseButton = edit->m_bBrowseButton;
    m_strBrowseText = edit->m_strBrowseText;
}

SIZE CMFCToolBarEditBoxButton::OnCalculateSize(CDC* dc, const CSize& sizeDefault, BOOL horz) {
    return CalcControlButtonSize(dc, sizeDefault, horz, m_iWidth, [this](BOOL show) { OnShowEditbox(show); });
}

void CMFCToolBarEditBoxButton::OnChangeParentWnd(CWnd* parent) {
    CMFCToolBarButton::OnChangeParentWnd(parent);
    // An edit already in the new parent is kept as it is, without being moved.
    if (IsControlIn(m_pWndEdit, parent)) return;
    DestroyEdit();
    if (parent == nullptr || parent->GetSafeHwnd() == nullptr) return;
    CRect rect = m_rect;
    // The edit is inset by 2 pixels on each side.
    rect.DeflateRect(2, 0);
    m_pWndEdit = CreateEdit(parent, rect);
    if (m_pWndEdit == nullptr) return;
    PrepareControl(*m_pWndEdit);
    // Writes the stored text with m_bChangingText set, so the EN_UPDATE it causes is not copied to
    // other buttons.
    SetContents(m_strContents);
    OnMove();
}

CEdit* CMFCToolBarEditBoxButton::CreateEdit(CWnd* parent, const CRect& rect) {
    // The control keeps a reference to this button for its key handling.
    auto* edit = new CMFCToolBarEditCtrl(*this);
    if (!edit->CreateEx(0, L"EDIT", L"", m_dwStyle, rect, parent, m_nID)) {
        delete edit;
        return nullptr;
    }
    // The browse button can only be enabled once the window exists.
    if (m_bBrowseButton) edit->EnableBrowseButton(TRUE, m_strBrowseText);
    return edit;
}

void CMFCToolBarEditBoxButton::OnMove() {
    // A hidden edit is not moved; OnShow therefore shows it first and moves it afterwards.
    if (m_pWndEdit == nullptr || m_pWndEdit->GetSafeHwnd() == nullptr ||
        (m_pWndEdit->GetStyle() & WS_VISIBLE) == 0)
        return;
    // One text line plus 4 pixels, centred above the text: for a button height of 40, no text and
    // a text height of 16, the height is 20 and the offset is 10.
    int height = GetGlobalData()->GetTextHeight() + 4;
    int offset = (m_rect.Height() - m_sizeText.cy - height) / 2;
    if (offset < 0) offset = 0;
    m_pWndEdit->SetWindowPos(nullptr, m_rect.left + 2, m_rect.top + offset, m_rect.Width() - 4, height,
                             SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMFCToolBarEditBoxButton::OnSize(int size) {
    m_iWidth = size;
    m_rect.right = m_rect.left + size;
    OnMove();
}

void CMFCToolBarEditBoxButton::OnShow(BOOL show) {
    if (m_pWndEdit == nullptr || m_pWndEdit->GetSafeHwnd() == nullptr) return;
    OnShowEditbox(show);
    if (show) OnMove();
}

void CMFCToolBarEditBoxButton::OnShowEditbox(BOOL show) {
    if (m_pWndEdit && m_pWndEdit->GetSafeHwnd()) m_pWndEdit->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void CMFCToolBarEditBoxButton::OnGlobalFontsChanged() {
    if (m_pWndEdit && m_pWndEdit->GetSafeHwnd()) m_pWndEdit->SetFont(&GetGlobalData()->fontRegular);
}

void CMFCToolBarEditBoxButton::SetStyle(UINT style) {
    CMFCToolBarButton::SetStyle(style);
    if (m_pWndEdit && m_pWndEdit->GetSafeHwnd()) m_pWndEdit->EnableWindow((style & TBBS_DISABLED) == 0);
}

BOOL CMFCToolBarEditBoxButton::NotifyCommand(int code) {
    if (m_pWndEdit == nullptr || m_pWndEdit->GetSafeHwnd() == nullptr) return FALSE;
    if (code != EN_UPDATE) return FALSE;
    // The text is taken in whoever changed it.
    m_pWndEdit->GetWindowText(m_strContents);
    // If the EN_UPDATE that SetContents causes on another button reaches that button's
    // NotifyCommand while its flag is still set, it does not copy the text back, which ends the
    // round of copying.
    if (!m_bChangingText) {
        // The other buttons of the command show what the user typed here.
        for (auto* other : CMFCToolBar::GetCommandButtonsOf<CMFCToolBarEditBoxButton>(m_nID))
            if (other != this && other->m_strContents != m_strContents) other->SetContents(m_strContents);
    }
    return TRUE;
}

BOOL CMFCToolBarEditBoxButton::OnUpdateToolTip(CWnd* parent, int index, CToolTipCtrl& tooltip, CString& text) {
    if (m_pWndEdit && ::IsWindow(m_pWndEdit->GetSafeHwnd())) tooltip.AddTool(m_pWndEdit, LPSTR_TEXTCALLBACKW);
    return CMFCToolBarButton::OnUpdateToolTip(parent, index, tooltip, text);
}

void CMFCToolBarEditBoxButton::GetEditBorder(CRect& rect) {
    if (m_pWndEdit == nullptr || m_pWndEdit->GetSafeHwnd() == nullptr) {
        // Without a window, the button's own rectangle is used.
        rect = m_rect;
        return;
    }
    m_pWndEdit->GetWindowRect(&rect);
    if (HWND parent = ::GetParent(m_pWndEdit->m_hWnd)) ::MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&rect), 2);
    // Converted from screen to parent coordinates, then grown by 1 pixel on each side.
    rect.InflateRect(1, 1);
}

void CMFCToolBarEditBoxButton::SetContents(const CString& text) {
    // The text is stored even without a window, and OnChangeParentWnd applies it later.
    m_strContents = text;
    if (m_pWndEdit == nullptr || m_pWndEdit->GetSafeHwnd() == nullptr) return;
    m_bChangingText = TRUE;
    // The guard's destructor clears the flag when the scope ends, even if SetWindowText throws.
    struct reset {
        BOOL& flag;
        ~reset() { flag = FALSE; }
    } guard{m_bChangingText};
    m_pWndEdit->SetWindowText(text);
}

CString CMFCToolBarEditBoxButton::GetContentsAll(UINT id) {
    auto edits = CMFCToolBar::GetCommandButtonsOf<CMFCToolBarEditBoxButton>(id);
    // The first button in the order GetCommandButtonsOf returns; an empty string when there is
    // none.
    return edits.empty() ? CString() : edits.front()->m_strContents;
}

void CMFCToolBarEditBoxButton::EnableBrowseButton(BOOL enable, LPCWSTR text) {
    m_bBrowseButton = enable;
    // A null or empty text becomes "...". The setting is stored so that CreateEdit can apply it to
    // a later window.
    m_strBrowseText = text && *text ? text : L"...";
    // A live window is updated only if it is a CMFCEditBrowseCtrl, since CreateEdit may be
    // overridden to return a plain CEdit.
    if (auto* edit = dynamic_cast<CMFCEditBrowseCtrl*>(m_pWndEdit); edit && edit->GetSafeHwnd())
        edit->EnableBrowseButton(enable, m_strBrowseText);
}
