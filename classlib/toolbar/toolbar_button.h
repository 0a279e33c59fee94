#pragma once
// CMFCToolBarButton: one button of a toolbar. The toolbar owns its buttons, asks each for
// its size (OnCalculateSize), places it (SetRect, then OnMove), draws it (OnDraw), tells it
// when it moves to another window (OnChangeParentWnd: buttons with a control create it
// there), lets it register its tooltips (OnUpdateToolTip), passes it its control's
// notifications (NotifyCommand) and writes it to archives (Serialize, by its run-time
// class). A toolbar copies a button through its class record and CopyFrom.
//
// Stored form (Serialize, class schema 1, versionable), after the class tag:
//   command id      UINT
//   style           UINT (the TBBS_ bits)
//   image           int (-1: none)
//   user button     bool
//   text shown      bool
//   image shown     bool
//   text            CString
//   visible         bool
#include <windows.h>
#include <commctrl.h>

#include "classlib/cstring.h"
#include "classlib/gdi.h"
#include "classlib/object.h"
#include "classlib/types.h"
#include "classlib/window.h"

class CArchive;
class CObList;
class CMFCToolBar;
class CMFCToolBarImages;
class CToolTipCtrl;

// Button styles: the common controls' button styles in the low word, their states shifted
// into the high word.
#define TBBS_BUTTON        0x00000000u  // a push button
#define TBBS_SEPARATOR     0x00000001u  // TBSTYLE_SEP
#define TBBS_CHECKBOX      0x00000002u  // TBSTYLE_CHECK
#define TBBS_GROUP         0x00000004u  // TBSTYLE_GROUP
#define TBBS_CHECKGROUP    (TBBS_GROUP | TBBS_CHECKBOX)
#define TBBS_CHECKED       0x00010000u  // TBSTATE_CHECKED << 16
#define TBBS_PRESSED       0x00020000u  // TBSTATE_PRESSED << 16
#define TBBS_DISABLED      0x00040000u  // TBSTATE_ENABLED << 16
#define TBBS_HIDDEN        0x00080000u  // TBSTATE_HIDDEN << 16
#define TBBS_INDETERMINATE 0x00100000u  // TBSTATE_INDETERMINATE << 16

class CMFCToolBarButton : public CObject {
    DECLARE_SERIAL(CMFCToolBarButton)
public:
    CMFCToolBarButton();
    CMFCToolBarButton(UINT id, int image, LPCWSTR text = nullptr, BOOL userImage = FALSE, BOOL locked = FALSE);
    ~CMFCToolBarButton() override;

    // What the button is.
    UINT m_nID = 0;              // its command; 0 for a separator, (UINT)-1 for none
    UINT m_nStyle = TBBS_BUTTON;
    CString m_strText;           // its text ("&" marks the access key)
    BOOL m_bUserButton = FALSE;  // made by the user (customisation), not by the program
    BOOL m_bText = FALSE;        // its text is shown
    BOOL m_bImage = TRUE;        // its image is shown
    BOOL m_bLocked = FALSE;      // its toolbar's images are locked
    BOOL m_bTextBelow = FALSE;   // the text is drawn below the image (set by the layout)

    // Where it is: its rectangle in the parent's client area, the size of the text below it,
    // its parent window (the toolbar that shows it, null before), the parent's orientation.
    CRect m_rect;
    CSize m_sizeText;
    CWnd* m_pWndParent = nullptr;
    BOOL m_bHorz = TRUE;

    int GetImage() const noexcept { return m_iImage; }
    void SetImage(int image) noexcept { m_iImage = image; }
    BOOL IsVisible() const noexcept { return m_bVisible; }
    void SetVisible(BOOL visible = TRUE) noexcept { m_bVisible = visible; }
    // Left out by the layout (it did not fit); an invisible button is never hidden.
    BOOL IsHidden() const noexcept { return m_bIsHidden; }
    void SetHidden(BOOL hidden) noexcept { m_bIsHidden = hidden; }
    BOOL IsExtraSize() const noexcept { return m_bExtraSize; }
    BOOL IsSeparator() const noexcept { return (m_nStyle & TBBS_SEPARATOR) != 0; }
    const CRect& Rect() const noexcept { return m_rect; }
    CWnd* GetParentWnd() const noexcept { return m_pWndParent; }

    // The rectangle the layout gave it; OnMove follows.
    virtual void SetRect(const CRect& rect);

    void Serialize(CArchive& ar) override;
    // Takes the source's command, style, texts, image and flags (not its place or parent).
    virtual void CopyFrom(const CMFCToolBarButton& source);
    // Whether the button may be dropped onto TARGET while the user customises toolbars.
    virtual BOOL CanBeDropped(CMFCToolBar* target);

    // Draws the button in RECT of DC (IMAGES: the toolbar's images, may be null).
    virtual void OnDraw(CDC* dc, const CRect& rect, CMFCToolBarImages* images, BOOL horz = TRUE,
                        BOOL customizeMode = FALSE, BOOL highlight = FALSE, BOOL drawBorder = TRUE,
                        BOOL grayDisabledButtons = TRUE);
    // The button's size on a toolbar of that orientation whose default button size is
    // DEFAULT_SIZE; a separator is thin across the toolbar.
    virtual SIZE OnCalculateSize(CDC* dc, const CSize& defaultSize, BOOL horz);
    // Draws the button in a customisation list; answers the width it took.
    virtual int OnDrawOnCustomizeList(CDC* dc, const CRect& rect, BOOL selected);

    // The button moves into PARENT (null: out of every window): it stores the parent, and
    // its extra-size flag follows the parent toolbar.
    virtual void OnChangeParentWnd(CWnd* parent);
    virtual void OnMove() {}
    // The toolbar stretches the button to SIZE along it (CanBeStretched).
    virtual void OnSize(int size) { (void)size; }
    virtual void OnShow(BOOL show) { (void)show; }
    virtual void OnGlobalFontsChanged() {}
    virtual void OnAddToCustomizePage() {}
    virtual void OnCancelMode() {}
    // The user clicked it; TRUE when the button handled the click itself.
    virtual BOOL OnClick(CWnd* wnd, BOOL delay = TRUE);

    // The control window the button holds (an edit box, a combo box, a slider), or null.
    virtual HWND GetHwnd() { return nullptr; }
    // Whether HWND is the button's control or a window inside it.
    virtual BOOL IsOwnerOf(HWND hwnd);
    virtual BOOL HasFocus() const;
    virtual BOOL CanBeStretched() const { return FALSE; }
    virtual BOOL HaveHotBorder() const { return TRUE; }
    virtual void SetStyle(UINT style) { m_nStyle = style; }
    virtual void EnableWindow(BOOL enable = TRUE) { (void)enable; }

    // Registers the button's own tools (its control, its label) with the toolbar's tooltip
    // control; TRUE when it did, so the toolbar registers no tool of its own for it. TEXT
    // is the toolbar's tip text for the button.
    virtual BOOL OnUpdateToolTip(CWnd* parent, int buttonIndex, CToolTipCtrl& tooltip, CString& text);
    // A notification NOTIFY_CODE of the button's control; FALSE keeps the toolbar from
    // passing it on as a command.
    virtual BOOL NotifyCommand(int notifyCode);
    // The area the toolbar repaints for the button.
    virtual const CRect GetInvalidateRect() const { return m_rect; }

protected:
    // The button's text for drawing and measuring: the text without its "&" marks.
    CString GetDisplayText() const;

    // The size of the button's text shown below a control WIDTH wide on a toolbar whose
    // buttons are HEIGHT high: word-wrapped and centred, measured on DC (on the screen when
    // DC is null).
    CSize CalcTextBelowSize(CDC* dc, int width, int height) const;
    // OnCalculateSize of a button that hosts a control WIDTH wide: 0 by 0 while invisible,
    // a plain button on a vertical toolbar, the control hidden in both (SHOW, called with
    // FALSE); otherwise the control is shown (SHOW with TRUE) unless the layout left the
    // button out, and the size is WIDTH by the default height with the text below, which
    // m_sizeText keeps.
    template <typename Show>
    SIZE CalcControlButtonSize(CDC* dc, const CSize& sizeDefault, BOOL horz, int width, Show show) {
        m_bHorz = horz;
        m_sizeText = CSize(0, 0);
        if (!IsVisible() || !horz) {
            show(FALSE);
            return CMFCToolBarButton::OnCalculateSize(dc, sizeDefault, horz);
        }
        if (!IsHidden()) show(TRUE);
        if (m_bTextBelow && !m_strText.IsEmpty()) m_sizeText = CalcTextBelowSize(dc, width, sizeDefault.cy);
        return CSize(width, sizeDefault.cy + m_sizeText.cy);
    }
    // Whether CONTROL is a window whose parent is PARENT: a button moving into PARENT keeps
    // such a control instead of making it again.
    static bool IsControlIn(const CWnd* control, const CWnd* parent) noexcept;
    // A control just made for the button: the regular font, enabled unless the button is.
    void PrepareControl(CWnd& control) const;

    int m_iImage = -1;
    BOOL m_bVisible = TRUE;
    BOOL m_bIsHidden = FALSE;
    BOOL m_bExtraSize = FALSE;
};

namespace classlib {

// How deeply buttons may nest in an archive: a toolbar's button is one level, each list of
// menu items one more. Far beyond any menu, far within what the stack holds.
inline constexpr UINT max_button_nesting = 64;

// Reads a stored button list (a count, then each button as an archive object of class CLS)
// onto the end of LIST, which owns what it holds: every button must be a new object (no
// reference back to anything read before, the list itself and its ancestors included) and
// nest no deeper than max_button_nesting. A null entry is kept when KEEP_NULLS, else left
// out. On a throw the buttons read so far stay in LIST for its owner to delete.
void read_owned_buttons(CArchive& ar, CObList& list, const CRuntimeClass* cls, bool keepNulls);

}  // namespace classlib
