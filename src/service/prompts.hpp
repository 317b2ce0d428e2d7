#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "service/service.hpp"
#include "store/status_view.hpp"

// Reviewing the tracked prompts. Reading takes no busy flag, and answers during a scan or upload.

namespace copperleaf {

/// An empty text filters nothing.
struct PromptQuery {
    std::string project;
    std::string session_id;
    std::string status;
    std::string search;      ///< a plain piece of the title or the text; A to Z match in either case
    std::uint32_t page = 0;  ///< counted from 1, and moved into range
};

Result<void> from_json(const json::value& value, PromptQuery& query);

/// How many tracked prompts have each status, whatever the query.
struct StatusSummary {
    std::uint64_t withdrawn = 0;
    std::uint64_t pending = 0;
    std::uint64_t excluded = 0;
    std::uint64_t uploaded = 0;
    std::uint64_t duplicate = 0;
    std::uint64_t uncertain = 0;
};

struct PromptPage {
    static constexpr std::uint64_t page_size = 40;

    std::vector<PromptItem> items;  ///< newest first
    std::uint64_t total = 0;        ///< of the prompts that match the query
    std::uint64_t page = 1;
    StatusSummary summary;
};

Result<PromptPage> list_prompts(const Service& service, PromptQuery query);

struct PromptDetail {
    PromptItem item;
    std::string content;
};

Result<PromptDetail> prompt_detail(const Service& service, std::string_view id);

/// A detail whose `content` is one page of the text.
struct PromptDetailPage {
    static constexpr std::uint64_t page_size = 65'536;  ///< in characters

    PromptDetail detail;
    std::uint64_t page = 1;
    std::uint64_t total_pages = 1;
};

Result<PromptDetailPage> prompt_detail_page(const Service& service, std::string_view id, std::uint64_t page);

/// Keeps prompts from being uploaded, or restores them. If one was withdrawn, none changes.
Result<void> set_excluded(Service& service, std::span<const std::string> ids, bool excluded);

}  // namespace copperleaf
