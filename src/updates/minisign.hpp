#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

// The file formats of minisign: Ed25519 over the content itself, or over its BLAKE2b-512 digest.

namespace copperleaf {

/// Standard base64 with padding. Line breaks are skipped.
Result<std::string> decode_base64(std::string_view text);

/// Checks the text of a signature file against the content and the text of a public-key file. Returns
/// the signature's trusted comment, which the same key has then vouched for.
Result<std::string> verify_minisign(std::string_view content, std::string_view signature_file,
                                    std::string_view public_key_file);

}  // namespace copperleaf
