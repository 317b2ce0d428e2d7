#include "platform/linux/secret_store.hpp"

#include <mutex>
#include <utility>

#include <libsecret/secret.h>

#include "base/files.hpp"
#include "platform/linux/glib.hpp"

namespace copperleaf {
namespace {

using Attributes = glib::Owned<GHashTable, g_hash_table_unref>;
using Secret = glib::Owned<SecretValue, secret_value_unref>;

constexpr auto* application_key = "application";
constexpr auto* folder_key = "data-folder";

const SecretSchema schema{
    .name = "org.freedesktop.Secret.Generic",
    .flags = SECRET_SCHEMA_DONT_MATCH_NAME,
    .attributes = {{application_key, SECRET_SCHEMA_ATTRIBUTE_STRING}, {folder_key, SECRET_SCHEMA_ATTRIBUTE_STRING}},
};

Failure fail_locked() {
    return fail("系统密钥环已锁定，请解锁后重试");
}

Result<void> check(const glib::ErrorSlot& error) {
    if (g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED) != 0) {
        return fail_locked();
    }
    if (error.get() != nullptr) {
        return fail("系统密钥环操作失败：{}", error.get()->message);
    }
    return {};
}

Result<glib::Owned<SecretService>> connect_to_service() {
    glib::ErrorSlot error;
    glib::Owned<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
    TRY(or_message(error.result(), "无法连接系统密钥环，请安装并启动 gnome-keyring 或其他 Secret Service 服务后重试"));
    return service;
}

/// Some services hide the entries of a locked keyring, so finding none there proves nothing.
Result<void> require_default_keyring_unlocked(SecretService* service) {
    glib::ErrorSlot error;
    const glib::Owned<SecretCollection> keyring(secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out()));
    TRY(check(error));
    if (keyring && secret_collection_get_locked(keyring.get()) != 0) {
        return fail_locked();
    }
    return {};
}

Result<std::string> load_token(SecretItem* entry) {
    glib::ErrorSlot error;
    secret_item_load_secret_sync(entry, nullptr, error.out());
    TRY(check(error));
    const Secret secret(secret_item_get_secret(entry));
    gsize size = 0;
    const char* bytes = secret_value_get(secret.get(), &size);
    return std::string(bytes, size);
}

class SecretStore final : public CredentialStore {
public:
    SecretStore(AppIdentity identity, fs::path data_folder)
        : identity_(std::move(identity)), data_folder_(std::move(data_folder)) {}

    Result<std::optional<std::string>> read() override {
        const std::scoped_lock lock(mutex_);
        TRY_ASSIGN(const auto service, connect_to_service());
        TRY_ASSIGN(const auto entry, find_entry(service.get()));
        if (!entry) {
            TRY(require_default_keyring_unlocked(service.get()));
            return std::nullopt;
        }
        return load_token(entry.get());
    }

    Result<void> write(const std::string& token) override {
        const std::scoped_lock lock(mutex_);
        TRY_ASSIGN(const auto service, connect_to_service());
        const Secret secret(secret_value_new(token.data(), std::ssize(token), "text/plain"));
        const auto label = fmt::format("{} ({})", identity_.name, folder_name());
        glib::ErrorSlot error;
        const bool stored =
            secret_service_store_sync(service.get(), &schema, attributes().get(), SECRET_COLLECTION_DEFAULT,
                                      label.c_str(), secret.get(), nullptr, error.out()) != 0;
        TRY(check(error));
        return stored ? Result<void>() : fail_locked();
    }

    Result<void> remove() override {
        const std::scoped_lock lock(mutex_);
        TRY_ASSIGN(const auto service, connect_to_service());
        TRY_ASSIGN(const auto entry, find_entry(service.get()));
        glib::ErrorSlot error;
        if (entry) {
            secret_item_delete_sync(entry.get(), nullptr, error.out());
        }
        return check(error);
    }

private:
    std::string folder_name() const {
        return canonical_path_text(data_folder_.native()).value_or(path_text(data_folder_));
    }

    Attributes attributes() const {
        return Attributes(secret_attributes_build(&schema, application_key, identity_.identifier.c_str(), folder_key,
                                                  folder_name().c_str(), nullptr));
    }

    /// Null when there is no entry. The user is asked to unlock one that is locked. libsecret's own
    /// look-up won't do: it answers "none" when that request is dismissed.
    Result<glib::Owned<SecretItem>> find_entry(SecretService* service) const {
        glib::ErrorSlot error;
        const glib::Owned<GList, g_list_free> first_match(secret_service_search_sync(
            service, &schema, attributes().get(), SECRET_SEARCH_UNLOCK, nullptr, error.out()));
        TRY(check(error));
        return glib::Owned<SecretItem>(first_match ? SECRET_ITEM(first_match->data) : nullptr);
    }

    AppIdentity identity_;
    fs::path data_folder_;
    std::mutex mutex_;  ///< one call at a time, so the user never faces several unlock requests at once
};

}  // namespace

std::unique_ptr<CredentialStore> create_secret_store(const AppIdentity& identity, fs::path data_folder) {
    return std::make_unique<SecretStore>(identity, std::move(data_folder));
}

}  // namespace copperleaf
