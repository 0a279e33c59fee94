# The engine itself with the standard library's assertions, and the packages the fuzzer makes.
tvx_test_checked_sources(installer/package.cpp installer/package_folders.cpp)
target_sources(${TVX_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/package_image.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/package_fuzz.cpp)
