/*
 * Builds one run of samples from groups of clips. join_clips has prepared_clips flatten the groups
 * into one list, trim each clip, find a loudness they can all reach, scale them to it and fade
 * their edges. It then walks the groups again in the same order, with a pause between groups,
 * while append_crossfaded mixes each later clip of a group into the end of the one before.
 * resampled stands apart, for a caller to apply to a finished sound.
 */
#include "voice/clip_join.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lanhe {
namespace {

constexpr double FULL_SCALE = 32768.0;
constexpr double PEAK_LIMIT = 32000.0;  // a little under full scale, for the rounding
constexpr double SILENCE_DB = -200;
// A sample counts as sound from this far under the clip's peak, and never below the floor
// (the service's silence is not quite zero).
constexpr double SOUND_BELOW_PEAK = 1.0 / 30;
constexpr int SOUND_FLOOR = 100;
constexpr double VOICED_RANGE_DB = 30;

std::size_t samples_in(std::chrono::milliseconds span, int rate) {
    // Multiplies before dividing and rounds down: 12 ms at 16000 Hz is 192000 / 1000 = 192
    // samples. Neither argument may be negative, since both are cast to an unsigned type.
    return std::size_t(span.count()) * std::size_t(rate) / 1000;
}

int peak_of(const std::vector<std::int16_t>& samples) {
    int peak = 0;
    for (std::int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
    return peak;
}

// Linear ramps over the first and last `length` samples.
void fade_edges(std::vector<std::int16_t>& samples, std::size_t length) {
    // At most half, so that the two ramps never meet in one sample. A `length` of 80 gives gains
    // of 0, 1/80 and so on up to 79/80, counted inwards from both ends.
    length = std::min(length, samples.size() / 2);
    for (std::size_t i = 0; i < length; ++i) {
        const double gain = double(i) / double(length);
        samples[i] = std::int16_t(std::lround(samples[i] * gain));
        samples[samples.size() - 1 - i] =
            std::int16_t(std::lround(samples[samples.size() - 1 - i] * gain));
    }
}

void scale(std::vector<std::int16_t>& samples, double gain) {
    for (std::int16_t& s : samples)
        s = std::int16_t(std::clamp(std::lround(s * gain), -32768L, 32767L));
}

// The loudness every clip can reach without its peak going over the limit.
double common_loudness(const std::vector<Pcm>& clips, double wanted_db) {
    double target = wanted_db;
    for (const Pcm& clip : clips) {
        const int peak = peak_of(clip.samples);
        if (peak == 0) continue;
        const double loudness = loudness_dbfs(clip.samples.data(), clip.samples.size(), clip.rate);
        // A clip at -30 dBFS with a peak of 16000 can double, a gain of about 6 dB, before the
        // limit; it holds the target for all at about -24 even when -20 is wanted.
        target = std::min(target, loudness + 20 * std::log10(PEAK_LIMIT / peak));
    }
    return target;
}

// Each clip trimmed, faded at its edges and brought to one loudness, in the groups' order.
std::vector<Pcm> prepared_clips(const std::vector<std::vector<Pcm>>& groups,
                                const JoinSettings& settings) {
    std::vector<Pcm> clips;
    for (const auto& group : groups)
        for (const Pcm& clip : group)
            clips.push_back(trim_silence(clip,
                                         clips.empty() ? settings.lead_in : settings.kept_silence,
                                         settings.kept_silence));
    const double target = common_loudness(clips, settings.loudness_dbfs);
    for (Pcm& clip : clips) {
        const double loudness = loudness_dbfs(clip.samples.data(), clip.samples.size(), clip.rate);
        // A clip trimmed to nothing measures -200 and is left alone. From -26 to -20 the gain is
        // 10^(6/20), about 2.
        if (loudness > SILENCE_DB) scale(clip.samples, std::pow(10, (target - loudness) / 20));
        fade_edges(clip.samples, samples_in(settings.fade, clip.rate));
    }
    return clips;
}

// Appends `clip` to `out`, its first `overlap` samples mixed into the last ones of `out`.
ClipSpan append_crossfaded(std::vector<std::int16_t>& out, const std::vector<std::int16_t>& clip,
                           std::size_t overlap) {
    overlap = std::min({overlap, out.size(), clip.size()});
    const std::size_t begin = out.size() - overlap;
    for (std::size_t k = 0; k < overlap; ++k) {
        // For an overlap of 3 the new clip weighs 1/4, 1/2 and 3/4 and the old one the rest; the
        // weights sum to 1, so the mix stays between the two samples.
        const double w = double(k + 1) / double(overlap + 1);
        out[begin + k] = std::int16_t(std::lround(out[begin + k] * (1 - w) + clip[k] * w));
    }
    out.insert(out.end(), clip.begin() + std::ptrdiff_t(overlap), clip.end());
    return {begin, begin + clip.size()};
}

}  // namespace

Pcm resampled(const Pcm& pcm, int rate) {
    if (pcm.rate == rate || pcm.rate <= 0 || rate <= 0 || pcm.samples.empty()) return pcm;
    // Padded by the edge samples, so that every point has its four neighbours.
    std::vector<double> in(pcm.samples.size() + 3);
    in.front() = pcm.samples.front();
    std::copy(pcm.samples.begin(), pcm.samples.end(), in.begin() + 1);
    std::fill(in.end() - 2, in.end(), double(pcm.samples.back()));
    const double step = double(pcm.rate) / rate;
    // Rounded down so that the last point falls before the end: 1000 samples from 16000 to 32000
    // Hz give 2000, the last at x = 999.5, whose p3 is in[1002], the final element.
    Pcm out{std::vector<std::int16_t>(std::size_t(double(pcm.samples.size()) / step)), rate};
    for (std::size_t i = 0; i < out.samples.size(); ++i) {
        const double x = double(i) * step;
        const auto k = std::size_t(x);
        const double t = x - double(k);
        const double p0 = in[k], p1 = in[k + 1], p2 = in[k + 2], p3 = in[k + 3];
        // A cubic through p1 at t = 0 and p2 at t = 1. It can swing past them: 0, 16, 16, 0 gives
        // 18 at t = 0.5, hence the clamp below.
        const double y =
            p1 +
            0.5 * t *
                (p2 - p0 + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0)));
        out.samples[i] = std::int16_t(std::clamp(std::lround(y), -32768L, 32767L));
    }
    return out;
}

double loudness_dbfs(const std::int16_t* samples, std::size_t count, int rate) {
    // At least one sample, or a rate under 100 would leave the loop standing still.
    const std::size_t frame = std::max<std::size_t>(1, std::size_t(rate) / 100);
    std::vector<double> energies;
    for (std::size_t start = 0; start < count; start += frame) {
        const std::size_t end = std::min(count, start + frame);
        double sum = 0;
        for (std::size_t i = start; i < end; ++i) sum += double(samples[i]) * samples[i];
        energies.push_back(sum / double(end - start));
    }
    const double loudest =
        energies.empty() ? 0 : *std::max_element(energies.begin(), energies.end());
    if (loudest <= 0) return SILENCE_DB;
    // The energies are mean squares, so 30 dB is a factor of 1000. The loudest frame passes its
    // own floor, which keeps `voiced` above 0.
    const double floor = loudest * std::pow(10, -VOICED_RANGE_DB / 10);
    double sum = 0;
    int voiced = 0;
    for (double energy : energies)
        if (energy >= floor) {
            sum += energy;
            ++voiced;
        }
    return 10 * std::log10(sum / voiced / (FULL_SCALE * FULL_SCALE));
}

Pcm trim_silence(const Pcm& clip, std::chrono::milliseconds kept_before,
                 std::chrono::milliseconds kept_after) {
    // A peak of 16000 sets the threshold at 533; a peak of 2000 would give 66, so the floor of 100
    // holds.
    const int threshold = std::max(SOUND_FLOOR, int(peak_of(clip.samples) * SOUND_BELOW_PEAK));
    const auto loud = [&](std::int16_t s) { return std::abs(int(s)) > threshold; };
    const auto first = std::find_if(clip.samples.begin(), clip.samples.end(), loud);
    if (first == clip.samples.end()) return {{}, clip.rate};
    // base() points one past the last loud sample, so `to` is an exclusive end.
    const auto last = std::find_if(clip.samples.rbegin(), clip.samples.rend(), loud).base();
    const std::size_t from = std::size_t(first - clip.samples.begin());
    const std::size_t to = std::size_t(last - clip.samples.begin());
    // Capped at `from`, as the unsigned difference would otherwise wrap.
    const std::size_t begin = from - std::min(from, samples_in(kept_before, clip.rate));
    const std::size_t end = std::min(clip.samples.size(), to + samples_in(kept_after, clip.rate));
    return {
        {clip.samples.begin() + std::ptrdiff_t(begin), clip.samples.begin() + std::ptrdiff_t(end)},
        clip.rate};
}

JoinedSpeech join_clips(const std::vector<std::vector<Pcm>>& groups, const JoinSettings& settings) {
    JoinedSpeech joined;
    const std::vector<Pcm> clips = prepared_clips(groups, settings);
    if (clips.empty()) return joined;
    const int rate = clips.front().rate;
    if (rate <= 0 || std::any_of(clips.begin(), clips.end(),
                                 [rate](const Pcm& clip) { return clip.rate != rate; }))
        return joined;
    joined.pcm.rate = rate;
    std::vector<std::int16_t>& out = joined.pcm.samples;
    std::size_t next = 0;
    for (const auto& group : groups)
        for (std::size_t i = 0; i < group.size(); ++i, ++next) {
            const bool starts_group = i == 0;
            if (starts_group && next > 0)
                out.insert(out.end(), samples_in(settings.pause, rate), 0);
            // A group's first clip starts the sound or follows a pause, so it is not overlapped. A
            // clip trimmed to nothing still gets a span, with begin equal to end.
            const std::size_t overlap = starts_group ? 0 : samples_in(settings.crossfade, rate);
            joined.clips.push_back(append_crossfaded(out, clips[next].samples, overlap));
        }
    return joined;
}

}  // namespace lanhe
