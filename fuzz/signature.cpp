// The input is a minisign signature file. The key below signed the seeds, and was then destroyed.

#include <sodium.h>

#include "target.hpp"
#include "updates/minisign.hpp"
#include "updates/package.hpp"

namespace copperleaf::fuzz {
namespace {

constexpr auto public_key = "untrusted comment: fuzzing\nRWQcBP+ee4kAieeTxud6iSwLI4YCpNDG2uw8qfq7Lg8fnwT6qVrKik0E\n";
constexpr auto signed_content = "the package";

std::string encode_base64(std::string_view bytes) {
    std::vector<char> text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL));
    return sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                             bytes.size(), sodium_base64_VARIANT_ORIGINAL);
}

}  // namespace

/// However the file is bent, it vouches for nothing but what was signed.
void check(std::string_view input) {
    const auto comment = verify_minisign(signed_content, input, public_key);
    REQUIRE(!comment || *comment == "version:1.0.0");

    const auto verifies = [signature = encode_base64(input)](std::string_view content, const Version& version) {
        return verify_package(content, {.version = version, .signature = signature}, public_key).has_value();
    };
    REQUIRE(verifies(signed_content, {.major = 1}) == comment.has_value());
    REQUIRE(!verifies(signed_content, {.major = 2}));
    REQUIRE(!verifies("another package", {.major = 1}));

    if (const auto bytes = decode_base64(input)) {
        std::string written(input);
        std::erase_if(written, [](char c) { return c == '\r' || c == '\n'; });
        REQUIRE(encode_base64(*bytes) == written);
    }
}

}  // namespace copperleaf::fuzz
