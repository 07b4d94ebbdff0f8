#include "core/log_text.h"

#include <cstdio>

#include "core/unicode.h"

namespace quorlet::log {

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char escape[16];
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = unicode::decode_next(text, pos);
    // A real U+FFFD takes three bytes, so a single byte consumed means malformed input, which is
    // shown by its own value.
    if (c == U'\uFFFD' && pos - start == 1) {
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[start]));
      out += escape;
    } else if (c < 0x20 || c == 0x7f) {
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c));
      out += escape;
    } else if ((c >= 0x80 && c <= 0x9f) || c == 0x2028 || c == 0x2029) {
      std::snprintf(escape, sizeof escape, "\\u{%04x}", static_cast<unsigned>(c));
      out += escape;
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

}  // namespace quorlet::log
