#pragma once

#include <string>
#include <string_view>

namespace quorlet::ask {

// A model's answer as plain text on one line: repaired, without markdown links (their text
// stays), web addresses or numeric citations such as "[1]".
std::string clean_answer(std::string_view answer);

}  // namespace quorlet::ask
