/*
 * Keeps one Win32 accelerator table for all toolbar edit controls, reference-counted through
 * tbedit_accel_users. Each user calls create once and release once, and only the transitions from
 * zero to one and from one to zero touch the table. An object built during static initialisation
 * registers an exit entry that destroys any table still held and clears the handle, without
 * changing the count.
 */
#include "controls/toolbar/edit_accelerators.h"

#include <cstdlib>
#include <iterator>
#include <utility>

#include "controls/init_order.h"

namespace tvx::details {

HACCEL tbedit_accel = nullptr;
int tbedit_accel_users = 0;

namespace {
// FVIRTKEY makes each entry's key a virtual-key code, so 'C' means the C key. FNOINVERT keeps the
// table from highlighting any menu.
constexpr BYTE key = FVIRTKEY | FNOINVERT;
}  // namespace

const ACCEL tbedit_accel_entries[18] = {
    {key, VK_RETURN, ID_TBEDIT_ENTER},
    {key | FCONTROL, VK_RETURN, ID_TBEDIT_ENTER},
    {key | FSHIFT, VK_RETURN, ID_TBEDIT_ENTER},
    {key, VK_ESCAPE, ID_TBEDIT_ESCAPE},
    {key, VK_TAB, ID_TBEDIT_NEXT},
    {key | FCONTROL, VK_TAB, ID_TBEDIT_NEXT},
    {key | FSHIFT, VK_TAB, ID_TBEDIT_PREV},
    {key | FCONTROL | FSHIFT, VK_TAB, ID_TBEDIT_PREV},
    {key | FCONTROL, 'C', ID_TBEDIT_COPY},
    {key | FCONTROL, VK_INSERT, ID_TBEDIT_COPY},
    {key | FCONTROL, 'X', ID_TBEDIT_CUT},
    {key | FSHIFT, VK_DELETE, ID_TBEDIT_CUT},
    {key | FCONTROL, 'V', ID_TBEDIT_PASTE},
    {key | FSHIFT, VK_INSERT, ID_TBEDIT_PASTE},
    {key | FCONTROL, VK_DELETE, ID_TBEDIT_CLEAR},
    {key | FCONTROL, 'Z', ID_TBEDIT_UNDO},
    {key | FALT, VK_BACK, ID_TBEDIT_UNDO},
    {key | FCONTROL, 'A', ID_TBEDIT_SELECT_ALL},
};

void create_tbedit_accelerators() {
    // The post-increment lets only the call that finds the count at 0 build the table. For
    // example, 0→1 builds it and 1→2 returns at once.
    if (tbedit_accel_users++ != 0) return;
    // The const_cast is needed because CreateAcceleratorTableW takes a non-const ACCEL array.
    HACCEL made = ::CreateAcceleratorTableW(const_cast<ACCEL*>(tbedit_accel_entries),
                                            static_cast<int>(std::size(tbedit_accel_entries)));
    // Any handle still stored is destroyed once the new one is in place, so only one table is ever
    // referenced.
    if (HACCEL previous = std::exchange(tbedit_accel, made)) ::DestroyAcceleratorTable(previous);
}

void release_tbedit_accelerators() noexcept {
    // Only the call that takes the count from 1 to 0 destroys the table. A call from 2 to 1 leaves
    // it alone.
    if (tbedit_accel_users-- != 1) return;
    if (HACCEL table = std::exchange(tbedit_accel, nullptr)) ::DestroyAcceleratorTable(table);
}

void destroy_tbedit_accelerators() noexcept {
    // The count is left as it is. A release that later reaches 0 finds the handle null and does
    // nothing.
    if (HACCEL table = std::exchange(tbedit_accel, nullptr)) ::DestroyAcceleratorTable(table);
}

namespace {

struct exit_entry {
    // Registered from a constructor, so the exit entry exists as soon as this object is
    // initialised in its CLASSLIB_INIT slot.
    exit_entry() { std::atexit([] { destroy_tbedit_accelerators(); }); }
};
const exit_entry tbedit_accel_exit_entry CLASSLIB_INIT(TVX_INIT_EDIT_ACCELERATORS);

}  // namespace
}  // namespace tvx::details
