#pragma once
// CMFCToolBar: a row (or column) of buttons in a window of its own class. It owns its
// buttons (the list may hold a null entry, which most operations step over and the tooltip
// hit test refuses), lays them out through each button's size, draws them, hit-tests them,
// shows their tooltips, passes its child controls' notifications to their buttons and
// sends their commands to its owner. Every toolbar is in one process-wide list while it
// exists.
//
// Stored form (Serialize, the "Buttons" value): the button list as a count and each button
// as an archive object (a null entry as the null tag). Reading replaces the buttons only
// when the whole list was read. Each object in it has one owner, so a reference back to an
// object read before is damage, wherever it stands (classlib::read_owned_buttons).
//
// Saved state (SaveState / LoadState): the key PATH + "MFCToolBar-%d" (or "%d%x" with an
// extra id other than (UINT)-1; index -1 meaning the toolbar's control id) under HKCU,
// where PATH is the profile given, else CWinAppEx::GetRegSectionPath("ToolBars"); values:
//   "Name"            REG_SZ     the window text, written while the window exists
//   "Buttons"         REG_BINARY the toolbar's archive (memory file growing by 1024 bytes,
//                                archive buffer 4096 bytes)
//   "OrigResetItems"  REG_BINARY the reset items as a CObList archive; written when there
//                                are some, deleted when there are none
// then the pane state (CPane). Index -1 is the toolbar's control id also after its window
// is gone (CPane::GetPaneId). A load whose "Buttons" cannot be read whole fails and changes
// nothing: neither the buttons nor the reset items, and the pane state is not loaded. An application changes the paths and adds values of its
// own through classlib::toolbar_state().
#include <functional>
#include <optional>
#include <vector>

#include <windows.h>

#include "classlib/cstring.h"
#include "classlib/serialization/oblist.h"
#include "classlib/toolbar/pane.h"
#include "classlib/toolbar/toolbar_button.h"
#include "classlib/toolbar/toolbar_images.h"
#include "classlib/toolbar/tooltip.h"

class CArchive;
class CSettingsStore;

// The resources of a toolbar's images (LoadBitmapEx, LoadToolBarEx): the bitmap of the
// buttons' images is m_uiHotResID; the others are kept for the caller.
struct CMFCToolBarInfo {
    UINT m_uiColdResID = 0;
    UINT m_uiHotResID = 0;
    UINT m_uiLargeColdResID = 0;
    UINT m_uiLargeHotResID = 0;
    UINT m_uiLargeDisabledResID = 0;
    UINT m_uiDisabledResID = 0;
    UINT m_uiMenuResID = 0;
    UINT m_uiMenuDisabledResID = 0;
};

// The stored form of a toolbar resource (type RT_TOOLBAR, 241): WORD version (1), WORD
// image width, WORD image height, WORD item count, then one WORD command id per item (0
// for a separator). The same fields as DWORDs without the version are read too (the form
// of the GNU resource compiler).
#ifndef RT_TOOLBAR
#define RT_TOOLBAR MAKEINTRESOURCEW(241)
#endif

class CMFCToolBar : public CMFCBaseToolBar {
    DECLARE_SERIAL(CMFCToolBar)
public:
    CMFCToolBar();
    ~CMFCToolBar() override;

    // The toolbar window, a child of PARENT with the toolbar's own window class.
    virtual BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
    virtual BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = 0, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP,
                          CRect borders = CRect(1, 1, 1, 1), UINT id = AFX_IDW_TOOLBAR);
    // The class name of the toolbars' windows.
    static LPCWSTR GetWindowClassName() noexcept;

    // Switches shared by all toolbars.
    static BOOL m_bShowTooltips;      // tooltips over buttons (default on)
    static BOOL m_bShowShortcutKeys;  // a command's shortcut key in its tooltip (default on)
    static BOOL IsCustomizeMode() noexcept { return m_bCustomizeMode; }
    static void SetCustomizeMode(BOOL customize) noexcept { m_bCustomizeMode = customize; }

    // Every toolbar that exists (created or not), in the order of construction.
    static const CObList& GetAllToolbars();
    // Adds to BUTTONS every button with command CMD on any toolbar; answers their number.
    static int GetCommandButtons(UINT cmd, CObList& buttons);
    // The buttons with command CMD on any toolbar that are of class T, in the same order.
    template <typename T>
    static std::vector<T*> GetCommandButtonsOf(UINT cmd) {
        CObList buttons;
        GetCommandButtons(cmd, buttons);
        std::vector<T*> found;
        for (POSITION pos = buttons.GetHeadPosition(); pos;)
            if (auto* button = DYNAMIC_DOWNCAST(T, buttons.GetNext(pos))) found.push_back(button);
        return found;
    }

    // Buttons. A copy of BUTTON (made through its class record) or BUTTON itself (owned by
    // the toolbar from now on; null puts a null entry) at POS (-1: at the end); answers
    // its index, -1 when it cannot be inserted.
    virtual int InsertButton(const CMFCToolBarButton& button, INT_PTR pos = -1);
    virtual int InsertButton(CMFCToolBarButton* button, INT_PTR pos = -1);
    virtual int InsertSeparator(INT_PTR pos = -1);
    BOOL RemoveButton(int index);
    void RemoveAllButtons();
    // Replaces the first (or every) button with command ID by a copy of BUTTON; answers
    // how many were replaced.
    int ReplaceButton(UINT id, const CMFCToolBarButton& button, BOOL all = FALSE);
    // Buttons for IDS (0: a separator) with images in order; the list replaces the old one.
    BOOL SetButtons(const UINT* ids, int count);
    int GetCount() const noexcept { return static_cast<int>(m_Buttons.GetCount()); }
    // The button at INDEX: null for a null entry or an index outside the list.
    CMFCToolBarButton* GetButton(int index) const;
    const CObList& GetAllButtons() const noexcept { return m_Buttons; }
    int CommandToIndex(UINT id, int start = 0) const;
    int ButtonToIndex(const CMFCToolBarButton* button) const;
    // The rectangle of the button at INDEX (empty for none).
    virtual void GetItemRect(int index, LPRECT rect) const;
    // The index of the visible, shown button under POINT (client coordinates), -1 for none.
    virtual int HitTest(CPoint point);

    // Layout: each visible button gets its size for the toolbar's orientation and is placed
    // in a row (horizontal) or column (vertical); the window takes the size of the row.
    virtual void AdjustLayout();
    virtual CSize CalcSize(BOOL vertical);
    CSize GetButtonSize() const noexcept { return m_sizeButton; }
    CSize GetImageSize() const noexcept { return m_sizeImage; }
    void SetSizes(SIZE button, SIZE image);
    void SetHorizontal(BOOL horizontal);

    BOOL IsLocked() const noexcept { return m_bLocked; }
    void SetLocked(BOOL locked) noexcept { m_bLocked = locked; }
    // A toolbar in menu mode behaves as a menu: a popup menu bar or a menu bar.
    BOOL IsMenuMode() const noexcept { return m_bMenuMode; }
    void SetMenuMode(BOOL menu) noexcept { m_bMenuMode = menu; }
    // The button that shows as hot and the button that holds the mouse capture (-1: none).
    int GetHighlightedButton() const noexcept { return m_iHighlighted; }
    int GetCapturedButton() const noexcept { return m_iButtonCapture; }
    void SetHighlightedButton(int index);
    // Whether buttons on this toolbar get the extra size (larger buttons).
    virtual BOOL IsButtonExtraSizeAvailable() const { return FALSE; }

    // Tooltips: the tooltip control made with the window, the tip a program gives a button
    // itself (TRUE with TEXT), and the tool under POINT (the button's command id, -1 none).
    CToolTipCtrl* m_pToolTip = nullptr;
    virtual BOOL OnUserToolTip(CMFCToolBarButton* button, CString& text) const;
    virtual INT_PTR OnToolHitTest(CPoint point, TOOLINFOW* info) const;
    // A notification NOTIFY_CODE of BUTTON's control (or an accelerator of it): the button's
    // NotifyCommand unless ACCELERATOR, then WM_COMMAND (command id, code) to the owner.
    virtual BOOL NotifyControlCommand(CMFCToolBarButton* button, BOOL accelerator, int notifyCode, WPARAM wParam,
                                      LPARAM lParam);

    // Images and buttons from resources of the class library's resource module.
    virtual BOOL LoadBitmap(UINT resId, UINT coldResId = 0, UINT menuResId = 0, BOOL locked = FALSE,
                            UINT disabledResId = 0, UINT menuDisabledResId = 0);
    virtual BOOL LoadToolBar(UINT resId, UINT coldResId = 0, UINT menuResId = 0, BOOL locked = FALSE,
                             UINT disabledResId = 0, UINT menuDisabledResId = 0, UINT hotResId = 0);
    virtual BOOL LoadBitmapEx(CMFCToolBarInfo& params, BOOL locked = FALSE);
    virtual BOOL LoadToolBarEx(UINT resId, CMFCToolBarInfo& params, BOOL locked = FALSE);
    UINT GetResourceID() const noexcept { return m_uiOriginalResID; }
    CMFCToolBarImages& GetImages() noexcept { return m_Images; }

    // Reset items: the buttons as the toolbar's resource defines them (the toolbar owns them).
    const CObList& GetOrigResetButtons() const noexcept { return m_OrigResetButtons; }
    // Replaces the reset items by copies of BUTTONS.
    void SetOrigResetButtons(const CObList& buttons);
    virtual BOOL CanBeRestored() const;
    // The buttons of the toolbar's resource again; FALSE when it has none.
    virtual BOOL RestoreOriginalState();

    void Serialize(CArchive& ar) override;
    BOOL SaveState(LPCWSTR profileName = nullptr, int index = -1, UINT extraId = static_cast<UINT>(-1)) override;
    BOOL LoadState(LPCWSTR profileName = nullptr, int index = -1, UINT extraId = static_cast<UINT>(-1)) override;
    // The toolbar key under PATH (see above).
    CString GetStateKey(const CString& path, int index, UINT extraId) const;

protected:
    int OnCreate(LPCREATESTRUCTW cs);
    void OnDestroy();
    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    LRESULT OnMouseLeave(WPARAM, LPARAM);
    // WM_STYLECHANGED: TYPE is GWL_STYLE or GWL_EXSTYLE.
    void OnStyleChanged(int type, LPSTYLESTRUCT style);
    // The global data made again from the system's settings; the buttons follow.
    void OnSettingChange(UINT flags, LPCWSTR section);
    void OnSysColorChange();
    // A child control's notification goes to the button that owns the control.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // The tip text of BUTTON for the tip command TIP_ID: the program's own tip
    // (OnUserToolTip), the button's text without "&" for a command 0 or -1 or a user button,
    // the text of a user tool, else the second "\n"-separated part of the command's string
    // (cut to MAX_LENGTH characters when MAX_LENGTH > 0). Empty for none.
    CString GetButtonTipText(CMFCToolBarButton& button, UINT tipId, int maxLength) const;
    // The rest of a tooltip hit test for the button at INDEX with tip TEXT (not empty):
    // the shortcut label, the description from the parent frame, INFO filled; answers the
    // tool id (the command id, 0 for -1).
    INT_PTR FinishToolHitTest(int index, UINT tipId, const CString& text, TOOLINFOW* info) const;

    // Each button told of its parent window (the toolbar's window, or null).
    void UpdateButtonParents();
    // The tooltip tools of every button again.
    void UpdateTooltips();
    void InvalidateButton(int index);
    // The pane block of a save or load; nullopt when the rules skip it.
    std::optional<bool> RunPaneBlock(bool save, LPCWSTR profileName, int index, UINT extraId);
    // Serialises the buttons into BUTTONS (storing) or reads a new list (loading).
    void SerializeButtons(CArchive& ar, CObList& buttons);

    CObList m_Buttons;
    CObList m_OrigResetButtons;
    CMFCToolBarImages m_Images;
    CSize m_sizeButton{23, 22};
    CSize m_sizeImage{16, 15};
    UINT m_uiOriginalResID = 0;
    BOOL m_bLocked = FALSE;
    BOOL m_bMenuMode = FALSE;
    int m_iHighlighted = -1;
    int m_iButtonCapture = -1;
    bool m_bTracking = false;
    CString m_strTipText;  // the text last given to the tooltip control

    static BOOL m_bCustomizeMode;

    DECLARE_MESSAGE_MAP()
};

namespace classlib {

// What an application's rules change in the toolbars' saved state; an empty entry keeps
// the class library's rule. The rules are process-wide and set at start-up.
struct toolbar_state_rules {
    // The toolbar block: false skips it; otherwise PATH is the profile path ("...\") of
    // the toolbar's key (empty when called; left empty, the class library's path is used).
    std::function<bool(const CMFCToolBar& toolbar, LPCWSTR profile, CString& path)> toolbar_path;
    // The pane block: false skips it; otherwise PROFILE is what the pane state is given
    // (it holds the caller's profile when called).
    std::function<bool(const CMFCToolBar& toolbar, LPCWSTR profile, CString& paneProfile)> pane_profile;
    // Writes the application's values into the open toolbar key, before "Buttons"; false
    // fails the toolbar block.
    std::function<bool(CSettingsStore& store)> write_values;
    // Whether the state in the open toolbar key may be loaded (checked before "Buttons").
    std::function<bool(CSettingsStore& store)> accept_values;
};
toolbar_state_rules& toolbar_state() noexcept;

}  // namespace classlib
