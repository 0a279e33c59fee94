/*
 * Builds readable labels for accelerator keys. FindDefaultAccelerator copies a frame's accelerator
 * table, picks the entries for one command and asks FormatAccelerator for a label, which prefixes
 * the modifiers and names the key through the keyboard layout.
 */
#include "classlib/frame/keyboard_manager.h"

#include <vector>

#include "classlib/frame/frame.h"

namespace {

bool is_extended_key(WORD vk) {
    switch (vk) {
    case VK_INSERT: case VK_DELETE: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_DIVIDE: case VK_NUMLOCK:
        return true;
    default:
        return false;
    }
}

CString key_name(WORD vk) {
    UINT scan = ::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    // GetKeyNameTextW takes the scan code in bits 16 to 23 and the extended-key flag in bit 24.
    LONG param = static_cast<LONG>(scan << 16);
    // Without the flag these keys would be named after their numeric keypad twins.
    if (is_extended_key(vk)) param |= 1L << 24;
    wchar_t name[64] = {};
    if (scan && ::GetKeyNameTextW(param, name, 64) > 0) return name;
    // Without a name from the keyboard layout, letters and digits name themselves.
    if ((vk >= L'0' && vk <= L'9') || (vk >= L'A' && vk <= L'Z')) return CString(static_cast<wchar_t>(vk));
    return CString();
}

}  // namespace

CString CKeyboardManager::FormatAccelerator(const ACCEL& accel) {
    CString label;
    if (!(accel.fVirt & FVIRTKEY)) {
        // A character accelerator: the character as typed.
        return CString(static_cast<wchar_t>(accel.key));
    }
    if (accel.fVirt & FCONTROL) label += L"Ctrl+";
    if (accel.fVirt & FSHIFT) label += L"Shift+";
    if (accel.fVirt & FALT) label += L"Alt+";
    CString name = key_name(accel.key);
    // A key that cannot be named gives an empty label, so the caller tries the next entry.
    if (name.IsEmpty()) return CString();
    return label + name;
}

BOOL CKeyboardManager::FindDefaultAccelerator(UINT cmd, CString& label, CFrameWnd* frame, BOOL isDefault) {
    label.Empty();
    if (frame == nullptr) return FALSE;
    HACCEL table = isDefault ? frame->m_hAccelTable : frame->GetDefaultAccelerator();
    if (table == nullptr) return FALSE;
    // With no buffer the call answers the number of entries.
    int count = ::CopyAcceleratorTableW(table, nullptr, 0);
    if (count <= 0) return FALSE;
    std::vector<ACCEL> entries(static_cast<size_t>(count));
    count = ::CopyAcceleratorTableW(table, entries.data(), count);
    for (int i = 0; i < count; ++i) {
        // The command is compared in 16 bits, the width of ACCEL::cmd.
        if (entries[static_cast<size_t>(i)].cmd != static_cast<WORD>(cmd)) continue;
        label = FormatAccelerator(entries[static_cast<size_t>(i)]);
        if (!label.IsEmpty()) return TRUE;
    }
    return FALSE;
}
