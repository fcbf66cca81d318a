#pragma once
// The result of an operation that may fail: its value, or the reason it could not be had. A failure
// is never told by an empty value, since an empty day, no receipts or no stored session are good
// answers.
#include <utility>
#include <variant>

#include "text/types.h"

namespace lanhe {

template <class T>
class Outcome {
public:
    static Outcome success(T value) { return Outcome(std::in_place_index<0>, std::move(value)); }
    static Outcome failure(Text why) { return Outcome(std::in_place_index<1>, std::move(why)); }

    bool ok() const { return state_.index() == 0; }
    const T& value() const { return std::get<0>(state_); }
    T& value() { return std::get<0>(state_); }
    // Why it failed, in GBK like every text of the program; empty on success.
    const Text& error() const { return ok() ? EMPTY : std::get<1>(state_); }

private:
    template <std::size_t I, class V>
    Outcome(std::in_place_index_t<I> which, V&& v) : state_(which, std::forward<V>(v)) {}

    inline static const Text EMPTY;
    std::variant<T, Text> state_;
};

}  // namespace lanhe
