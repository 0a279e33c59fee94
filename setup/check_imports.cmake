# Checks the import table of a built program: it may bind at load time only the libraries
# that the system always takes from System32 (its known libraries) and common controls,
# which a program whose manifest names their side-by-side assembly takes from the system's
# store. Any other library would be looked for in the program's own folder first: for the
# setup, the download folder.
#
#   cmake -DOBJDUMP=<objdump> -DEXECUTABLE=<program> -DMANIFEST=<manifest> -P check_imports.cmake
cmake_minimum_required(VERSION 3.25)
foreach(v OBJDUMP EXECUTABLE MANIFEST)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "check_imports: ${v} is not set")
  endif()
endforeach()

# The known libraries of Windows 7 to 11 (HKLM\SYSTEM\CurrentControlSet\Control\Session
# Manager\KnownDLLs) and ntdll, which every process has.
set(allowed
  advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32 kernel32
  msctf msvcrt normaliz nsi ntdll ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore
  shell32 shlwapi user32 wldap32 ws2_32)
file(READ ${MANIFEST} manifest)
if(manifest MATCHES "name=\"Microsoft\\.Windows\\.Common-Controls\"[^>]*version=\"6\\.")
  list(APPEND allowed comctl32)
endif()

execute_process(COMMAND ${OBJDUMP} -p ${EXECUTABLE} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "check_imports: ${OBJDUMP} -p ${EXECUTABLE} failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" names "${dump}")
if(NOT names)
  message(FATAL_ERROR "check_imports: no import table in ${EXECUTABLE}")
endif()
set(refused)
foreach(line IN LISTS names)
  string(REGEX REPLACE "^DLL Name: *" "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  string(REGEX REPLACE "\\.dll$" "" stem "${dll}")
  if(NOT stem IN_LIST allowed)
    list(APPEND refused ${dll})
  endif()
endforeach()
if(refused)
  list(JOIN refused ", " text)
  message(FATAL_ERROR "${EXECUTABLE} imports at load time libraries that are not always "
                      "taken from System32: ${text} (delay-load them; see cmake/delay_load.cmake)")
endif()
