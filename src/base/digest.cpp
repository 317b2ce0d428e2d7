/*
 * Hashes bytes with libsodium's SHA-256 and writes digests as hexadecimal text. The one-shot
 * functions feed a running `Sha256`, which must not be updated again once finished.
 */
#include "base/digest.hpp"

#include <array>

#include <fmt/format.h>

namespace copperleaf {

Sha256::Sha256() {
    crypto_hash_sha256_init(&state_);
}

void Sha256::update(std::string_view bytes) {
    crypto_hash_sha256_update(&state_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string Sha256::finish_hex() {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256_final(&state_, digest.data());
    return fmt::format("{:02x}", fmt::join(digest, ""));
}

std::string sha256_hex(std::string_view bytes) {
    return fingerprint_of({bytes});
}

std::string fingerprint_of(std::initializer_list<std::string_view> parts) {
    using namespace std::string_view_literals;
    Sha256 digest;
    // Empty before the first part, so a single part hashes as itself. The zero byte keeps "ab",
    // "c" apart from "a", "bc".
    auto separator = ""sv;
    for (const auto part : parts) {
        digest.update(separator);
        digest.update(part);
        separator = "\0"sv;
    }
    return digest.finish_hex();
}

std::vector<std::string> fingerprints_of_growing(std::string_view first, std::span<const std::string_view> texts) {
    using namespace std::string_view_literals;
    Sha256 digest;
    digest.update(first);
    digest.update("\0"sv);
    std::size_t hashed = 0;
    std::vector<std::string> fingerprints;
    for (const auto text : texts) {
        // Only the new end is hashed: after "ab", "abcd" adds "cd". A text shorter than the one
        // before would make `substr` throw.
        digest.update(text.substr(hashed));
        hashed = text.size();
        // Finishing a copy leaves the running state usable for the next text.
        fingerprints.push_back(Sha256(digest).finish_hex());
    }
    return fingerprints;
}

}  // namespace copperleaf
