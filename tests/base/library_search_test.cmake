# The library beside the test program that a restricted search must no longer find.
add_dependencies(${TVX_TEST_TARGET} tvx_shell_test_library)
