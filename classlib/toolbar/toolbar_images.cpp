/*
 * Loads a bitmap strip into the image list, counts its cells by the set cell width, and copies
 * single cells onto a DC. Set the cell size before Load, because the count is taken then.
 */
#include "classlib/toolbar/toolbar_images.h"

#include "classlib/app.h"

BOOL CMFCToolBarImages::Load(UINT id, HINSTANCE module) {
    HBITMAP bitmap = static_cast<HBITMAP>(
        ::LoadImageW(module ? module : AfxGetResourceHandle(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
    if (bitmap == nullptr) return FALSE;
    // The old bitmap is released only after the new one has loaded.
    Clear();
    m_hbmImages = bitmap;
    m_nResourceId = id;
    BITMAP info{};
    ::GetObjectW(bitmap, sizeof info, &info);
    // 160 pixels wide with 16-wide cells gives 10; a partial last cell is dropped.
    m_nCount = m_sizeImage.cx > 0 ? info.bmWidth / m_sizeImage.cx : 0;
    return TRUE;
}

void CMFCToolBarImages::Clear() noexcept {
    if (m_hbmImages) ::DeleteObject(m_hbmImages);
    m_hbmImages = nullptr;
    m_nCount = 0;
    m_nResourceId = 0;
}

BOOL CMFCToolBarImages::Draw(CDC* dc, int x, int y, int index, BOOL disabled) const {
    if (dc == nullptr || m_hbmImages == nullptr || index < 0 || index >= m_nCount) return FALSE;
    HDC memory = ::CreateCompatibleDC(dc->m_hDC);
    HGDIOBJ old = ::SelectObject(memory, m_hbmImages);
    // The source x is index times the cell width, so cell 3 of 16-wide cells starts at 48.
    BOOL done = ::BitBlt(dc->m_hDC, x, y, m_sizeImage.cx, m_sizeImage.cy, memory, index * m_sizeImage.cx, 0,
                         disabled ? MERGEPAINT : SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    return done;
}
