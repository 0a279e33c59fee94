/*
 * Declares typed wrappers for static, button, edit, progress, combo box and extended combo box
 * controls. Each inline member sends one control message to m_hWnd and casts the reply, so
 * results, errors and limits are those of the control itself (CB_ERR from a failed combo box call,
 * for instance). The wrappers add no data members. Only GetLBText and CComboBoxEx's two
 * child-control accessors are defined out of line.
 */
#pragma once
// Control wrappers: thin typed views of a control window. They never own the control: it
// ends with its dialog, and a wrapper that subclassed it (DDX_Control) hands it its own
// window procedure back when the wrapper goes first.
#include <windows.h>
#include <commctrl.h>

#include "classlib/cstring.h"
#include "classlib/gdi.h"
#include "classlib/window.h"

class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    // STM_SETIMAGE replies with the image previously associated with the control.
    HBITMAP SetBitmap(HBITMAP bitmap) { return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap))); }
    HICON SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon))); }
};

class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    // BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE; the last applies to three-state buttons.
    void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
    UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
    // REDRAW travels in lParam; the control repaints at once when it is nonzero.
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
};

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    void SetSel(int start, int end, BOOL noScroll = FALSE) {
        // Start goes in wParam and end in lParam: (0, -1) selects all text, and a start of -1
        // removes the selection.
        SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
        // Brings the caret into view unless noScroll is set.
        if (!noScroll) SendMessage(EM_SCROLLCARET);
    }
    // Null is sent as empty text, so the selection is simply deleted.
    void ReplaceSel(LPCWSTR text, BOOL canUndo = FALSE) { SendMessage(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text ? text : L"")); }
    // Characters to scroll horizontally go in wParam and lines vertically in lParam; negative
    // values scroll left or up.
    void LineScroll(int lines, int chars = 0) { SendMessage(EM_LINESCROLL, static_cast<WPARAM>(chars), lines); }
    int GetFirstVisibleLine() const { return static_cast<int>(SendMessage(EM_GETFIRSTVISIBLELINE)); }
    int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
    void GetRect(LPRECT rect) const { SendMessage(EM_GETRECT, 0, reinterpret_cast<LPARAM>(rect)); }
    DWORD GetMargins() const { return static_cast<DWORD>(SendMessage(EM_GETMARGINS)); }
    // Example: SetMargins(4, 6) sends MAKELONG(4, 6), left in the low word and right in the high
    // word. Both flags are set, so both margins change.
    void SetMargins(UINT left, UINT right) { SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(left, right)); }
    BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, readOnly)); }
    void SetLimitText(UINT max) { SendMessage(EM_SETLIMITTEXT, max); }
    UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
};

class CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    // Lower goes in wParam and upper in lParam, allowing full int range limits.
    void SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
    int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
};

class CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
    // CB_ERR (-1) when nothing is selected.
    int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
    // An index of -1 clears the selection; the reply is then CB_ERR as well.
    int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
    // Replies with the zero-based index where the text landed (its sorted place under CBS_SORT),
    // or CB_ERR or CB_ERRSPACE.
    int AddString(LPCWSTR text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
    DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index))); }
    int SetItemData(int index, DWORD_PTR data) { return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data))); }
    int GetLBText(int index, CString& text) const;
    int SetDroppedWidth(UINT width) { return static_cast<int>(SendMessage(CB_SETDROPPEDWIDTH, width)); }
    int GetDroppedWidth() const { return static_cast<int>(SendMessage(CB_GETDROPPEDWIDTH)); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
};

class CComboBoxEx : public CComboBox {
    DECLARE_DYNAMIC(CComboBoxEx)
public:
    // Replies with the new item's index, or -1 on failure.
    int InsertItem(const COMBOBOXEXITEMW* item) { return static_cast<int>(SendMessage(CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(item))); }
    BOOL GetItem(COMBOBOXEXITEMW* item) const { return static_cast<BOOL>(SendMessage(CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(item))); }
    BOOL SetItem(const COMBOBOXEXITEMW* item) { return static_cast<BOOL>(SendMessage(CBEM_SETITEMW, 0, reinterpret_cast<LPARAM>(item))); }
    int DeleteItem(int index) { return static_cast<int>(SendMessage(CBEM_DELETEITEM, static_cast<WPARAM>(index))); }
    // The previous image list, as a temporary wrapper that does not own it.
    HIMAGELIST SetImageList(CImageList* list) {
        // A null list sends a null handle, which removes the image list. The reply is the previous
        // raw handle.
        return reinterpret_cast<HIMAGELIST>(SendMessage(CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr)));
    }
    // Each returns null when the control replies with no child handle.
    CComboBox* GetComboBoxCtrl() const;
    CEdit* GetEditCtrl() const;
};
