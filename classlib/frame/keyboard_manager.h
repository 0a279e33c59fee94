#pragma once
// CKeyboardManager: the keys of commands, read from a frame's accelerator table.
#include <windows.h>

#include "classlib/cstring.h"

class CFrameWnd;

class CKeyboardManager {
public:
    // LABEL := the keys of the first accelerator of command CMD in FRAME's table (its own
    // table with IS_DEFAULT, else its default accelerator), as "Ctrl+Shift+Alt+" and the
    // key's name (GetKeyNameText); FALSE (LABEL empty) when the table has none.
    static BOOL FindDefaultAccelerator(UINT cmd, CString& label, CFrameWnd* frame, BOOL isDefault);
    // The label of one accelerator entry.
    static CString FormatAccelerator(const ACCEL& accel);
};
