#pragma once
// The combo-box button: a toolbar button that hosts a combo box on a horizontal toolbar and
// shows as a plain button on a vertical one. The items and the selection live in the
// button, so they survive the combo window; every button of one command shows the same
// selection. In flat mode (a switch for all combo-box buttons) a drop-down combo box is
// typed into through an edit control of the button's own laid over the combo's edit part.
#include <vector>

#include <windows.h>

#include "classlib/common_controls.h"
#include "classlib/controls.h"
#include "classlib/toolbar/toolbar_button.h"

// The images that menus and bars draw (arrows, check marks): one size for all.
class CMenuImages {
public:
    static CSize Size() noexcept { return CSize(9, 9); }
};

class CMFCToolBarComboBoxButton : public CMFCToolBarButton {
    DECLARE_SERIAL(CMFCToolBarComboBoxButton)
public:
    CMFCToolBarComboBoxButton();
    CMFCToolBarComboBoxButton(UINT id, int image, DWORD style = CBS_DROPDOWNLIST, int width = 0);
    // Destroys the combo box and the flat mode's edit control.
    ~CMFCToolBarComboBoxButton() override;

    // Stored form after the base button's: width (int), control style (u32), drop-down
    // height (int), item count (count), then each item's text (CString) and data (u32, the
    // low 32 bits), then the selected index (int, -1 for none).
    void Serialize(CArchive& ar) override;
    void CopyFrom(const CMFCToolBarButton& source) override;
    void OnDraw(CDC* dc, const CRect& rect, CMFCToolBarImages* images, BOOL horz = TRUE, BOOL customizeMode = FALSE,
                BOOL highlight = FALSE, BOOL drawBorder = TRUE, BOOL grayDisabledButtons = TRUE) override;
    SIZE OnCalculateSize(CDC* dc, const CSize& sizeDefault, BOOL horz) override;
    // Makes the combo box when the button gets a new window (through CreateCombo).
    void OnChangeParentWnd(CWnd* parent) override;
    // Places the combo box in the button (and, in flat mode, the edit box over it).
    void OnMove() override;
    // Takes SIZE as the width and places the combo box through OnMove.
    void OnSize(int size) override;
    void OnShow(BOOL show) override;
    HWND GetHwnd() override { return m_pWndCombo ? m_pWndCombo->GetSafeHwnd() : nullptr; }
    BOOL IsOwnerOf(HWND hwnd) override;
    BOOL HasFocus() const override;
    BOOL CanBeStretched() const override { return TRUE; }
    BOOL HaveHotBorder() const override { return FALSE; }
    void OnGlobalFontsChanged() override;
    // The combo box follows the disabled style.
    void SetStyle(UINT style) override;
    // A selection made in the combo box becomes the button's and that of every button of
    // the command; TRUE for CBN_SELENDOK, CBN_SELCHANGE and CBN_EDITCHANGE.
    BOOL NotifyCommand(int code) override;
    BOOL OnUpdateToolTip(CWnd* parent, int index, CToolTipCtrl& tooltip, CString& text) override;

    // Adds an item at the end (sorted: in its alphabetical place); answers its index.
    virtual INT_PTR AddItem(LPCWSTR text, DWORD_PTR data = 0);
    virtual INT_PTR AddSortedItem(LPCWSTR text, DWORD_PTR data = 0);
    // Makes the button's combo box in PARENT; null when its window cannot be made.
    virtual CComboBox* CreateCombo(CWnd* parent, const CRect& rect);

    INT_PTR GetCount() const noexcept { return static_cast<INT_PTR>(m_lstItems.size()); }
    LPCWSTR GetItem(int index = -1) const;
    DWORD_PTR GetItemData(int index = -1) const;
    int GetCurSel() const noexcept { return m_iSelIndex; }
    // Selects item INDEX in the button and its combo box; when NOTIFY and the combo box's
    // selection changed, the button hears CBN_SELENDOK as from the user. FALSE outside the
    // items.
    BOOL SelectItem(int index, BOOL notify = TRUE);
    void RemoveAllItems();
    CComboBox* GetComboBox() const noexcept { return m_pWndCombo; }
    // The flat mode's edit control (null outside flat mode or for a drop-down list).
    CEdit* GetEditCtrl() const noexcept { return m_pWndEdit; }
    const CString& GetText() const noexcept { return m_strEdit; }

    // Flat mode for every combo-box button made from now on.
    static BOOL m_bFlat;

    int m_iWidth = 0;
    DWORD m_dwStyle = CBS_DROPDOWNLIST;
    int m_iSelIndex = -1;
    CComboBox* m_pWndCombo = nullptr;
    CEdit* m_pWndEdit = nullptr;
    // The combo box in the parent's coordinates, and the flat mode's drop button in it.
    CRect m_rectCombo;
    CRect m_rectButton;
    int m_nDropDownHeight = 150;

protected:
    // Puts the combo box (which exists) at LEFT, WIDTH wide, centred in the button's height
    // above the text below, and notes its rectangle and, in flat mode, its arrow's.
    void PlaceCombo(int left, int width);
    // Shows or hides the combo box and the flat mode's edit box.
    void ShowControls(BOOL show);
    void DestroyCombo();
    void FillCombo();

    std::vector<CString> m_lstItems;
    std::vector<DWORD_PTR> m_lstItemData;
    CString m_strEdit;
};
