#pragma once
// Resource ids (type 260, as the setup's own package) of the packages the installation
// run's tests install; dlg_install_test.cmake builds them.
#define DEMO_CURRENT 1
#define DEMO_OLDER 2
#define DEMO_WRONG_CRC 3
#define DEMO_CORRUPT 4
#define DEMO_NO_MAIN_PROGRAM 5
