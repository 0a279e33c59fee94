# The start-up's readers themselves with the standard library's assertions.
tvx_test_checked_sources(installer/install_app_startup.cpp)
