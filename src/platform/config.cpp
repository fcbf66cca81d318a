/*
 * Reads the settings from an INI-like file into a Config that starts out with its defaults.
 * load_config feeds the lines one at a time to a Reader, which remembers the current section,
 * looks each key up in the KEYS table and hands the value to apply; there the row's Kind picks the
 * check and its field function gives the address to write to. A value that fails its check is
 * reported with path and line number and leaves the field as it was. The rule that spans several
 * keys runs after the last line.
 */
#include "platform/config.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string_view>

#include "platform/file_names.h"
#include "platform/ini_line.h"
#include "platform/program_files.h"
#include "text/encoding.h"
#include "text/reply_text.h"

namespace lanhe {
namespace {

// Picks the check of a value in Reader::apply and also the type its field is written as. A new
// kind needs its own case there, for the switch has no default and would drop the value without a
// message.
enum class Kind {
    host,
    secret,
    flag,
    path,
    new_file,
    clock,
    seconds,
    milliseconds,
    minutes,
    hours,
    percent,
    device,
    name,
    connection,
    announcement_voice
};

// The longest span a seconds setting takes: a day; and the longest wait in milliseconds.
constexpr long MAX_SECONDS = 86'400;
constexpr long MAX_WAIT_MS = 60'000;
constexpr long MAX_MINUTES = 1'440;
constexpr long MAX_HOURS = 720;

// One known setting. `field` gives an untyped address inside the Config, so the compiler cannot
// check that `kind` fits the member's type: a Kind::flag row on an int field would build and then
// write a bool into it.
struct Key {
    std::string_view section;
    std::string_view name;
    Kind kind;
    void* (*field)(Config&);
};

// Makes one plain function per field from two member pointers, so that KEYS can be a constexpr
// table. For [audio] volume, Member is &Config::audio and Field is &AudioSettings::volume, and the
// result is the address of config.audio.volume.
template <auto Member, auto Field>
void* field_of(Config& config) {
    return &(config.*Member.*Field);
}

// The sections and keys a file may hold; a section is known because a row names it. Names here
// must be in lower case, since the reader lowers what it reads before comparing.
constexpr Key KEYS[] = {
    {"hosts", "web", Kind::host, field_of<&Config::hosts, &ServiceHosts::web>},
    {"hosts", "web_secondary", Kind::host, field_of<&Config::hosts, &ServiceHosts::web_secondary>},
    {"hosts", "login", Kind::host, field_of<&Config::hosts, &ServiceHosts::login>},
    {"hosts", "qr", Kind::host, field_of<&Config::hosts, &ServiceHosts::qr>},
    {"hosts", "push", Kind::host, field_of<&Config::hosts, &ServiceHosts::push>},
    {"hosts", "push_secondary", Kind::host,
     field_of<&Config::hosts, &ServiceHosts::push_secondary>},
    {"hosts", "speech_token", Kind::host, field_of<&Config::hosts, &ServiceHosts::speech_token>},
    {"hosts", "speech_synthesis", Kind::host,
     field_of<&Config::hosts, &ServiceHosts::speech_synthesis>},
    {"hosts", "speech_free", Kind::host, field_of<&Config::hosts, &ServiceHosts::speech_free>},
    {"hosts", "speech_translator", Kind::host,
     field_of<&Config::hosts, &ServiceHosts::speech_translator>},
    {"speech", "client_id", Kind::secret, field_of<&Config::speech, &SpeechSettings::client_id>},
    {"speech", "client_secret", Kind::secret,
     field_of<&Config::speech, &SpeechSettings::client_secret>},
    {"speech", "translator_appid", Kind::secret,
     field_of<&Config::speech, &SpeechSettings::translator_appid>},
    {"speech", "offline_voice", Kind::flag,
     field_of<&Config::speech, &SpeechSettings::offline_voice>},
    {"speech", "online_wait_ms", Kind::milliseconds,
     field_of<&Config::speech, &SpeechSettings::online_wait_ms>},
    {"speech", "voice", Kind::announcement_voice,
     field_of<&Config::speech, &SpeechSettings::voice>},
    {"network", "ca_file", Kind::path, field_of<&Config::network, &NetworkSettings::ca_file>},
    {"network", "lost_after_s", Kind::seconds,
     field_of<&Config::network, &NetworkSettings::lost_after_s>},
    {"ledger", "path", Kind::new_file, field_of<&Config::ledger, &LedgerSettings::path>},
    {"ledger", "day_starts", Kind::clock, field_of<&Config::ledger, &LedgerSettings::day_starts>},
    {"alerts", "remind_minutes", Kind::minutes,
     field_of<&Config::alerts, &AlertSettings::remind_minutes>},
    {"session", "resume_hours", Kind::hours,
     field_of<&Config::session, &SessionSettings::resume_hours>},
    {"audio", "volume", Kind::percent, field_of<&Config::audio, &AudioSettings::volume>},
    {"audio", "device", Kind::device, field_of<&Config::audio, &AudioSettings::device>},
    {"window", "start_minimised", Kind::flag,
     field_of<&Config::window, &WindowSettings::start_minimised>},
    {"chain", "connection", Kind::connection, field_of<&Config::chain, &ChainSettings::connection>},
    {"chain", "shop", Kind::name, field_of<&Config::chain, &ChainSettings::shop>},
    {"chain", "till", Kind::name, field_of<&Config::chain, &ChainSettings::till>},
};

// A name from outside (a sound device's): any text but control characters, of a sane length.
bool is_device_name(const std::string& value) {
    // Taken as unsigned char: bytes of UTF-8 text from 0x80 up would be negative in a signed char
    // and count as below 0x20.
    return value.size() <= 256 && std::none_of(value.begin(), value.end(), [](unsigned char c) {
               return c < 0x20 || c == 0x7F;
           });
}

// The longest shop or till name, in bytes of UTF-8.
constexpr std::size_t MAX_NAME_BYTES = 200;

// A setting written as plain digits, from `low` to `high`; nothing when it is not one.
std::optional<long> number_in_range(const std::string& value, long low, long high) {
    // At most nine digits, so that even 999999999 fits a 32-bit long and strtol cannot overflow. A
    // sign, a blank or a decimal point is refused, while "007" passes as 7.
    const bool digits = !value.empty() && value.size() <= 9 &&
                        std::all_of(value.begin(), value.end(),
                                    [](unsigned char c) { return std::isdigit(c) != 0; });
    if (!digits) return std::nullopt;
    const long number = std::strtol(value.c_str(), nullptr, 10);
    if (number < low || number > high) return std::nullopt;
    return number;
}

bool is_port(std::string_view text) {
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    const long port = std::strtol(std::string(text).c_str(), nullptr, 10);
    return port >= 1 && port <= 65535;
}

// A host name or address, optionally with ":port"; nothing that could change the path of
// the addresses built from it.
bool is_host(const std::string& value) {
    std::string_view host = value;
    const auto colon = host.rfind(':');
    // A "]" marks a bracketed IPv6 address, whose own colons are no port separator. Without one
    // the last colon starts the port: "example.com:8443" leaves "example.com", while a bare "::1"
    // gives port "1" and host ":", which the character check at the end refuses.
    if (colon != std::string_view::npos && host.find(']') == std::string_view::npos) {
        if (!is_port(host.substr(colon + 1))) return false;
        host = host.substr(0, colon);
    } else if (host.starts_with('[')) {
        const auto close = host.find(']');
        // For "[::1]:443" `close` is 4, the next character is the colon and "443" is the port.
        // With no "]" at all `close` is npos, close + 1 wraps to 0, and the "[" found there is not
        // a colon, so the value is refused.
        if (close + 1 < host.size() && (host[close + 1] != ':' || !is_port(host.substr(close + 2))))
            return false;
        return close > 1 &&
               host.substr(1, close - 1).find_first_not_of("0123456789abcdefABCDEF:.") ==
                   std::string_view::npos;
    }
    return !host.empty() &&
           host.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") ==
               std::string_view::npos;
}

// "HH:MM" from 00:00 to 23:59, as minutes after midnight.
bool read_clock(const std::string& text, std::chrono::minutes& result) {
    const auto digits = [&](std::size_t from) {
        return std::isdigit(static_cast<unsigned char>(text[from])) &&
               std::isdigit(static_cast<unsigned char>(text[from + 1]));
    };
    // The length is tested first, so the indexes that follow stay inside the text; the digit tests
    // keep std::stoi from throwing. "07:30" gives 450 minutes, and on failure `result` is left
    // untouched.
    if (text.size() != 5 || text[2] != ':' || !digits(0) || !digits(3)) return false;
    const int hour = std::stoi(text.substr(0, 2));
    const int minute = std::stoi(text.substr(3, 2));
    if (hour > 23 || minute > 59) return false;
    result = std::chrono::hours(hour) + std::chrono::minutes(minute);
    return true;
}

bool has_control_character(const std::string& value) {
    return std::any_of(value.begin(), value.end(),
                       [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// Carries the state from line to line. Its path and stream are references and must outlive it;
// load_config fills the members by position, so their order counts.
struct Reader {
    const std::string& path;
    std::ostream& errors;
    Config config;
    std::string section;
    bool section_known = false;
    int line_number = 0;

    void problem(const std::string& what) {
        errors << path << ":" << line_number << ": " << what << "\n";
    }

    void read_line(std::string_view line) {
        // Some editors put a UTF-8 byte order mark at the start of a file, where it would
        // otherwise stand before the first "[" or key.
        if (line_number == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
        if (line.ends_with('\r')) line.remove_suffix(1);  // a CR LF line end
        // Checked after the one CR of a CR LF is gone. In a file with bare CR line ends getline
        // returns everything as one line, which would otherwise run several settings together.
        if (line.find('\r') != std::string_view::npos)
            return problem("a CR alone ends no line (only LF or CR LF do): the line is skipped");
        line = without_comment(line);
        if (line.empty()) return;
        if (const auto header = config_section_line(line)) return read_section(line, *header);
        const auto entry = ini_key_line(line);
        if (!entry || entry->key.empty())
            return problem("not a \"key = value\" line or a [section]");
        const std::string name = to_lower_text(entry->key);
        if (section.empty()) return problem("key \"" + name + "\" outside a [section]");
        if (!section_known) return;  // already reported with its section
        const auto key = std::find_if(std::begin(KEYS), std::end(KEYS), [&](const Key& k) {
            return k.section == section && k.name == name;
        });
        if (key == std::end(KEYS))
            return problem("unknown key \"" + name + "\" in [" + section + "]");
        apply(*key, std::string(entry->value));
    }

    void read_section(std::string_view line, const ConfigSection& header) {
        if (!header.readable) {
            // Its keys are skipped as those of an unknown section: one message is enough.
            section = line;
            section_known = false;
            return problem(line.back() == ']' ? "a [section] line with a control character in it"
                                              : "a [section] line without its closing \"]\"");
        }
        section = to_lower_text(header.name);
        section_known = std::any_of(std::begin(KEYS), std::end(KEYS),
                                    [&](const Key& k) { return k.section == section; });
        if (!section_known) problem("unknown section [" + section + "]");
    }

    // Checks `value` and writes it into the config. A refused value is not written, so the default
    // or an earlier valid value stands; when a key is repeated, the last valid one wins. The cast
    // in each case must name the exact type of the fields its rows point to.
    void apply(const Key& key, const std::string& value) {
        void* field = key.field(config);
        const std::string where = "[" + section + "] " + std::string(key.name);
        switch (key.kind) {
            case Kind::host:
                if (!is_host(value))
                    return problem(where + ": \"" + value + "\" is not a host or host:port");
                *static_cast<Text*>(field) = value;
                return;
            case Kind::secret:  // the value is never written out
                *static_cast<Text*>(field) = utf8_to_gbk(value);
                return;
            case Kind::flag: {
                const std::string flag = to_lower_text(value);
                if (flag == "true" || flag == "yes" || flag == "1")
                    *static_cast<bool*>(field) = true;
                else if (flag == "false" || flag == "no" || flag == "0")
                    *static_cast<bool*>(field) = false;
                else
                    problem(where + ": expected true or false");
                return;
            }
            // Opened just to see that it can be read now; the file may still vanish before it is
            // used. An empty value passes and clears the path.
            case Kind::path:
                if (!value.empty() && !std::ifstream(file_path(value)))
                    return problem(where + ": cannot read \"" + value + "\"");
                *static_cast<std::string*>(field) = value;
                return;
            case Kind::new_file:  // made when missing; left empty, the default stands
                if (!value.empty()) *static_cast<std::string*>(field) = value;
                return;
            case Kind::clock:
                if (!read_clock(value, *static_cast<std::chrono::minutes*>(field)))
                    problem(where + ": \"" + value + "\" is not a time written HH:MM");
                return;
            case Kind::seconds: {
                // Zero is refused here, unlike in the milliseconds, minutes and hours below. The
                // message spells the limit out, so it has to change along with MAX_SECONDS.
                const auto seconds = number_in_range(value, 1, MAX_SECONDS);
                if (!seconds)
                    return problem(where + ": expected a number of seconds from 1 to 86400");
                *static_cast<int*>(field) = static_cast<int>(*seconds);
                return;
            }
            case Kind::milliseconds: {
                const auto ms = number_in_range(value, 0, MAX_WAIT_MS);
                if (!ms)
                    return problem(where + ": expected a number of milliseconds from 0 to " +
                                   std::to_string(MAX_WAIT_MS));
                *static_cast<int*>(field) = static_cast<int>(*ms);
                return;
            }
            case Kind::percent: {
                const auto percent = number_in_range(value, 0, 100);
                if (!percent) return problem(where + ": expected a number from 0 to 100");
                *static_cast<int*>(field) = static_cast<int>(*percent);
                return;
            }
            case Kind::device:
                if (!is_device_name(value)) return problem(where + ": not a device name");
                *static_cast<std::string*>(field) = value;
                return;
            case Kind::announcement_voice: {
                const std::string choice = to_lower_text(value);
                if (choice == "sentence")
                    *static_cast<AnnouncementVoice*>(field) = AnnouncementVoice::sentence;
                else if (choice == "segments")
                    *static_cast<AnnouncementVoice*>(field) = AnnouncementVoice::segments;
                else
                    problem(where + ": expected sentence or segments");
                return;
            }
            case Kind::minutes: {
                const auto minutes = number_in_range(value, 0, MAX_MINUTES);
                if (!minutes)
                    return problem(where + ": expected a number of minutes from 0 to " +
                                   std::to_string(MAX_MINUTES));
                *static_cast<int*>(field) = static_cast<int>(*minutes);
                return;
            }
            case Kind::hours: {
                const auto hours = number_in_range(value, 0, MAX_HOURS);
                if (!hours)
                    return problem(where + ": expected a number of hours from 0 to " +
                                   std::to_string(MAX_HOURS));
                *static_cast<int*>(field) = static_cast<int>(*hours);
                return;
            }
            case Kind::name:
                // The limit counts the UTF-8 bytes as written, before the conversion to GBK: 200
                // bytes hold 66 Chinese characters of three bytes each.
                if (value.size() > MAX_NAME_BYTES || has_control_character(value))
                    return problem(where + ": expected a name of at most 200 bytes on one line");
                *static_cast<Text*>(field) = utf8_to_gbk(value);
                return;
            case Kind::connection:  // may hold a password: never written out
                *static_cast<std::string*>(field) = value;
                return;
        }
    }
};

}  // namespace

Config load_config(const std::string& path, std::ostream& errors) {
    Reader reader{path, errors, {}, {}, false, 0};
    std::error_code error;
    const std::filesystem::path file_name = file_path(path);
    // A missing file gives the defaults without a message. When the look itself fails, `error` is
    // set and the code goes on to try the open, where a failure is reported.
    if (!std::filesystem::exists(file_name, error) && !error) return reader.config;
    std::ifstream file(file_name, std::ios::binary);
    // On Linux a stream can open a directory and fail only on reading, so that case is asked for
    // separately.
    if (!file || std::filesystem::is_directory(file_name, error)) {
        errors << path << ": cannot read the configuration file; the defaults stand\n";
        return Config{};
    }
    std::string line;
    while (std::getline(file, line)) {
        ++reader.line_number;
        reader.read_line(line);
    }
    // The loop also ends on a read error. What was read until then is dropped, so that half a file
    // never takes effect.
    if (file.bad()) {
        errors << path << ": cannot read the configuration file; the defaults stand\n";
        return Config{};
    }
    ChainSettings& chain = reader.config.chain;
    // Checked after the last line, as the keys may come in any order. With connection and shop set
    // but no till, the whole chain group goes back to its defaults.
    if (chain.configured() && (chain.shop.empty() || chain.till.empty())) {
        errors << path << ": [chain] connection needs shop and till; no chain is used\n";
        chain = {};
    }
    return reader.config;
}

std::string default_ledger_path() {
    return path_name(file_path(user_folders_from_environment().data) / "lanhe-monitor" /
                     "receipts.sqlite3");
}

}  // namespace lanhe
