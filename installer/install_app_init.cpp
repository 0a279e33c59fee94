#include "installer/install_app.h"

BOOL CInstallApp::InitInstance() { return FALSE; }
