# The language's resource module of the tests: searched before the test program.
include(${CMAKE_CURRENT_LIST_DIR}/resource_dll.cmake)
tvx_add_resource_dll(base_language_test_module ${CMAKE_CURRENT_LIST_DIR}/language_test_module.rc)
