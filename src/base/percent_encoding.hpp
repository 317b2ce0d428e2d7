#pragma once

#include <string>
#include <string_view>

namespace copperleaf {

/// Encodes control characters, everything beyond ASCII, and the bytes listed in `also`.
std::string percent_encode(std::string_view text, std::string_view also);

/// A "%" without two hexadecimal digits after it stands for itself.
std::string percent_decode(std::string_view text);

}  // namespace copperleaf
