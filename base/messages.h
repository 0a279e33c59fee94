#pragma once
// Message boxes and error texts without the class library: whatever only an application
// framework knows (captions, the icon, quiet mode, owner windows, its modeless windows) is
// asked of a table of replaceable hooks. An empty hook means the library's own fallback.
#include <functional>
#include <string>
#include <utility>

#include <windows.h>

#include "base/language.h"

namespace tvx {

// The process-wide hook table, created empty on first use. Its slots are written during
// start-up only (the class-library support, then the application's constructor) and read
// without a lock afterwards.
struct ui_hooks {
    std::function<std::wstring()> title;           // caption of message boxes
    std::function<HICON()> icon;                   // the application's icon; null: none
    std::function<HINSTANCE()> resource_instance;  // module of the application's resources
    std::function<std::wstring()> application_name;  // name of the application's settings
    std::function<bool()> quiet;                   // informing boxes go to the debugger output
    // First the owner of a modal box, second the top-level window that the lookup
    // disabled (null when none), which is enabled again when the box ends.
    std::function<std::pair<HWND, HWND>()> owner_windows;
    std::function<void(bool enable)> enable_modeless;  // false before a modal box, true after

    static ui_hooks& instance();
};

// The caption for message boxes: the title hook's answer, also when empty; without the
// hook the running program's full product name, else its file name without extension.
std::wstring ui_title();

// The icon hook's answer; null without the hook.
HICON ui_icon();

// Replaces the icon hook; an empty function empties the slot.
void set_ui_icon(std::function<HICON()> icon);

// Calls the enable_modeless hook when it is set.
void ui_enable_modeless(bool enable);

// Shows TEXT with the user-interface title as caption and the MB_* style TYPE; returns the
// button pressed, IDOK when the box went to the debugger output in quiet mode (only a box
// with the single OK button can), 0 when the box could not be shown. Without icon bits the
// box gets the icon of its button set.
int message_box(res_string text, UINT type);

// A warning box with the text of error_message(CODE).
void error_box(HRESULT code);

// The text for CODE: a customer HRESULT with bit 0x08000000 names a string-table entry in
// its low word; other customer codes and a missing or empty entry give the text of E_FAIL;
// every other code (a Win32 code included) gives the system's text.
std::wstring error_message(HRESULT code);

// The system's text for a Win32 code or an HRESULT in LANGUAGE (0: the system's choice),
// without its final line breaks; the text of E_FAIL when the system has none, and "Error"
// when it has none for E_FAIL either.
std::wstring system_message(DWORD code, LANGID language);

namespace details {

// The windows around one modal box: opened before the box, released when it ends, also
// by an exception. A quiet scope looks up no window and changes none.
class modal_scope {
public:
    // FORCE: the box asks the user something and is shown whatever the quiet hook says.
    explicit modal_scope(bool force);
    // Releases a scope that release() did not: the scope is then being left by an
    // exception, which goes on; an exception of the hook here is dropped.
    ~modal_scope();
    modal_scope(const modal_scope&) = delete;
    modal_scope& operator=(const modal_scope&) = delete;

    // The end of the box: the top window is enabled again, then the enable_modeless hook
    // is told; the hook's exception goes to the caller with the window already enabled.
    void release();

    HWND top = nullptr;    // enabled again at the end; null when none
    HWND owner = nullptr;  // owner of the box; null when none
    bool quiet = false;    // the box goes to the debugger output

private:
    bool released_ = false;
};

// The style of a box of TYPE: the icon of its button set when TYPE has no icon bits (a
// warning for OK and OK-Cancel, a question for Yes-No and Yes-No-Cancel, none for the
// others), and right-to-left reading when RIGHT_TO_LEFT.
UINT message_box_type(UINT type, bool right_to_left) noexcept;

// The style handed to MessageBoxW: a user icon (the icon bits exactly MB_USERICON) has no
// icon of its own here, so the box shows none.
UINT shown_message_box_type(UINT type) noexcept;

// Whether a box with OWNER reads right to left: by the owner's layout, or without an owner
// by the user's default language.
bool reads_right_to_left(HWND owner);

}  // namespace details

}  // namespace tvx
