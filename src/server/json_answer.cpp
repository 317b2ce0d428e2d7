#include "server/json_answer.hpp"

namespace copperleaf {

Result<json::value> read_json_answer(const HttpAnswer& answer, const CallMessages& messages) {
    if (!answer.body) {
        return fail(
            std::string(answer.body.error() == BodyFault::too_large ? messages.too_large : messages.incomplete));
    }
    return or_message(parse_json(*answer.body), messages.invalid);
}

}  // namespace copperleaf
