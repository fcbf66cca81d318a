#include "voice/spoken_amount.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/encoding.h"
#include "text/half_width.h"
#include "text/reply_text.h"

namespace lanhe {
namespace {

// The words of money texts, in GBK.
struct Words {
    Text numerals[10];
    Text units[15];  // positions 3 to 14: 十 百 千 万 十 百 千 亿 十 百 千 万
    Text whole, yuan, jiao, fen, wan, yi, zero, overflow, point, minus;
};

const Words& words() {
    static const Words w = [] {
        Words made;
        const char* numerals[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
        for (int d = 0; d < 10; ++d) made.numerals[d] = gbk(numerals[d]);
        const char* units[] = {"十", "百", "千", "万", "十", "百",
                               "千", "亿", "十", "百", "千", "万"};
        for (int i = 3; i < 15; ++i) made.units[i] = gbk(units[i - 3]);
        made.whole = gbk("整");
        made.yuan = gbk("元");
        made.jiao = gbk("角");
        made.fen = gbk("分");
        made.wan = gbk("万");
        made.yi = gbk("亿");
        made.zero = gbk("零");
        made.overflow = gbk("溢出");
        made.point = gbk("点");
        made.minus = gbk("负");
        return made;
    }();
    return w;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t skip_digits(std::string_view text, std::size_t at) {
    while (at < text.size() && is_digit(text[at])) ++at;
    return at;
}

// The length of the number at the start of `text`: a sign, digits with at most one
// decimal point, an exponent only when digits follow it; 0 when there is no digit.
std::size_t number_length(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t integer_end = skip_digits(text, at);
    bool any_digit = integer_end > at;
    at = integer_end;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fraction_end = skip_digits(text, at + 1);
        any_digit = any_digit || fraction_end > at + 1;
        at = fraction_end;
    }
    if (!any_digit) return 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        const std::size_t exponent_end = skip_digits(text, exponent);
        if (exponent_end > exponent) at = exponent_end;
    }
    return at;
}

// Where the first significant digit of a number (as number_length takes it) stands: 1 for
// the ones, 2 for the tens, 0 for tenths, -1 for hundredths, and so on, the exponent
// included; 0 when all digits are zero. Saturates far beyond any double.
long long decimal_magnitude(std::string_view number) {
    constexpr long long FAR = 1'000'000'000;
    const std::size_t digits_end = std::min(number.find_first_of("eE"), number.size());
    const std::size_t point = std::min(number.find('.'), digits_end);
    const std::size_t at = number.find_first_of("123456789");
    if (at >= digits_end) return 0;
    long long magnitude =
        at < point ? static_cast<long long>(point - at) : -static_cast<long long>(at - point - 1);
    long long exponent = 0;
    for (std::size_t i = digits_end + 1; i < number.size(); ++i)
        if (is_digit(number[i])) exponent = std::min(FAR, exponent * 10 + (number[i] - '0'));
    magnitude += number.find('-', digits_end) != std::string_view::npos ? -exponent : exponent;
    return std::clamp(magnitude, -FAR, FAR);
}

// The decimal point is "." whatever locale the program runs in, on every platform. A number
// beyond a double is infinite, one too small for it zero, as strtod gives them.
double parse_c_number(std::string_view number) {
    const bool negative = !number.empty() && number.front() == '-';
    if (!number.empty() && (number.front() == '+' || negative)) number.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range)
        value = decimal_magnitude(number) > 0 ? HUGE_VAL : 0.0;
    else if (error != std::errc())
        value = 0;
    return negative ? -value : value;
}

enum class ZeroState { none, after_digit, after_zero };

Text money_text_of_cents(std::int64_t n) {
    const Words& w = words();
    Text text = n % 10 == 0 ? w.whole : Text();
    ZeroState zero_state = ZeroState::none;
    bool yuan_written = false;
    bool group_done = false;
    for (int i = 0; n > 0; ++i, n /= 10) {
        const int d = static_cast<int>(n % 10);
        if (i == 6 || i == 10) group_done = false;
        if (d == 0) {
            if (zero_state == ZeroState::after_digit) {
                text = w.zero + text;
                zero_state = ZeroState::after_zero;
            }
            continue;
        }
        zero_state = ZeroState::after_digit;
        if (i == 0) text = w.fen + text;
        if (i == 1) text = w.jiao + text;
        if (i >= 2) {
            if (!yuan_written) {
                text = w.yuan + text;
                yuan_written = true;
            }
            if (!group_done && i >= 6) {
                if (i >= 7 && i <= 9) text = w.wan + text;
                if (i >= 11) text = w.yi + text;
                group_done = true;
            }
            if (i >= 3) text = w.units[i] + text;
        }
        text = w.numerals[d] + text;
    }
    return text;
}

bool contains(std::string_view text, std::string_view part) {
    return find_text(text, part) != std::string_view::npos;
}

Text before_first(std::string_view text, std::string_view part) {
    const std::size_t at = find_text(text, part);
    return at == std::string_view::npos ? Text() : Text(text.substr(0, at));
}

// The words of the money text of a value that is not negative.
Text speech_of(double value) {
    const Words& w = words();
    const Text t = replace_text(chinese_amount_text(value), w.whole, "");
    const std::size_t first_yuan = find_text(t, w.yuan);
    if (first_yuan != Text::npos) {
        const Text integer = t.substr(0, first_yuan);
        std::size_t last_yuan = first_yuan;
        for (std::size_t at = first_yuan; at != Text::npos;
             at = find_text(t, w.yuan, at + w.yuan.size()))
            last_yuan = at;
        Text fraction = t.substr(last_yuan + w.yuan.size());
        if (fraction.empty()) return integer;
        if (contains(fraction, w.jiao) && fraction.starts_with(w.zero))
            fraction.erase(0, w.zero.size());
        return integer + w.point + replace_text(replace_text(fraction, w.jiao, ""), w.fen, "");
    }
    const Text before_jiao = before_first(t, w.jiao);
    const Text before_fen = before_first(t, w.fen);
    if (before_jiao.empty() && !before_fen.empty()) return w.zero + w.point + w.zero + before_fen;
    return w.zero + w.point + replace_text(replace_text(t, w.jiao, ""), w.fen, "");
}

}  // namespace

double read_amount(const Text& amount) {
    const Text text = to_half_width(amount.substr(0, amount.find('\0')));
    std::size_t start = 0;
    while (start < text.size() &&
           (text[start] == ' ' || (text[start] >= '\t' && text[start] <= '\r')))
        ++start;
    const std::string_view rest = std::string_view(text).substr(start);
    const std::size_t length = number_length(rest);
    return length == 0 ? 0.0 : parse_c_number(rest.substr(0, length));
}

Text chinese_amount_text(double yuan) {
    const Words& w = words();
    if (std::isnan(yuan)) return w.zero;
    // Negative amounts never come with a receipt; they read as 负 and the absolute value.
    if (yuan < 0) {
        const Text text = chinese_amount_text(-yuan);
        return text == w.zero ? text : w.minus + text;
    }
    const double cents = yuan * 100 + 0.000000000001;
    double whole = std::floor(cents);
    if (cents - whole >= 0.5) whole += 1;
    if (whole > 999999999999999.0) return w.overflow;
    const auto n = static_cast<std::int64_t>(whole);
    return n == 0 ? w.zero : money_text_of_cents(n);
}

Text amount_to_speech(const Text& amount) {
    const double value = read_amount(amount);
    if (value < 0) {
        const Text text = chinese_amount_text(value);
        if (text.starts_with(words().minus)) return words().minus + speech_of(-value);
    }
    return speech_of(value < 0 ? 0.0 : value);
}

}  // namespace lanhe
