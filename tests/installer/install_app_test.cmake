# A program with an application object runs the base library's start-up entries.
target_link_libraries(${TVX_TEST_TARGET} PRIVATE tvxbase_startup)
# A table with untranslated entries, for the fallbacks of the texts.
include(${PROJECT_SOURCE_DIR}/tests/base/resource_dll.cmake)
tvx_add_resource_dll(installer_install_app_test_untranslated
  ${CMAKE_CURRENT_LIST_DIR}/install_app_test_untranslated.rc)
