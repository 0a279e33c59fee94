#pragma once
// The drawing data of the property grid: its fonts and system colours, taken from the
// system's settings on first use and again after WM_SETTINGCHANGE, and the visual manager
// that decides the grid's group colour.
#include <windows.h>

#include "classlib/gdi.h"

class CMFCPropertyGridCtrl;

namespace classlib::details {

struct property_grid_data {
    // The system's message font and its bold form.
    CFont fontRegular;
    CFont fontBold;
    COLORREF clrWindow = 0;
    COLORREF clrWindowText = 0;
    COLORREF clrBtnFace = 0;
    COLORREF clrBtnShadow = 0;
    COLORREF clrHilite = 0;
    COLORREF clrTextHilite = 0;
    COLORREF clrGrayedText = 0;
    // The height of a line of the regular font.
    int m_nTextHeight = 0;

    void UpdateFonts();
    void UpdateSysColors() noexcept;
};

// The one instance, filled on first use.
property_grid_data& grid_data();

}  // namespace classlib::details

class CMFCVisualManager {
public:
    virtual ~CMFCVisualManager() = default;
    // The instance in force, made on first use.
    static CMFCVisualManager* GetInstance();

    // The background of the grid's group rows (and of its left gutter in the flat look).
    virtual COLORREF GetPropertyGridGroupColor(CMFCPropertyGridCtrl* grid);
    virtual COLORREF GetPropertyGridGroupTextColor(CMFCPropertyGridCtrl* grid);
};
