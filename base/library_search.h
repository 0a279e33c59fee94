#pragma once
// Where the process loads libraries from. The setup runs with administrator rights from a
// download folder that any program of the user can write to, so a library named by its
// bare name must never come from there (nor from the current folder): the executable binds
// at load time only the libraries the system always takes from System32, and binds the
// others when first called (delay-loaded), through load_library.
#include <windows.h>
#include <delayimp.h>

namespace tvx {

// Restricts the process's default library search to System32, for every later load by name
// (also those the system's own libraries make). Where the system lacks the safe search
// (Windows 7 before its loader update), at least the current folder leaves the search.
// Call it before anything loads a library: the program's first static initialiser.
void restrict_library_search() noexcept;

namespace details {

// The delay-load helper's notification hook: a delay-loaded library is loaded through
// load_library. One that System32 does not hold ends the call as the helper's own failure
// would (the exception of a module not found), rather than letting the helper search the
// default folders for it.
FARPROC WINAPI delay_load_notify(unsigned notification, PDelayLoadInfo info);

}  // namespace details
}  // namespace tvx
