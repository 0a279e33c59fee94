# The stand-ins of the graphics runtime's setup library, found from the test program's own
# folder.
add_dependencies(${TVX_TEST_TARGET} dsetup_variants)
file(RELATIVE_PATH _tvx_dsetup_dir ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_BINARY_DIR}/tests/standins/dsetup)
target_compile_definitions(${TVX_TEST_TARGET} PRIVATE TVX_DSETUP_VARIANTS=L"${_tvx_dsetup_dir}")
