#pragma once
// CMFCToolBarImages: the images of a toolbar's buttons, one strip of equal cells from a
// bitmap resource.
#include <windows.h>

#include "classlib/gdi.h"
#include "classlib/types.h"

class CMFCToolBarImages : public CObject {
public:
    CMFCToolBarImages() = default;
    ~CMFCToolBarImages() override { Clear(); }

    // Cells of SIZE (16 by 15 until set).
    void SetImageSize(SIZE size) noexcept { m_sizeImage = size; }
    CSize GetImageSize() const noexcept { return m_sizeImage; }
    // The bitmap ID from the class library's resource module, cut into cells; FALSE (and
    // the images unchanged) when the module has no such bitmap.
    BOOL Load(UINT id, HINSTANCE module = nullptr);
    void Clear() noexcept;
    int GetCount() const noexcept { return m_nCount; }
    BOOL IsValid() const noexcept { return m_hbmImages != nullptr; }
    UINT GetResourceId() const noexcept { return m_nResourceId; }
    // Draws image INDEX with its top left at (X, Y); dimmed when DISABLED.
    BOOL Draw(CDC* dc, int x, int y, int index, BOOL disabled = FALSE) const;

private:
    HBITMAP m_hbmImages = nullptr;
    CSize m_sizeImage{16, 15};
    int m_nCount = 0;
    UINT m_nResourceId = 0;
};
