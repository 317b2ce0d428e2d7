#include "service/service.hpp"

#include "store/config_storage.hpp"
#include "store/database.hpp"

namespace copperleaf {

Result<OpenStore> Service::open_store() const {
    TRY_ASSIGN(auto db, open_database(db_path_));
    TRY_ASSIGN(auto config, load_config(db, credentials_));
    return OpenStore{std::move(db), std::move(config)};
}

Result<BusyGuard> Service::try_begin_busy() {
    if (busy_.exchange(true)) {
        return fail("正在扫描、上传或安装更新，请稍后重试");
    }
    return BusyGuard(busy_);
}

void Service::set_status_message(std::string message) {
    const std::scoped_lock lock(mutex_);
    status_message_ = std::move(message);
}

std::string Service::read_status_message() const {
    const std::scoped_lock lock(mutex_);
    return status_message_;
}

void Service::set_cached_policy(std::string text) {
    const std::scoped_lock lock(mutex_);
    cached_policy_ = std::move(text);
}

std::optional<std::string> Service::cached_policy() const {
    const std::scoped_lock lock(mutex_);
    return cached_policy_;
}

}  // namespace copperleaf
