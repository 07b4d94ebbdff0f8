/*
 * Checks that the JSON parser takes arrays and objects nested exactly to its limit, refuses one
 * level more, and does not count brackets inside strings.
 */
#include "core/json_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlet {
namespace {

std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// The innermost value is a number, so it adds no level: depth 2 gives `{"a":{"a":1}}`.
std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i)
    text += R"({"a":)";
  text += "1";
  return text + std::string(depth, '}');
}

TEST(JsonDepth, ReadsUpToTheDepthAndRefusesDeeper) {
  struct Case {
    std::string text;
    bool read;
  };
  for (const auto& [text, read] : std::vector<Case>{
           {nested_arrays(k_max_json_depth), true},
           {nested_objects(k_max_json_depth), true},
           {nested_arrays(k_max_json_depth + 1), false},
           {nested_objects(k_max_json_depth + 1), false},
           {R"({"a":[1,{"b":[]}],"c":"[[[["})", true},
           {"not json", false},
           // Unclosed, as an attacker sends it: refused at the limit, not at the end.
           {std::string(1 << 20, '['), false},
       }) {
    EXPECT_EQ(!parse_json_within_depth(text).is_discarded(), read) << text.substr(0, 80);
  }
  // The second argument replaces the default limit, so three levels fail against two.
  EXPECT_TRUE(parse_json_within_depth(nested_arrays(3), 2).is_discarded());
}

}  // namespace
}  // namespace quorlet
