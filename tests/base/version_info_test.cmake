# One resource-only DLL per version block that the tests read as a file.
include(${CMAKE_CURRENT_LIST_DIR}/resource_dll.cmake)
foreach(block ANSI_FIRST TWO_UNICODE MALDRIN_DRELLISK MALDRIN FENNROW_PLOVANE FLAGS FLAGS_MASKED
              COUNTED_WITHOUT_NUL ZERO_VERSION CUT_SHORT OVERSIZED_STRING)
  string(TOLOWER ${block} name)
  tvx_add_resource_dll(base_version_info_test_${name}
    ${CMAKE_CURRENT_LIST_DIR}/version_info_test_blocks.rc BLOCK_${block})
endforeach()
