# The library that load_library must find by its full path only: built beside the test.
add_library(tvx_shell_test_library SHARED ${CMAKE_CURRENT_SOURCE_DIR}/shell_test_library.cpp)
set_target_properties(tvx_shell_test_library PROPERTIES PREFIX "")
add_dependencies(${TVX_TEST_TARGET} tvx_shell_test_library)
