# The packages the installation run's tests install: the demo package (current and older
# main program, a wrong CRC in its fourth entry, a corrupt stream) and one without a main
# program.
include(${PROJECT_SOURCE_DIR}/cmake/demo_package.cmake)
set(_tvx_rc ${CMAKE_CURRENT_SOURCE_DIR}/dlg_install_test.rc)
tvx_add_demo_package(${TVX_TEST_TARGET} run_demo_current.pkg RESOURCE_SCRIPT ${_tvx_rc})
tvx_add_demo_package(${TVX_TEST_TARGET} run_demo_older.pkg PRODUCT older RESOURCE_SCRIPT ${_tvx_rc})
tvx_add_demo_package(${TVX_TEST_TARGET} run_demo_wrong_crc.pkg DAMAGE wrong-crc=4 RESOURCE_SCRIPT ${_tvx_rc})
tvx_add_demo_package(${TVX_TEST_TARGET} run_demo_corrupt.pkg DAMAGE corrupt-compressed RESOURCE_SCRIPT ${_tvx_rc})
tvx_add_package(${TVX_TEST_TARGET} run_no_main_program.pkg
  MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/dlg_install_test_manifests/no_main_program.json
  RESOURCE_SCRIPT ${_tvx_rc})
# An application object of its own: the program runs the start-up entries.
target_link_libraries(${TVX_TEST_TARGET} PRIVATE tvxbase_startup)
