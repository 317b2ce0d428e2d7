#include "server/collector.hpp"

#include <algorithm>
#include <array>

#include <boost/json/serializer.hpp>

#include "base/ascii.hpp"
#include "base/digest.hpp"
#include "base/uuid.hpp"
#include "config/normalize.hpp"
#include "config/product.hpp"
#include "config/validation.hpp"
#include "server/json_answer.hpp"

namespace copperleaf {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t max_receipt_bytes = 16'384;

std::string refusal_message(int status) {
    switch (status) {
        case 400:
        case 413:
        case 422:
            return "服务端拒绝了记录，请检查服务端版本和输入格式；本机记录已保留";
        case 401:
        case 403:
            return "个人采集密钥无效、已重置或账号已停用，请更新本人密钥";
        case 426:
            return "服务端要求升级采集器，请在软件更新中检查并安装新版；本机记录已保留";
        case 429:
            return "服务端正在限流，请稍后重试";
        default:
            return status / 100 == 3 ? "服务端要求重定向，已停止；请填写最终 HTTPS 地址"
                                     : "服务端暂时无法处理请求，本机记录已保留";
    }
}

/// The members of the server's receipt. JSON that is no object has none, and so confirms nothing.
Result<json::object> post_for_receipt(CollectorClient& client, std::string_view path, RequestBody body,
                                      const CallMessages& messages) {
    const HttpRequest request{
        .url = client.base.join(path), .body = std::move(body), .max_answer_bytes = max_receipt_bytes};
    TRY_ASSIGN(const auto answer, or_message(client.transport.send(request), messages.no_answer));
    TRY(check_collector_status(answer));
    TRY_ASSIGN(const auto receipt, read_json_answer(answer, messages));
    return receipt.is_object() ? receipt.get_object() : json::object();
}

struct MetadataReceipt {
    bool ok = false;
    std::uint64_t updated = 0;
};

Result<void> from_json(const json::value& value, MetadataReceipt& receipt) {
    return read_members(value, {required_member("ok", receipt.ok), required_member("updated", receipt.updated)});
}

json::value to_json(const UploadItem& item) {
    return json::object{
        {"id", item.id},
        {"fingerprint", item.fingerprint},
        {"project", item.project},
        {"session_id", item.session_id},
        {"session_title", item.session_title},
        {"timestamp", item.timestamp},
        {"content", item.content},
        {"source", item.source},
        {"tracking_kind", item.tracking_kind},
    };
}

/// Returns how many bytes that took.
Result<std::uint64_t> write_json(File& file, const json::value& value) {
    json::serializer serializer;
    serializer.reset(&value);
    std::array<char, 16'384> buffer{};
    std::uint64_t size = 0;
    while (!serializer.done()) {
        const std::string_view piece = serializer.read(buffer.data(), buffer.size());
        TRY(file.write_all(piece));
        size += piece.size();
    }
    return size;
}

}  // namespace

Result<CollectorClient> collector_client(const AppConfig& config) {
    TRY_ASSIGN(auto base, normalize_server_url(config.server_url));
    const auto& token = config.collector_token;
    if (token.empty() || token.size() > max_token_bytes) {
        return fail("请先填写本人账号的采集密钥");
    }
    if (!std::ranges::all_of(token, is_ascii_visible)) {
        return fail("采集密钥包含无效字符");
    }
    HttpSettings settings{
        .connect_timeout = 10s,
        .total_timeout = 120s,
        .headers = {"Authorization: Bearer " + token,
                    fmt::format("User-Agent: {}/{}", product::name, product::version)},
    };
    TRY_ASSIGN(auto transport, or_message(HttpClient::create(std::move(settings)), "无法初始化 HTTPS 客户端"));
    return CollectorClient{std::move(base), std::move(transport)};
}

Result<void> check_collector_status(const HttpAnswer& answer) {
    if (!answer.succeeded()) {
        return fail(refusal_message(answer.status));
    }
    return {};
}

Result<std::string> fetch_catalog(CollectorClient& client) {
    const HttpRequest request{.url = client.base.join("api/collector/catalog"),
                              .body = RequestBody::of(R"({"projects":[],"conversations":[]})")};
    TRY_ASSIGN(const auto answer, or_message(client.transport.send(request), "无法连接服务端，请检查网址和网络"));
    TRY(check_collector_status(answer));
    const auto owner = normalize_uuid(answer.header("x-copperleaf-owner").value_or(""));
    if (!owner) {
        return fail("服务端未返回有效用户标识，请更新服务端");
    }
    return fingerprint_of({client.base.text(), *owner});
}

Result<UploadReceipt> post_prompts(CollectorClient& client, const UploadItem& item) {
    constexpr CallMessages messages{
        .no_answer = "未收到完整上传回执，记录已保留；重试按相同 ID 查重",
        .incomplete = "未收到完整上传回执，记录已保留",
        .too_large = "服务端回执过大，未标记成功",
        .invalid = "服务端回执格式无效，未标记成功",
    };
    // The body goes through a file so that a long prompt isn't held twice while it is being sent.
    TRY_ASSIGN(auto file, or_message(File::anonymous(), "无法创建临时上传文件"));
    TRY_ASSIGN(const auto size, or_message(write_json(file, to_json(item)), "无法准备上传记录"));
    const RequestBody body{size, std::bind_front(&File::read_at, &file)};

    TRY_ASSIGN(auto receipt, post_for_receipt(client, "api/collector/prompts", body, messages));
    // `accepted: false` confirms too: it is what a server says to a prompt it has already.
    if (!receipt["accepted"].is_bool()) {
        return fail("服务端未确认记录，未标记成功");
    }
    return receipt["withdrawn"] == json::value(true) ? UploadReceipt::withdrawn : UploadReceipt::accepted;
}

Result<void> post_metadata(CollectorClient& client, std::span<const MetadataItem> items) {
    constexpr CallMessages messages{
        .no_answer = "来源类型尚未收到回执，后续扫描会重试；未上传新正文",
        .incomplete = "来源类型回执不完整，未标记成功",
        .too_large = "来源类型回执过大，未标记成功",
        .invalid = "来源类型回执无效，未标记成功",
    };
    json::array list;
    for (const auto& item : items) {
        list.push_back({{"fingerprint", item.fingerprint}, {"id", item.id}, {"tracking_kind", item.tracking_kind}});
    }
    const auto text = json::serialize(json::object{{"items", std::move(list)}});

    TRY_ASSIGN(const auto answer, post_for_receipt(client, "api/collector/metadata", RequestBody::of(text), messages));
    if (MetadataReceipt receipt; !from_json(answer, receipt) || !receipt.ok || receipt.updated != items.size()) {
        return fail("服务端未完整确认来源类型，未标记成功");
    }
    return {};
}

}  // namespace copperleaf
