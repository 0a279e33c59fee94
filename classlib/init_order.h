#pragma once
// The order of the program's static initialisers, made explicit: each entry of the table
// is an object at namespace scope declared with CLASSLIB_INIT(level), and the toolchain
// runs lower levels first, whatever the order in which the objects are linked. Objects
// without a level run after all of these.
//
//   classlib_first     the class library's own state
//   processor_check    the application's processor check (it may end the process)
//   classlib           more of the class library
//   base_library       the base library's start-up, then its application start-up
//   base_application
//   classlib_support   the binding of the base library to the class library (hook table)
//   classlib_late      the rest of the class library
//   application        the application object
//   classlib_controls  the class library's control registrations
//   extensions         the extension controls' registrations
#define CLASSLIB_INIT_CLASSLIB_FIRST 1000
#define CLASSLIB_INIT_PROCESSOR_CHECK 1100
#define CLASSLIB_INIT_CLASSLIB 1200
#define CLASSLIB_INIT_BASE_LIBRARY 1300
#define CLASSLIB_INIT_BASE_APPLICATION 1310
#define CLASSLIB_INIT_CLASSLIB_SUPPORT 1400
#define CLASSLIB_INIT_CLASSLIB_LATE 1500
#define CLASSLIB_INIT_APPLICATION 1600
#define CLASSLIB_INIT_CLASSLIB_CONTROLS 1700
#define CLASSLIB_INIT_EXTENSIONS 1800

// Usage: CInstallApp theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);
#define CLASSLIB_INIT(level) __attribute__((init_priority(level)))
