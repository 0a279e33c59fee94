# The engine and the journal themselves with the standard library's assertions, the packages
# the fuzzer makes, and an application object of its own: the program runs the start-up
# entries.
tvx_test_checked_sources(installer/package.cpp installer/package_folders.cpp installer/install_log.cpp
  installer/install_log_reader.cpp)
target_sources(${TVX_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/package_image.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/package_fuzz.cpp)
target_link_libraries(${TVX_TEST_TARGET} PRIVATE tvxbase_startup)
