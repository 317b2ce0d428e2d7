#include "support/codex_home.hpp"

#include "support/results.hpp"
#include "support/temporary_folder.hpp"

namespace copperleaf::test {

std::string record_line(std::string_view type, const json::object& payload, Time time) {
    return json::serialize(json::object{{"timestamp", now_rfc3339(time)}, {"type", type}, {"payload", payload}}) + '\n';
}

std::string header_line(std::string_view session_id, std::string_view cwd, json::object more) {
    more.insert({{"id", session_id}, {"cwd", cwd}});
    return record_line("session_meta", more);
}

std::string event_line(std::string_view text, Time time, json::object more) {
    more.insert({{"type", "user_message"}, {"message", text}});
    return record_line("event_msg", more, time);
}

std::string response_line(std::string_view text, Time time, json::object more) {
    json::array content;
    content.emplace_back(json::object{{"type", "input_text"}, {"text", text}});
    more.insert({{"type", "message"}, {"role", "user"}, {"content", content}});
    return record_line("response_item", more, time);
}

std::string with_browser_context(std::string_view request) {
    return fmt::format("<in-app-browser-context url=\"x\">page</in-app-browser-context>\n## My request:\n{}", request);
}

std::string picture_response_line(std::string_view text, Time time) {
    const auto part = [](std::string_view words) { return json::object{{"type", "input_text"}, {"text", words}}; };
    const json::object picture{{"type", "input_image"}, {"image_url", "data:image/png;base64,AAAA"}};
    const json::array content{part("<image name=[Image #1]>"),
                              picture,
                              part("</image>"),
                              part(R"(<image name=[Image #2] path="/tmp/a>b.png">)"),
                              picture,
                              part("</image>"),
                              part(text)};
    return response_line("", time, {{"content", content}});
}

CodexHome::CodexHome(fs::path folder) : path_(std::move(folder)) {
    fs::create_directories(path_);
}

fs::path CodexHome::session_path(std::string_view session_id) const {
    return path_ / fmt::format("sessions/2026/03/05/rollout-{}.jsonl", session_id);
}

void CodexHome::write_session(std::string_view session_id, std::string_view cwd, std::string_view lines,
                              json::object more) const {
    write_file(session_path(session_id), header_line(session_id, cwd, std::move(more)).append(lines));
}

void CodexHome::append(std::string_view session_id, std::string_view lines) const {
    write_file(session_path(session_id), lines, std::ios::app);
}

Connection CodexHome::create_index(std::string_view columns, std::string_view file_name) const {
    auto index = must(Connection::open(path_ / file_name, Connection::Access::read_write));
    must(index.execute(fmt::format("CREATE TABLE threads({})", columns)));
    return index;
}

}  // namespace copperleaf::test
