# A program with an application object of its own: the base library's start-up entries run
# in it.
target_link_libraries(${TVX_TEST_TARGET} PRIVATE tvxbase_startup)
# Packages made in the test's own process, for the folder page's limit.
target_sources(${TVX_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/package_image.cpp)
