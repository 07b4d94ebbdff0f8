#include "core/mojibake.h"

#include <array>
#include <optional>
#include <utility>

#include "core/unicode.h"

namespace quorlet::unicode {

namespace {

// The characters Windows-1252 puts in 0x80-0x9F instead of the C1 controls.
constexpr std::array<std::pair<char32_t, unsigned char>, 27> k_windows_1252_extras = {{
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
    {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
    {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
    {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
    {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F},
}};

// The Windows-1252 byte that decodes to `c`; U+0080-U+009F also map to their own values.
std::optional<char> windows_1252_byte(char32_t c) {
  if (c <= 0xFF) return static_cast<char>(c);
  for (const auto& [character, byte] : k_windows_1252_extras) {
    if (character == c) return static_cast<char>(byte);
  }
  return std::nullopt;
}

// One decoding step undone: the bytes the text was read from, when every character has one.
std::optional<std::string> windows_1252_bytes(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // A malformed byte decodes as U+FFFD, which has no byte, so broken input stays as it is.
    const auto byte = windows_1252_byte(unicode::decode_next(text, i));
    if (!byte) return std::nullopt;
    bytes.push_back(*byte);
  }
  return bytes;
}

}  // namespace

std::string repair_mojibake(std::string_view text) {
  std::string current(text);
  for (int pass = 0; pass < 5; ++pass) {
    auto bytes = windows_1252_bytes(current);
    if (!bytes || !unicode::valid_utf8(*bytes) || *bytes == current) return current;
    current = std::move(*bytes);
  }
  return current;
}

}  // namespace quorlet::unicode
