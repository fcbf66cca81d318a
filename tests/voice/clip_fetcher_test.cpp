// Fetching the clips from the sandbox's synthesis host: the sentence's request with aue=6, one
// clip at a time, only those the cache lacks, and again those found damaged.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <regex>

#include "http/request_abort.h"
#include "voice/clip_cache.h"
#include "voice/clip_fetcher.h"
#include "voice/clip_words.h"
#include "voice/joined_speech.h"
#include "voice/sandbox_voice_fixture.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the clip fetcher against the sandbox's synthesis host and judges it by the queries the host
// logged and by what the cache lacks afterwards. The fixture lets the host answer without delay
// and puts the voice's clip folder into the temporary folder. Three tests call the pass directly
// through fetch(); the last one uses the worker, ClipFetcher, which runs the pass on request and
// must give up a request under way when it is destroyed.
class ClipFetcherTest : public testing::SandboxVoiceTest {
protected:
    ClipFetcherTest() {
        sandbox->control().hold_synthesis(0);
        set_up_voice();
        voice().clip_folder = clip_folder(gbk(temp().string() + "/"), RECEIPT_CLIP_VOICE);
    }

    std::vector<std::string> clip_requests() {
        std::vector<std::string> queries;
        for (const auto& request : sandbox->control().requests_to("/text2audio"))
            queries.push_back(request.query);
        return queries;
    }

    // Runs one whole pass with a token that is never cancelled and returns how many clips were
    // kept.
    int fetch() {
        CancelToken cancel;
        return fetch_missing_clips(voice(), cancel);
    }
};

TEST_F(ClipFetcherTest, EveryClipIsFetchedOnceAsWavWithTheSentencesVoiceSettings) {
    EXPECT_EQ(fetch(), int(clip_texts().size()));
    const auto queries = clip_requests();
    ASSERT_EQ(queries.size(), clip_texts().size());
    // regex_match takes the whole query, so a further, missing or reordered parameter fails. The
    // text must be percent-encoded throughout, in capital hex digits.
    static const std::regex asked(
        "tex=(%[0-9A-F]{2})+&tok=[^&]+&cuid=[0-9A-Za-z]{10}&ctp=1&lan=zh&vol=5&per=0&aue=6");
    for (const std::string& query : queries) EXPECT_TRUE(std::regex_match(query, asked)) << query;
    EXPECT_TRUE(ClipCache(voice().clip_folder).missing().empty());

    EXPECT_EQ(fetch(), 0);  // nothing is asked for again
    EXPECT_EQ(clip_requests().size(), clip_texts().size());
    EXPECT_FALSE(
        joined_receipt_wav(voice(), gbk("微信收款到账九百九十九点九九元，欢迎再次光临！")).empty());
}

TEST_F(ClipFetcherTest, AClipDamagedInTheCacheIsFetchedAgain) {
    ASSERT_EQ(fetch(), int(clip_texts().size()));
    const fs::path file =
        fs::path(gbk_to_utf8(voice().clip_folder)) / (testing::md5_of_gbk("点") + ".wav");
    const Bytes good = testing::read_bytes(file);
    // Half the file no longer matches its checksum in the manifest. The receipt below is cut into
    // 一十, 二, 点 and 五, so this one clip is enough to leave it without joined speech.
    testing::write_bytes(file, Bytes(good.begin(), good.begin() + good.size() / 2));
    const Text receipt = gbk("微信收款到账一十二点五元，欢迎再次光临！");
    EXPECT_TRUE(joined_receipt_wav(voice(), receipt).empty());  // the local voice speaks it

    // Forgets the requests of the first pass, so that the counts below are those of the second
    // alone.
    sandbox->control().clear_log();
    EXPECT_EQ(fetch(), 1);
    ASSERT_EQ(clip_requests().size(), 1u);
    // The three bytes of 点 in UTF-8: the service is sent UTF-8, though the clip's file is named
    // from the GBK text.
    EXPECT_TRUE(clip_requests()[0].starts_with("tex=%E7%82%B9&"));
    EXPECT_EQ(testing::read_bytes(file), good);
    EXPECT_FALSE(joined_receipt_wav(voice(), receipt).empty());
}

TEST_F(ClipFetcherTest, AServiceThatGivesNoAudioStopsThePassAndKeepsNothing) {
    ASSERT_TRUE(sandbox->control().set_speech_available(false));
    EXPECT_EQ(fetch(), 0);
    ASSERT_TRUE(sandbox->control().set_speech_available(true));
    // The first failure ends the pass; otherwise there would be a request for every clip text.
    EXPECT_LE(clip_requests().size(), 1u);
    EXPECT_EQ(ClipCache(voice().clip_folder).missing().size(), clip_texts().size());
}

TEST_F(ClipFetcherTest, TheWorkerFetchesWhenWokenAndEndsItsRequestWhenDestroyed) {
    // Declared outside the block so that it outlives the fetcher whose callback uses it. A promise
    // takes one value only, so a second report would throw.
    std::promise<int> kept;
    {
        ClipFetcher fetcher(voice(), [&kept](int count) { kept.set_value(count); });
        fetcher.fetch_missing();
        auto done = kept.get_future();
        ASSERT_EQ(done.wait_for(60s), std::future_status::ready);
        EXPECT_EQ(done.get(), int(clip_texts().size()));
    }
    // A request held by the service ends with the fetcher.
    fs::remove(fs::path(gbk_to_utf8(voice().clip_folder)) / "manifest.txt");
    // The manifest is gone, so the clips are missing again and the worker has something to ask
    // for. Its request is then held for 60 seconds.
    ASSERT_TRUE(sandbox->control().hold_synthesis(60'000));
    sandbox->control().clear_log();
    const auto started = std::chrono::steady_clock::now();
    {
        ClipFetcher fetcher(voice());
        fetcher.fetch_missing();
        // Without this wait the fetcher might be destroyed before its request went out, and no
        // request would be cut short.
        ASSERT_TRUE(sandbox->control().wait_for_request("/text2audio"));
    }
    // Far less than the 60 seconds of the hold: the destructor must have ended the request and not
    // waited for its answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    // The clips are still missing and the hold is still on, so a request started after stop()
    // would hang here too.
    ClipFetcher stopped(voice());
    stopped.stop();
    stopped.fetch_missing();  // asks no one
    sandbox->control().hold_synthesis(0);
}

}  // namespace
}  // namespace lanhe
