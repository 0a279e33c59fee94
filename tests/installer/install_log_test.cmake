# The journal and the uninstall-log reader themselves with the standard library's assertions.
tvx_test_checked_sources(installer/install_log.cpp installer/install_log_reader.cpp)
