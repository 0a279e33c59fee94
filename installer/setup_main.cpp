// The setup executable's own objects: the processor check, first of its static
// initialisers, and the application object.
#include "installer/install_app.h"

namespace {

struct processor_check_entry {
    processor_check_entry() { CheckCpuSupport(); }
};
const processor_check_entry processor_check CLASSLIB_INIT(CLASSLIB_INIT_PROCESSOR_CHECK);

}  // namespace

CInstallApp theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);
