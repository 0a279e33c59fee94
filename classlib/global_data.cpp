/*
 * Fills the shared colours from the system colour table and rebuilds the shared fonts from the
 * non-client metrics' menu font, then measures the regular font for the text height.
 */
#include "classlib/global_data.h"

#include <cstring>

namespace {

bool same_font(const LOGFONTW& a, const LOGFONTW& b) noexcept {
    // Compares the binary fields before the face name, then the face name as a string, so bytes
    // after its terminator do not count.
    return std::memcmp(&a, &b, offsetof(LOGFONTW, lfFaceName)) == 0 && ::lstrcmpW(a.lfFaceName, b.lfFaceName) == 0;
}

}  // namespace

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
    clrWindow = ::GetSysColor(COLOR_WINDOW);
    clrWindowText = ::GetSysColor(COLOR_WINDOWTEXT);
    clrHilite = ::GetSysColor(COLOR_HIGHLIGHT);
    clrTextHilite = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
}

void AFX_GLOBAL_DATA::UpdateFonts() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        LOGFONTW current{};
        // The fonts are kept only when both exist and the regular one still matches the menu font.
        bool unchanged = fontRegular.m_hObject && fontBold.m_hObject &&
                         ::GetObjectW(fontRegular.m_hObject, sizeof current, &current) == sizeof current &&
                         same_font(current, metrics.lfMenuFont);
        if (!unchanged) {
            // Retired first: CreateFontIndirect goes through Attach, which would delete the old
            // handle.
            RetireFont(fontRegular);
            fontRegular.CreateFontIndirect(&metrics.lfMenuFont);
            LOGFONTW bold = metrics.lfMenuFont;
            bold.lfWeight = FW_BOLD;
            RetireFont(fontBold);
            fontBold.CreateFontIndirect(&bold);
        }
    } else {
        // With no metrics both fonts lose their handles and measurement falls back to the stock
        // GUI font.
        RetireFont(fontRegular);
        RetireFont(fontBold);
    }
    HDC screen = ::GetDC(nullptr);
    HGDIOBJ font = fontRegular.m_hObject ? fontRegular.m_hObject : ::GetStockObject(DEFAULT_GUI_FONT);
    // Selected and put back so the screen DC is left as it was.
    HGDIOBJ old = ::SelectObject(screen, font);
    TEXTMETRICW tm{};
    ::GetTextMetricsW(screen, &tm);
    ::SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    // A line of text and its margins, as a toolbar's controls need it.
    m_nTextHeight = tm.tmHeight + 2;
}

void AFX_GLOBAL_DATA::RetireFont(CFont& font) {
    if (font.m_hObject == nullptr) return;
    // Room first: a font that cannot be kept stays where it is rather than being lost.
    m_retiredFonts.reserve(m_retiredFonts.size() + 1);
    m_retiredFonts.push_back(font.Detach());
}

AFX_GLOBAL_DATA* GetGlobalData() {
    // Constructed on the first call, once, and never deleted.
    static AFX_GLOBAL_DATA* data = new AFX_GLOBAL_DATA;
    return data;
}
