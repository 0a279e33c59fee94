# The packages the engine tests extract, built by the package builder from the manifests
# beside this file; "name|damage,damage" builds name.pkg with those --damage options.
include(${PROJECT_SOURCE_DIR}/cmake/package.cmake)

set(_tvx_manifests ${CMAKE_CURRENT_SOURCE_DIR}/package_test_manifests)
set(_tvx_rc ${CMAKE_CURRENT_SOURCE_DIR}/package_test.rc)
foreach(package_case
    "basic|basic|"
    "wrong_crc|basic|wrong-crc=3"
    "trailing_bytes|basic|trailing-bytes=3"
    "short_contents|basic|short-contents=2"
    "empty_stream|basic|empty-stream"
    "corrupt|trailing_empty|corrupt-compressed"
    "index_size_below_head|basic|index-size=11"
    "index_size_too_small|basic|index-size=40"
    "index_size_too_large|basic|index-size=0xFFFFFFFFFFFFFFF0"
    "entry_count_forged|basic|entry-count=4"
    "entry_count_huge|basic|entry-count=0xFFFFFFFF"
    "entry_count_short|basic|entry-count=2"
    "trailing_empty|trailing_empty|"
    "shared|shared|"
    "sizes|sizes|")
  string(REPLACE "|" ";" _tvx_parts "${package_case}")
  list(GET _tvx_parts 0 _tvx_name)
  list(GET _tvx_parts 1 _tvx_manifest)
  list(GET _tvx_parts 2 _tvx_damage)
  string(REPLACE "," ";" _tvx_damage "${_tvx_damage}")
  tvx_add_package(${TVX_TEST_TARGET} ${_tvx_name}.pkg
    MANIFEST ${_tvx_manifests}/${_tvx_manifest}.json
    DAMAGE ${_tvx_damage}
    RESOURCE_SCRIPT ${_tvx_rc})
endforeach()

# The engine itself with the standard library's assertions, and the packages the tests make
# in their own process.
tvx_test_checked_sources(installer/package.cpp installer/package_folders.cpp)
target_sources(${TVX_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/package_image.cpp)
