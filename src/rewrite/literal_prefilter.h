#pragma once

// A cheap necessary condition for a pattern to match: literal texts of which at least one
// must occur in any text the pattern matches. Most cleanup rules look for words that a given
// dictation does not contain ("fahrenheit", "million"); a substring search rules them out
// far faster than a scan with the regular-expression engine, and never changes a result.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlet {

class TextIndex;

struct LiteralPrefilter {
  // At least one of these occurs in every match (compared ignoring ASCII case when
  // `caseless`). Never empty.
  std::vector<std::string> any_of;
  bool caseless = false;

  // False only when no match of the pattern can exist in `text`. The index of the text,
  // when the caller has one, rules most literals out without a scan.
  bool might_match(std::string_view text, const TextIndex* index = nullptr) const;
};

// Derives the prefilter of a pattern, or none when no literal is mandatory (or the pattern
// uses a construct the analysis does not follow, which is always safe).
std::optional<LiteralPrefilter> literal_prefilter(std::string_view pattern);

}  // namespace quorlet
