/*
 * Each wrapper keeps its raw handle in a public field that its conversion operator returns, and
 * pairs Attach, Detach and a delete call over it; CDC and CMenu add an owned flag because they
 * also hold handles they must not free. Most members pass straight through to the system call with
 * the held handle. The closing templates unpack scroll, erase, control-colour and popup-menu
 * messages into these wrappers for message-map handlers.
 */
#pragma once
// GDI and menu wrappers. A wrapper that made or was given its handle owns it and frees it
// when it is destroyed; the temporary wrappers that FromHandle answers for a handle the
// caller does not own never free it.
#include <windows.h>
#include <commctrl.h>

#include "classlib/cstring.h"
#include "classlib/object.h"
#include "classlib/types.h"
#include "classlib/window.h"

// Base of the GDI wrappers; it frees whatever handle it holds with DeleteObject.
class CGdiObject : public CObject {
    DECLARE_DYNCREATE(CGdiObject)
public:
    CGdiObject() = default;
    // Derived wrappers need no destructor of their own for this.
    ~CGdiObject() override { DeleteObject(); }

    HGDIOBJ m_hObject = nullptr;
    HGDIOBJ GetSafeHandle() const noexcept { return m_hObject; }
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach() noexcept;
    BOOL DeleteObject();
    // Returns the bytes written into OUT, 0 on failure.
    int GetObject(int size, void* out) const { return ::GetObjectW(m_hObject, size, out); }
};

class CFont : public CGdiObject {
    DECLARE_DYNCREATE(CFont)
public:
    // Casts the generic handle; nothing checks that it is a font.
    operator HFONT() const noexcept { return static_cast<HFONT>(m_hObject); }
    static CFont* FromHandle(HFONT font);
    BOOL CreateFontIndirect(const LOGFONTW* font);
    BOOL CreatePointFont(int tenthsOfPoint, LPCWSTR face, CDC* dc = nullptr);
    // Answers sizeof(LOGFONTW) when the whole description was written.
    int GetLogFont(LOGFONTW* font) const { return GetObject(sizeof(LOGFONTW), font); }
};

class CBitmap : public CGdiObject {
    DECLARE_DYNCREATE(CBitmap)
public:
    operator HBITMAP() const noexcept { return static_cast<HBITMAP>(m_hObject); }
    static CBitmap* FromHandle(HBITMAP bitmap);
    BOOL LoadBitmap(UINT id);
    BOOL LoadBitmap(LPCWSTR name);
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    int GetBitmap(BITMAP* out) const { return GetObject(sizeof(BITMAP), out); }
};

class CBrush : public CGdiObject {
    DECLARE_DYNCREATE(CBrush)
public:
    CBrush() = default;
    // A failed creation is not reported; the brush then has no handle.
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    operator HBRUSH() const noexcept { return static_cast<HBRUSH>(m_hObject); }
    BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
};

// A device context; it owns its handle only when it made it (CreateCompatibleDC).
class CDC : public CObject {
    DECLARE_DYNCREATE(CDC)
public:
    CDC() = default;
    ~CDC() override;

    // Read directly by other wrappers, as CreateCompatibleBitmap does.
    HDC m_hDC = nullptr;
    operator HDC() const noexcept { return m_hDC; }
    HDC GetSafeHdc() const noexcept { return m_hDC; }
    static CDC* FromHandle(HDC dc);
    // Ownership is not taken: the destructor leaves an attached DC alone.
    BOOL Attach(HDC dc) noexcept;
    HDC Detach() noexcept;
    BOOL CreateCompatibleDC(CDC* dc);

    // Selects the object and answers the previous one as a temporary wrapper.
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    // The raw form answers the previous handle for the caller to select back.
    HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
    CSize GetTextExtent(LPCWSTR text, int length) const;
    // Measures the whole string, its length passed explicitly.
    CSize GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }
    // Returns the text height, 0 on failure.
    int DrawText(const CString& text, LPRECT rect, UINT format) { return ::DrawTextW(m_hDC, text, text.GetLength(), rect, format); }
    BOOL TextOut(int x, int y, const CString& text) { return ::TextOutW(m_hDC, x, y, text, text.GetLength()); }
    COLORREF SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
    COLORREF SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    // Fills with a solid colour without needing a brush.
    void FillSolidRect(LPCRECT rect, COLORREF color);
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

private:
    // True only after CreateCompatibleDC succeeded; Detach clears it.
    bool owned_ = false;
};

// The client-area device context of a window, released when the object ends.
class CClientDC : public CDC {
public:
    // A null window gives the screen's DC.
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;
    CClientDC(const CClientDC&) = delete;
    CClientDC& operator=(const CClientDC&) = delete;

protected:
    // Kept for ReleaseDC, which needs the window the DC came from.
    HWND m_hWnd;
};

// A menu; owned when made here or attached, not owned as a temporary of FromHandle.
class CMenu : public CObject {
    DECLARE_DYNCREATE(CMenu)
public:
    CMenu() = default;
    // Frees the menu only when owned.
    ~CMenu() override { DestroyMenu(); }

    HMENU m_hMenu = nullptr;
    operator HMENU() const noexcept { return m_hMenu; }
    HMENU GetSafeHmenu() const noexcept { return m_hMenu; }
    static CMenu* FromHandle(HMENU menu);
    BOOL Attach(HMENU menu);
    HMENU Detach() noexcept;
    // Both also destroy an owned menu held before.
    BOOL CreateMenu() { return Attach(::CreateMenu()); }
    BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
    BOOL LoadMenu(UINT id);
    BOOL DestroyMenu();

    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) { return ::AppendMenuW(m_hMenu, flags, id, text); }
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) { return ::InsertMenuW(m_hMenu, position, flags, id, text); }
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) { return ::ModifyMenuW(m_hMenu, position, flags, id, text); }
    BOOL RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
    BOOL DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
    UINT EnableMenuItem(UINT id, UINT flags) { return ::EnableMenuItem(m_hMenu, id, flags); }
    // The previous check state; -1 for a missing item becomes 0xFFFFFFFF.
    UINT CheckMenuItem(UINT id, UINT flags) { return static_cast<UINT>(::CheckMenuItem(m_hMenu, id, flags)); }
    UINT GetMenuState(UINT id, UINT flags) const { return ::GetMenuState(m_hMenu, id, flags); }
    int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
    // 0xFFFFFFFF (-1) for an item that opens a submenu or on failure.
    UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
    int GetMenuString(UINT id, CString& text, UINT flags) const;
    // The submenu as a temporary, unowned wrapper; nullptr when the item has none.
    CMenu* GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }

private:
    // Set by Attach and the calls that go through it; Detach clears it.
    bool owned_ = false;
};

// An image list; owned by the object.
class CImageList : public CObject {
    DECLARE_DYNCREATE(CImageList)
public:
    CImageList() = default;
    ~CImageList() override { DeleteImageList(); }

    // Attach, Create and the destructor destroy the list held before.
    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const noexcept { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const noexcept { return m_hImageList; }
    // cx and cy are each image's size; initial and grow are counts of images.
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    BOOL Attach(HIMAGELIST list);
    HIMAGELIST Detach() noexcept;
    BOOL DeleteImageList();
    // Each Add answers the new image's index, -1 on failure.
    int Add(HICON icon) { return ImageList_AddIcon(m_hImageList, icon); }
    // BITMAP must not be null; MASK may be, giving no mask.
    int Add(CBitmap* bitmap, CBitmap* mask) { return ImageList_Add(m_hImageList, *bitmap, mask ? static_cast<HBITMAP>(*mask) : nullptr); }
    // Pixels of the mask colour become transparent.
    int Add(CBitmap* bitmap, COLORREF mask) { return ImageList_AddMasked(m_hImageList, *bitmap, mask); }
    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
    BOOL GetImageInfo(int image, IMAGEINFO* info) const { return ImageList_GetImageInfo(m_hImageList, image, info); }
};

namespace classlib::details {
// The low word of wParam is the scroll code, the high word the 16-bit position; lParam is the
// scroll bar's window.
template <auto F> bool call_scroll(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT& r) {
    (object<F>(t)->*F)(LOWORD(w), HIWORD(w), CWnd::FromHandle(reinterpret_cast<HWND>(l)));
    r = 0;
    return true;
}
template <auto F> bool call_erase(CCmdTarget* t, WPARAM w, LPARAM, LRESULT& r) {
    // The handler's nonzero answer tells the system the background was erased.
    r = (object<F>(t)->*F)(CDC::FromHandle(reinterpret_cast<HDC>(w)));
    return true;
}
// CWnd::OnWndMsg hands every WM_CTLCOLOR* message to the WM_CTLCOLOR entry: wParam the
// device context, lParam a ctl_color_message.
struct ctl_color_message {
    // The control whose colours are asked for.
    HWND control;
    UINT kind;
};
template <auto F> bool call_ctl_color(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT& r) {
    const auto* m = reinterpret_cast<const ctl_color_message*>(l);
    // The handler's brush handle becomes the message result.
    r = reinterpret_cast<LRESULT>((object<F>(t)->*F)(CDC::FromHandle(reinterpret_cast<HDC>(w)), CWnd::FromHandle(m->control), m->kind));
    return true;
}
// The low word of lParam is the popup's position in its menu, the high word nonzero for the window
// menu.
template <auto F> bool call_init_menu_popup(CCmdTarget* t, WPARAM w, LPARAM l, LRESULT& r) {
    (object<F>(t)->*F)(CMenu::FromHandle(reinterpret_cast<HMENU>(w)), LOWORD(l), HIWORD(l) != 0);
    r = 0;
    return true;
}
}  // namespace classlib::details
