#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace quorlet {

// The reader's description of a JSON error without its exception tag and without the quoted
// fragment of the input ("last read: …"), which may be a piece of a transcript.
std::string json_error_text(const nlohmann::json::exception& error);

}  // namespace quorlet
