#include <langinfo.h>
#include <locale.h>

#include <string>

#include "script/time_locale.h"
#include "text/encoding.h"

namespace lanhe {

// The user's time locale (LC_ALL, LC_TIME or LANG), or the C locale when it is missing; its
// character set is that of the user's LC_CTYPE.
struct TimeLocale::Handle {
    Handle() : locale(newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", nullptr)) {
        if (!locale) locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", nullptr);
    }
    ~Handle() {
        if (locale) freelocale(locale);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    std::string raw(nl_item item) const { return locale ? nl_langinfo_l(item, locale) : ""; }

    // An item of the locale as GBK text.
    Text text(nl_item item) const {
        const std::string value = raw(item);
        return raw(CODESET) == "UTF-8" ? utf8_to_gbk(value) : value;
    }

    locale_t locale;
};

TimeLocale::TimeLocale() : handle_(std::make_unique<Handle>()) {}

TimeLocale::~TimeLocale() = default;

Text TimeLocale::month_name(unsigned month, bool abbreviated) const {
    return handle_->text(static_cast<nl_item>((abbreviated ? ABMON_1 : MON_1) + month - 1));
}

Text TimeLocale::day_name(unsigned weekday, bool abbreviated) const {
    return handle_->text(static_cast<nl_item>((abbreviated ? ABDAY_1 : DAY_1) + weekday));
}

Text TimeLocale::marker(bool afternoon) const {
    return handle_->text(afternoon ? PM_STR : AM_STR);
}

bool TimeLocale::uses_24_hour() const {
    const std::string format = handle_->raw(T_FMT);
    return format.find("%I") == std::string::npos && format.find("%l") == std::string::npos &&
           format.find("%r") == std::string::npos;
}

bool local_time(std::time_t stamp, std::tm& out) {
    tzset();  // the zone may have changed since the last call
    return localtime_r(&stamp, &out) != nullptr;
}

}  // namespace lanhe
