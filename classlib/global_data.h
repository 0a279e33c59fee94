#pragma once
// AFX_GLOBAL_DATA: the fonts and system colours that toolbars, their buttons and property
// grids draw with, one set for all of them, taken from the system's settings on first use
// and again by UpdateFonts / UpdateSysColors, which those windows call on
// WM_SETTINGCHANGE and WM_SYSCOLORCHANGE.
#include <vector>

#include <windows.h>

#include "classlib/gdi.h"

struct AFX_GLOBAL_DATA {
    AFX_GLOBAL_DATA();

    // The regular font: the system's menu font (no handle when the system gives none); the
    // bold font: the same face in bold.
    CFont fontRegular;
    CFont fontBold;
    COLORREF clrBtnText = 0;
    COLORREF clrBtnFace = 0;
    COLORREF clrBtnShadow = 0;
    COLORREF clrBtnHilite = 0;
    COLORREF clrGrayedText = 0;
    COLORREF clrWindow = 0;
    COLORREF clrWindowText = 0;
    COLORREF clrHilite = 0;
    COLORREF clrTextHilite = 0;

    // The height of a line of the regular font, with room around it.
    int GetTextHeight(BOOL horz = TRUE) const noexcept { (void)horz; return m_nTextHeight; }
    // Made again from the system's settings. While those are what the fonts were made from,
    // the font objects stay: windows that were given their handles keep valid fonts when
    // several of them refresh after one change of the settings. Fonts that the settings
    // replace are retired, not deleted: controls that were given their handles (another
    // toolbar's edit box, a grid's open edit) may still draw with them until they are told,
    // so a retired font lives to the end of the process.
    void UpdateFonts();
    void UpdateSysColors() noexcept;

private:
    // Takes FONT's handle off it and keeps it alive in the retired fonts.
    void RetireFont(CFont& font);

    int m_nTextHeight = 0;
    std::vector<HGDIOBJ> m_retiredFonts;
};

// The one instance, made on first use; it lives to the end of the process, since windows
// may draw while the process exits.
AFX_GLOBAL_DATA* GetGlobalData();
