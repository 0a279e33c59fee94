#pragma once
// CMFCPropertyGridCtrl: a list of named values in two columns, grouped into expandable
// groups (or sorted by name in alphabetic mode), edited in place. The divider between the
// name and the value column can be dragged; the list scrolls vertically; truncated names
// and values show in full in an in-place tip; the owner (else the parent) hears of every
// changed value through AFX_WM_PROPERTY_CHANGED (wParam: the grid's control id, lParam:
// the property).
//
// The owner's handler of AFX_WM_PROPERTY_CHANGED, and of whatever a derived grid's
// OnChangeSelection tells it, may delete the grid, destroy its window or remove its
// properties. Every path that tells the owner of a change therefore touches nothing of the
// grid or of a property once the notification is back, unless a watch says they are still
// there (grid_watch, property_watch).
#include <optional>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "classlib/controls.h"
#include "classlib/gdi.h"
#include "classlib/liveness.h"
#include "classlib/propgrid/property.h"
#include "classlib/window.h"

extern const UINT AFX_WM_PROPERTY_CHANGED;

// The tip that shows a truncated name or value in place, over the text itself.
class CMFCPropertyGridToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CMFCPropertyGridToolTipCtrl)
public:
    BOOL Create(CWnd* parent);
    // Shows TEXT with FONT over RECT (screen coordinates); the tip is at least as large as
    // its text needs.
    void Track(CRect rect, const CString& text, HFONT font);
    void Deactivate();
    const CString& GetText() const noexcept { return m_strText; }
    HFONT GetTipFont() const noexcept { return m_hFont; }

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()

protected:
    CString m_strText;
    HFONT m_hFont = nullptr;
};

class CMFCPropertyGridCtrl : public CWnd {
    DECLARE_DYNAMIC(CMFCPropertyGridCtrl)
    friend class CMFCPropertyGridProperty;

public:
    CMFCPropertyGridCtrl();
    ~CMFCPropertyGridCtrl() override;

    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // The grid owns its properties.
    int AddProperty(CMFCPropertyGridProperty* prop, BOOL redraw = TRUE, BOOL adjustLayout = TRUE);
    void RemoveAll();
    int GetPropertyCount() const noexcept { return static_cast<int>(m_lstProps.size()); }
    CMFCPropertyGridProperty* GetProperty(int index) const;
    // The shown property at POINT (client coordinates) and what of it was hit.
    CMFCPropertyGridProperty* HitTest(CPoint point, CMFCPropertyGridProperty::ClickArea* area = nullptr) const;

    // Selects PROP and tells OnChangeSelection, whose handling may take the grid or the
    // properties away: a caller that goes on afterwards must have watched them.
    void SetCurSel(CMFCPropertyGridProperty* prop, BOOL redraw = TRUE);
    CMFCPropertyGridProperty* GetCurSel() const noexcept { return m_pSel; }
    void EnsureVisible(CMFCPropertyGridProperty* prop, BOOL expandParents = FALSE);
    void ExpandAll(BOOL expand = TRUE);

    // Starts the in-place edit of PROP. FALSE when it cannot start, also when ending the
    // running edit or selecting PROP made the owner delete the grid, destroy its window or
    // remove PROP; TRUE therefore means that both are still there.
    virtual BOOL EditItem(CMFCPropertyGridProperty* prop, LPPOINT clickPoint = nullptr);
    // Ends the in-place edit, taking its value when UPDATE is TRUE; FALSE when the value is
    // refused (the edit then goes on, and the user is told of the refused text once). TRUE
    // also when the owner, told of the value, deleted the grid, destroyed its window or
    // removed the property: the edit ended with them, and a caller that goes on afterwards
    // must have watched the grid (grid_watch). FALSE when the owner, told of the value,
    // started the edit of another property: that edit goes on.
    virtual BOOL EndEditItem(BOOL updateValue = TRUE);
    virtual BOOL ValidateItemData(CMFCPropertyGridProperty*) { return TRUE; }
    virtual void OnPropertyChanged(CMFCPropertyGridProperty* prop) const;
    // A derived grid may tell its owner here, whose handler may then delete the grid,
    // destroy its window or remove its properties as for a changed value: the grid's own
    // callers of SetCurSel and RemoveAll watch for that.
    virtual void OnChangeSelection(CMFCPropertyGridProperty* newSel, CMFCPropertyGridProperty* oldSel);
    // Draws the property's row and, when it is expanded, its sub-items.
    virtual int OnDrawProperty(CDC* dc, CMFCPropertyGridProperty* prop);
    // The selection's button was clicked.
    virtual void OnClickButton(CPoint point);
    // A colour picked for the selected colour property.
    virtual void UpdateColor(COLORREF color);
    // The accessibility state of a child (VT_I4; 0 is the grid itself).
    virtual HRESULT get_accState(VARIANT child, VARIANT* state);

    void SetCustomColors(COLORREF background, COLORREF text, COLORREF groupBackground, COLORREF groupText,
                         COLORREF descriptionBackground, COLORREF descriptionText, COLORREF line);
    void GetCustomColors(COLORREF& background, COLORREF& text, COLORREF& groupBackground, COLORREF& groupText,
                         COLORREF& descriptionBackground, COLORREF& descriptionText, COLORREF& line) const;
    void SetAlphabeticMode(BOOL alphabetic = TRUE);
    BOOL IsAlphabeticMode() const noexcept { return m_bAlphabeticMode; }
    void SetVSDotNetLook(BOOL set = TRUE);
    BOOL IsVSDotNetLook() const noexcept { return m_bVSDotNetLook; }
    void SetGroupNameFullWidth(BOOL set = TRUE, BOOL redraw = TRUE);
    BOOL IsGroupNameFullWidth() const noexcept { return m_bGroupNameFullWidth; }
    void MarkModifiedProperties(BOOL mark = TRUE, BOOL redraw = TRUE);
    BOOL IsMarkModifiedProperties() const noexcept { return m_bMarkModifiedProperties; }
    void EnableHeaderCtrl(BOOL enable = TRUE, LPCWSTR left = L"Property", LPCWSTR right = L"Value");
    BOOL IsHeaderCtrl() const noexcept { return m_bHeaderCtrl; }

    // Places the header, the scroll bar and the rows after a change of size, font or rows.
    void AdjustLayout();
    CRect GetListRect() const noexcept { return m_rectList; }
    int GetRowHeight() const noexcept { return m_nRowHeight; }
    int GetLeftColumnWidth() const noexcept { return m_nLeftColumnWidth; }
    void SetLeftColumnWidth(int width);
    int GetVertScrollOffset() const noexcept { return m_nVertScrollOffset; }
    HFONT GetRegularFont() const noexcept;
    HFONT GetBoldFont() const noexcept { return static_cast<HFONT>(m_fntBold.m_hObject); }
    COLORREF GetGroupColor() const noexcept;
    COLORREF GetTextColor() const noexcept;

    CWnd& GetHeaderCtrl() noexcept { return m_wndHeader; }
    CWnd& GetScrollBarCtrl() noexcept { return m_wndScrollVert; }
    CWnd& GetToolTipCtrl() noexcept { return m_ToolTip; }
    CMFCPropertyGridToolTipCtrl& GetInPlaceToolTip() noexcept { return m_IPToolTip; }

    BOOL PreTranslateMessage(MSG* msg) override;
    // Shows or hides the in-place tip for the mouse at POINT (client coordinates).
    virtual void TrackToolTip(CPoint point);

protected:
    // A watch on the grid across a call that may tell the owner of a change. Made on the
    // stack before the call; once the call is back, the grid goes on only while alive()
    // answers true: false once the grid object is deleted or its window (the one it had at
    // the watch's making) is destroyed.
    class grid_watch {
    public:
        explicit grid_watch(CMFCPropertyGridCtrl& grid) noexcept
            : grid_(grid), window_(grid.m_hWnd), object_(grid.m_life) {}
        bool alive() const noexcept { return object_.alive() && grid_.m_hWnd == window_; }

    private:
        CMFCPropertyGridCtrl& grid_;
        HWND window_;
        classlib::details::liveness::watch object_;
    };
    using property_watch = CMFCPropertyGridProperty::property_watch;

    // The grid's initialisation once its window exists: fonts, header, scroll bar, tips.
    virtual void Init();
    // EditItem past its own refusals: any running edit ended with its value, then the
    // property's own start of editing; when that starts, the property is redrawn, selected
    // and the mouse captured. FALSE when the running edit keeps going, when the owner, told
    // of its value, started the edit of another property, when its end or the selection took
    // the grid, its window or PROP away, or when PROP is a group that is not a value list.
    BOOL StartEditItem(CMFCPropertyGridProperty* prop, LPPOINT clickPoint);
    // Tells the user that PROP refused its in-place text (a beep and a balloon at the text),
    // once for one text: the edit goes on, to be left by Escape or with a text that is taken.
    void TellRefusedText(CMFCPropertyGridProperty* prop);
    // OnClickButton past its cursor: the selection's value taken from its in-place control,
    // then its button's reaction; a changed value is notified only while the property is
    // still the selection (the reaction may have removed or replaced it).
    void ClickSelectionButton(CPoint point);
    // The properties in display order: leaf properties by name in alphabetic mode (sorted
    // when first needed after properties were added), else top level.
    const std::vector<CMFCPropertyGridProperty*>& DisplayedList() const;
    // The shown rows in order, as the last placing of the rows left them: one row height
    // apart, in view or scrolled out of it.
    const std::vector<CMFCPropertyGridProperty*>& ShownRows() const noexcept { return m_lstShownRows; }
    // The shown row that holds POINT (client coordinates), in view or not; null for none.
    CMFCPropertyGridProperty* ShownRowAt(CPoint point) const noexcept;
    // The place of PROP among the shown rows; -1 when it is not shown.
    int ShownRowIndex(const CMFCPropertyGridProperty* prop) const noexcept;
    // Places every row (and the list of shown rows) for the scroll offset.
    void ReposProperties();
    // Places the rows of PROP, just added at the end of the top-level list, after the shown
    // rows, without a whole layout; FALSE when the grid needs one (alphabetic order, no rows
    // yet, or a scroll bar that now has to appear).
    BOOL AppendToLayout(CMFCPropertyGridProperty* prop, BOOL redraw);
    void SetScrollOffset(int offset);
    void RebuildTerminalList() const;
    void RebuildBoldFont();
    void RebuildBackgroundBrush();
    // The indentation of a row: the width of its gutter and expand boxes.
    int IndentOf(const CMFCPropertyGridProperty* prop) const noexcept;
    // The rectangle of the name's text and of the value, in client coordinates.
    CRect NameRect(const CMFCPropertyGridProperty* prop) const noexcept;
    CRect ValueRect(const CMFCPropertyGridProperty* prop) const noexcept;

    // The class library's choice of in-place tip for POINT.
    struct in_place_tip {
        CMFCPropertyGridProperty* prop = nullptr;
        bool name = false;  // the name's tip, else the value's
        CRect rect;         // client coordinates
        CString text;
        bool bold = false;
    };
    in_place_tip InPlaceTipAt(CPoint point);
    void ShowInPlaceTip(const in_place_tip& tip);

    // Message handlers (the class library's own handling, which derived grids call).
    int OnCreate(LPCREATESTRUCTW cs);
    void OnDestroy();
    void OnNcDestroy();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnSize(UINT type, int cx, int cy);
    void OnSetFocus(CWnd* old);
    void OnKillFocus(CWnd* next);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    void OnVScroll(UINT code, UINT pos, CWnd* bar);
    void OnCancelMode();
    void OnCaptureChanged(CWnd* next);
    UINT OnGetDlgCode() { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
    void OnSettingChange(UINT flags, LPCWSTR section);
    void OnSysColorChange();
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    void OnMeasureItem(int id, LPMEASUREITEMSTRUCT item);
    LRESULT OnSetFontMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnGetFontMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnUpdateSpin(WPARAM wParam, LPARAM lParam);
    void OnSpinDeltaPos(NMHDR* header, LRESULT* result);
    void OnComboKillFocus();
    void OnEditKillFocus();
    void OnSelectCombo();
    void OnComboCloseUp();
    DECLARE_MESSAGE_MAP()

protected:
    std::vector<CMFCPropertyGridProperty*> m_lstProps;                  // owned
    mutable std::vector<CMFCPropertyGridProperty*> m_lstTerminalProps;  // leaf properties by name
    mutable bool m_bTerminalListSorted = true;  // else rebuilt when next needed
    // The shown rows in order, and for each the place in DisplayedList() of the entry it
    // belongs to (itself, or the entry whose sub-item it is): a repaint draws the entries of
    // the rows in view only.
    std::vector<CMFCPropertyGridProperty*> m_lstShownRows;
    std::vector<size_t> m_lstShownRowEntries;
    CMFCPropertyGridProperty* m_pSel = nullptr;
    CMFCPropertyGridProperty* m_pAccProp = nullptr;
    CRect m_rectList;
    int m_nRowHeight = 0;
    int m_nLeftColumnWidth = 0;
    int m_nHeaderHeight = 0;
    int m_nVertScrollOffset = 0;
    int m_nVertScrollTotal = 0;
    int m_nVertScrollPage = 0;
    BOOL m_bAlphabeticMode = FALSE;
    BOOL m_bVSDotNetLook = FALSE;
    BOOL m_bGroupNameFullWidth = TRUE;
    BOOL m_bMarkModifiedProperties = FALSE;
    BOOL m_bHeaderCtrl = FALSE;
    BOOL m_bTracking = FALSE;
    BOOL m_bFocused = FALSE;
    // The wheel's turn not yet scrolled: less than a row's part of WHEEL_DELTA.
    int m_nWheelRemainder = 0;
    COLORREF m_clrBackground = static_cast<COLORREF>(-1);
    COLORREF m_clrText = static_cast<COLORREF>(-1);
    COLORREF m_clrGroupBackground = static_cast<COLORREF>(-1);
    COLORREF m_clrGroupText = static_cast<COLORREF>(-1);
    COLORREF m_clrDescriptionBackground = static_cast<COLORREF>(-1);
    COLORREF m_clrDescriptionText = static_cast<COLORREF>(-1);
    COLORREF m_clrLine = static_cast<COLORREF>(-1);
    // The group colour as the initialisation took it from the visual manager; -1 none.
    COLORREF m_clrGray = static_cast<COLORREF>(-1);
    CBrush m_brBackground;
    HFONT m_hFont = nullptr;
    CFont m_fntBold;
    CWnd m_wndHeader;
    CWnd m_wndScrollVert;
    CWnd m_ToolTip;
    CMFCPropertyGridToolTipCtrl m_IPToolTip;
    // The refused in-place text the user was told of, while the edit runs.
    std::optional<CString> m_strToldRefusal;

private:
    classlib::details::liveness m_life;
};
