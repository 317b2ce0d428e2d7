#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sodium/crypto_hash_sha256.h>

namespace copperleaf {

/// SHA-256 of bytes that arrive in pieces.
class Sha256 {
public:
    Sha256();
    void update(std::string_view bytes);

    /// 64 lowercase hexadecimal characters. The object is spent afterwards.
    std::string finish_hex();

private:
    crypto_hash_sha256_state state_{};
};

std::string sha256_hex(std::string_view bytes);

/// `sha256_hex` of the parts with one zero byte between them: the form of every stored identity.
std::string fingerprint_of(std::initializer_list<std::string_view> parts);

/// `fingerprint_of({first, text})` for each text, where each begins with the one before it, so that
/// what they share is hashed once.
std::vector<std::string> fingerprints_of_growing(std::string_view first, std::span<const std::string_view> texts);

}  // namespace copperleaf
