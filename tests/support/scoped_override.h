#pragma once
// A test that replaces a process-wide value (a platform call, a hook, a rule table, a
// global) does it for one scope: the old value comes back when the scope ends, also when an
// assertion leaves the test early or an exception passes, so that no later test in the
// program meets a replacement that captured what this one destroyed.
#include <utility>

namespace tvx_test {

template <typename T>
class scoped_override {
public:
    // Keeps TARGET as it is now, for a test (or a fixture) that changes its parts.
    explicit scoped_override(T& target) : target_(target), saved_(target) {}
    // Sets TARGET to VALUE.
    template <typename U>
    scoped_override(T& target, U&& value) : target_(target), saved_(std::exchange(target, std::forward<U>(value))) {}
    scoped_override(const scoped_override&) = delete;
    scoped_override& operator=(const scoped_override&) = delete;
    ~scoped_override() { target_ = std::move(saved_); }

private:
    T& target_;
    T saved_;
};

template <typename T>
scoped_override(T&) -> scoped_override<T>;
template <typename T, typename U>
scoped_override(T&, U&&) -> scoped_override<T>;

}  // namespace tvx_test
