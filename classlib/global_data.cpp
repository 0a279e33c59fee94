#include "classlib/toolbar/global_data.h"

AFX_GLOBAL_DATA::AFX_GLOBAL_DATA() {
    UpdateSysColors();
    UpdateFonts();
}

void AFX_GLOBAL_DATA::UpdateSysColors() noexcept {
    clrBtnText = ::GetSysColor(COLOR_BTNTEXT);
    clrBtnFace = ::GetSysColor(COLOR_BTNFACE);
    clrBtnShadow = ::GetSysColor(COLOR_BTNSHADOW);
    clrBtnHilite = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    clrGrayedText = ::GetSysColor(COLOR_GRAYTEXT);
}

void AFX_GLOBAL_DATA::UpdateFonts() {
    fontRegular.DeleteObject();
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        fontRegular.CreateFontIndirect(&metrics.lfMenuFont);
    HDC screen = ::GetDC(nullptr);
    HGDIOBJ font = fontRegular.m_hObject ? fontRegular.m_hObject : ::GetStockObject(DEFAULT_GUI_FONT);
    HGDIOBJ old = ::SelectObject(screen, font);
    TEXTMETRICW tm{};
    ::GetTextMetricsW(screen, &tm);
    ::SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    // A line of text and its margins, as a toolbar's controls need it.
    m_nTextHeight = tm.tmHeight + 2;
}

AFX_GLOBAL_DATA* GetGlobalData() {
    static AFX_GLOBAL_DATA data;
    return &data;
}
