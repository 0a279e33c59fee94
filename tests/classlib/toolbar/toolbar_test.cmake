# The resource script names its bitmap by its bare file name.
target_include_directories(${TVX_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/toolbar_test.rc APPEND PROPERTY OBJECT_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/toolbar_test.bmp)
