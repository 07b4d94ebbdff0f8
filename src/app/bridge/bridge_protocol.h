#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/error.h"

namespace quorlet::app {

// The messages a page posts to the core:
//   {"id":N,"cmd":NAME,"args":{…}}    a command of the core's table
//   {"id":N,"shell":NAME,"args":{…}}  a request to the window shell
//   {"emit":NAME,"payload":…}         an event for every window
struct CommandCall {
  std::uint64_t id;
  std::string name;
  nlohmann::json args;  // always an object
};

struct ShellRequest {
  std::uint64_t id;
  std::string name;
  nlohmann::json args;  // always an object
};

struct PageEvent {
  std::string name;
  nlohmann::ordered_json payload;  // relayed with its members in the page's order
};

// A message that cannot be acted on; answered when its id could be read.
struct BadMessage {
  std::optional<std::uint64_t> id;
  std::string reason;
};

using PageMessage = std::variant<CommandCall, ShellRequest, PageEvent, BadMessage>;

PageMessage parse_page_message(std::string_view text);

// The messages the core sends a page: {"id":N,"result":…} or {"id":N,"error":TEXT}, and
// {"event":NAME,"payload":…}.
nlohmann::ordered_json reply_message(std::uint64_t id,
                                     const Result<nlohmann::ordered_json>& outcome);
nlohmann::ordered_json event_message(std::string_view event, const nlohmann::ordered_json& payload);

// A message as compact JSON text; invalid UTF-8 from a handler becomes U+FFFD rather than
// failing the whole message.
std::string message_text(const nlohmann::ordered_json& message);

// The script that hands a message to a page in a web view (window.__quorlet_receive; a page
// that has not loaded its bridge yet ignores it).
std::string page_script(const nlohmann::ordered_json& message);
std::string reply_script(std::uint64_t id, const Result<nlohmann::ordered_json>& outcome);
std::string event_script(std::string_view event, const nlohmann::ordered_json& payload);

}  // namespace quorlet::app
