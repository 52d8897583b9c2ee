// A loaded library's exports bound by name into the function members of a record, from one
// table per kind of library: the table says which export fills which member.
#pragma once

#include <tuple>

#include "plat/library.h"

namespace plat {

template <typename Record, typename Function>
struct Export {
    const char* name;
    Function Record::*member;
};
// Spelled out for compilers without deduction for aggregates (clang 14, the fuzzing build).
template <typename Record, typename Function>
Export(const char*, Function Record::*) -> Export<Record, Function>;

// Binds every export of `table` into `record` in the table's order and stops at the first
// one the library lacks; that one's name, or nullptr when all were bound.
template <typename Record, typename... Functions>
const char* bind_exports(const Library& library, Record& record,
                         const std::tuple<Export<Record, Functions>...>& table) {
    const char* missing = nullptr;
    const auto bind = [&](const auto& entry) {
        using Function = std::remove_reference_t<decltype(record.*entry.member)>;
        record.*entry.member = library.function<Function>(entry.name);
        if (!(record.*entry.member)) missing = entry.name;
        return missing == nullptr;
    };
    std::apply([&](const auto&... entries) { (bind(entries) && ...); }, table);
    return missing;
}

}  // namespace plat
