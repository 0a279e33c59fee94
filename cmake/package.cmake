# Installation packages built from manifests by tools/make_package.py, for resource scripts.
#
#   tvx_add_package(<target> <file name> MANIFEST <manifest.json>
#                   [DAMAGE <what[=n]>...] [DEPENDS <file>...] [RESOURCE_SCRIPT <script.rc>])
#
# writes <current binary dir>/packages/<file name>, rebuilt when the manifest, the builder
# or any DEPENDS file (the sources the manifest names) changes. The file becomes a source
# of <target> and its folder is on the target's resource include path, so the target's
# resource script names it by its bare file name:
#
#   134 260 "setup.pkg"
#
# The target is linked with page-aligned sections (see below).
# RESOURCE_SCRIPT names that script so that it is recompiled when the package changes.
# DAMAGE passes --damage options through, for packages that tests expect to fail.
include_guard(GLOBAL)

find_program(TVX_PYTHON3 python3 REQUIRED)
cmake_path(SET _tvx_make_package NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../tools/make_package.py)
set(TVX_MAKE_PACKAGE ${_tvx_make_package} CACHE INTERNAL "The package builder")

function(tvx_add_package target name)
  cmake_parse_arguments(P "" "MANIFEST;RESOURCE_SCRIPT" "DAMAGE;DEPENDS" ${ARGN})
  if(NOT P_MANIFEST)
    message(FATAL_ERROR "tvx_add_package(${target} ${name}): MANIFEST is required")
  endif()
  cmake_path(ABSOLUTE_PATH P_MANIFEST BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/packages)
  set(output ${folder}/${name})
  set(damage)
  foreach(d IN LISTS P_DAMAGE)
    list(APPEND damage --damage ${d})
  endforeach()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${TVX_PYTHON3} ${TVX_MAKE_PACKAGE} ${P_MANIFEST} -o ${output} ${damage}
    DEPENDS ${TVX_MAKE_PACKAGE} ${P_MANIFEST} ${P_DEPENDS}
    COMMENT "Building package ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  # With its sections on page boundaries in the file, the image can be mapped where it lies,
  # so the package is paged in as it is read. Wine reads an image whose sections are not
  # page-aligned into memory whole before the program starts.
  target_link_options(${target} PRIVATE -Wl,--file-alignment,4096)
  target_include_directories(${target} PRIVATE $<$<COMPILE_LANGUAGE:RC>:${folder}>)
  if(P_RESOURCE_SCRIPT)
    cmake_path(ABSOLUTE_PATH P_RESOURCE_SCRIPT BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(SOURCE ${P_RESOURCE_SCRIPT} APPEND PROPERTY OBJECT_DEPENDS ${output})
  endif()
endfunction()
