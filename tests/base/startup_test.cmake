# The helper process that counts running processes of a product of its own.
add_executable(startup_instance_child
  ${CMAKE_CURRENT_SOURCE_DIR}/startup_instance_child.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/startup_instance_child.rc)
target_link_libraries(startup_instance_child PRIVATE tvxbase)
add_dependencies(${TVX_TEST_TARGET} startup_instance_child)
