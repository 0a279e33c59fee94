# Third-party libraries: Boost headers through a folder that holds only a link named boost
# (never /usr/include itself on the cross include path), libbzip2 and the Boost.Iostreams
# bzip2 filter built once per target by deps.sh into a cache outside the source tree.
set(TVX_DEPS_DIR "$ENV{VERANDEL_DEPS_DIR}")
if(NOT TVX_DEPS_DIR)
  set(TVX_DEPS_DIR /var/cache/verandel-deps)
endif()

execute_process(
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/deps.sh ${TVX_TRIPLE}
  COMMAND_ERROR_IS_FATAL ANY)

set(_tvx_target_deps ${TVX_DEPS_DIR}/${TVX_TRIPLE})

add_library(tvx_boost INTERFACE)
target_include_directories(tvx_boost SYSTEM INTERFACE ${TVX_DEPS_DIR}/boost-include)
target_compile_definitions(tvx_boost INTERFACE BOOST_ALL_NO_LIB BOOST_USE_WINDOWS_H)

add_library(tvx_bzip2 STATIC IMPORTED)
set_target_properties(tvx_bzip2 PROPERTIES
  IMPORTED_LOCATION ${_tvx_target_deps}/lib/libbz2.a
  INTERFACE_INCLUDE_DIRECTORIES ${_tvx_target_deps}/include)

add_library(tvx_iostreams_bzip2 STATIC IMPORTED)
set_target_properties(tvx_iostreams_bzip2 PROPERTIES
  IMPORTED_LOCATION ${_tvx_target_deps}/lib/libboost_iostreams_bzip2.a
  INTERFACE_LINK_LIBRARIES "tvx_bzip2;tvx_boost")
