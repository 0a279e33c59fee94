#pragma once
// AFX_GLOBAL_DATA: the fonts and colours the toolbars and their buttons draw with, taken
// from the system's settings on first use and again by UpdateFonts / UpdateSysColors.
#include <windows.h>

#include "classlib/gdi.h"

struct AFX_GLOBAL_DATA {
    AFX_GLOBAL_DATA();

    // The regular font: the system's menu font (no handle when the system gives none).
    CFont fontRegular;
    COLORREF clrBtnText = 0;
    COLORREF clrBtnFace = 0;
    COLORREF clrBtnShadow = 0;
    COLORREF clrBtnHilite = 0;
    COLORREF clrGrayedText = 0;

    // The height of a line of the regular font, with room around it.
    int GetTextHeight(BOOL horz = TRUE) const noexcept { (void)horz; return m_nTextHeight; }
    void UpdateFonts();
    void UpdateSysColors() noexcept;

private:
    int m_nTextHeight = 0;
};

AFX_GLOBAL_DATA* GetGlobalData();
