/*
 * Exercises Outcome, which holds either a value or an error code with a text, and Done, its
 * counterpart without a value. Small helpers produce successes and failures, and the tests read
 * them back and pass failures on through as_failure(). Callers ask ok() first, because value() on
 * a failed Outcome and code() on a finished Done throw.
 */
#include "text/outcome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

namespace lanhe {
namespace {

enum class ShelfError { empty_shelf, torn_label };
enum class TillError { out_of_paper };

Outcome<int, ShelfError> count_of(const std::string& label) {
    if (label.empty())
        return Outcome<int, ShelfError>::failure(ShelfError::torn_label, "the label is torn");
    return Outcome<int, ShelfError>::success(static_cast<int>(label.size()));
}

// A failure goes on up as an outcome of another value, its code and text kept.
Outcome<std::string, ShelfError> doubled(const std::string& label) {
    const auto count = count_of(label);
    // This check has to come before value(), which throws on a failure.
    if (!count.ok()) return count.as_failure();
    return Outcome<std::string, ShelfError>::success(std::to_string(count.value() * 2));
}

Done<ShelfError> shelve(bool room) {
    if (!room) return Done<ShelfError>::failure(ShelfError::empty_shelf, "no room");
    return Done<ShelfError>::done();
}

TEST(Outcome, ASuccessHoldsItsValueAndNoText) {
    auto counted = count_of("abc");
    ASSERT_TRUE(counted.ok());
    EXPECT_EQ(counted.value(), 3);
    EXPECT_EQ(counted.error(), "");
    // value() on a non-const outcome gives a reference, so the assignment changes the held number
    // from 3 to 7.
    counted.value() = 7;
    EXPECT_EQ(counted.value(), 7);
}

TEST(Outcome, AFailureHoldsItsCodeAndItsText) {
    const auto counted = count_of("");
    ASSERT_FALSE(counted.ok());
    EXPECT_EQ(counted.code(), ShelfError::torn_label);
    EXPECT_EQ(counted.error(), "the label is torn");
    EXPECT_THROW(static_cast<void>(counted.value()), std::bad_variant_access);
}

TEST(Outcome, AFailurePassesOnAsAnotherValueOrUnderAnotherAreasCode) {
    const auto passed = doubled("");
    ASSERT_FALSE(passed.ok());
    EXPECT_EQ(passed.code(), ShelfError::torn_label);
    EXPECT_EQ(passed.error(), "the label is torn");
    EXPECT_EQ(doubled("ab").value(), "4");

    // Only the code is replaced here; the text of the first failure comes along unchanged.
    const Outcome<int, TillError> at_till = passed.as_failure(TillError::out_of_paper);
    EXPECT_EQ(at_till.code(), TillError::out_of_paper);
    EXPECT_EQ(at_till.error(), "the label is torn");
}

TEST(Outcome, ValuesThatOnlyMoveAreHeld) {
    auto held = Outcome<std::unique_ptr<int>>::success(std::make_unique<int>(5));
    ASSERT_TRUE(held.ok());
    // The pointer is moved out through the reference that value() returns, so the type needs no
    // copy constructor.
    const std::unique_ptr<int> taken = std::move(held.value());
    EXPECT_EQ(*taken, 5);
    const auto failed = Outcome<std::unique_ptr<int>>::failure(GeneralError::failed, "why");
    EXPECT_EQ(failed.code(), GeneralError::failed);
}

TEST(Done, IsDoneOrSaysWhyNot) {
    const auto shelved = shelve(true);
    EXPECT_TRUE(shelved.ok());
    EXPECT_EQ(shelved.error(), "");

    const auto refused = shelve(false);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.code(), ShelfError::empty_shelf);
    EXPECT_EQ(refused.error(), "no room");
    // Done throws std::bad_optional_access where Outcome throws std::bad_variant_access, so a
    // handler for one does not catch the other.
    EXPECT_THROW(static_cast<void>(shelved.code()), std::bad_optional_access);
}

TEST(Done, AFailureBecomesAnOutcomeWithAValueAndBack) {
    // What as_failure() returns is not tied to a value type: a failed Done converts to an Outcome
    // of int, and below a failed Outcome converts to a Done.
    const Outcome<int, ShelfError> counted = shelve(false).as_failure();
    EXPECT_EQ(counted.code(), ShelfError::empty_shelf);
    const Done<ShelfError> step = count_of("").as_failure();
    EXPECT_EQ(step.code(), ShelfError::torn_label);
    EXPECT_EQ(step.error(), "the label is torn");
}

}  // namespace
}  // namespace lanhe
