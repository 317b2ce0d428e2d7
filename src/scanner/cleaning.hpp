#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Codex puts context of its own into what it records as the user's messages. Some of it makes up a
// whole message; the content of its in-app browser is wrapped around a request that the user typed.

namespace copperleaf {

constexpr std::string_view browser_context_tag = "<in-app-browser-context";

/// Whether the whole text is context that the assistant added.
bool is_injected_context(std::string_view text);

/// Where the browser context block starts, if the text opens with one, or with a list of attached
/// images and then one.
std::optional<std::size_t> find_browser_context_start(std::string_view text);

/// The request after the browser context, or the whole text if it has none. None for a malformed
/// block, where the user's words can't be told from the page's.
std::optional<std::string_view> strip_browser_context(std::string_view text);

/// `strip_browser_context` for as long as that leaves a request, since one block may hide another.
std::optional<std::string_view> strip_all_browser_context(std::string_view text);

/// The words that the user typed: without the tags that Codex puts around each picture of a message,
/// and without browser context. It serves to compare texts; a stored prompt keeps its tags.
std::string typed_text(std::string_view text);

}  // namespace copperleaf
