#include "classlib/propgrid/visual_manager.h"

#include <memory>

namespace classlib::details {

void property_grid_data::UpdateFonts() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW font{};
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) font = metrics.lfMessageFont;
    else ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    fontRegular.DeleteObject();
    fontRegular.CreateFontIndirect(&font);
    font.lfWeight = FW_BOLD;
    fontBold.DeleteObject();
    fontBold.CreateFontIndirect(&font);

    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, fontRegular.m_hObject ? fontRegular.m_hObject : ::GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc, &tm);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    m_nTextHeight = tm.tmHeight;
}

void property_grid_data::UpdateSysColors() noexcept {
    clrWindow = ::GetSysColor(COLOR_WINDOW);
    clrWindowText = ::GetSysColor(COLOR_WINDOWTEXT);
    clrBtnFace = ::GetSysColor(COLOR_BTNFACE);
    clrBtnShadow = ::GetSysColor(COLOR_BTNSHADOW);
    clrHilite = ::GetSysColor(COLOR_HIGHLIGHT);
    clrTextHilite = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
    clrGrayedText = ::GetSysColor(COLOR_GRAYTEXT);
}

property_grid_data& grid_data() {
    static property_grid_data* data = [] {
        auto* d = new property_grid_data;  // lives to the end: grids may draw during exit
        d->UpdateFonts();
        d->UpdateSysColors();
        return d;
    }();
    return *data;
}

}  // namespace classlib::details

CMFCVisualManager* CMFCVisualManager::GetInstance() {
    static CMFCVisualManager* instance = new CMFCVisualManager;
    return instance;
}

COLORREF CMFCVisualManager::GetPropertyGridGroupColor(CMFCPropertyGridCtrl*) {
    return classlib::details::grid_data().clrBtnFace;
}

COLORREF CMFCVisualManager::GetPropertyGridGroupTextColor(CMFCPropertyGridCtrl*) {
    return classlib::details::grid_data().clrWindowText;
}
