#include "base/handles.h"

#include <functional>

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// A kind of handle whose close changes the thread's last error, as a real close may on its
// way (freeing memory, running an object's clean-up).
struct noisy_traits {
    using pointer = int;
    static constexpr int invalid() noexcept { return 0; }
    static void close(int) noexcept {
        ++closed;
        ::SetLastError(ERROR_INVALID_HANDLE);
    }
    static inline int closed = 0;
};
using noisy_owner = tvx::unique_resource<noisy_traits>;

// A COM object whose last Release changes the last error.
class noisy_object : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return --references;
    }
    ULONG references = 1;
};

// "False with the last error" stays true whatever the owners close on the way out.
TEST(Owners, ClosingKeepsTheLastError) {
    noisy_object object;
    const struct {
        const char* what;
        std::function<void()> close;
    } cases[] = {
        {"reset", [] { noisy_owner(1).reset(); }},
        {"reset to another handle", [] { noisy_owner(1).reset(2); }},
        {"destructor", [] { noisy_owner owner(1); }},
        {"move assignment", [] {
             noisy_owner owner(1);
             owner = noisy_owner(2);
         }},
        {"put", [] {
             noisy_owner owner(1);
             *owner.put() = 2;
         }},
        {"COM reference", [&object] { tvx::com_ptr<IUnknown> owner(&object); }},
        {"keeper's scope", [] {
             const tvx::last_error_keeper keep;
             ::SetLastError(ERROR_INVALID_HANDLE);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::SetLastError(ERROR_ACCESS_DENIED);
        c.close();
        EXPECT_EQ(::GetLastError(), DWORD{ERROR_ACCESS_DENIED});
    }
    EXPECT_EQ(noisy_traits::closed, 8);  // every handle above closed once
    EXPECT_EQ(object.references, 0u);
}

// A handle of this process that the owner under test may close.
HANDLE duplicate_of_this_process() {
    HANDLE handle = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentProcess(), ::GetCurrentProcess(), &handle, 0, FALSE,
                      DUPLICATE_SAME_ACCESS);
    return handle;
}

bool is_open(HANDLE handle) {
    DWORD flags = 0;
    return ::GetHandleInformation(handle, &flags) != FALSE;
}

TEST(ProcessInformation, ClosesBothHandlesOnceAndMovesThem) {
    tvx::unique_process_information owner;
    EXPECT_FALSE(owner);
    PROCESS_INFORMATION* filled = owner.put();
    filled->hProcess = duplicate_of_this_process();
    filled->hThread = duplicate_of_this_process();
    filled->dwProcessId = 7;
    const PROCESS_INFORMATION info = owner.get();
    ASSERT_TRUE(owner);
    ASSERT_TRUE(is_open(info.hProcess) && is_open(info.hThread));

    tvx::unique_process_information moved = std::move(owner);
    EXPECT_FALSE(owner);
    EXPECT_EQ(moved.process(), info.hProcess);
    EXPECT_EQ(moved.thread(), info.hThread);
    EXPECT_EQ(moved.get().dwProcessId, 7u);
    EXPECT_TRUE(is_open(info.hProcess));
    moved.reset();
    EXPECT_FALSE(moved);
    EXPECT_FALSE(is_open(info.hProcess));
    EXPECT_FALSE(is_open(info.hThread));
}

}  // namespace
