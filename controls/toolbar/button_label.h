#pragma once
// The label that the publisher's edit-box, combo-box and slider buttons draw left of their
// control: a string-table entry, or a text of the button's own when the entry id is 0,
// formatted for display by the class-library support and measured once per font.
#include <windows.h>

#include "classlib/cstring.h"
#include "classlib/gdi.h"
#include "classlib/types.h"

class CArchive;

namespace tvx::details {

class button_label {
public:
    // The three members keep this order: id, text, cached size.
    UINT id = 0;
    CString text;
    CSize size{-1, -1};  // negative width: not measured yet

    // The label: the string-table entry ID (its low 16 bits) when ID is not 0, empty when
    // that entry is missing; otherwise a copy of TEXT.
    CString get() const;
    // The label as it is drawn.
    CString displayed() const;
    bool present() const noexcept { return id != 0 || !text.IsEmpty(); }

    // The cached size, measured first when it is not cached: 0 by 0 for an empty label.
    CSize measure();
    void reset() noexcept { size = CSize(-1, -1); }

    // Draws the displayed label into RECT in the buttons' text colour and regular font;
    // the device context's font and colour are put back.
    void draw(CDC& dc, const CRect& rect) const;

    // The stored form: the id (u32), then the text (the archive's string form). Loading
    // forgets the cached size.
    void store(CArchive& ar) const;
    void load(CArchive& ar);

    void copy_from(const button_label& source) { *this = source; }
    // A new label (the entry ID, or TEXT when ID is 0), measured again when next asked.
    void set(UINT new_id, const CString& new_text) {
        id = new_id;
        text = new_text;
        reset();
    }
};

// The font that labels are measured and drawn with: the class library's regular font, or
// the stock GUI font when that has no handle.
HFONT label_font() noexcept;

}  // namespace tvx::details
