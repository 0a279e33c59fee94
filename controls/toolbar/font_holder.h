#pragma once
// Private fonts of the toolbars, held for the whole process: a font added from memory, or
// from a file that the holder wrote to a temporary path. At exit each holder gives back what
// it holds. Nothing in this program puts a font into them, so they stay empty.
#include <windows.h>

#include "classlib/cstring.h"

namespace tvx::details {

struct font_holder {
    enum : int { empty = 0, from_memory = 1, from_file = 2 };

    int mode = empty;
    HANDLE memory_font = nullptr;  // AddFontMemResourceEx's handle
    CString temporary_path;        // the copy the holder wrote
    CString font_path;             // the file the font was added from

    // Adds a font from SIZE bytes at DATA: from memory (FROM_MEMORY), or written to a
    // temporary file and added from there (FROM_FILE). What the holder held is given back
    // first. False (and the holder empty) when the system refuses the font.
    bool add(const void* data, DWORD size, int how);
    // Gives back what the holder holds: a memory font is removed; a font from a file is
    // removed, the system told, and the temporary copy the holder wrote deleted (never any
    // other file). An empty holder releases nothing.
    void release() noexcept;

    font_holder() = default;
    ~font_holder() {
        if (mode > empty) release();
    }
    font_holder(const font_holder&) = delete;
    font_holder& operator=(const font_holder&) = delete;
};

// The two holders of the process.
font_holder& toolbar_font_holder(int which) noexcept;

}  // namespace tvx::details
