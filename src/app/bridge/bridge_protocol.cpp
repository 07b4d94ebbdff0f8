/*
 * Translates between the JSON text a page exchanges with the core and typed values. Incoming text
 * becomes exactly one alternative of `PageMessage`, and malformed input becomes a `BadMessage`
 * instead of an exception. Outgoing replies and events are built as JSON first, then optionally
 * wrapped in a script that calls the page.
 */
#include "app/bridge/bridge_protocol.h"

namespace quorlet::app {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Call ids stay within the integers a page can count exactly.
constexpr std::uint64_t k_max_id = (std::uint64_t{1} << 53) - 1;

std::optional<std::uint64_t> read_id(const ordered_json& id) {
  if (id.is_number_unsigned()) {
    const auto value = id.get<std::uint64_t>();
    if (value <= k_max_id) return value;
  } else if (id.is_number_integer()) {
    const auto value = id.get<std::int64_t>();
    if (value >= 0 && static_cast<std::uint64_t>(value) <= k_max_id) {
      return static_cast<std::uint64_t>(value);
    }
  }
  return std::nullopt;
}

}  // namespace

PageMessage parse_page_message(std::string_view text) {
  // The `false` turns off exceptions: bad text yields a discarded value.
  const ordered_json message = ordered_json::parse(text, nullptr, false);
  if (message.is_discarded()) return BadMessage{std::nullopt, "message is not JSON"};
  if (!message.is_object()) return BadMessage{std::nullopt, "message is not a JSON object"};

  // Checked first, so a message with `emit` is an event even if it also has an id or a command.
  if (const auto emit = message.find("emit"); emit != message.end()) {
    if (!emit->is_string()) return BadMessage{std::nullopt, "event name is not a text"};
    const auto payload = message.find("payload");
    return PageEvent{emit->get<std::string>(),
                     payload == message.end() ? ordered_json() : *payload};
  }

  const auto id_member = message.find("id");
  if (id_member == message.end()) return BadMessage{std::nullopt, "message has no id"};
  // Read before the rest, so that later errors carry the id and can be answered.
  const auto id = read_id(*id_member);
  if (!id) return BadMessage{std::nullopt, "message id is not a whole number"};

  const auto cmd = message.find("cmd");
  const auto shell = message.find("shell");
  // The two sides are equal when both names are missing or both are present.
  if ((cmd == message.end()) == (shell == message.end())) {
    return BadMessage{id, "message names neither one command nor one shell request"};
  }
  const auto& name = cmd != message.end() ? *cmd : *shell;
  if (!name.is_string()) return BadMessage{id, "command name is not a text"};

  // Absent or null arguments become an empty object, so handlers can look up members without
  // checking the type.
  json args = json::object();
  if (const auto member = message.find("args"); member != message.end() && !member->is_null()) {
    if (!member->is_object()) return BadMessage{id, "arguments are not a JSON object"};
    args = json(*member);
  }
  if (cmd != message.end()) return CommandCall{*id, name.get<std::string>(), std::move(args)};
  return ShellRequest{*id, name.get<std::string>(), std::move(args)};
}

ordered_json reply_message(std::uint64_t id, const Result<ordered_json>& outcome) {
  ordered_json message = {{"id", id}};
  if (outcome) {
    // A handler's null value still produces a `result` member, which tells success from an error.
    message["result"] = *outcome;
  } else {
    message["error"] = outcome.error().text;
  }
  return message;
}

ordered_json event_message(std::string_view event, const ordered_json& payload) {
  return ordered_json{{"event", event}, {"payload", payload}};
}

std::string message_text(const ordered_json& message) {
  return message.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string page_script(const ordered_json& message) {
  // The JSON stands in the script as an object literal, so the page receives a value and not text
  // to parse.
  return "window.__quorlet_receive&&window.__quorlet_receive(" + message_text(message) + ")";
}

std::string reply_script(std::uint64_t id, const Result<ordered_json>& outcome) {
  return page_script(reply_message(id, outcome));
}

std::string event_script(std::string_view event, const ordered_json& payload) {
  return page_script(event_message(event, payload));
}

}  // namespace quorlet::app
