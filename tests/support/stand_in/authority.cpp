/*
 * Makes short-lived TLS identities with OpenSSL: a self-signed authority and the server
 * certificates it signs. Both take the same path: a fresh P-256 key, an unsigned certificate, its
 * extension, and last the signature, because that covers all the rest. A client that trusts the
 * authority's PEM text can then verify a server that uses a context from `issue`.
 */
#include "support/stand_in/authority.hpp"

#include <stdexcept>

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace copperleaf::test {
namespace {

void require(bool succeeded) {
    if (!succeeded) {
        throw std::runtime_error("OpenSSL could not make a test certificate");
    }
}

std::shared_ptr<EVP_PKEY> new_key() {
    std::shared_ptr<EVP_PKEY> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    require(key != nullptr);
    return key;
}

/// Not yet signed, and valid from a day ago to a day from now.
std::shared_ptr<X509> new_certificate(const std::string& name, EVP_PKEY& key) {
    constexpr long day = 86'400;
    constexpr int whole_text = -1;
    std::shared_ptr<X509> certificate(X509_new(), X509_free);
    X509_set_version(certificate.get(), X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -day);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), day);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate.get()), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(name.c_str()), whole_text, -1, 0);
    // The certificate takes its own reference to the key, so neither depends on the other's
    // lifetime.
    X509_set_pubkey(certificate.get(), &key);
    return certificate;
}

void add_extension(X509& certificate, int id, const std::string& value) {
    const std::shared_ptr<X509_EXTENSION> extension(X509V3_EXT_conf_nid(nullptr, nullptr, id, value.c_str()),
                                                    X509_EXTENSION_free);
    // `X509_add_ext` appends a copy, so the local extension is still freed here.
    require(extension != nullptr && X509_add_ext(&certificate, extension.get(), -1) == 1);
}

void sign(X509& certificate, const X509& issuer, EVP_PKEY& issuer_key) {
    X509_set_issuer_name(&certificate, X509_get_subject_name(&issuer));
    // The result is the signature's size, or 0 on failure, hence `> 0` rather than `== 1`.
    require(X509_sign(&certificate, &issuer_key, EVP_sha256()) > 0);
}

}  // namespace

// `key_` must be declared before `certificate_`, which is built from it. The certificate is its
// own issuer, and without CA:TRUE clients would reject what it signs.
CertificateAuthority::CertificateAuthority(const std::string& name)
    : key_(new_key()), certificate_(new_certificate(name, *key_)) {
    add_extension(*certificate_, NID_basic_constraints, "critical,CA:TRUE");
    sign(*certificate_, *certificate_, *key_);
}

std::string CertificateAuthority::certificate_pem() const {
    const std::shared_ptr<BIO> memory(BIO_new(BIO_s_mem()), BIO_free);
    require(PEM_write_bio_X509(memory.get(), certificate_.get()) == 1);
    char* text = nullptr;
    const auto size = BIO_get_mem_data(memory.get(), &text);
    // The text belongs to the BIO and has no terminating null, so it is copied by size.
    return {text, static_cast<std::size_t>(size)};
}

TlsContext CertificateAuthority::issue(const std::string& alternative_names) const {
    const auto key = new_key();
    const auto certificate = new_certificate("Stand-in server", *key);
    add_extension(*certificate, NID_subject_alt_name, alternative_names);
    sign(*certificate, *certificate_, *key_);

    TlsContext context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    // The context keeps its own references, so the local key and certificate may go.
    require(SSL_CTX_use_certificate(context.get(), certificate.get()) == 1 &&
            SSL_CTX_use_PrivateKey(context.get(), key.get()) == 1);
    return context;
}

}  // namespace copperleaf::test
