#include "demo.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

namespace sandbox {

namespace {

constexpr int kRepeatedReceipt = 3;
constexpr int kFetchLook = 20;  // ms between looks at whether the client has fetched a message

const char* const kAmounts[] = {"12.50", "8.00",  "36.80", "0.01",  "100.00",
                                "5.20",  "66.60", "3.50",  "18.88", "250.00"};
const char* const kRemarks[] = {"谢谢老板", "", "两杯奶茶", "午饭", "", "生日快乐"};
const char* const kNickNames[] = {"小明", "王女士", "阿杰", "Lucy", "老张"};

template <std::size_t N>
const char* pick(const char* const (&list)[N], int index) {
    return list[static_cast<std::size_t>(index) % N];
}

bool signed_in(const LoginSnapshot& login) {
    return login.state == LoginState::signed_in && login.initialised;
}
bool gone(const LoginSnapshot& login) {
    return login.state != LoginState::signed_in;
}

}  // namespace

Demo::Demo(WeChatService& service, DemoPace pace) : service_(service), pace_(pace) {}

Demo::~Demo() {
    stop();
}

void Demo::start() {
    thread_ = std::thread([this] { run(); });
}

void Demo::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_signal_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool Demo::wait_ms(int ms) {
    std::unique_lock lock(mutex_);
    return !stop_signal_.wait_for(lock, std::chrono::milliseconds(ms),
                                  [this] { return stopping_; });
}

std::optional<LoginSnapshot> Demo::find(const std::string& uuid) {
    const auto logins = service_.snapshots();
    for (const LoginSnapshot& login : logins)
        if (login.uuid == uuid) return login;
    return std::nullopt;
}

// Waits, and tells whether the scenario of this uuid goes on: not when the sandbox stops and
// not once the login host has handed out a newer code (the program started over).
bool Demo::pause(const std::string& uuid, int ms) {
    for (int waited = 0; waited < ms; waited += 100) {
        if (!wait_ms(std::min(100, ms - waited))) return false;
        const auto logins = service_.snapshots();
        if (logins.empty() || logins.back().uuid != uuid) return false;
    }
    return true;
}

// Waits until the client has fetched what was queued for this login, so that the next step (a
// repeat, the loss) never overtakes a receipt it has not seen however slow the client is; false
// as for pause(), or when the login is gone meanwhile.
bool Demo::wait_fetched(const std::string& uuid) {
    for (;;) {
        const auto login = find(uuid);
        if (!login || gone(*login)) return false;
        if (login->pending == 0) return true;
        if (!pause(uuid, kFetchLook)) return false;
    }
}

// Each uuid the login host hands out gets the whole scenario, one after the other.
void Demo::run() {
    std::set<std::string> played;
    while (wait_ms(100)) {
        const auto logins = service_.snapshots();
        if (logins.empty() || played.count(logins.back().uuid)) continue;
        played.insert(logins.back().uuid);
        play_login(logins.back().uuid);
    }
}

void Demo::play_login(const std::string& uuid) {
    std::fprintf(stderr, "lanhe-sandbox demo: QR code %s issued\n", uuid.c_str());
    if (!pause(uuid, pace_.step_ms) || !service_.scan(uuid).ok()) return;
    std::fprintf(stderr, "lanhe-sandbox demo: scanned\n");
    if (!pause(uuid, pace_.step_ms) || !service_.confirm(uuid, "web", "").ok()) return;
    std::fprintf(stderr, "lanhe-sandbox demo: confirmed\n");
    for (auto login = find(uuid); !login || !signed_in(*login); login = find(uuid))
        if (!login ||
            (login->state != LoginState::confirmed && login->state != LoginState::signed_in) ||
            !pause(uuid, 100))
            return;
    for (int n = 1; n <= pace_.receipts_before_disconnect; ++n) {
        if (!pause(uuid, pace_.receipt_ms)) return;
        if (auto login = find(uuid); !login || gone(*login))
            return;  // logged out or lost meanwhile
        const int layout = n % 2 == 1 ? 1 : 2;
        const Json receipt = {{"kind", "receipt"},
                              {"layout", layout},
                              {"amount", pick(kAmounts, n - 1)},
                              {"remark", layout == 1 ? pick(kRemarks, n) : pick(kNickNames, n)}};
        service_.push(receipt);
        std::fprintf(stderr, "lanhe-sandbox demo: receipt %d (layout %d, %s)\n", n, layout,
                     pick(kAmounts, n - 1));
        if (!wait_fetched(uuid)) return;
        if (n == kRepeatedReceipt) {
            if (!pause(uuid, pace_.receipt_ms / 2)) return;
            service_.push({{"kind", "repeat_last"}});
            std::fprintf(stderr, "lanhe-sandbox demo: receipt %d sent again\n", n);
            if (!wait_fetched(uuid)) return;
        }
    }
    if (!pause(uuid, pace_.receipt_ms)) return;
    if (service_.disconnect(1101).ok())
        std::fprintf(stderr, "lanhe-sandbox demo: session lost (1101)\n");
}

}  // namespace sandbox
