// Receipts over a slow link: every sandbox host sits behind a delay proxy of 60 ms round trip,
// and each of 10 receipts (LANHE_BENCH_RECEIPTS; each waits for the end of its announcement,
// some eight seconds) is followed from the sandbox answering the sync check that announces
// it to the synthesis request's arrival (in round trips) and to the first loud sample that SDL's
// disk driver writes out (in ms), counting the connections opened meanwhile at each host.
// The sandbox's log and this program's clock are both the system's monotonic clock; their
// origins are matched by a few plain requests to the sandbox.
// receipt_from_clips follows receipts spoken from the cached clips on the same link: with
// `voice = segments` (no synthesis request), and with the synthesis service holding its
// answers and `offline_voice = false` (the clips speak at the deadline).
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include <benchmark/benchmark.h>

#include "program_bench.h"
#include "support/delay_proxy.h"
#include "voice/clip_words.h"

namespace lanhe::bench {
namespace {

using Clock = std::chrono::steady_clock;
using lanhe::testing::DelayProxy;

constexpr auto ROUND_TRIP = 60ms;
constexpr double AUDIO_BYTES_PER_MS = 44100 * 4 / 1000.0;  // 16-bit stereo at 44,100 Hz
constexpr int LOUD = 300;  // a sample magnitude that stands out of the silence

const char* const HOSTS[] = {"web",         "web_secondary",    "login",        "qr",
                             "push",        "push_secondary",   "speech_token", "speech_synthesis",
                             "speech_free", "speech_translator"};

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The moment the sandbox's log counts its times from, on this program's clock: a request is
// logged between its sending and its answer, so each plain request bounds it.
Clock::time_point sandbox_origin(Sandbox& sandbox) {
    const std::string address = sandbox.host("speech_free");
    const int port = std::stoi(address.substr(address.find(':') + 1));
    Clock::time_point origin{};
    for (int i = 0; i < 5; ++i) {
        const long since = last_seq(sandbox.control());
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(std::uint16_t(port));
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0)
            throw std::runtime_error("the sandbox's plain host does not answer");
        const std::string request = "GET /clock HTTP/1.1\r\nHost: " + address + "\r\n\r\n";
        const Clock::time_point sent = Clock::now();
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char byte;
        recv(fd, &byte, 1, 0);
        close(fd);
        const std::vector<LoggedRequest> log = sandbox.control().requests(since);
        if (log.empty()) throw std::runtime_error("the clock request was not logged");
        const auto received = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::milli>(log.back().received_ms));
        origin = std::max(origin, sent - received);
    }
    return origin;
}

// Every host behind a proxy of its own: the program's configuration and the sandbox's own
// addresses (redirects, Host checks) name the proxies.
std::map<std::string, std::unique_ptr<DelayProxy>> put_behind_proxies(Sandbox& sandbox) {
    std::map<std::string, std::unique_ptr<DelayProxy>> proxies;
    json addresses = json::object();
    std::string config = read_file(sandbox.config_path());
    for (const std::string name : HOSTS) {
        const std::string address = sandbox.host(name);
        const std::size_t colon = address.find(':');
        auto proxy = std::make_unique<DelayProxy>(address.substr(0, colon),
                                                  std::stoi(address.substr(colon + 1)), ROUND_TRIP);
        if (!proxy->ready()) throw std::runtime_error("a proxy could not listen");
        const std::string line = name + " = " + address + "\n";
        config.replace(config.find(line), line.size(), name + " = " + proxy->address() + "\n");
        addresses[name] = proxy->address();
        proxies[name] = std::move(proxy);
    }
    std::ofstream(sandbox.config_path(), std::ios::binary | std::ios::trunc) << config;
    if (!sandbox.control().call("POST", "/hosts", {{"hosts", addresses}}).value("ok", false))
        throw std::runtime_error("the sandbox took no proxy addresses");
    return proxies;
}

// Follows the disk driver's output file as it grows, noting when each piece appeared.
class DiskAudioWatch {
public:
    explicit DiskAudioWatch(fs::path file) : file_(std::move(file)), thread_([this] { watch(); }) {}
    ~DiskAudioWatch() {
        stopping_ = true;
        thread_.join();
    }

    std::int64_t size() const {
        std::lock_guard lock(mutex_);
        return growth_.empty() ? 0 : growth_.back().end;
    }

    // When the first loud sample at or after `from` was played: the moment its piece of the
    // file appeared, plus its place in that piece. Nothing while none has come.
    std::optional<Clock::time_point> first_loud(std::int64_t from) const {
        const std::int64_t at = loud_offset(from, size());
        if (at < 0) return std::nullopt;
        std::lock_guard lock(mutex_);
        std::int64_t piece_start = 0;
        for (const Growth& piece : growth_) {
            if (piece.end > at)
                return piece.seen + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double, std::milli>(
                                            double(at - piece_start) / AUDIO_BYTES_PER_MS));
            piece_start = piece.end;
        }
        return std::nullopt;
    }

    // True once the latest `span` of output is silent.
    bool quiet_for(std::chrono::milliseconds span) const {
        const std::int64_t end = size();
        const std::int64_t length = std::int64_t(double(span.count()) * AUDIO_BYTES_PER_MS) / 4 * 4;
        return end >= length && loud_offset(end - length, end) < 0;
    }

private:
    struct Growth {
        std::int64_t end;
        Clock::time_point seen;
    };

    void watch() {
        while (!stopping_) {
            struct stat status {};
            if (stat(file_.c_str(), &status) == 0) {
                std::lock_guard lock(mutex_);
                const std::int64_t end = growth_.empty() ? 0 : growth_.back().end;
                if (status.st_size > end) growth_.push_back({status.st_size, Clock::now()});
            }
            std::this_thread::sleep_for(1ms);
        }
    }

    std::int64_t loud_offset(std::int64_t from, std::int64_t to) const {
        from = from / 4 * 4;
        std::ifstream in(file_, std::ios::binary);
        in.seekg(from);
        std::vector<char> bytes(std::size_t(std::max<std::int64_t>(to - from, 0)));
        in.read(bytes.data(), std::streamsize(bytes.size()));
        for (std::size_t i = 0; i + 1 < std::size_t(in.gcount()); i += 2) {
            const auto sample =
                std::int16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8);
            if (std::abs(int(sample)) > LOUD) return from + std::int64_t(i);
        }
        return -1;
    }

    fs::path file_;
    mutable std::mutex mutex_;
    std::vector<Growth> growth_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

struct ReceiptFigures {
    double round_trips = 0;  // from the sync check's answer to the synthesis request's arrival
    double first_sample_ms = 0;
    std::map<std::string, int> connections;  // opened at each host before the synthesis request
    int connection_count = 0;
};

// The sync check whose answer brought the receipt: the last one before its sync request.
LoggedRequest announcing_check(SandboxControl& control, long after, const LoggedRequest& sync) {
    LoggedRequest check;
    for (const LoggedRequest& request : control.requests(after))
        if (request.seq < sync.seq && request.path.ends_with("/synccheck")) check = request;
    if (check.seq == 0) throw std::runtime_error("no sync check before the sync request");
    return check;
}

LoggedRequest synthesis_after(SandboxControl& control, const LoggedRequest& sync) {
    LoggedRequest synthesis;
    eventually([&] {
        for (const LoggedRequest& request : control.requests(sync.seq))
            if (testing::is_sentence_request(request)) {
                synthesis = request;
                return true;
            }
        return false;
    });
    if (synthesis.seq == 0) throw std::runtime_error("the receipt was not announced");
    return synthesis;
}

struct Run {
    Sandbox& sandbox;
    std::map<std::string, std::unique_ptr<DelayProxy>>& proxies;
    Program& program;
    DiskAudioWatch& audio;
    Clock::time_point origin;
    long last_sync = 0;

    Clock::time_point on_our_clock(double sandbox_ms) const {
        return origin + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double, std::milli>(sandbox_ms));
    }

    // The first loud sample from `audio_from` on, once the sound has ended.
    Clock::time_point heard(std::int64_t audio_from, std::chrono::milliseconds limit = 15s) {
        std::optional<Clock::time_point> played;
        if (!eventually([&] { return (played = audio.first_loud(audio_from)).has_value(); }, limit))
            throw std::runtime_error("the announcement was not heard");
        // The next receipt's sound must not be mistaken for the tail of this one.
        if (!eventually([&] { return audio.quiet_for(600ms); }, 20s))
            throw std::runtime_error("the announcement does not end");
        return *played;
    }

    // Delivers receipt `number`; the sync request and the check whose answer brought it.
    std::pair<LoggedRequest, LoggedRequest> deliver_receipt(int number) {
        const auto [sync, next_check] = program.deliver(
            json::array({Program::receipt(1 + number % 2, std::to_string(number) + ".35")}));
        const LoggedRequest check = announcing_check(sandbox.control(), last_sync, sync);
        last_sync = sync.seq;
        return {sync, check};
    }

    ReceiptFigures receipt(int number) {
        const std::int64_t audio_from = audio.size();
        const auto [sync, check] = deliver_receipt(number);
        const LoggedRequest synthesis = synthesis_after(sandbox.control(), sync);
        const Clock::time_point played = heard(audio_from);

        const double answered = check.replied_ms;
        const double arrived = synthesis.received_ms;
        ReceiptFigures figures;
        figures.round_trips = (arrived - answered) / double(ROUND_TRIP.count());
        figures.first_sample_ms = ms_between(on_our_clock(answered), played);
        for (const auto& [name, proxy] : proxies)
            for (const Clock::time_point accepted : proxy->accept_times())
                if (accepted > on_our_clock(answered) && accepted <= on_our_clock(arrived)) {
                    ++figures.connections[name];
                    ++figures.connection_count;
                }
        return figures;
    }

    // From the sync check's answer to the first loud sample, for a receipt spoken without a
    // sentence from the service; throws when one was asked for.
    double receipt_without_sentence(int number, std::chrono::milliseconds limit = 15s) {
        const std::int64_t audio_from = audio.size();
        const auto [sync, check] = deliver_receipt(number);
        const Clock::time_point played = heard(audio_from, limit);
        if (!allow_sentence)
            for (const LoggedRequest& request : sandbox.control().requests(sync.seq))
                if (testing::is_sentence_request(request))
                    throw std::runtime_error("a sentence was asked for with voice = segments");
        return ms_between(on_our_clock(check.replied_ms), played);
    }

    bool allow_sentence = false;
};

int receipt_count() {
    const char* setting = std::getenv("LANHE_BENCH_RECEIPTS");
    const int count = setting ? std::atoi(setting) : measured_count(10);
    return count > 0 ? count : measured_count(10);
}

void spread(benchmark::State& state, const std::string& name, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    state.counters[name + "_median"] = median(values);
    state.counters[name + "_min"] = values.front();
    state.counters[name + "_max"] = values.back();
}

fs::path make_folder(const std::string& what) {
    std::string pattern = (fs::temp_directory_path() / what).string() + "-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    return pattern;
}

void measure_receipt_round_trips(benchmark::State& state) {
    Sandbox sandbox;
    const Clock::time_point origin = sandbox_origin(sandbox);
    auto proxies = put_behind_proxies(sandbox);
    const fs::path audio_folder = make_folder("lanhe-bench-audio");
    const fs::path audio_file = audio_folder / "out.raw";
    std::vector<ReceiptFigures> figures;
    {
        DiskAudioWatch audio(audio_file);
        Program program(sandbox,
                        {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio_file.string()});
        Run run{sandbox, proxies, program, audio, origin};
        for (auto _ : state) {
            run.receipt(1);  // the first announcement opens the audio device
            for (int i = 0, count = receipt_count(); i < count; ++i)
                figures.push_back(run.receipt(i + 2));
        }
    }
    std::error_code ignored;
    fs::remove_all(audio_folder, ignored);

    std::vector<double> trips, first_sample, connections;
    std::map<std::string, double> per_host;
    for (const ReceiptFigures& receipt : figures) {
        trips.push_back(receipt.round_trips);
        first_sample.push_back(receipt.first_sample_ms);
        connections.push_back(receipt.connection_count);
        for (const auto& [name, count] : receipt.connections)
            per_host[name] += double(count) / double(figures.size());
    }
    state.SetIterationTime(median(first_sample) / 1000);
    spread(state, "round_trips", trips);
    spread(state, "new_connections", connections);
    spread(state, "first_sample_ms", first_sample);
    for (const auto& [name, mean] : per_host) state.counters["conn_" + name] = mean;
}

BENCHMARK(guarded<measure_receipt_round_trips>)
    ->Name("receipt_round_trips")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// `lines` added to the program's [speech] settings.
void add_speech_settings(Sandbox& sandbox, const std::string& lines) {
    std::string config = read_file(sandbox.config_path());
    config.replace(config.find("[speech]\n"), 9, "[speech]\n" + lines);
    std::ofstream(sandbox.config_path(), std::ios::binary | std::ios::trunc) << config;
}

// Waits until the program has fetched every clip after its sign-in.
void wait_for_clips(Sandbox& sandbox) {
    const std::size_t wanted = clip_texts().size();
    const bool fetched = eventually(
        [&] {
            std::size_t answered = 0;
            for (const LoggedRequest& request : sandbox.control().requests())
                answered += testing::is_clip_request(request) && request.replied_ms > 0;
            return answered >= wanted;
        },
        60s);
    if (!fetched) throw std::runtime_error("the program did not fetch its clips");
    std::this_thread::sleep_for(500ms);  // the last clip and the manifest written
}

// The clips speak: `voice = segments` at once, then the service holding every answer with the
// local voice off (the clips at the deadline, online_wait_ms = 2500).
void measure_receipt_from_clips(benchmark::State& state) {
    const fs::path audio_folder = make_folder("lanhe-bench-audio");
    std::vector<double> at_once, at_deadline;
    // Each run on a sandbox and proxies of its own, signed in afresh.
    const auto run_with = [&](const std::string& speech, const std::string& file,
                              const std::function<void(Run&)>& measure) {
        Sandbox sandbox;
        const Clock::time_point origin = sandbox_origin(sandbox);
        auto proxies = put_behind_proxies(sandbox);
        add_speech_settings(sandbox, speech);
        const fs::path audio_file = audio_folder / file;
        DiskAudioWatch audio(audio_file);
        Program program(sandbox,
                        {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio_file.string()});
        wait_for_clips(sandbox);
        Run run{sandbox, proxies, program, audio, origin};
        measure(run);
    };
    for (auto _ : state) {
        run_with("voice = segments\n", "segments.raw", [&](Run& run) {
            run.receipt_without_sentence(1);  // the first announcement opens the audio device
            for (int i = 0, count = receipt_count(); i < count; ++i)
                at_once.push_back(run.receipt_without_sentence(i + 2));
        });
        run_with("offline_voice = false\n", "held.raw", [&](Run& run) {
            run.allow_sentence = true;
            run.receipt_without_sentence(1);
            if (!run.sandbox.control().hold_synthesis(20'000))
                throw std::runtime_error("the sandbox did not hold the synthesis");
            for (int i = 0; i < 3; ++i) at_deadline.push_back(run.receipt_without_sentence(i + 2));
            run.sandbox.control().hold_synthesis(0);
        });
    }
    std::error_code ignored;
    fs::remove_all(audio_folder, ignored);
    state.SetIterationTime(median(at_once) / 1000);
    spread(state, "segments_first_sample_ms", at_once);
    std::vector<double> trips;
    for (double ms : at_once) trips.push_back(ms / double(ROUND_TRIP.count()));
    spread(state, "segments_round_trips", trips);
    spread(state, "held_first_sample_ms", at_deadline);
}

BENCHMARK(guarded<measure_receipt_from_clips>)
    ->Name("receipt_from_clips")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lanhe::bench

BENCHMARK_MAIN();
