#pragma once

// JSON from outside, read within a depth: a document that nests deeper is refused while it is
// read, before its containers cost memory or its destruction costs stack.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace quorlet {

// Deep enough for every document the program exchanges, with room to spare.
inline constexpr std::size_t k_max_json_depth = 16;

// The document, or a discarded value when the text is not JSON or nests containers deeper than
// `max_depth`.
nlohmann::json parse_json_within_depth(std::string_view text,
                                       std::size_t max_depth = k_max_json_depth);

}  // namespace quorlet
