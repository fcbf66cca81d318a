// The reminders while not signed in and the unwatched time they leave in a real ledger file,
// on the fake clock: every pause is waited for, then passed, never slept out.
#include "monitor/sign_in_watch.h"

#include <gtest/gtest.h>

#include <atomic>

#include "support/fake_clock.h"
#include "support/temp_ledger.h"
#include "support/wait_until.h"

namespace lanhe {
namespace {

using namespace std::chrono_literals;

constexpr auto ALIVE = std::chrono::milliseconds(60s);

class SignInWatchTest : public ::testing::Test {
protected:
    std::unique_ptr<SignInWatch> make_watch(std::chrono::minutes every = 3min) {
        return std::make_unique<SignInWatch>(
            *ledger, clock, SignInWatchOptions{every, ALIVE},
            [this](UnwatchedCause cause) {
                last_cause = cause;
                ++reminders;
            },
            [this](UnwatchedCause) { ++notifications; });
    }
    // Waits for the watch to pause for `pause`, then lets it pass. A pause begun for what was
    // just left behind ends by itself, so the latest one counts.
    void pass_next_pause(std::chrono::milliseconds pause) {
        wait_for_pause(pause);
        clock.advance(pause);
    }
    void wait_for_pause(std::chrono::milliseconds pause) {
        ASSERT_TRUE(test::wait_until([&] {
            const auto pauses = clock.pauses();
            return pauses.size() > pauses_seen && pauses.back() == pause;
        }));
        pauses_seen = clock.pauses().size();
    }
    std::vector<UnwatchedPeriod> periods() {
        const Day today = ledger->today();
        return ledger->unwatched_between(today, today).value();
    }

    testing::FakeClock clock;
    testing::TempLedger ledger{clock};
    std::atomic<int> reminders{0};
    std::atomic<UnwatchedCause> last_cause{UnwatchedCause::other};
    std::atomic<int> notifications{0};
    std::size_t pauses_seen = 0;
};

TEST_F(SignInWatchTest, RemindersComeEveryIntervalWhileSignedOutAndStopAtTheSignIn) {
    auto watch = make_watch();
    watch->start(false);
    watch->signed_in();
    pass_next_pause(ALIVE);  // a sign of life for the ledger, no reminder
    watch->signed_out(UnwatchedCause::session_lost);
    // The pause that was running for the sign of life ends with the loss; 3 minutes follow.
    for (int reminder = 1; reminder <= 3; ++reminder) {
        pass_next_pause(3min);
        ASSERT_TRUE(test::wait_until([&] { return reminders == reminder; }));
    }
    EXPECT_EQ(notifications, 1);  // the first reminder's only

    watch->signed_in();
    pass_next_pause(ALIVE);
    pass_next_pause(ALIVE);
    EXPECT_EQ(reminders, 3);
    // The next loss is told again.
    watch->signed_out(UnwatchedCause::network_down);
    pass_next_pause(3min);
    ASSERT_TRUE(test::wait_until([&] { return reminders == 4; }));
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(last_cause, UnwatchedCause::network_down);  // its own reminder
}

TEST_F(SignInWatchTest, NothingIsSaidOrKeptBeforeTheFirstSignIn) {
    auto watch = make_watch();
    watch->start(false);
    watch->signed_out(UnwatchedCause::login_refused);
    clock.advance(1h);
    EXPECT_FALSE(watch->reminding());
    EXPECT_TRUE(clock.pauses().empty());
    EXPECT_EQ(reminders, 0);
    EXPECT_TRUE(periods().empty());
}

TEST_F(SignInWatchTest, ANewProcessAfterALossOrARestartRemindsAtOnce) {
    // The loss before the restart opened a span in the file; the restart flag says the same
    // where the file could not take it.
    ASSERT_TRUE(ledger->begin_unwatched(UnwatchedCause::session_lost, clock.system_now()).ok());
    for (const bool restarted : {false, true}) {
        auto watch = make_watch();
        watch->start(restarted);
        EXPECT_TRUE(watch->reminding());
        pass_next_pause(3min);
        ASSERT_TRUE(test::wait_until([&] { return reminders == 1; }));
        watch.reset();
        pauses_seen = clock.pauses().size();
        reminders = 0;
        ASSERT_TRUE(ledger->end_unwatched(clock.system_now()).ok());
        ASSERT_TRUE(
            ledger->begin_unwatched(UnwatchedCause::program_ended, clock.system_now()).ok());
    }
}

TEST_F(SignInWatchTest, ALostSessionAndALaterSignInLeaveOnePeriodInTheLedger) {
    auto watch = make_watch();
    watch->start(false);
    watch->signed_in();
    wait_for_pause(ALIVE);
    clock.advance(10min);
    const auto lost = clock.system_now();
    watch->signed_out(UnwatchedCause::session_lost);
    watch->signed_out(UnwatchedCause::network_down);  // said again: still the one loss
    pass_next_pause(3min);
    wait_for_pause(3min);
    clock.advance(30min);
    const auto back = clock.system_now();
    watch->signed_in();

    const auto kept = periods();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].start, lost);
    EXPECT_EQ(kept[0].end, back);
    EXPECT_EQ(kept[0].cause, UnwatchedCause::session_lost);
}

// An outage is known only once the checks have gone unanswered for a while: its span
// begins when the first of them went out.
TEST_F(SignInWatchTest, AnOutageIsUnwatchedFromItsStart) {
    auto watch = make_watch();
    watch->start(false);
    watch->signed_in();
    wait_for_pause(ALIVE);
    const auto outage_start = clock.system_now();
    clock.advance(2min);
    watch->signed_out(UnwatchedCause::network_down, outage_start);
    pass_next_pause(3min);
    ASSERT_TRUE(test::wait_until([&] { return reminders == 1; }));
    EXPECT_EQ(last_cause, UnwatchedCause::network_down);
    watch->signed_in();

    const auto kept = periods();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].start, outage_start);
    EXPECT_EQ(kept[0].end, clock.system_now());
    EXPECT_EQ(kept[0].cause, UnwatchedCause::network_down);
    EXPECT_EQ(kept[0].cause_text, unwatched_cause_text(UnwatchedCause::network_down));
}

TEST_F(SignInWatchTest, TheEndOfTheProgramOrItsDeathLeavesAPeriodFromItsLastSignOfLife) {
    {
        auto watch = make_watch();
        watch->start(false);
        watch->signed_in();
        pass_next_pause(ALIVE);
        pass_next_pause(ALIVE);
        wait_for_pause(ALIVE);
    }  // gone without a word
    const auto last_alive = clock.system_now();
    clock.advance(1h);
    auto watch = make_watch();
    watch->start(false);
    EXPECT_TRUE(watch->reminding());
    ASSERT_EQ(periods().size(), 1u);
    EXPECT_EQ(periods()[0].start, last_alive);
    EXPECT_EQ(periods()[0].cause, UnwatchedCause::program_stopped);

    watch->signed_in();
    clock.advance(2h);
    watch->program_ending();
    const auto kept = periods();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].start, clock.system_now());
    EXPECT_EQ(kept[1].cause, UnwatchedCause::program_ended);
    EXPECT_FALSE(watch->reminding());
}

TEST_F(SignInWatchTest, ZeroMinutesTurnsTheRemindersOffButTheTimeIsStillKept) {
    auto watch = make_watch(0min);
    watch->start(false);
    watch->signed_in();
    wait_for_pause(ALIVE);
    watch->signed_out(UnwatchedCause::session_lost);
    clock.advance(1h);
    EXPECT_EQ(clock.pauses().size(), pauses_seen);
    EXPECT_EQ(reminders, 0);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(periods().size(), 1u);
}

}  // namespace
}  // namespace lanhe
