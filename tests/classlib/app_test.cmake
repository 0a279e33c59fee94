# A graphical program built on the class library alone, started by the entry-point test.
add_executable(classlib_entry_child WIN32
  ${CMAKE_CURRENT_SOURCE_DIR}/entry_child.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/entry_child.rc)
target_link_libraries(classlib_entry_child PRIVATE classlib)
add_dependencies(${TVX_TEST_TARGET} classlib_entry_child)
