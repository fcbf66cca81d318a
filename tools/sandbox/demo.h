#pragma once
// The demo scenario, played on its own for every new QR login: scan, confirm, a receipt at a
// steady pace in both layouts, one repeated notice, and at last a lost session.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "wechat_service.h"

namespace sandbox {

struct DemoPace {
    int step_ms = 3000;  // from the QR code to the scan, and from the scan to the confirmation
    int receipt_ms = 10000;
    int receipts_before_disconnect = 18;
};

class Demo {
public:
    Demo(WeChatService& service, DemoPace pace);
    ~Demo();
    void start();
    void stop();

private:
    void run();
    void play_login(const std::string& uuid);
    bool wait_ms(int ms);  // false when stopping
    bool pause(const std::string& uuid, int ms);
    bool wait_fetched(const std::string& uuid);
    std::optional<LoginSnapshot> find(const std::string& uuid);

    WeChatService& service_;
    DemoPace pace_;
    std::mutex mutex_;
    std::condition_variable stop_signal_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace sandbox
