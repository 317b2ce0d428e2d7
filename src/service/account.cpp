#include "service/account.hpp"

#include "config/normalize.hpp"
#include "store/status_view.hpp"
#include "store/targets.hpp"

namespace copperleaf {
namespace {

constexpr std::size_t max_prompt_id_bytes = 1024;

constexpr auto select_remote_id = R"(
    SELECT coalesce(
        (SELECT remote_id FROM server_origins o WHERE o.identity=a.identity AND o.fingerprint=p.fingerprint),
        (SELECT id FROM server_receipts r WHERE r.identity=a.identity AND r.fingerprint=p.fingerprint)) AS remote_id
    FROM prompts p, active_target a WHERE p.id=?1 AND remote_id IS NOT NULL)";

Result<Url> withdrawal_address(const Service& service, std::string_view id) {
    TRY_ASSIGN(auto store, service.open_store());
    TRY(prepare_scope_tables(store.db, store.config, service.now()));
    TRY_ASSIGN(const auto remote_id, store.db.query(select_remote_id, id).first<std::string>());
    if (!remote_id) {
        return fail("这条记录没有当前账号的上传回执，请先检查服务端连接");
    }
    TRY_ASSIGN(auto address, normalize_server_url(store.config.server_url));
    address.fragment = "mine?withdraw=" + form_urlencode(*remote_id);
    return address;
}

}  // namespace

Result<Account> connect_account(OpenStore& store) {
    TRY_ASSIGN(auto client, collector_client(store.config));
    TRY_ASSIGN(auto identity, fetch_catalog(client));
    TRY(bind_target(store.db, store.config, identity));
    TRY_ASSIGN(const auto withdrawals, sync_withdrawals(store.db, client, identity));
    return Account{std::move(client), std::move(identity), withdrawals};
}

Result<ServerCheck> check_server(Service& service) {
    TRY_ASSIGN(const auto busy, service.unlock_and_begin_busy());
    TRY_ASSIGN(auto store, service.open_store_with_token(busy));
    TRY_ASSIGN(const auto account, connect_account(store));
    return ServerCheck{
        .message = account.withdrawals == WithdrawalSync::synced
                       ? "服务端连接成功，已同步撤回状态；尚未上传正文"
                       : "服务端连接成功，但暂不支持撤回状态同步；尚未上传正文",
        .server_url = store.config.server_url,
    };
}

Result<void> open_document(const Service& service, Opener& opener) {
    TRY_ASSIGN(const auto store, service.open_store());
    TRY_ASSIGN(const auto address, normalize_server_url(store.config.server_url));
    return or_message(opener.open(address), "无法打开服务端工作台");
}

Result<void> open_withdrawal(const Service& service, Opener& opener, std::string_view id) {
    if (id.empty() || id.size() > max_prompt_id_bytes) {
        return fail("提示词 ID 无效");
    }
    TRY_ASSIGN(const auto address, withdrawal_address(service, id));
    return or_message(opener.open(address), "无法打开网站撤回入口");
}

}  // namespace copperleaf
