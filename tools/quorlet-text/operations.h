#pragma once

// The text operations the tool offers, by name.

#include <nlohmann/json.hpp>

#include <span>
#include <string>
#include <string_view>

#include "core/error.h"

namespace quorlet::text_tool {

struct Operation {
  std::string_view name;
  std::string_view summary;
  // Input text and the operation's arguments → the result (a JSON string for text results).
  Result<nlohmann::json> (*run)(const std::string& input, const nlohmann::json& args);
};

std::span<const Operation> operations();
const Operation* find_operation(std::string_view name);

}  // namespace quorlet::text_tool
