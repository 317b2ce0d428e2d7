#include "scanner_json/session_line.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace copperleaf {

Result<void> SessionLine::append(std::string_view piece) {
    size_ += piece.size();
    complete_ = piece.ends_with('\n');
    blank_ = blank_ && piece.find_first_not_of(" \t\r\n") == std::string_view::npos;
    if (size_ <= max_bytes_in_memory) {
        bytes_ += piece;
        return {};
    }
    if (!overflow_) {
        TRY_ASSIGN(overflow_, File::anonymous());
        TRY(overflow_->write_all(std::exchange(bytes_, {})));
    }
    return overflow_->write_all(piece);
}

std::optional<std::string_view> SessionLine::in_memory() const {
    return overflow_ ? std::nullopt : std::optional<std::string_view>(bytes_);
}

TextPieces SessionLine::pieces() const {
    using Piece = Result<std::string_view>;
    if (!overflow_) {
        return [rest = std::string_view(bytes_)]() mutable -> Piece { return std::exchange(rest, {}); };
    }
    return [&file = *overflow_, offset = std::uint64_t{0},
            buffer = std::vector<char>(LineReader::buffer_bytes)]() mutable -> Piece {
        TRY_ASSIGN(const auto piece, file.read_at(offset, buffer));
        offset += piece.size();
        return piece;
    };
}

Result<SessionLine> LineReader::next_session_line() {
    SessionLine line;
    while (!line.complete()) {
        if (unread_.empty()) {
            TRY(refill());
        }
        if (unread_.empty()) {
            break;
        }
        const auto line_feed = unread_.find('\n');
        const auto piece = line_feed == std::string_view::npos ? unread_ : unread_.substr(0, line_feed + 1);
        TRY(line.append(piece));
        unread_.remove_prefix(piece.size());
    }
    return line;
}

Result<LineReader::PlacedLine> LineReader::next_line_past_blank_ones() {
    auto offset = offset_ - unread_.size();
    while (true) {
        TRY_ASSIGN(auto line, next_session_line());
        if (!line.blank() || !line.complete()) {
            return PlacedLine{std::move(line), offset};
        }
        offset += line.size();
    }
}

Result<void> LineReader::refill() {
    const auto wanted = std::min<std::uint64_t>(buffer_.size(), end_ - offset_);
    TRY_ASSIGN(unread_, file_.read_at(offset_, std::span(buffer_).first(wanted)));
    offset_ += unread_.size();
    return {};
}

}  // namespace copperleaf
