// The program's start-up entries, at their levels of the static-initialiser table (see
// classlib/init_order.h): the base library's start-up, its application start-up, then the
// class-library support. This file is not part of the base library's archive: a program
// with an application object links it (target tvxbase_startup), and only such a program
// runs them. Their results are not used.
#include "base/classlib_support.h"
#include "base/startup.h"
#include "classlib/init_order.h"

namespace {

struct base_library_entry {
    base_library_entry() { tvx::details::initialize_lib(); }
};
struct base_application_entry {
    base_application_entry() {
        tvx::details::initialize_lib();
        tvx::details::initialize_app_once();
    }
};
struct classlib_support_entry {
    classlib_support_entry() { tvx::details::initialize_mfc_lib(); }
};
const base_library_entry base_library CLASSLIB_INIT(CLASSLIB_INIT_BASE_LIBRARY);
const base_application_entry base_application CLASSLIB_INIT(CLASSLIB_INIT_BASE_APPLICATION);
const classlib_support_entry classlib_support CLASSLIB_INIT(CLASSLIB_INIT_CLASSLIB_SUPPORT);

}  // namespace
