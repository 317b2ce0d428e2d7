#include "base/url_host.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <arpa/inet.h>
#include <fmt/format.h>
#include <unicode/idna.h>

#include "base/ascii.hpp"
#include "base/percent_encoding.hpp"
#include "base/text.hpp"

namespace copperleaf {
namespace {

using namespace std::string_view_literals;

constexpr auto forbidden_in_host = "\0\t\n\r #/:<>?@[\\]^|"sv;

std::optional<std::string> parse_ipv6(std::string_view bracketed) {
    if (!bracketed.ends_with(']') || !std::ranges::all_of(bracketed, is_ascii_visible)) {
        return std::nullopt;
    }
    std::array<std::uint16_t, 8> groups{};
    if (::inet_pton(AF_INET6, std::string(bracketed.substr(1, bracketed.size() - 2)).c_str(), groups.data()) != 1) {
        return std::nullopt;
    }
    std::ranges::transform(groups, groups.begin(), [](std::uint16_t group) { return ntohs(group); });

    // The first longest run of two or more zeros is left out. `inet_ntop` would write some addresses
    // with a dotted tail, which URLs never do.
    for (auto run = std::ssize(groups); run >= 2; --run) {
        if (const auto* zeros = std::search_n(groups.cbegin(), groups.cend(), run, 0); zeros != groups.cend()) {
            return fmt::format("[{:x}::{:x}]", fmt::join(groups.cbegin(), zeros, ":"),
                               fmt::join(zeros + run, groups.cend(), ":"));
        }
    }
    return fmt::format("[{:x}]", fmt::join(groups, ":"));
}

/// One trailing dot is not a label.
std::vector<std::string_view> split_labels(std::string_view domain) {
    if (domain.ends_with('.')) {
        domain.remove_suffix(1);
    }
    return split(domain, '.');
}

bool looks_like_number(std::string_view label) {
    if (consume_prefix(label, "0x")) {
        return std::ranges::all_of(label, is_ascii_hex_digit);
    }
    return !label.empty() && std::ranges::all_of(label, is_ascii_digit);
}

std::optional<std::uint32_t> parse_ipv4_number(std::string_view label) {
    if (consume_prefix(label, "0x")) {
        return label.empty() ? 0 : parse_integer<std::uint32_t>(label, 16);
    }
    return parse_integer<std::uint32_t>(label, label.starts_with('0') ? 8 : 10);
}

/// Every number but the last is one byte; the last fills the bytes that remain.
std::optional<std::string> parse_ipv4(std::span<const std::string_view> labels) {
    if (labels.size() > 4) {
        return std::nullopt;
    }
    std::uint64_t address = 0;
    for (std::size_t index = 0; index < labels.size(); ++index) {
        const std::size_t bits = index + 1 < labels.size() ? 8 : 8 * (4 - index);
        const auto number = parse_ipv4_number(labels[index]);
        if (!number || std::uint64_t{*number} >> bits != 0) {
            return std::nullopt;
        }
        address = address << bits | *number;
    }
    return fmt::format("{}.{}.{}.{}", address >> 24, address >> 16 & 0xFF, address >> 8 & 0xFF, address & 0xFF);
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    // URLs check neither hyphens nor DNS lengths.
    constexpr std::uint32_t tolerated = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                        UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                        UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::IDNA> idna(icu::IDNA::createUTS46Instance(
        UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, status));
    if (!idna) {
        return std::nullopt;
    }
    std::string ascii;
    icu::StringByteSink sink(&ascii);
    icu::IDNAInfo info;
    idna->nameToASCII_UTF8(domain, sink, info, status);
    if (U_FAILURE(status) != 0 || (info.getErrors() & ~tolerated) != 0) {
        return std::nullopt;
    }
    return ascii;
}

}  // namespace

std::optional<std::string> parse_host(std::string_view text) {
    if (text.starts_with('[')) {
        return parse_ipv6(text);
    }
    auto domain = domain_to_ascii(percent_decode(text));
    const auto allowed = [](char c) { return is_ascii_visible(c) && c != '%' && !is_one_of(c, forbidden_in_host); };
    if (!domain || domain->empty() || !std::ranges::all_of(*domain, allowed)) {
        return std::nullopt;
    }
    if (const auto labels = split_labels(*domain); looks_like_number(labels.back())) {
        return parse_ipv4(labels);
    }
    return domain;
}

std::optional<std::string> parse_opaque_host(std::string_view text) {
    if (text.starts_with('[')) {
        return parse_ipv6(text);
    }
    if (text.find_first_of(forbidden_in_host) != std::string_view::npos) {
        return std::nullopt;
    }
    return percent_encode(text, "");
}

}  // namespace copperleaf
