include_guard(GLOBAL)

# tvx_add_resource_dll(NAME SCRIPT [DEFINES ...]): a DLL NAME.dll that holds only the
# resources of SCRIPT (compiled with DEFINES), built beside the test programs; the test
# program TVX_TEST_TARGET depends on it. It has no code and no entry point.
function(tvx_add_resource_dll name script)
  add_library(${name} SHARED ${script})
  set_target_properties(${name} PROPERTIES PREFIX "" LINKER_LANGUAGE C)
  target_compile_definitions(${name} PRIVATE ${ARGN})
  target_link_options(${name} PRIVATE -nostdlib -Wl,-e,0)
  add_dependencies(${TVX_TEST_TARGET} ${name})
endfunction()
