#pragma once

#include <span>
#include <string>

#include "config/app_config.hpp"
#include "server/http_client.hpp"

// The collector API, described in docs/server-api.md. Nothing is retried here, and no message ever
// holds the token or anything that the server wrote.

namespace copperleaf {

/// Sends the token with every request, so it is only ever pointed at addresses below `base`.
struct CollectorClient {
    Url base;
    HttpClient transport;
};

Result<CollectorClient> collector_client(const AppConfig& config);

/// Fails with what a refusing status means for the user.
Result<void> check_collector_status(const HttpAnswer& answer);

/// The server identity: the name of the token's account on this server, in every `server_` table.
Result<std::string> fetch_catalog(CollectorClient& client);

/// Everything that leaves the machine about one prompt.
struct UploadItem {
    std::string id;
    std::string fingerprint;
    std::string project;
    std::string session_id;
    std::string session_title;
    std::string timestamp;
    std::string content;
    std::string source;
    std::string tracking_kind;
};

/// The server has the prompt now, or the user has withdrawn it there.
enum class UploadReceipt { accepted, withdrawn };

Result<UploadReceipt> post_prompts(CollectorClient& client, const UploadItem& item);

/// Whether a prompt that the server holds is tracked as part of a project or of a conversation.
struct MetadataItem {
    std::string id;
    std::string fingerprint;
    std::string tracking_kind;
};

/// Succeeds only if the server confirms every item.
Result<void> post_metadata(CollectorClient& client, std::span<const MetadataItem> items);

}  // namespace copperleaf
