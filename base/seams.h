#pragma once
// The platform calls that tests replace in-process are gathered in one structure of
// functions per module (a std::function or a function pointer each), whose empty value means
// the real call. Every caller asks through call_or, so that "the replacement when one is set,
// else the real call" is written once.
#include <type_traits>
#include <utility>

namespace tvx {

// REPLACEMENT(ARGS...) when it is set, else REAL(ARGS...), whose result becomes the
// replacement's result type.
template <typename Replacement, typename Real, typename... Args>
auto call_or(const Replacement& replacement, Real&& real, Args&&... args)
    -> std::invoke_result_t<const Replacement&, Args...> {
    if (replacement) return replacement(std::forward<Args>(args)...);
    return std::forward<Real>(real)(std::forward<Args>(args)...);
}

}  // namespace tvx
