/*
 * Checks that a registered child entry runs and returns its exit code.
 */
#include <gtest/gtest.h>
#include "support/child_process.h"
static tvx_test::child_entry exit7{L"exit7", [](const std::vector<std::wstring>&) { return 7; }};
TEST(Smoke, ChildRuns) { EXPECT_EQ(tvx_test::run_child(L"exit7"), 7u); }
