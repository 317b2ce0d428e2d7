// The input is versions as a server writes them, one to a line.

#include "base/text.hpp"
#include "server/client_policy.hpp"
#include "target.hpp"

namespace copperleaf::fuzz {

void check(std::string_view input) {
    constexpr std::size_t max_versions = 4;
    std::vector<Version> versions;
    for (auto line : split(input, '\n')) {
        if (const auto version = parse_server_version(line); version && versions.size() < max_versions) {
            consume_prefix(line, "v");
            REQUIRE(version->text() == line);
            versions.push_back(*version);
        }
    }

    // The order is total, so no chain of updates leads back to where it began.
    for (const auto& a : versions) {
        for (const auto& b : versions) {
            REQUIRE(std::is_eq(a <=> b) == (a.text() == b.text()));
            REQUIRE((a < b) == (b > a));
            for (const auto& c : versions) {
                REQUIRE(!(a < b && b < c) || a < c);
            }
        }
    }
}

}  // namespace copperleaf::fuzz
