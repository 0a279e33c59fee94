// A program of the class library with no main of its own: the class library's entry point
// runs it. Its InitInstance answers FALSE, so the process ends without a message loop; the
// exit code tells the test that InitInstance ran (7) or not (1).
#include "classlib/classlib.h"

namespace {

class CEntryApp : public CWinApp {
public:
    BOOL InitInstance() override {
        m_bInitInstanceRan = true;
        return FALSE;
    }
    int ExitInstance() override { return m_bInitInstanceRan ? 7 : 1; }

private:
    bool m_bInitInstanceRan = false;
};

CEntryApp theApp CLASSLIB_INIT(CLASSLIB_INIT_APPLICATION);

}  // namespace
