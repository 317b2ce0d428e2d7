#include "base/time.hpp"

#include "support/results.hpp"

namespace copperleaf::test {
namespace {

TEST(Time, ReadsRfc3339InAnyOffset) {
    const std::pair<const char*, const char*> cases[] = {
        {"2024-01-02T03:04:05+08:00", "2024-01-01T19:04:05+00:00"},
        {"2024-02-29t23:00:00.25-01:30", "2024-03-01T00:30:00.250+00:00"},
        {"2026-03-05 08:09:10.0005z", "2026-03-05T08:09:10.000500+00:00"},
        {"9999-12-31T23:59:59.1234567891Z", "9999-12-31T23:59:59.123456789+00:00"},
    };
    for (const auto& [text, utc] : cases) {
        EXPECT_EQ(format_rfc3339(parse_rfc3339(text).value()), utc);
    }
}

TEST(Time, RefusesWhatOnlyResemblesRfc3339) {
    for (const char* text :
         {"", "infinite-future", "2026-03-05", "2026-03-05T08:09:10", "2026-3-5T08:09:10Z", " 2026-03-05T08:09:10Z",
          "2026-03-05T08:09:10Z ", "2026-03-05T08:09:10.Z", "2026-02-29T00:00:00Z", "2026-03-05T24:00:00Z",
          "2026-03-05T08:60:00Z", "2026-03-05T08:09:61Z", "2026-03-05T08:09:10+0800", "2026-03-05T08:09:10+24:00"}) {
        EXPECT_EQ(parse_rfc3339(text), std::nullopt) << text;
    }
}

TEST(Time, StoresMillisecondsRoundedDown) {
    EXPECT_EQ(now_rfc3339(absl::FromUnixMicros(1'999)), "1970-01-01T00:00:00.001Z");
    EXPECT_EQ(now_rfc3339(absl::FromUnixMicros(-1)), "1969-12-31T23:59:59.999Z");
    EXPECT_EQ(datetime_to_epoch_ms(absl::FromUnixMicros(-1)), -1);
}

TEST(Time, HasARangeThatStartsWithAllHistory) {
    EXPECT_EQ(time_from_epoch_ms(-8'334'601'315'200'000), earliest_time);
    EXPECT_EQ(time_from_epoch_ms(-8'334'601'315'200'001), std::nullopt);
    EXPECT_EQ(time_from_epoch_ms(INT64_MAX), std::nullopt);
}

}  // namespace
}  // namespace copperleaf::test
