/*
 * Signs a short text with a throwaway minisign key and checks which signatures verify_package
 * accepts and which error it gives for the others. Both tests go through verdict, which fixes the
 * expected version at 9000.0.0, the one that Signer's default trusted comment names. Altered
 * signature files come from a sed script that runs before the file is base64-encoded.
 */
#include "updates/package.hpp"

#include "updates/release_tools.hpp"

namespace copperleaf::test {
namespace {

constexpr auto bytes = "the package";

std::string verdict(std::string_view content, const std::string& signature, const std::string& public_key) {
    return error_of(verify_package(content, {.version = {.major = 9000}, .signature = signature}, public_key));
}

TEST(PackageSignature, BothAlgorithmsVouchForExactlyTheSignedBytes) {
    const Signer signer;
    // The -l flag selects minisign's legacy format, which signs the content itself instead of its
    // hash.
    for (const auto* flags : {"", "-l"}) {
        SCOPED_TRACE(flags);
        const auto signature = signer.sign(bytes, {.flags = flags});
        EXPECT_EQ(verdict(bytes, signature, signer.public_key()), no_error);
        EXPECT_EQ(verdict(bytes, signature, signer.public_key_file()), no_error);
        EXPECT_EQ(verdict("the pAckage", signature, signer.public_key()), "wrong signature");
        // A signature made with a different key gets its own message, distinct from altered
        // content.
        EXPECT_EQ(verdict(bytes, signature, std::string(product::update_public_key)), "signed with another key");
        EXPECT_NE(verdict(bytes, signature, ""), no_error);
    }
}

TEST(PackageSignature, JudgesEveryLineOfTheSignatureFile) {
    const Signer signer;
    const std::vector<std::pair<Signer::Options, std::string>> cases{
        {{.trusted_comment = "version:v9000.0.0"}, no_error},
        {{.edit = "1s/$/ edited/"}, no_error},
        {{.edit = "s/$/\\r/"}, no_error},
        {{.trusted_comment = "version:9000.0.0-rc.1"}, "the signature is for another version"},
        {{.trusted_comment = "file:version:9000.0.0"}, "the signature names no version"},
        {{.trusted_comment = "file:a version:9000.0.0"}, "the signature names no version"},
        {{.edit = "3s/timestamp:1/timestamp:2/"}, "wrong signature"},
        {{.edit = "3s/^trusted/untrusted/"}, "no trusted comment"},
        {{.edit = "2s/^RU/RA/"}, "unknown signature algorithm"},
        {{.edit = "2s/^....//"}, "a line has the wrong length"},
        {{.edit = "2s/^./!/"}, "invalid base64"},
        {{.edit = R"(2s/^./\xEE/)"}, "invalid base64"},
        {{.edit = "4d"}, "a line has the wrong length"},
        {{.edit = "3,4d"}, "a line is missing"},
    };
    for (const auto& [options, expected] : cases) {
        EXPECT_EQ(verdict(bytes, signer.sign(bytes, options), signer.public_key()), expected)
            << options.trusted_comment << " " << options.edit;
    }
}

}  // namespace
}  // namespace copperleaf::test
