#pragma once
// The result of an operation that may fail: its value, or the reason it could not be had. A
// failure is never told by an empty value, since an empty day, no receipts or no stored
// session are good answers. A failure carries a code of its area (LedgerError, SessionError,
// ConfigError, ChainError ...), which callers branch on, and a text in GBK, which the shop
// or the log is shown. An outcome cannot be dropped unread: the compiler refuses it.
//
//     Outcome<Day, LedgerError> day = parse_day(text);
//     if (!day.ok()) return day.as_failure();        // the same failure, as any outcome of the
//     area Done<ConfigError> written = write_it();        // no value: done, or why not
#include <optional>
#include <utility>
#include <variant>

#include "text/types.h"

namespace lanhe {

// The code of a failure that no area names more closely.
enum class GeneralError { failed };

// A failure on its way from one outcome to another: it becomes an outcome of any value type
// of its area.
template <class E>
struct Failure {
    E code;
    Text why;  // GBK
};

template <class T, class E = GeneralError>
class [[nodiscard]] Outcome {
public:
    static Outcome success(T value) { return Outcome(std::in_place_index<0>, std::move(value)); }
    static Outcome failure(E code, Text why) {
        return Outcome(std::in_place_index<1>, Failure<E>{code, std::move(why)});
    }
    Outcome(Failure<E> failed) : state_(std::in_place_index<1>, std::move(failed)) {}

    bool ok() const { return state_.index() == 0; }
    const T& value() const { return std::get<0>(state_); }
    T& value() { return std::get<0>(state_); }
    // The failure's code; asking a success for one is the caller's fault (it throws).
    E code() const { return std::get<1>(state_).code; }
    // Why it failed, in GBK like every text of the program; empty on success.
    const Text& error() const { return ok() ? EMPTY : std::get<1>(state_).why; }
    // This failure, to be returned as another outcome of the area; or, given a code of
    // another area, its text under that code.
    Failure<E> as_failure() const { return std::get<1>(state_); }
    template <class F>
    Failure<F> as_failure(F code) const {
        return {code, error()};
    }

private:
    template <std::size_t I, class V>
    Outcome(std::in_place_index_t<I> which, V&& v) : state_(which, std::forward<V>(v)) {}

    inline static const Text EMPTY;
    std::variant<T, Failure<E>> state_;
};

// Done, or why not: the outcome of a step that gives nothing back.
template <class E>
class [[nodiscard]] Outcome<void, E> {
public:
    static Outcome done() { return Outcome(); }
    static Outcome failure(E code, Text why) { return Failure<E>{code, std::move(why)}; }
    Outcome(Failure<E> failed) : failure_(std::move(failed)) {}

    bool ok() const { return !failure_; }
    E code() const { return failure_.value().code; }
    const Text& error() const { return ok() ? EMPTY : failure_->why; }
    Failure<E> as_failure() const { return failure_.value(); }
    template <class F>
    Failure<F> as_failure(F code) const {
        return {code, error()};
    }

private:
    Outcome() = default;

    inline static const Text EMPTY;
    std::optional<Failure<E>> failure_;
};

template <class E = GeneralError>
using Done = Outcome<void, E>;

}  // namespace lanhe
