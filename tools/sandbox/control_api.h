#pragma once
// The loopback control API through which tests and the demo script a scenario.
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "request_log.h"
#include "speech_service.h"
#include "wechat_service.h"

namespace httplib {
class Server;
}

namespace sandbox {

class ControlApi {
public:
    ControlApi(WeChatService& service, RequestLog& log, SpeechService& speech);
    ~ControlApi();

    // Binds 127.0.0.1:port (0: any) and serves on a thread of its own.
    bool start(int port);
    void stop();
    int port() const { return port_; }

private:
    void routes();

    WeChatService& service_;
    RequestLog& log_;
    SpeechService& speech_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace sandbox
