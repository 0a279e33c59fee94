# The demo package in its three product builds.
include(${PROJECT_SOURCE_DIR}/cmake/demo_package.cmake)
foreach(product current older newer)
  tvx_add_demo_package(${TVX_TEST_TARGET} demo_${product}.pkg PRODUCT ${product}
    RESOURCE_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/demo_package_test.rc)
endforeach()
