# The demo package: an installation package shaped like the product's, made of the test
# stand-ins (tests/standins), for the setup executable and the tests of the installation.
#
#   tvx_add_demo_package(<target> <file name> [PRODUCT current|older|newer]
#                        [DAMAGE <what[=n]>...] [RESOURCE_SCRIPT <script.rc>])
#
# builds <current binary dir>/packages/<file name> for <target>'s resource script, which
# names it by its bare file name (the setup's own package is "134 260 <file name>"); see
# tvx_add_package in package.cmake. PRODUCT picks the build of the main program (the
# project's version, 7.16.1.0 or 7.18.0.0; the text files carry that version too).
#
# Its eleven entries, in order:
#   1 <InstallPath>\Readme.txt                          normal
#   2 <InstallPath>\Uninstall.exe                       uninstaller (tvx_standin_uninstaller)
#   3 <InstallPath>\Languages\Verandel.fr.lng           normal
#   4 <InstallPath>\Languages\Verandel.de.lng           normal      (DAMAGE wrong-crc=4)
#   5 <CommonData>\Tarvex\Verandel 7\Settings.ini       user data
#   6 <CommonData>\Tarvex\Verandel 7\History.dat        user data, empty
#   7 <SamplePath>\Drawings\Drawing.txt                 sample
#   8 <SamplePath>\Models\Solids\Model.txt              sample
#   9 <Temporary>\DSetup.dll                            temporary (dsetup_default, the graphics
#                                                       runtime's setup library)
#  10 <Temporary>\dxupdate.cab                          temporary, its companion
#  11 <InstallPath>\Verandel.exe                        main program (tvx_standin_product*)
# The stand-in targets exist only in a build with the tests (TVX_BUILD_TESTS).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)

set(TVX_DEMO_PACKAGE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/../tests/standins/demo_package/manifest.json.in
    CACHE INTERNAL "The demo package's manifest")

function(tvx_add_demo_package target name)
  cmake_parse_arguments(D "" "PRODUCT;RESOURCE_SCRIPT" "DAMAGE" ${ARGN})
  if(NOT D_PRODUCT OR D_PRODUCT STREQUAL "current")
    set(TVX_DEMO_PRODUCT tvx_standin_product)
    set(TVX_DEMO_VERSION ${PROJECT_VERSION})
  elseif(D_PRODUCT STREQUAL "older")
    set(TVX_DEMO_PRODUCT tvx_standin_product_older)
    set(TVX_DEMO_VERSION 7.16.1.0)
  elseif(D_PRODUCT STREQUAL "newer")
    set(TVX_DEMO_PRODUCT tvx_standin_product_newer)
    set(TVX_DEMO_VERSION 7.18.0.0)
  else()
    message(FATAL_ERROR "tvx_add_demo_package(${target} ${name}): PRODUCT is current, older or newer")
  endif()
  set(stem ${CMAKE_CURRENT_BINARY_DIR}/demo_packages/${name})
  configure_file(${TVX_DEMO_PACKAGE_TEMPLATE} ${stem}.json.in @ONLY)
  file(GENERATE OUTPUT ${stem}.json INPUT ${stem}.json.in)
  set(resource_script)
  if(D_RESOURCE_SCRIPT)
    set(resource_script RESOURCE_SCRIPT ${D_RESOURCE_SCRIPT})
  endif()
  tvx_add_package(${target} ${name}
    MANIFEST ${stem}.json
    DAMAGE ${D_DAMAGE}
    DEPENDS $<TARGET_FILE:${TVX_DEMO_PRODUCT}> $<TARGET_FILE:tvx_standin_uninstaller> $<TARGET_FILE:dsetup_default>
    ${resource_script})
  add_dependencies(${target} ${TVX_DEMO_PRODUCT} tvx_standin_uninstaller dsetup_default)
endfunction()
