#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/files.hpp"
#include "base/json.hpp"

namespace copperleaf {

/// One line of a session file, with its line feed. Codex writes whole files and images into a line,
/// so a long one is kept in a temporary file instead of memory.
class SessionLine {
public:
    static constexpr std::size_t max_bytes_in_memory = 65'536;

    Result<void> append(std::string_view piece);

    std::uint64_t size() const { return size_; }

    /// False for a line that Codex is still writing, and for the empty one at the end of a file.
    bool complete() const { return complete_; }

    /// Holds only JSON's white space, as a line does whose text was deleted.
    bool blank() const { return blank_; }

    /// The bytes of a line that is short enough to be in memory.
    std::optional<std::string_view> in_memory() const;

    /// Reads the line from its start. The line must outlive the result.
    TextPieces pieces() const;

private:
    std::string bytes_;
    std::optional<File> overflow_;
    std::uint64_t size_ = 0;
    bool complete_ = false;
    bool blank_ = true;
};

/// Reads the lines between two offsets of a file, which must outlive it.
class LineReader {
public:
    static constexpr std::size_t buffer_bytes = 8192;

    LineReader(const File& file, std::uint64_t begin, std::uint64_t end) : file_(file), offset_(begin), end_(end) {}
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    Result<SessionLine> next_session_line();

    /// The next line that holds more than white space, past the complete blank lines before it, and where it
    /// begins. Where only blank lines are left, the last one, which is not complete.
    struct PlacedLine {
        SessionLine line;
        std::uint64_t offset = 0;
    };
    Result<PlacedLine> next_line_past_blank_ones();

private:
    Result<void> refill();

    const File& file_;
    std::uint64_t offset_;
    std::uint64_t end_;
    std::array<char, buffer_bytes> buffer_{};
    std::string_view unread_;
};

}  // namespace copperleaf
