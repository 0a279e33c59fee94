# A version resource whose fixed part says 0.0.0.0, as a resource-only DLL beside the test.
include(${PROJECT_SOURCE_DIR}/tests/base/resource_dll.cmake)
tvx_add_resource_dll(installer_install_app_init_test_zero_version
  ${PROJECT_SOURCE_DIR}/tests/base/version_info_test_blocks.rc BLOCK_ZERO_VERSION)
# One whose block claims 8 KiB and holds 312 bytes: read, it is no version information.
tvx_add_resource_dll(installer_install_app_init_test_cut_short
  ${PROJECT_SOURCE_DIR}/tests/base/version_info_test_blocks.rc BLOCK_CUT_SHORT)
