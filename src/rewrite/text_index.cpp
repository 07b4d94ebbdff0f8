/*
 * Folds each byte to ASCII lower case, then sets one bit for that byte and one for the hashed pair
 * it forms with the byte before it. A query folds its literal the same way and answers no at the
 * first adjacent pair whose bit is clear. Bits are set but never cleared, so add() can run again
 * for later text without a rebuild.
 */
#include "rewrite/text_index.h"

namespace quorlet {

namespace {

constexpr std::array<unsigned char, 256> k_fold = [] {
  std::array<unsigned char, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
  return table;
}();

// `bits` must be a power of two, since the mask stands in for a modulo. For 'a' (97) and 'b' (98):
// 97 * 131 = 12707, xor 98 gives 12737, which is word 199, bit 1.
constexpr unsigned pair_slot(unsigned a, unsigned b, std::size_t bits) {
  return ((a * 131u) ^ b) & static_cast<unsigned>(bits - 1);
}

}  // namespace

TextIndex::TextIndex(std::string_view text) {
  add(text);
}

void TextIndex::add(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  unsigned high_bits = 0;
  unsigned previous = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned c = k_fold[s[i]];
    high_bits |= s[i];
    bytes_[c >> 6] |= std::uint64_t{1} << (c & 63);
    if (i > 0) {
      const unsigned slot = pair_slot(previous, c, k_bits);
      pairs_[slot >> 6] |= std::uint64_t{1} << (slot & 63);
    }
    previous = c;
  }
  if (high_bits & 0x80) {
    // Rewrites of valid text keep it valid, so only the first build can find it invalid.
    if (kind_ == unicode::Utf8Kind::ascii) kind_ = unicode::classify_utf8(text);
    folding_hazard_ = folding_hazard_ || text.find("\xE2\x84\xAA") != std::string_view::npos ||
                      text.find("\xC5\xBF") != std::string_view::npos;
  }
}

bool TextIndex::has_pair(unsigned a, unsigned b) const {
  const unsigned slot = pair_slot(a, b, k_bits);
  return (pairs_[slot >> 6] >> (slot & 63)) & 1;
}

// A single byte forms no pair, so it is looked up in the byte table; an empty literal gets true.
bool TextIndex::may_contain(std::string_view literal) const {
  const auto* s = reinterpret_cast<const unsigned char*>(literal.data());
  if (literal.size() == 1) {
    const unsigned c = k_fold[s[0]];
    return (bytes_[c >> 6] >> (c & 63)) & 1;
  }
  for (std::size_t i = 0; i + 1 < literal.size(); ++i) {
    if (!has_pair(k_fold[s[i]], k_fold[s[i + 1]])) return false;
  }
  return true;
}

}  // namespace quorlet
