#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include <webkit2/webkit2.h>

#include "platform/linux/glib.hpp"
#include "platform/window.hpp"

namespace copperleaf {

/// Plays the server for one web view. The page's files come from the scheme `app:`, and its calls
/// are POST requests to the scheme `ipc:`, so arguments and answers only ever cross as JSON bodies.
class PageHost {
public:
    /// `page` must outlive the object.
    PageHost(const Page& page, std::function<void(PageCall)> on_call);
    PageHost(const PageHost&) = delete;
    PageHost& operator=(const PageHost&) = delete;

    /// Serves `view`, which must be the only one of its context and be destroyed before this object.
    void load_into(WebKitWebView* view);

private:
    using Request = WebKitURISchemeRequest;
    using OpenCalls = std::map<std::uint64_t, glib::Owned<Request>>;

    template <void (PageHost::*serve)(Request*)>
    void register_scheme(WebKitWebContext* context, const char* scheme);

    void serve_asset(Request* request);
    void serve_call(Request* request);
    Responder responder_for(Request* request);

    const Page& page_;
    std::function<void(PageCall)> on_call_;

    // Responders travel to other threads and may outlive the view, so they only hold a number.
    std::shared_ptr<OpenCalls> open_calls_ = std::make_shared<OpenCalls>();
    std::uint64_t calls_made_ = 0;
};

}  // namespace copperleaf
