#pragma once

#include <string>
#include <string_view>

namespace quorlet::cleanup {

struct CleanupSwitches {
  bool filler = true;
  bool stutter = true;
  bool punctuation = true;
  bool cjk_spacing = true;
};

// The one deterministic normalisation every dictation passes through.
std::string normalize_transcript(std::string_view text, const CleanupSwitches& switches);

}  // namespace quorlet::cleanup
