#pragma once
// The keyboard accelerators of the toolbar edit boxes: one table shared by every edit
// control of every edit-box button, built with the first control and destroyed with the
// last. An accelerator's command goes to the toolbar's owner first as WM_TBEDIT_COMMAND.
#include <windows.h>

// The commands of the shared table.
constexpr UINT ID_TBEDIT_ENTER = 0xD600;
constexpr UINT ID_TBEDIT_ESCAPE = 0xD601;
constexpr UINT ID_TBEDIT_PREV = 0xD602;
constexpr UINT ID_TBEDIT_NEXT = 0xD603;
constexpr UINT ID_TBEDIT_COPY = 0xD604;
constexpr UINT ID_TBEDIT_CUT = 0xD605;
constexpr UINT ID_TBEDIT_PASTE = 0xD606;
constexpr UINT ID_TBEDIT_CLEAR = 0xD607;
constexpr UINT ID_TBEDIT_UNDO = 0xD608;
constexpr UINT ID_TBEDIT_SELECT_ALL = 0xD609;
// The range the edit controls take as accelerator commands.
constexpr UINT ID_TBEDIT_FIRST = 0xD600;
constexpr UINT ID_TBEDIT_LAST = 0xD6FF;

// Sent to the toolbar's owner for each accelerator command of an edit box: wParam = the
// button's command id, lParam = the accelerator command; a non-zero answer means the owner
// has handled it and the edit box does nothing more.
constexpr UINT WM_TBEDIT_COMMAND = WM_APP + 0x103;

namespace tvx::details {

// The shared table (null when none) and the number of live edit controls using it.
extern HACCEL tbedit_accel;
extern int tbedit_accel_users;

// The table's 18 entries, in order.
extern const ACCEL tbedit_accel_entries[18];

// Takes one reference to the shared table, building it on the first.
void create_tbedit_accelerators();
// Gives one reference back; the last destroys the table.
void release_tbedit_accelerators() noexcept;
// The process-exit entry: destroys a table still left and forgets it, so that a user
// released later does not destroy it again.
void destroy_tbedit_accelerators() noexcept;

}  // namespace tvx::details
