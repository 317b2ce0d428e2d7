#include "base/time.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/core.h>

#include "base/ascii.hpp"
#include "base/text.hpp"

namespace copperleaf {
namespace {

constexpr int first_unrepresentable_year = 262'143;
constexpr std::size_t nanosecond_digits = 9;

/// Whether the text begins with `shape`, in which "0" stands for any digit and "?" for any byte.
bool has_shape(std::string_view text, std::string_view shape) {
    const auto fits = [](char wanted, char c) {
        return wanted == '0' ? is_ascii_digit(c) : wanted == '?' || wanted == c;
    };
    return std::ranges::equal(shape, text.substr(0, shape.size()), fits);
}

int number_at(std::string_view text, std::size_t position, std::size_t digits = 2) {
    return parse_integer<int>(text.substr(position, digits)).value_or(0);
}

std::optional<Time> take_date_and_time(std::string_view& text) {
    constexpr std::string_view shape = "0000-00-00?00:00:00";
    if (!has_shape(text, shape) || !is_one_of(text[10], "Tt ")) {
        return std::nullopt;
    }
    const int month = number_at(text, 5);
    const int day = number_at(text, 8);
    const int hour = number_at(text, 11);
    const int minute = number_at(text, 14);
    const int second = number_at(text, 17);
    // A civil time carries a field that is too large over into the next, which shows in the result.
    const absl::CivilMinute civil(number_at(text, 0, 4), month, day, hour, minute);
    if (civil.month() != month || civil.day() != day || civil.hour() != hour || second > 60) {
        return std::nullopt;
    }
    text.remove_prefix(shape.size());
    return absl::FromCivil(civil, absl::UTCTimeZone()) + absl::Seconds(second);
}

std::optional<absl::Duration> take_fraction(std::string_view& text) {
    if (!consume_prefix(text, ".")) {
        return absl::ZeroDuration();
    }
    std::string digits(text.begin(), std::ranges::find_if_not(text, is_ascii_digit));
    if (digits.empty()) {
        return std::nullopt;
    }
    text.remove_prefix(digits.size());
    digits.resize(nanosecond_digits, '0');
    return absl::Nanoseconds(number_at(digits, 0, nanosecond_digits));
}

std::optional<absl::Duration> parse_offset(std::string_view text) {
    if (text == "Z" || text == "z") {
        return absl::ZeroDuration();
    }
    constexpr std::string_view shape = "?00:00";
    if (text.size() != shape.size() || !has_shape(text, shape) || !is_one_of(text[0], "+-")) {
        return std::nullopt;
    }
    const int hours = number_at(text, 1);
    const int minutes = number_at(text, 4);
    if (hours > 23 || minutes > 59) {
        return std::nullopt;
    }
    const auto offset = absl::Hours(hours) + absl::Minutes(minutes);
    return text[0] == '-' ? -offset : offset;
}

std::string format_utc(Time time, std::size_t fraction_digits, std::string_view suffix) {
    const auto utc = absl::UTCTimeZone().At(time);
    const auto& civil = utc.cs;
    const bool four_digits = civil.year() >= 0 && civil.year() <= 9999;
    const auto year = four_digits ? fmt::format("{:04}", civil.year()) : fmt::format("{:+05}", civil.year());
    auto fraction = fmt::format(".{:09}", absl::ToInt64Nanoseconds(utc.subsecond));
    fraction.resize(fraction_digits == 0 ? 0 : fraction_digits + 1);
    return fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}", year, civil.month(), civil.day(), civil.hour(),
                       civil.minute(), civil.second(), fraction, suffix);
}

}  // namespace

Time system_time() {
    return absl::FromChrono(std::chrono::system_clock::now());
}

std::optional<Time> time_from_epoch_ms(std::int64_t milliseconds) {
    const Time time = absl::FromUnixMillis(milliseconds);
    if (time < earliest_time || absl::ToCivilYear(time, absl::UTCTimeZone()).year() >= first_unrepresentable_year) {
        return std::nullopt;
    }
    return time;
}

std::int64_t datetime_to_epoch_ms(Time time) {
    return absl::ToUnixMillis(time);
}

std::optional<Time> parse_rfc3339(std::string_view text) {
    const auto wall_time = take_date_and_time(text);
    const auto fraction = take_fraction(text);
    const auto offset = parse_offset(text);
    if (!wall_time || !fraction || !offset) {
        return std::nullopt;
    }
    return *wall_time + *fraction - *offset;
}

std::string now_rfc3339(Time time) {
    return format_utc(time, 3, "Z");
}

std::string format_rfc3339(Time time, std::string_view utc_suffix) {
    auto fraction = absl::ToInt64Nanoseconds(absl::UTCTimeZone().At(time).subsecond);
    std::size_t digits = nanosecond_digits;
    for (; digits > 0 && fraction % 1000 == 0; digits -= 3) {
        fraction /= 1000;
    }
    return format_utc(time, digits, utc_suffix);
}

std::string local_date(Time time) {
    return absl::FormatTime("%E4Y-%m-%d", time, absl::LocalTimeZone());
}

}  // namespace copperleaf
