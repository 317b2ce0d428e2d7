#include "updates/package.hpp"

#include "base/text.hpp"
#include "updates/minisign.hpp"

namespace copperleaf {
namespace {

/// A trusted comment is tab-separated fields, one of them "version:X".
Result<Version> signed_version(std::string_view trusted_comment) {
    for (auto field : split(trusted_comment, '\t')) {
        if (consume_prefix(field, "version:")) {
            return parse_server_version(field);
        }
    }
    return fail("the signature names no version");
}

}  // namespace

Result<void> verify_package(std::string_view bytes, const Release& release, std::string_view public_key) {
    const auto key_file = decode_base64(public_key).value_or(std::string(public_key));
    TRY_ASSIGN(const auto signature_file, decode_base64(release.signature));
    TRY_ASSIGN(const auto trusted_comment, verify_minisign(bytes, signature_file, key_file));
    TRY_ASSIGN(const auto version, signed_version(trusted_comment));
    if (version != release.version) {
        return fail("the signature is for another version");
    }
    return {};
}

Result<StagedPackage> stage_update_package(std::string_view bytes) {
    TRY_ASSIGN(auto package, StagedPackage::create());
    TRY(package.file().write_all(bytes));
    TRY(package.file().sync());
    return package;
}

Result<void> install_staged_update(HeldUpdate update, std::string_view public_key, Installer& installer) {
    TRY_ASSIGN(const auto bytes, update.package.value().file().read_all());
    TRY(verify_package(bytes, update.release, public_key));
    return installer.install(bytes);
}

}  // namespace copperleaf
