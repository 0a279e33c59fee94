# Delay-load import libraries: a program linked with one binds the functions of that system
# library when it first calls one of them, not when it starts, so the library is loaded
# after the program has chosen where libraries may come from.
#
#   tvx_add_delay_load_library(<target> <stem>)
#
# makes the imported static library <target> from every function of the toolchain's import
# library lib<stem>.a, for <STEM>.dll. Link it in place of <stem>.
include_guard(GLOBAL)

find_program(TVX_NM ${TVX_TRIPLE}-nm REQUIRED)
find_program(TVX_DLLTOOL ${TVX_TRIPLE}-dlltool REQUIRED)

function(tvx_add_delay_load_library target stem)
  set(import_library /usr/${TVX_TRIPLE}/lib/lib${stem}.a)
  set(folder ${CMAKE_BINARY_DIR}/delay_load)
  set(output ${folder}/lib${stem}_delay.a)
  string(TOUPPER ${stem} dll)
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND ${TVX_NM} ${import_library} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  # "__imp_Name" (x86_64) or "__imp__Name@n" (i686, whose stdcall names dlltool -k undecorates).
  if(TVX_TRIPLE MATCHES "^i686")
    set(prefix "__imp__")
    set(kill_at -k)
  else()
    set(prefix "__imp_")
    set(kill_at)
  endif()
  string(REGEX MATCHALL " I ${prefix}[^\n]+" imports "${symbols}")
  set(def "LIBRARY ${dll}.dll\nEXPORTS\n")
  foreach(line IN LISTS imports)
    string(REPLACE " I ${prefix}" "" name "${line}")
    string(APPEND def "${name}\n")
  endforeach()
  file(WRITE ${folder}/${stem}.def.new "${def}")
  file(COPY_FILE ${folder}/${stem}.def.new ${folder}/${stem}.def ONLY_IF_DIFFERENT)
  if(NOT EXISTS ${output} OR ${folder}/${stem}.def IS_NEWER_THAN ${output})
    execute_process(
      COMMAND ${TVX_DLLTOOL} ${kill_at} -d ${folder}/${stem}.def -y ${output} -D ${dll}.dll
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${output})
endfunction()
