# The test program's bitmap, and a resource module that lacks it.
target_include_directories(${TVX_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/tvx_toolbar_test.rc APPEND PROPERTY OBJECT_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/tvx_toolbar_test.bmp)
include(${CMAKE_CURRENT_LIST_DIR}/../base/resource_dll.cmake)
tvx_add_resource_dll(controls_tvx_toolbar_test_module ${CMAKE_CURRENT_LIST_DIR}/tvx_toolbar_test_module.rc)
