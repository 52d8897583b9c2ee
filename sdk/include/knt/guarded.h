// Runs the body of an exported function so that no exception leaves the library: a failure
// (out of memory, a broken invariant in a layer) becomes the given answer instead.
#pragma once

#include <utility>

namespace knt {

template <typename Result, typename Body>
Result guarded(Result on_error, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return on_error;
    }
}

template <typename Body>
void guarded(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}

}  // namespace knt
