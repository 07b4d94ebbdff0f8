#pragma once

// Facts about one text that let a chain of rules skip, without scanning, every rule whose
// mandatory literals cannot occur in it: which adjacent byte pairs occur (hashed; a
// collision only makes the answer "maybe"). Built once for a chain of rules and then only
// extended with what each rewrite inserts; pairs of removed text stay, which is safe.

#include <array>
#include <cstdint>
#include <string_view>

#include "core/unicode.h"

namespace quorlet {

class TextIndex {
 public:
  explicit TextIndex(std::string_view text);

  unicode::Utf8Kind kind() const { return kind_; }
  // False only when `literal` (compared ignoring ASCII case) cannot occur in the text.
  bool may_contain(std::string_view literal) const;
  // Whether the text holds a character whose case folding reaches an ASCII letter
  // (Kelvin sign, long s), which a caseless match would treat as that letter.
  bool folding_hazard() const { return folding_hazard_; }

  // Records text that a rewrite put in, together with one character on each side.
  void add(std::string_view inserted);

 private:
  static constexpr std::size_t k_bits = 16384;
  bool has_pair(unsigned a, unsigned b) const;

  std::array<std::uint64_t, k_bits / 64> pairs_{};
  std::array<std::uint64_t, 4> bytes_{};
  unicode::Utf8Kind kind_ = unicode::Utf8Kind::ascii;
  bool folding_hazard_ = false;
};

}  // namespace quorlet
