#pragma once
// CTvxPropertyGridCtrl: the publisher's property grid. Beyond the class library's grid it
// has a read-only and a disabled mode, per-property row colours, a name column that keeps
// within bounds and fits the widest name on a double-click of the divider, its keyboard
// rules (Enter, Ctrl+A, F4 and Alt+Down, the Tab walk, navigation keys from any child),
// and four registered messages. Its window class "TvxPropertyGridCtrl" lets a dialog
// template place a grid with no code in the dialog: the object is made with the window and
// deleted with it.
#include <memory>

#include <windows.h>

#include "classlib/dialog.h"
#include "classlib/propgrid/grid.h"
#include "controls/property_grid_properties.h"

// Registered at start-up, in this order.
//   SELCHANGE    grid -> owner (else parent), sent: wParam the grid's control id, lParam a
//                const CTvxPropertyGridSelChange* valid during the call. As for
//                AFX_WM_PROPERTY_CHANGED, the handler may delete the grid, destroy its
//                window or remove its properties.
//   ENDEDIT      any window -> grid: ends the in-place edit; wParam non-zero cancels an edit
//                that cannot be ended. Answers 0 when no edit runs any more, else 1.
//   EDIT_BUTTON  a property's in-place control -> grid: wParam the selected property, lParam
//                the point (signed x low, y high). Presses that property's edit button.
//   ICON_CLICK   registered only.
extern const UINT& TVXMSG_PROPERTYGRID_SELCHANGE;
extern const UINT& TVXMSG_PROPERTYGRID_ENDEDIT;
extern const UINT& TVXMSG_PROPERTYGRID_EDIT_BUTTON;
extern const UINT& TVXMSG_PROPERTYGRID_ICON_CLICK;

// The window class of grids placed by dialog templates.
constexpr wchar_t tvx_property_grid_class[] = L"TvxPropertyGridCtrl";

struct CTvxPropertyGridSelChange {
    CMFCPropertyGridProperty* pNewSel;
    CMFCPropertyGridProperty* pOldSel;
};

// Registers "TvxPropertyGridCtrl" once per process (nothing when the executable already has
// a class of that name); answers whether the class exists afterwards.
bool register_property_grid_class();

// The window procedure of the class: makes the grid object for a new window, attaches it,
// and hands the window to the class library's procedure. When the object cannot be made,
// WM_NCCREATE answers FALSE: CreateWindowEx fails and the window is gone.
LRESULT CALLBACK TvxPropertyGridWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

namespace tvx::details {

// How TvxPropertyGridWndProc makes the object of a new window, replaceable by a test in its
// own process; null means the run-time class of CTvxPropertyGridCtrl (tvx::call_or).
struct property_grid_class_platform {
    CObject* (*create_object)() = nullptr;
};
property_grid_class_platform& property_grid_class_calls() noexcept;

}  // namespace tvx::details

class CTvxPropertyGridCtrl;
// Hooks the dialog's Cancel button so that a click on it first ends the grid's in-place
// edit (saving, else cancelling). Answers the hook's id; 0 when the dialog has no Cancel
// button.
UINT_PTR TvxPropertyGridCancelHook(CDialog* dialog, CTvxPropertyGridCtrl* grid);

class CTvxPropertyGridCtrl : public CMFCPropertyGridCtrl {
    DECLARE_DYNCREATE(CTvxPropertyGridCtrl)
public:
    CTvxPropertyGridCtrl();
    ~CTvxPropertyGridCtrl() override;

    HRESULT get_accState(VARIANT child, VARIANT* state) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void UpdateColor(COLORREF color) override;
    void OnChangeSelection(CMFCPropertyGridProperty* newSel, CMFCPropertyGridProperty* oldSel) override;
    BOOL EditItem(CMFCPropertyGridProperty* prop, LPPOINT clickPoint = nullptr) override;
    void OnClickButton(CPoint point) override;
    BOOL EndEditItem(BOOL updateValue = TRUE) override;
    int OnDrawProperty(CDC* dc, CMFCPropertyGridProperty* prop) override;
    void TrackToolTip(CPoint point) override;

    // The common ending of every keyboard rule that handles a message.
    BOOL RelayToolTipEvent(const MSG* msg);
    // Activates the selection as the Tab key does.
    BOOL ActivateSelectedProperty();
    // Scrolls the list to a row offset.
    void SetVertScrollOffset(int offset);
    // Raises WIDTH to what PROP and its shown sub-items need in the name column.
    void CalcNameColumnWidth(CDC* dc, CMFCPropertyGridProperty* prop, int& width);
    // The row colour of PROP and that colour blended with the group colour; false when PROP
    // has no row colour.
    bool GetPropertyColors(CMFCPropertyGridProperty* prop, COLORREF& row, COLORREF& blended) const;
    // Colours of the enabled or disabled grid.
    void UpdateEnabledColors(BOOL enabled);

    // A read-only grid refuses editing.
    void SetEditable(bool editable) noexcept { m_bEditable = editable; }
    bool IsEditable() const noexcept { return m_bEditable; }
    // The property whose in-place combo box measures its own items.
    void SetOwnerDrawProperty(CMFCPropertyGridProperty* prop) noexcept { m_pOwnerDrawProp = prop; }
    // An object that lives as long as the grid.
    void SetOwnedObject(std::unique_ptr<CObject> object) noexcept { m_pOwned = std::move(object); }
    HACCEL GetAccelerators() const noexcept { return m_hAccel; }
    COLORREF GetSavedBackground() const noexcept { return m_clrSavedBackground; }
    COLORREF GetBackgroundColor() const noexcept { return m_clrBackground; }

protected:
    friend LRESULT CALLBACK TvxPropertyGridWndProc(HWND, UINT, WPARAM, LPARAM);
    // Binds a new window of the class to this object, the class library's procedure in
    // place of the class's.
    void AttachClassWindow(HWND hwnd);

    BOOL OnNcCreate(LPCREATESTRUCTW cs);
    void OnNcDestroy();
    int OnCreate(LPCREATESTRUCTW cs);
    LRESULT OnInitialUpdate(WPARAM, LPARAM);
    void OnEnable(BOOL enable);
    void OnSysColorChange();
    void OnStyleChanged(int type, LPSTYLESTRUCT style);
    void OnSize(UINT type, int cx, int cy);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnComboKillFocus();
    LRESULT OnEndEdit(WPARAM wParam, LPARAM lParam);
    LRESULT OnEditButton(WPARAM wParam, LPARAM lParam);
    void OnEditSelectAll();
    void OnDestroy();
    void OnMeasureItem(int id, LPMEASUREITEMSTRUCT item);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    void OnSpinDeltaPos(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

protected:
    CMFCPropertyGridProperty* m_pOwnerDrawProp = nullptr;
    bool m_bCreated = false;
    HACCEL m_hAccel = nullptr;
    bool m_bEditable = true;
    bool m_bWndEnabled = false;
    COLORREF m_clrSavedBackground = static_cast<COLORREF>(-1);
    std::unique_ptr<CObject> m_pOwned;
    // Whether the disabled colours are in force (the background is saved only on the way in).
    bool m_bDisabledColors = false;
    // The hook on the dialog's Cancel button, removed with the grid.
    UINT_PTR m_nCancelHook = 0;

private:
    friend UINT_PTR TvxPropertyGridCancelHook(CDialog* dialog, CTvxPropertyGridCtrl* grid);

    // The Tab walk of PreTranslateMessage; false sends the Tab on to the class library. True
    // also once the owner, told of a change on the way, took the grid away (GRID says so) or
    // started the edit of another property.
    bool WalkByTab(bool backward, const grid_watch& grid);
};
