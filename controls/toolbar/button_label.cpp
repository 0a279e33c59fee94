/*
 * Gives a toolbar button its label: get picks the string-table entry or the button's own text,
 * measure caches the extent of the formatted text in label_font, and draw paints that same text in
 * the same font. The cached size holds until reset, which set and load both call, so any change of
 * label or font must go through reset before the next measure.
 */
#include "controls/toolbar/button_label.h"

#include "base/classlib_support.h"
#include "classlib/global_data.h"
#include "classlib/serialization/archive.h"

namespace tvx::details {

HFONT label_font() noexcept {
    HGDIOBJ font = GetGlobalData()->fontRegular.GetSafeHandle();
    return static_cast<HFONT>(font ? font : ::GetStockObject(DEFAULT_GUI_FONT));
}

CString button_label::get() const {
    if (id == 0) return text;
    CString loaded;
    (void)loaded.LoadString(LOWORD(id));  // a missing entry leaves it empty
    return loaded;
}

CString button_label::displayed() const { return format_tool_text(get(), CString()); }

CSize button_label::measure() {
    if (size.cx >= 0) return size;
    // An empty label (no text, or an entry that does not exist) shows nothing, whatever the
    // format would add around it.
    CString label = get();
    if (label.IsEmpty()) {
        size = CSize(0, 0);
        return size;
    }
    CString shown = format_tool_text(label, CString());
    // Measured on a screen device context because no window is at hand; the earlier font is
    // selected back before the context goes.
    CClientDC screen(nullptr);
    HGDIOBJ previous = ::SelectObject(screen, label_font());
    SIZE extent{0, 0};
    ::GetTextExtentPoint32W(screen, shown, shown.GetLength(), &extent);
    ::SelectObject(screen, previous);
    size = CSize(extent);
    return size;
}

void button_label::draw(CDC& dc, const CRect& rect) const {
    CString shown = displayed();
    CRect area = rect;
    COLORREF colour = dc.SetTextColor(GetGlobalData()->clrBtnText);
    HGDIOBJ font = dc.SelectObject(label_font());
    dc.DrawText(shown, &area, DT_SINGLELINE | DT_NOPREFIX);
    dc.SelectObject(font);
    dc.SetTextColor(colour);
}

void button_label::store(CArchive& ar) const {
    ar << static_cast<DWORD>(id);
    ar << text;
}

void button_label::load(CArchive& ar) {
    DWORD stored = 0;
    ar >> stored;
    // Both values are read into locals first, so a read that throws leaves the label as it was.
    CString loaded;
    ar >> loaded;
    id = stored;
    text = loaded;
    reset();
}

}  // namespace tvx::details
