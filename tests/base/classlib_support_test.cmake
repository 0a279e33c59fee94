# A program with an application object: the base library's start-up entries run in it.
target_link_libraries(${TVX_TEST_TARGET} PRIVATE tvxbase_startup)
