/*
 * Manages the two process-wide font holders, each of which adds one private font to the system and
 * later gives it back. A font given as bytes is either registered from memory through GDI entries
 * looked up at run time, or written to a new temporary file and added from there. The holder
 * records the mode and handle or paths, so release can undo exactly what add did, and the
 * destructor calls release.
 */
#include "controls/toolbar/font_holder.h"

#include <string>

#include "base/handles.h"
#include "controls/init_order.h"

namespace tvx::details {
namespace {

// CLASSLIB_INIT places these holders in a set initialisation slot.
font_holder holders[2] CLASSLIB_INIT(TVX_INIT_FONT_HOLDERS);

using remove_memory_font_fn = BOOL(WINAPI*)(HANDLE);
using add_memory_font_fn = HANDLE(WINAPI*)(PVOID, DWORD, PVOID, DWORD*);

// GDI's entry NAME, looked up by name so that a system without it is no failure.
template <typename F>
F gdi_entry(const char* name) noexcept {
    // GetModuleHandleW takes no reference on the module. The result is null when GDI32 is not
    // loaded or the entry is absent.
    HMODULE gdi = ::GetModuleHandleW(L"GDI32");
    return gdi ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(gdi, name))) : nullptr;
}

// A new temporary file holding the bytes; empty when it cannot be written.
CString write_temporary(const void* data, DWORD size) {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t path[MAX_PATH + 1] = {};
    // A returned length above MAX_PATH means the folder did not fit in the buffer.
    DWORD length = ::GetTempPathW(MAX_PATH, folder);
    // GetTempFileNameW with a unique value of 0 creates the empty file itself. CREATE_ALWAYS below
    // then truncates it.
    if (length == 0 || length > MAX_PATH || ::GetTempFileNameW(folder, L"tfn", 0, path) == 0) return CString();
    tvx::unique_file file(
        ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr));
    if (!file) {
        ::DeleteFileW(path);
        return CString();
    }
    DWORD written = 0;
    const bool ok = ::WriteFile(file.get(), data, size, &written, nullptr) && written == size;
    // The handle was opened with no sharing, so it is closed before the path is handed to the font
    // loader.
    file.reset();
    if (!ok) {
        ::DeleteFileW(path);
        return CString();
    }
    return CString(path);
}

}  // namespace

// Index 0 selects the first holder. Any other value, such as 1, 5 or -1, selects the second.
font_holder& toolbar_font_holder(int which) noexcept { return holders[which == 0 ? 0 : 1]; }

bool font_holder::add(const void* data, DWORD size, int how) {
    // What was held is released first, so a failed add leaves the holder empty.
    release();
    if (data == nullptr || size == 0) return false;
    if (how == from_memory) {
        auto addMemoryFont = gdi_entry<add_memory_font_fn>("AddFontMemResourceEx");
        DWORD fonts = 0;
        HANDLE handle = addMemoryFont ? addMemoryFont(const_cast<void*>(data), size, nullptr, &fonts) : nullptr;
        if (handle == nullptr) return false;
        memory_font = handle;
        mode = from_memory;
        return true;
    }
    CString path = write_temporary(data, size);
    if (path.IsEmpty()) return false;
    if (::AddFontResourceW(path) == 0) {
        ::DeleteFileW(path);
        return false;
    }
    temporary_path = path;
    font_path = path;
    // Any mode other than from_memory takes the file path. A value of 0 or below is stored as
    // from_file, and a value above 1 is stored as given.
    mode = how > from_memory ? how : from_file;
    return true;
}

void font_holder::release() noexcept {
    if (mode == empty) return;
    if (mode == from_memory) {
        if (auto removeMemoryFont = gdi_entry<remove_memory_font_fn>("RemoveFontMemResourceEx"))
            removeMemoryFont(memory_font);
        memory_font = nullptr;
    } else {
        if (!font_path.IsEmpty()) ::RemoveFontResourceW(font_path);
        DWORD_PTR answer = 0;
        ::SendMessageTimeoutW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_NORMAL, 1000, &answer);
        // Only the copy this holder wrote is deleted: the font file may be anyone's.
        if (!temporary_path.IsEmpty()) ::DeleteFileW(temporary_path);
        temporary_path.Empty();
        font_path.Empty();
    }
    mode = empty;
}

}  // namespace tvx::details
