#include "core/json_depth.h"

namespace quorlet {

namespace {

// Thrown from the parser's callback: the only way to stop it at once.
struct TooDeep {};

}  // namespace

nlohmann::json parse_json_within_depth(std::string_view text, std::size_t max_depth) {
  using nlohmann::json;
  const json::parser_callback_t depth_limit = [max_depth](int depth, json::parse_event_t event,
                                                          json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        static_cast<std::size_t>(depth) >= max_depth) {
      throw TooDeep{};
    }
    return true;
  };
  try {
    return json::parse(text, depth_limit, false);
  } catch (const TooDeep&) {
    return json(json::value_t::discarded);
  }
}

}  // namespace quorlet
