#pragma once
// The program's configuration: the outside services' hosts, the speech credentials and the
// network settings. Read once at start from config.ini (or $LANHE_CONFIG) and handed to the
// parts that need it.
#include <chrono>
#include <iosfwd>
#include <string>

#include "text/types.h"

namespace lanhe {

// Host names of the outside services; each may carry a port ("127.0.0.1:9443").
struct ServiceHosts {
    Text web = "wx.qq.com";
    Text web_secondary = "wx2.qq.com";
    Text login = "login.wx.qq.com";
    Text qr = "login.weixin.qq.com";
    Text push = "webpush.wx.qq.com";
    Text push_secondary = "webpush.wx2.qq.com";
    Text speech_token = "openapi.baidu.com";
    Text speech_synthesis = "tsn.baidu.com";
    Text speech_free = "tts.baidu.com";
    Text speech_translator = "api.microsofttranslator.com";
};

// What speaks a receipt: the service's sentence, or the cached clips joined ("segments").
enum class AnnouncementVoice { sentence, segments };

struct SpeechSettings {
    Text client_id;
    Text client_secret;
    Text translator_appid;
    bool offline_voice = true;
    // How long an announcement waits for the online audio before the local voice speaks it.
    int online_wait_ms = 2500;
    // sentence: the service speaks each receipt's sentence, and the cached clips stand in when
    // it gives no audio in time; segments: the cached clips speak receipts at once.
    AnnouncementVoice voice = AnnouncementVoice::sentence;
};

struct NetworkSettings {
    std::string ca_file;  // an extra CA bundle (file-system encoding); empty: the system's only
    // How long sync checks may go without the service's answer before the window and the
    // voice say that the network is down (1 to 86400 seconds).
    int lost_after_s = 120;
};

// Where a file belongs by default: $XDG_DATA_HOME/lanhe-monitor/receipts.sqlite3, or
// ~/.local/share/lanhe-monitor/receipts.sqlite3 when that is unset or not absolute; on Windows
// %LOCALAPPDATA%\lanhe-monitor\receipts.sqlite3.
std::string default_ledger_path();

struct LedgerSettings {
    std::string path = default_ledger_path();  // file-system encoding
    std::chrono::minutes day_starts{0};        // a business day starts this long after midnight
};

struct AlertSettings {
    // Minutes between the reminders spoken while the program is not signed in after having
    // been (0: none; up to a day).
    int remind_minutes = 3;
};

struct AudioSettings {
    int volume = 100;    // 0-100, of the announcements' loudness
    std::string device;  // the sound device's name (UTF-8); empty: the system's default
};

struct WindowSettings {
    bool start_minimised = false;  // start in the tray (minimised where there is none)
};

// The head office's PostgreSQL that every till of a chain sends its receipts to.
struct ChainSettings {
    std::string connection;  // a libpq connection string (UTF-8); empty: no chain
    Text shop;               // GBK, as every text: required with a connection
    Text till;

    bool configured() const { return !connection.empty(); }
};

struct SessionSettings {
    // How long a stored session is tried again at start, in hours (0: never; up to 30 days).
    int resume_hours = 12;
};

struct Config {
    ServiceHosts hosts;
    SpeechSettings speech;
    NetworkSettings network;
    LedgerSettings ledger;
    AlertSettings alerts;
    SessionSettings session;
    AudioSettings audio;
    WindowSettings window;
    ChainSettings chain;
};

// Reads the file; a missing file gives the defaults. A comment starts with ";" or "#" at the
// start of a line or after a blank, so "key = value  ; what it is" reads "value". An empty
// ledger path keeps the default. Problems (an unreadable file, a malformed
// line, an unknown key) are written to `errors` as one line each, naming the file and line;
// the defaults stand for what could not be read. Secrets are never written out.
Config load_config(const std::string& path, std::ostream& errors);

}  // namespace lanhe
