#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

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

}  // namespace copperleaf
