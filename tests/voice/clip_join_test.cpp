// Joining clips in PCM: measured over real Mandarin syllables (the local voice's), spoken at
// very different levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "text/encoding.h"
#include "voice/clip_join.h"
#include "voice/local_voice.h"
#include "voice/local_voice_here.h"

namespace lanhe {
namespace {

using namespace std::chrono_literals;

// Joins real syllables at very different levels into one receipt and measures the samples that
// come out. The fixture speaks three groups, the phrase, the number in four clips and the ending,
// and passes them to join_clips. The tests then use the spans in joined.clips to find each clip
// and join, and look for clicks, uneven loudness, wrong pauses and a wrong length. Two tests
// without the fixture cover resampling and input that cannot be joined. Spans and settings are
// compared in samples, so durations go through samples_in first.
Pcm spoken(const char* utf8, double gain) {
    std::optional<Pcm> pcm = read_wav(local_voice_wav(gbk(utf8)));
    if (!pcm) throw std::runtime_error("the local voice gave no samples");
    // With a gain of at most 1.0, as used here, the product stays within 16 bits.
    for (std::int16_t& s : pcm->samples) s = std::int16_t(std::lround(s * gain));
    return *pcm;
}

// Rounds down: 20 ms at 22050 Hz are 441 samples.
std::size_t samples_in(std::chrono::milliseconds span, int rate) {
    return std::size_t(span.count()) * std::size_t(rate) / 1000;
}

// The largest jump between neighbouring samples in [from, to), which is how a click shows. Fewer
// than two samples give 0.
int largest_step(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
    int step = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        step = std::max(step, std::abs(int(samples[i]) - int(samples[i - 1])));
    return step;
}

class ClipJoinTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test's body from running, so no test meets an empty `joined`.
        if (const std::string missing = testing::local_voice_missing(); !missing.empty())
            GTEST_SKIP() << missing;
        // The gains run from 0.05 to 1.0, a factor of 20 or about 26 dB, so clips joined without
        // levelling would fail the loudness test.
        groups = {{spoken("微信收款到账", 1.0)},
                  {spoken("一十", 0.15), spoken("二", 0.8), spoken("点", 0.05), spoken("五", 0.4)},
                  {spoken("元，欢迎再次光临！", 0.3)}};
        joined = join_clips(groups, settings);
    }

    const JoinSettings settings;
    std::vector<std::vector<Pcm>> groups;
    JoinedSpeech joined;
};

TEST_F(ClipJoinTest, NoJoinStepsFurtherThanTheClipsThemselves) {
    ASSERT_EQ(joined.clips.size(), 6u);
    const std::vector<std::int16_t>& out = joined.pcm.samples;
    // The silence kept at a clip's ends is left out of `inside`, so the yardstick comes from the
    // speech itself.
    const std::size_t edge = samples_in(settings.kept_silence, joined.pcm.rate);
    int inside = 0;  // the largest step within the clips, away from their edges
    for (const ClipSpan& clip : joined.clips)
        inside = std::max(inside, largest_step(out, clip.begin + edge, clip.end - edge));
    // Each join: from the kept silence at the end of one clip to that at the start of the next,
    // crossfade or pause between.
    for (std::size_t k = 0; k + 1 < joined.clips.size(); ++k) {
        // The window reaches into both clips. In a crossfade the next clip begins before this one
        // ends, and the window still covers the whole overlap.
        const std::size_t from = joined.clips[k].end - edge;
        const std::size_t to = joined.clips[k + 1].begin + edge;
        EXPECT_LE(largest_step(out, from, to), inside) << "join " << k;
    }
    // Starting and ending at zero keeps the sound from clicking as it sets in and stops.
    EXPECT_EQ(out.front(), 0);
    EXPECT_EQ(out.back(), 0);
}

TEST_F(ClipJoinTest, EveryClipIsBroughtToOneLoudness) {
    std::vector<double> levels;
    for (const ClipSpan& clip : joined.clips)
        levels.push_back(loudness_dbfs(joined.pcm.samples.data() + clip.begin,
                                       clip.end - clip.begin, joined.pcm.rate));
    const auto [quietest, loudest] = std::minmax_element(levels.begin(), levels.end());
    // The clips must lie within 1 dB of each other. Their distance from the level asked for may be
    // up to 6 dB, as evenness matters more here.
    EXPECT_LT(*loudest - *quietest, 1.0);
    EXPECT_NEAR(*loudest, settings.loudness_dbfs, 6.0);
}

TEST_F(ClipJoinTest, PausesBetweenThePartsAndCrossfadesWithinTheNumber) {
    const auto& clips = joined.clips;
    const std::size_t pause = samples_in(settings.pause, joined.pcm.rate);
    const std::size_t overlap = samples_in(settings.crossfade, joined.pcm.rate);
    EXPECT_EQ(clips[1].begin - clips[0].end, pause);  // the phrase, the number
    EXPECT_EQ(clips[5].begin - clips[4].end, pause);  // the number, 元
    // Clips 1 to 4 are the number, so its joins are k = 1, 2 and 3. An overlap means the next clip
    // begins before this one ends; the subtraction is turned round because the positions are
    // unsigned.
    for (std::size_t k = 1; k < 4; ++k) EXPECT_EQ(clips[k].end - clips[k + 1].begin, overlap);
    for (std::size_t i = clips[0].end; i < clips[1].begin; ++i)
        ASSERT_EQ(joined.pcm.samples[i], 0) << i;
}

TEST_F(ClipJoinTest, TheWholeIsAsLongAsItsClipsAndPauses) {
    // Three groups have two pauses between them. The three crossfades shorten the result and are
    // not taken off here; the tolerance of 10% covers them.
    double sum = 2.0 * double(samples_in(settings.pause, joined.pcm.rate));
    bool first = true;
    for (const auto& group : groups)
        for (const Pcm& clip : group) {
            // Only the very first clip keeps the lead-in; the others keep the ordinary silence in
            // front.
            sum += double(trim_silence(clip, first ? settings.lead_in : settings.kept_silence,
                                       settings.kept_silence)
                              .samples.size());
            first = false;
        }
    EXPECT_NEAR(double(joined.pcm.samples.size()), sum, sum * 0.10);
}

TEST_F(ClipJoinTest, TrimmingKeepsTheSoundAndSomeSilenceAroundIt) {
    Pcm padded = spoken("五", 1.0);
    const std::size_t before = padded.samples.size();
    padded.samples.insert(padded.samples.begin(), 8000, 0);
    padded.samples.insert(padded.samples.end(), 8000, 0);
    const Pcm trimmed = trim_silence(padded, 20ms, 20ms);
    // `before` already holds whatever silence the voice itself left, so this is an upper bound:
    // all 16000 added zeros must go, save 20 ms on each side. The next line sees that the syllable
    // was not cut away with them.
    EXPECT_LE(trimmed.samples.size(), before + 2 * samples_in(20ms, padded.rate));
    EXPECT_GT(trimmed.samples.size(), before / 2);
    // A clip of silence alone comes back empty, without the 20 ms that would be kept around a
    // sound.
    EXPECT_EQ(trim_silence({std::vector<std::int16_t>(800), 16000}, 20ms, 20ms).samples.size(), 0u);
}

TEST(ClipJoin, ResamplingKeepsTheToneItsLevelAndTheLength) {
    Pcm tone{std::vector<std::int16_t>(16000), 16000};  // one second of 440 Hz
    for (std::size_t i = 0; i < tone.samples.size(); ++i)
        tone.samples[i] = std::int16_t(
            std::lround(10000 * std::sin(2 * std::numbers::pi * 440 * double(i) / 16000)));
    const Pcm out = resampled(tone, 44100);
    ASSERT_EQ(out.rate, 44100);
    EXPECT_NEAR(double(out.samples.size()), 44100, 3);
    // Compares the values themselves, so a shift in time fails as well: where the tone is
    // steepest, one sample of delay is about 627, ten times the tolerance. A period lasts about
    // 100.2 samples, so steps of 97 meet it at changing points.
    for (std::size_t i = 0; i < out.samples.size(); i += 97)
        ASSERT_NEAR(out.samples[i],
                    10000 * std::sin(2 * std::numbers::pi * 440 * double(i) / 44100), 60)
            << i;
}

TEST(ClipJoin, NothingToJoinOrClipsOfDifferentRatesGiveNoSound) {
    EXPECT_TRUE(join_clips({}).pcm.samples.empty());
    const Pcm a{std::vector<std::int16_t>(8000, 1000), 22050};  // a hum; the rates are what count
    // Both clips hold the same samples, so only the differing rate can be the reason for the empty
    // result.
    Pcm b = a;
    b.rate = 16000;
    EXPECT_TRUE(join_clips({{a, b}}).pcm.samples.empty());
}

}  // namespace
}  // namespace lanhe
