#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <absl/time/time.h>

namespace copperleaf {

using Time = absl::Time;

/// Tells the current time. It is passed in wherever it is needed, so that tests can move it.
using Clock = std::function<Time()>;

Time system_time();

/// The start of "all history". Stored tracking windows hold this very number.
constexpr Time earliest_time = absl::FromUnixMillis(-8'334'601'315'200'000);

/// None for a time before `earliest_time` or after the year 262142.
std::optional<Time> time_from_epoch_ms(std::int64_t milliseconds);

/// Whole milliseconds since 1970, rounded down.
std::int64_t datetime_to_epoch_ms(Time time);

/// Strict RFC 3339, with "T", "t" or a space between date and time.
std::optional<Time> parse_rfc3339(std::string_view text);

/// The form of stored times, in which text order is time order: `2026-03-05T08:09:10.120Z`.
std::string now_rfc3339(Time time);

/// UTC with the fewest of 0, 3, 6 or 9 fraction digits that are exact: `2026-03-05T08:09:10+00:00`.
std::string format_rfc3339(Time time, std::string_view utc_suffix = "+00:00");

/// The calendar day in the user's time zone: `2026-03-05`.
std::string local_date(Time time);

}  // namespace copperleaf
