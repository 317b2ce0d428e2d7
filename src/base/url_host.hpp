#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace copperleaf {

/// The written form of a web host by the WHATWG rules: an ASCII domain, a dotted IPv4 address or a
/// shortened IPv6 address in brackets. None for an invalid host.
std::optional<std::string> parse_host(std::string_view text);

/// The host of a scheme that the standard knows nothing about.
std::optional<std::string> parse_opaque_host(std::string_view text);

}  // namespace copperleaf
