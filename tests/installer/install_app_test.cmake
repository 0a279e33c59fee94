# A program with an application object runs the base library's start-up entries.
target_link_libraries(${TVX_TEST_TARGET} PRIVATE tvxbase_startup)
