#pragma once

#include <string>
#include <string_view>

namespace quorlet::polish {

// The model's answer made deliverable: mis-decoding repaired, reasoning blocks, markers and one
// pair of wrapping quotes removed, a leading "Here is…:" preamble dropped. Falls back to
// `input` (the normalised text) when the answer ends up empty, is more than three times longer,
// reads like a chat reply or a refusal.
std::string clean_polish_output(std::string_view answer, std::string_view input);

}  // namespace quorlet::polish
