#pragma once

#include <memory>
#include <string>

#include <openssl/types.h>

namespace copperleaf::test {

using TlsContext = std::shared_ptr<SSL_CTX>;

/// A certificate authority whose key lives in memory only.
class CertificateAuthority {
public:
    explicit CertificateAuthority(const std::string& name);

    /// What a client must trust, as PEM.
    std::string certificate_pem() const;

    /// The server side of TLS, with a new certificate for names such as "DNS:localhost,IP:127.0.0.1".
    TlsContext issue(const std::string& alternative_names) const;

private:
    std::shared_ptr<EVP_PKEY> key_;
    std::shared_ptr<X509> certificate_;
};

}  // namespace copperleaf::test
