#include "platform/linux/page_host.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "base/text.hpp"

namespace copperleaf {
namespace {

constexpr auto* page_origin = "app://localhost";

constexpr auto* bridge_script = R"js(
    window.copperleaf = Object.freeze({
        async invoke(command, args = {}) {
            const body = JSON.stringify({ command, args });
            const answer = await (await fetch("ipc://localhost/", { method: "POST", body })).json();
            if ("error" in answer) throw answer.error;
            return answer.result;
        },
    });
)js";

struct Header {
    const char* name;
    const char* value;
};

void finish(WebKitURISchemeRequest* request, const char* media_type, std::string_view body, Header header) {
    const glib::Owned<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(glib::stream_of(body).get(), std::ssize(body)));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", media_type);
    soup_message_headers_append(headers, header.name, header.value);
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes them over
    webkit_uri_scheme_response_set_content_type(response.get(), media_type);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void refuse(WebKitURISchemeRequest* request) {
    const glib::Owned<GError, g_error_free> error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

bool comes_from_page(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    return headers != nullptr && g_strcmp0(soup_message_headers_get_one(headers, "Origin"), page_origin) == 0;
}

Result<std::string> read_body(WebKitURISchemeRequest* request) {
    const glib::Owned<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
    std::string text;
    std::array<char, 16'384> buffer{};
    glib::ErrorSlot error;
    while (body) {
        const auto count = g_input_stream_read(body.get(), buffer.data(), buffer.size(), nullptr, error.out());
        if (count <= 0) {
            break;
        }
        text.append(buffer.data(), static_cast<std::size_t>(count));
    }
    TRY(error.result());
    return text;
}

Result<PageCall> read_call(WebKitURISchemeRequest* request) {
    TRY_ASSIGN(const auto body, read_body(request));
    TRY_ASSIGN(auto document, parse_json(body));
    PageCall call;
    const json::value* args = nullptr;
    TRY(read_members(document, {required_member("command", call.command), required_member("args", args)}));
    call.args = *args;
    return call;
}

std::string answer_text(Result<json::value> answer) {
    json::object envelope;
    if (answer) {
        envelope["result"] = *std::move(answer);
    } else {
        envelope["error"] = answer.error().message;
    }
    return json::serialize(envelope);
}

void install_bridge(WebKitWebView* view) {
    const glib::Owned<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(bridge_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script.get());
}

std::string_view target_without_fragment(WebKitPolicyDecision* decision) {
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    auto* request =
        webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(navigation));
    return split(webkit_uri_request_get_uri(request), '#').front();
}

bool stays_at(std::string_view address, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        return target_without_fragment(decision) == address;
    }
    return type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE;  // to a navigation that was allowed
}

/// Refuses new windows, and every address but `address`.
void confine_to(WebKitWebView* view, const std::string& address) {
    const auto decide = [address](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
        if (stays_at(address, decision, type)) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return GDK_EVENT_STOP;
    };
    glib::connect(view, "decide-policy", decide);
}

}  // namespace

PageHost::PageHost(const Page& page, std::function<void(PageCall)> on_call)
    : page_(page), on_call_(std::move(on_call)) {}

void PageHost::load_into(WebKitWebView* view) {
    register_scheme<&PageHost::serve_asset>(webkit_web_view_get_context(view), "app");
    register_scheme<&PageHost::serve_call>(webkit_web_view_get_context(view), "ipc");
    install_bridge(view);
    const auto address = page_origin + page_.start_path;
    confine_to(view, address);
    webkit_web_view_load_uri(view, address.c_str());
}

template <void (PageHost::*serve)(PageHost::Request*)>
void PageHost::register_scheme(WebKitWebContext* context, const char* scheme) {
    const auto callback = [](Request* request, gpointer host) { (static_cast<PageHost*>(host)->*serve)(request); };
    webkit_web_context_register_uri_scheme(context, scheme, callback, this, nullptr);
    // Only a secure context may use the clipboard, and it may fetch from nothing less.
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), scheme);
}

void PageHost::serve_asset(Request* request) {
    const std::string_view path = webkit_uri_scheme_request_get_path(request);
    const auto asset = std::ranges::find(page_.assets, path, &Asset::path);
    if (asset == page_.assets.end()) {
        refuse(request);
        return;
    }
    finish(request, asset->media_type.c_str(), asset->content,
           {"Content-Security-Policy", page_.security_policy.c_str()});
}

void PageHost::serve_call(Request* request) {
    if (!comes_from_page(request)) {
        refuse(request);
        return;
    }
    auto respond = responder_for(request);
    auto call = read_call(request);
    if (!call) {
        respond(Failure(call.error()));
        return;
    }
    call->respond = std::move(respond);
    on_call_(*std::move(call));
}

Responder PageHost::responder_for(Request* request) {
    const auto number = ++calls_made_;
    open_calls_->emplace(number, glib::retain(request));
    return [calls = std::weak_ptr(open_calls_), number](Result<json::value> answer) {
        glib::post_to_main_thread([calls, number, text = answer_text(std::move(answer))] {
            if (const auto open_calls = calls.lock()) {
                const auto call = open_calls->extract(number);
                finish(call.mapped().get(), "application/json", text, {"Access-Control-Allow-Origin", page_origin});
            }
        });
    };
}

}  // namespace copperleaf
