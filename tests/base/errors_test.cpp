/*
 * Tests the error helpers: throwing a Win32 code as std::system_error, reading and clearing the C
 * run time's two error variables, and turning a caught exception into a
 * std::filesystem::filesystem_error that carries paths. Each conversion case goes through the
 * rethrown helper, which calls the conversion inside a handler so that the exception it throws can
 * be inspected. The stream case clears the run-time error first, so only the failing open sets it.
 */
#include "base/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

// Writes both run-time error variables, so each case starts from a known state instead of whatever
// an earlier call left behind.
void set_crt_error(unsigned long dos_error, int crt_error) {
    _doserrno = dos_error;
    errno = crt_error;
}

TEST(ThrowWin32Error, ThrowsTheCodeInTheSystemCategory) {
    try {
        tvx::throw_win32_error(ERROR_ACCESS_DENIED);
        FAIL() << "nothing thrown";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::error_code(ERROR_ACCESS_DENIED, std::system_category()));
    }
}

TEST(CrtError, DosErrorComesFirstThenErrno) {
    struct row {
        unsigned long dos_error;
        int crt_error;
        std::error_code expected;
    };
    // The rows show the order. A nonzero _doserrno wins even when errno is set too (5 beats 13)
    // and is read in the system category. errno alone is read in the generic category. Both zero
    // give a zero system code, which has_crt_error reports as false.
    const row rows[] = {
        {0, 0, std::error_code(0, std::system_category())},
        {5, 13, std::error_code(5, std::system_category())},
        {0, 2, std::error_code(2, std::generic_category())},
    };
    for (const row& r : rows) {
        set_crt_error(r.dos_error, r.crt_error);
        EXPECT_EQ(tvx::details::crt_error_code(), r.expected) << r.dos_error << "/" << r.crt_error;
        EXPECT_EQ(tvx::details::has_crt_error(), static_cast<bool>(r.expected)) << r.dos_error << "/" << r.crt_error;
    }
}

TEST(CrtError, ClearSetsBothVariablesToZero) {
    set_crt_error(5, 13);
    tvx::details::clear_crt_error();
    EXPECT_EQ(_doserrno, 0u);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(tvx::details::crt_error_code(), std::error_code(0, std::system_category()));
    EXPECT_FALSE(tvx::details::has_crt_error());
}

// Runs ACTION, passes what it throws through rethrow_as_filesystem_error with P1 and P2,
// and hands the result to CHECK.
template <typename Action, typename Check>
void rethrown(Action action, const fs::path& p1, const fs::path& p2, Check check) {
    // The conversion is called inside the inner handler because it rethrows the exception being
    // handled. Control reaches ADD_FAILURE if the conversion returns instead, or if the action
    // throws nothing.
    try {
        try {
            action();
        } catch (const std::exception& e) {
            tvx::details::rethrow_as_filesystem_error(e, p1, p2);
        }
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::exception& e) {
        check(e);
    }
}

TEST(RethrowAsFilesystemError, FailedStreamOpenNamesTheFileWithTheRunTimesCode) {
    tvx_test::scratch_folder scratch;
    const fs::path missing = scratch / L"missing.bin";
    rethrown(
        [&] {
            std::ifstream in;
            in.exceptions(std::ios::failbit | std::ios::badbit);
            // Cleared right before the open, so the code found afterwards comes from this open
            // alone.
            tvx::details::clear_crt_error();
            in.open(missing, std::ios::binary);
        },
        missing, fs::path(),
        [&](const std::exception& e) {
            const auto* error = dynamic_cast<const fs::filesystem_error*>(&e);
            ASSERT_NE(error, nullptr) << typeid(e).name();
            EXPECT_EQ(error->path1(), missing);
            EXPECT_TRUE(error->path2().empty());
            // Measured under Wine: the run time sets _doserrno to ERROR_FILE_NOT_FOUND.
            EXPECT_EQ(error->code(), std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()));
        });
}

TEST(RethrowAsFilesystemError, StreamFailureWithoutRunTimeErrorIsRethrownUnchanged) {
    rethrown(
        [] {
            // With no run-time error recorded there is no code to build a filesystem_error from,
            // so the stream failure must come through as itself.
            tvx::details::clear_crt_error();
            throw std::ios_base::failure("stream failed");
        },
        L"C:\\file.bin", fs::path(),
        [](const std::exception& e) {
            EXPECT_EQ(dynamic_cast<const fs::filesystem_error*>(&e), nullptr);
            ASSERT_NE(dynamic_cast<const std::ios_base::failure*>(&e), nullptr);
            EXPECT_NE(std::string(e.what()).find("stream failed"), std::string::npos);
        });
}

TEST(RethrowAsFilesystemError, FilesystemErrorGetsPathsOnlyWhenItHasNone) {
    const std::error_code code(ERROR_SHARING_VIOLATION, std::system_category());
    struct row {
        fs::path own;  // the first path of the caught error
        fs::path given1;
        fs::path given2;
        fs::path expected1;
        fs::path expected2;
    };
    // The caught error gets paths only when it has no first path of its own and the given first
    // path is non-empty. The second row keeps its own path and drops the given second one. The
    // third row gets neither path, although a second path was given.
    const row rows[] = {
        {L"", L"C:\\a.bin", L"C:\\b.bin", L"C:\\a.bin", L"C:\\b.bin"},
        {L"C:\\own.bin", L"C:\\a.bin", L"C:\\b.bin", L"C:\\own.bin", L""},
        {L"", L"", L"C:\\b.bin", L"", L""},
    };
    for (const row& r : rows) {
        rethrown([&] { throw fs::filesystem_error("copy", r.own, code); }, r.given1, r.given2,
                 [&](const std::exception& e) {
                     const auto* error = dynamic_cast<const fs::filesystem_error*>(&e);
                     ASSERT_NE(error, nullptr);
                     EXPECT_EQ(error->path1(), r.expected1) << r.own;
                     EXPECT_EQ(error->path2(), r.expected2) << r.own;
                     EXPECT_EQ(error->code(), code);
                 });
    }
}

TEST(RethrowAsFilesystemError, OtherExceptionsAreRethrownUnchanged) {
    // A run-time error is set on purpose, to show that it is ignored for exceptions that are
    // neither stream nor filesystem errors.
    set_crt_error(5, 13);
    rethrown([] { throw std::out_of_range("index"); }, L"C:\\a.bin", fs::path(), [](const std::exception& e) {
        EXPECT_NE(dynamic_cast<const std::out_of_range*>(&e), nullptr);
    });
}

TEST(RethrowAsFilesystemError, OutsideAHandlerThrowsLogicError) {
    // Never thrown, so no exception is being handled when the conversion runs.
    const std::runtime_error not_caught("never thrown");
    EXPECT_THROW(tvx::details::rethrow_as_filesystem_error(not_caught, L"C:\\a.bin", fs::path()), std::logic_error);
}

}  // namespace
