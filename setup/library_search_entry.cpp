// The setup executable's library search: restricted to System32 by its very first static
// initialiser, before anything of the class library, the base library or the run time's
// later initialisers can load a library by name; and the delay-loaded libraries bound
// through the base library's loader.
#include "base/library_search.h"
#include "classlib/init_order.h"

// Earlier than every level of the class library's initialiser table.
#define SETUP_INIT_LIBRARY_SEARCH (CLASSLIB_INIT_CLASSLIB_FIRST - 100)

namespace {

struct library_search_entry {
    library_search_entry() noexcept { tvx::restrict_library_search(); }
};
const library_search_entry library_search CLASSLIB_INIT(SETUP_INIT_LIBRARY_SEARCH);

}  // namespace

// The delay-load helper's hook, read by the helper at every first call of a delay-loaded
// function; defined here, it replaces the run time's empty one.
PfnDliHook __pfnDliNotifyHook2 = &tvx::details::delay_load_notify;
