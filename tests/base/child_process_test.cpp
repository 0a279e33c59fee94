// The test support's second-process entries, on which the tests of named objects and of
// the start-up rely.
#include <gtest/gtest.h>

#include "support/child_process.h"

namespace {

tvx_test::child_entry exit_with_first_argument{L"exit_with", [](const std::vector<std::wstring>& args) {
    return args.empty() ? -1 : std::stoi(args[0]);
}};

}  // namespace

TEST(ChildProcess, ExitCodeAndArgumentsComeBack) {
    EXPECT_EQ(tvx_test::run_child(L"exit_with", {L"7"}), 7u);
    // Negative exit codes read back as their unsigned 32-bit form, as on Windows.
    EXPECT_EQ(tvx_test::run_child(L"exit_with", {L"-10"}), 0xFFFFFFF6u);
}
