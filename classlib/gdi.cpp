/*
 * Implements the handle wrappers. Attach frees the handle held before taking the new one, Detach
 * hands the handle back without freeing it, and the delete calls combine the two. FromHandle
 * builds its wrappers through classlib::details::temporary, filling in only the handle field.
 */
#include "classlib/gdi.h"

#include <string>

#include "classlib/app.h"
#include "classlib/thread_state.h"

IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNCREATE(CFont, CGdiObject)
IMPLEMENT_DYNCREATE(CBitmap, CGdiObject)
IMPLEMENT_DYNCREATE(CBrush, CGdiObject)
IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNCREATE(CMenu, CObject)
IMPLEMENT_DYNCREATE(CImageList, CObject)

BOOL CGdiObject::Attach(HGDIOBJ object) {
    if (object == nullptr) return FALSE;
    // A null handle from a failed creation is refused before this, so the object held before
    // survives it.
    DeleteObject();
    m_hObject = object;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() noexcept { return std::exchange(m_hObject, nullptr); }

BOOL CGdiObject::DeleteObject() {
    HGDIOBJ object = Detach();
    // FALSE both with no object and when the system refuses; the field is null afterwards either
    // way.
    return object ? ::DeleteObject(object) : FALSE;
}

CFont* CFont::FromHandle(HFONT font) {
    if (font == nullptr) return nullptr;
    return classlib::details::temporary<CFont>(font, [font](CFont& f) { f.m_hObject = font; });
}

BOOL CFont::CreateFontIndirect(const LOGFONTW* font) { return Attach(::CreateFontIndirectW(font)); }

BOOL CFont::CreatePointFont(int tenthsOfPoint, LPCWSTR face, CDC* dc) {
    // Without a DC the screen's is borrowed just long enough to read its vertical resolution.
    HDC screen = dc ? dc->m_hDC : ::GetDC(nullptr);
    LOGFONTW font{};
    font.lfCharSet = DEFAULT_CHARSET;
    // Tenths of a point to pixels at 720 tenths per inch: 90 (9 pt) at 96 dpi gives 90*96/720 =
    // 12; the minus sign asks for a character height rather than a cell height.
    font.lfHeight = -MulDiv(tenthsOfPoint, ::GetDeviceCaps(screen, LOGPIXELSY), 720);
    // Copies at most LF_FACESIZE-1 characters plus the terminator; with no face the name stays
    // empty and the system picks one.
    if (face) lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
    if (!dc) ::ReleaseDC(nullptr, screen);
    return CreateFontIndirect(&font);
}

CBitmap* CBitmap::FromHandle(HBITMAP bitmap) {
    if (bitmap == nullptr) return nullptr;
    return classlib::details::temporary<CBitmap>(bitmap, [bitmap](CBitmap& b) { b.m_hObject = bitmap; });
}

BOOL CBitmap::LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCEW(id)); }

BOOL CBitmap::LoadBitmap(LPCWSTR name) { return Attach(::LoadBitmapW(AfxGetResourceHandle(), name)); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    // DC must not be null; it is dereferenced.
    return Attach(::CreateCompatibleBitmap(dc->m_hDC, width, height));
}

CDC::~CDC() {
    // Only a DC made by CreateCompatibleDC is deleted; attached and temporary ones are left to
    // whoever holds them.
    if (owned_ && m_hDC) ::DeleteDC(m_hDC);
}

CDC* CDC::FromHandle(HDC dc) {
    if (dc == nullptr) return nullptr;
    return classlib::details::temporary<CDC>(dc, [dc](CDC& d) { d.m_hDC = dc; });
}

BOOL CDC::Attach(HDC dc) noexcept {
    // Refuses while a DC is held, and an attached DC is never marked owned.
    if (dc == nullptr || m_hDC) return FALSE;
    m_hDC = dc;
    return TRUE;
}

HDC CDC::Detach() noexcept {
    owned_ = false;
    return std::exchange(m_hDC, nullptr);
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
    if (m_hDC) return FALSE;
    // A null DC asks for a memory DC compatible with the screen.
    m_hDC = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
    owned_ = m_hDC != nullptr;
    return owned_;
}

CFont* CDC::SelectObject(CFont* font) {
    // The previous font comes back as a temporary wrapper, or nullptr when the selection failed.
    return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font ? font->m_hObject : nullptr)));
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr)));
}

CSize CDC::GetTextExtent(LPCWSTR text, int length) const {
    SIZE size{};
    ::GetTextExtentPoint32W(m_hDC, text, length, &size);
    return size;
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
    // An opaque ExtTextOut with no text fills the rectangle in the background colour, which is
    // then put back.
    COLORREF old = ::SetBkColor(m_hDC, color);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { m_hDC = ::GetDC(m_hWnd); }

CClientDC::~CClientDC() {
    // Detach clears the handle and ownership first, so CDC's destructor finds nothing to delete.
    if (m_hDC) ::ReleaseDC(m_hWnd, Detach());
}

CMenu* CMenu::FromHandle(HMENU menu) {
    if (menu == nullptr) return nullptr;
    return classlib::details::temporary<CMenu>(menu, [menu](CMenu& m) { m.m_hMenu = menu; });
}

BOOL CMenu::Attach(HMENU menu) {
    if (menu == nullptr) return FALSE;
    // The menu held before is destroyed only if owned; the new one becomes owned.
    DestroyMenu();
    m_hMenu = menu;
    owned_ = true;
    return TRUE;
}

HMENU CMenu::Detach() noexcept {
    owned_ = false;
    return std::exchange(m_hMenu, nullptr);
}

BOOL CMenu::LoadMenu(UINT id) { return Attach(::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id))); }

BOOL CMenu::DestroyMenu() {
    // Ownership is read before Detach, which clears it.
    bool owned = owned_;
    HMENU menu = Detach();
    return owned && menu ? ::DestroyMenu(menu) : FALSE;
}

int CMenu::GetMenuString(UINT id, CString& text, UINT flags) const {
    // The first call sizes the text and the buffer gets one more for the terminator: for "Open", n
    // = 4, the buffer holds 5 and is cut back to 4. A failed call leaves an empty string.
    int n = ::GetMenuStringW(m_hMenu, id, nullptr, 0, flags);
    std::wstring buffer(static_cast<size_t>(n > 0 ? n : 0) + 1, L'\0');
    n = ::GetMenuStringW(m_hMenu, id, buffer.data(), static_cast<int>(buffer.size()), flags);
    buffer.resize(static_cast<size_t>(n > 0 ? n : 0));
    text = buffer;
    return text.GetLength();
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
    return Attach(ImageList_Create(cx, cy, flags, initial, grow));
}

BOOL CImageList::Attach(HIMAGELIST list) {
    if (list == nullptr) return FALSE;
    DeleteImageList();
    m_hImageList = list;
    return TRUE;
}

HIMAGELIST CImageList::Detach() noexcept { return std::exchange(m_hImageList, nullptr); }

BOOL CImageList::DeleteImageList() {
    HIMAGELIST list = Detach();
    return list ? ImageList_Destroy(list) : FALSE;
}
