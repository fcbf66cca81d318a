// A receipt joined from its cached clips, as an announcement does it: the manifest read, the
// 8 clips of 微信收款到账九百九十九点九九元，欢迎再次光临！ read and checked against it,
// trimmed, levelled, crossfaded and written out as one WAV. The clips are the local voice's.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "text/encoding.h"
#include "voice/clip_cache.h"
#include "voice/clip_words.h"
#include "voice/joined_speech.h"
#include "voice/local_voice.h"

namespace {

namespace fs = std::filesystem;

void join_receipt(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "lanhe-bench-clips-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    lanhe::Voice voice;
    voice.clip_folder = lanhe::clip_folder(lanhe::gbk(pattern + "/"), lanhe::RECEIPT_CLIP_VOICE);
    lanhe::ClipCache cache(voice.clip_folder);
    for (const lanhe::Text& text : lanhe::clip_texts())
        cache.keep(text, lanhe::local_voice_wav(text));
    const lanhe::Text receipt = lanhe::gbk("微信收款到账九百九十九点九九元，欢迎再次光临！");
    for (auto _ : state) {
        const lanhe::Bytes wav = lanhe::joined_receipt_wav(voice, receipt);
        if (wav.empty()) state.SkipWithError("the clips were not joined");
        benchmark::DoNotOptimize(wav.data());
    }
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
}

BENCHMARK(join_receipt)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
