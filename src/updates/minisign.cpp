#include "updates/minisign.hpp"

#include <algorithm>
#include <vector>

#include <sodium.h>

#include "base/ascii.hpp"
#include "base/text.hpp"

namespace copperleaf {
namespace {

constexpr std::string_view plain_algorithm = "Ed";
constexpr std::string_view prehashed_algorithm = "ED";

/// The second line of either kind of file.
struct KeyedValue {
    std::string algorithm;
    std::string key_id;
    std::string value;
};

struct Signature {
    KeyedValue of_content;
    std::string trusted_comment;
    std::string global;  ///< over the first signature followed by the comment
};

const unsigned char* bytes_of(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

unsigned char* writable_bytes_of(std::string& text) {
    return reinterpret_cast<unsigned char*>(text.data());
}

Result<std::vector<std::string_view>> split_lines(std::string_view file, std::size_t needed) {
    auto lines = split(file, '\n');
    if (lines.size() < needed) {
        return fail("a line is missing");
    }
    for (auto& line : lines) {
        line.remove_suffix(line.ends_with('\r') ? 1 : 0);
    }
    return lines;
}

Result<std::string> decode_exactly(std::string_view line, std::size_t size) {
    TRY_ASSIGN(auto bytes, decode_base64(line));
    if (bytes.size() != size) {
        return fail("a line has the wrong length");
    }
    return bytes;
}

Result<KeyedValue> parse_keyed_value(std::string_view line, std::size_t value_size) {
    constexpr std::size_t algorithm_size = 2;
    constexpr std::size_t key_id_size = 8;
    TRY_ASSIGN(const auto bytes, decode_exactly(line, algorithm_size + key_id_size + value_size));
    return KeyedValue{.algorithm = bytes.substr(0, algorithm_size),
                      .key_id = bytes.substr(algorithm_size, key_id_size),
                      .value = bytes.substr(algorithm_size + key_id_size)};
}

Result<KeyedValue> parse_public_key(std::string_view file) {
    TRY_ASSIGN(const auto lines, split_lines(file, 2));
    TRY_ASSIGN(auto key, parse_keyed_value(lines[1], crypto_sign_PUBLICKEYBYTES));
    if (key.algorithm != plain_algorithm) {
        return fail("not an Ed25519 key");
    }
    return key;
}

Result<Signature> parse_signature(std::string_view file) {
    TRY_ASSIGN(auto lines, split_lines(file, 4));
    if (!consume_prefix(lines[2], "trusted comment: ")) {
        return fail("no trusted comment");
    }
    Signature signature{.trusted_comment = std::string(lines[2])};
    TRY_ASSIGN(signature.of_content, parse_keyed_value(lines[1], crypto_sign_BYTES));
    TRY_ASSIGN(signature.global, decode_exactly(lines[3], crypto_sign_BYTES));
    return signature;
}

std::string blake2b_512(std::string_view content) {
    std::string digest(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash(writable_bytes_of(digest), digest.size(), bytes_of(content), content.size(), nullptr, 0);
    return digest;
}

Result<void> verify_ed25519(std::string_view message, std::string_view signature, const KeyedValue& key) {
    if (crypto_sign_verify_detached(bytes_of(signature), bytes_of(message), message.size(), bytes_of(key.value)) != 0) {
        return fail("wrong signature");
    }
    return {};
}

Result<void> verify_content(std::string_view content, const KeyedValue& signature, const KeyedValue& key) {
    if (signature.key_id != key.key_id) {
        return fail("signed with another key");
    }
    if (signature.algorithm == prehashed_algorithm) {
        return verify_ed25519(blake2b_512(content), signature.value, key);
    }
    if (signature.algorithm == plain_algorithm) {
        return verify_ed25519(content, signature.value, key);
    }
    return fail("unknown signature algorithm");
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
    // libsodium 1.0.18 would skip a zero byte, and read any byte beyond ASCII as "/".
    const bool is_text = std::ranges::all_of(text, [](char c) { return is_ascii_visible(c) || is_one_of(c, "\r\n"); });
    std::string bytes(text.size(), '\0');
    std::size_t size = 0;
    if (!is_text || sodium_base642bin(writable_bytes_of(bytes), bytes.size(), text.data(), text.size(), "\r\n", &size,
                                      nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return fail("invalid base64");
    }
    bytes.resize(size);
    return bytes;
}

Result<std::string> verify_minisign(std::string_view content, std::string_view signature_file,
                                    std::string_view public_key_file) {
    if (sodium_init() < 0) {
        return fail("libsodium is unusable");
    }
    TRY_ASSIGN(const auto key, parse_public_key(public_key_file));
    TRY_ASSIGN(const auto signature, parse_signature(signature_file));
    TRY(verify_content(content, signature.of_content, key));
    TRY(verify_ed25519(signature.of_content.value + signature.trusted_comment, signature.global, key));
    return signature.trusted_comment;
}

}  // namespace copperleaf
