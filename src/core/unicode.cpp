/*
 * Walks, converts, classifies and trims UTF-8 text held in byte strings. The walks over characters
 * pass a byte position to decode_next, which returns a scalar value and moves the position on, so
 * malformed bytes appear as U+FFFD instead of stopping the walk. Case mapping goes through ICU's
 * UTF-16 strings unless the text is pure ASCII. No function keeps state between calls. The
 * trimming and splitting functions return views into the caller's text, so that text must outlive
 * their results.
 */
#include "core/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>

namespace quorlet::unicode {

bool valid_utf8(std::string_view text) {
  return classify_utf8(text) != Utf8Kind::invalid;
}

Utf8Kind classify_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  // U8_NEXT works here with signed 32-bit indexes, so text longer than INT32_MAX bytes is reported
  // as invalid without being scanned.
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return Utf8Kind::invalid;
  bool ascii = true;
  std::int32_t i = 0;
  while (i < length) {
    // Most dictation is ASCII: skip it eight bytes at a time.
    if (i + 8 <= length) {
      std::uint64_t word;
      // Copying allows a read at any alignment. Byte order does not matter, because the mask tests
      // the top bit of all eight bytes alike.
      std::memcpy(&word, s + i, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    ascii = false;
    UChar32 c;
    // Moves i past the sequence and sets c negative for a malformed one, including a sequence cut
    // off by the end of the text.
    U8_NEXT(s, i, length, c);
    if (c < 0) return Utf8Kind::invalid;
  }
  return ascii ? Utf8Kind::ascii : Utf8Kind::multibyte;
}

// The caller must keep pos below text.size(), as the first byte is read without a check.
char32_t decode_next(std::string_view text, std::size_t& pos) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data()) + pos;
  if (s[0] < 0x80) {
    ++pos;
    return s[0];
  }
  // A scalar value takes at most four bytes; decode inside that window.
  const auto window = static_cast<std::int32_t>(std::min<std::size_t>(4, text.size() - pos));
  std::int32_t i = 0;
  UChar32 c;
  U8_NEXT(s, i, window, c);
  if (c < 0) {
    // However far U8_NEXT moved i, only one byte is consumed. The bytes E2 82 41 therefore decode
    // as U+FFFD, U+FFFD and 'A', and the valid 'A' is not swallowed.
    pos += 1;
    return U'\uFFFD';
  }
  pos += static_cast<std::size_t>(i);
  return static_cast<char32_t>(c);
}

// Needs pos between 1 and text.size(), as the byte before pos is read at once.
char32_t decode_previous(std::string_view text, std::size_t& pos) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  if (s[pos - 1] < 0x80) {
    --pos;
    return s[pos];
  }
  std::size_t start = pos - 1;
  // Steps back over continuation bytes (10xxxxxx) to a possible lead byte, going no further than
  // four bytes before pos.
  while (start > 0 && pos - start < 4 && (s[start] & 0xC0) == 0x80)
    --start;
  std::size_t end = start;
  const char32_t c = decode_next(text, end);
  // The guess holds only if decoding forward ends exactly at pos. With 'A' followed by a stray
  // 0x80 and pos 2, start becomes 0 but decoding ends at 1, so just the stray byte is taken, as
  // U+FFFD.
  if (end != pos) {
    pos -= 1;
    return U'\uFFFD';
  }
  pos = start;
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // The lead byte takes the top bits and each following byte six more: U+20AC gives E2, 82, AC.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text)
    append_utf8(out, c);
  return out;
}

std::u32string to_utf32(std::string_view text) {
  std::u32string out;
  // Each decoded value consumes at least one byte, so the byte count is an upper bound and the
  // loop does not reallocate.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();)
    out.push_back(decode_next(text, i));
  return out;
}

// Counts the steps of decode_next, so each malformed byte it skips adds one: E2 82 41 counts as 3.
std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    decode_next(text, i);
    ++n;
  }
  return n;
}

namespace {
icu::UnicodeString from_utf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}
std::string utf8_of(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}
bool all_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}
}  // namespace

std::string from_utf16(std::u16string_view text) {
  // This constructor aliases the caller's buffer instead of copying it; false says that the text
  // need not end in a NUL. The alias lasts only for this expression, while the view is still
  // valid.
  return utf8_of(icu::UnicodeString(false, text.data(), static_cast<std::int32_t>(text.size())));
}

std::u16string to_utf16(std::string_view text) {
  const auto s = from_utf8(text);
  return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

std::string to_lower(std::string_view text) {
  if (all_ascii(text)) return ascii_lower(text);
  auto s = from_utf8(text);
  // The root locale keeps the result independent of the user's language: "I" becomes "i" even on a
  // Turkish system.
  s.toLower(icu::Locale::getRoot());
  return utf8_of(s);
}

std::string to_upper(std::string_view text) {
  if (all_ascii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  }
  auto s = from_utf8(text);
  // The text can grow here, as "ß" becomes "SS".
  s.toUpper(icu::Locale::getRoot());
  return utf8_of(s);
}

std::string to_upper(char32_t c) {
  std::string one;
  append_utf8(one, c);
  return to_upper(one);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of multibyte sequences lie outside this range whether char is signed or not, so
    // non-ASCII text passes through unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::size_t find_ignore_ascii_case(std::string_view text, std::string_view needle,
                                   std::size_t from) {
  if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
  // The first test must come first: it keeps the unsigned subtraction in the second from wrapping
  // around.
  if (from > text.size() || needle.size() > text.size() - from) return std::string_view::npos;
  auto fold = [](unsigned char c) -> unsigned char {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
  };
  const unsigned char lower = fold(static_cast<unsigned char>(needle[0]));
  const unsigned char upper =
      lower >= 'a' && lower <= 'z' ? static_cast<unsigned char>(lower - ('a' - 'A')) : lower;
  const char* data = text.data();
  // Keeps data[at + k] inside the text: with 10 bytes and a needle of 3, limit is 8, and the last
  // start, 7, reads bytes 7 to 9.
  const std::size_t limit = text.size() - needle.size() + 1;  // candidate starts: [from, limit)
  // The next occurrence of each case of the first byte, each searched for again only once
  // it has been passed, so the walk stays linear.
  auto next = [&](unsigned char c, std::size_t at) -> std::size_t {
    if (at >= limit) return limit;
    const void* hit = std::memchr(data + at, c, limit - at);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : limit;
  };
  std::size_t next_lower = next(lower, from);
  // A first byte without case needs one cursor; the other is parked at limit, where std::min
  // passes over it.
  std::size_t next_upper = upper == lower ? limit : next(upper, from);
  while (true) {
    const std::size_t at = std::min(next_lower, next_upper);
    if (at >= limit) return std::string_view::npos;
    std::size_t k = 1;
    while (k < needle.size() && fold(static_cast<unsigned char>(data[at + k])) ==
                                    fold(static_cast<unsigned char>(needle[k]))) {
      ++k;
    }
    if (k == needle.size()) return at;
    // The cursor that supplied the failed start must move on, or the loop would try the same place
    // forever. The other keeps its hit.
    if (at == next_lower) next_lower = next(lower, at + 1);
    if (at == next_upper) next_upper = next(upper, at + 1);
  }
}

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_alphabetic(char32_t c) {
  // Setting bit 0x20 maps capitals onto small letters. The neighbours stay out: '@' becomes 0x60,
  // just below 'a', and '[' becomes 0x7B, just above 'z'.
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  // Goes by category, not by meaning: the Han numeral 五 is a letter (Lo) and so not numeric.
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_alphanumeric(char32_t c) {
  return is_alphabetic(c) || is_numeric(c);
}

bool is_lowercase(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

bool is_uppercase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

// Asks for the script, so it also accepts ideographs beyond the ranges of is_cjk, such as U+20000.
bool is_han(char32_t c) {
  UErrorCode status = U_ZERO_ERROR;
  return uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_HAN && U_SUCCESS(status);
}

bool is_cjk(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3130 && c <= 0x318F) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF);
}

bool contains_cjk(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (is_cjk(decode_next(text, i))) return true;
  }
  return false;
}

std::string_view trim_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Decodes on a copy, so that i still points at the first character to keep when the loop
    // breaks.
    std::size_t next = i;
    if (!is_white_space(decode_next(text, next))) break;
    i = next;
  }
  return text.substr(i);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t prev = end;
    if (!is_white_space(decode_previous(text, prev))) break;
    end = prev;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) {
  return trim_end(trim_start(text));
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  // npos means that no piece is open, which is why a run of spaces adds nothing. In " a  b" the
  // piece "a" opens at 1 and closes at 2, and "b" opens at 4 and is added after the loop.
  std::size_t piece_start = std::string_view::npos;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    if (is_white_space(decode_next(text, pos))) {
      if (piece_start != std::string_view::npos) {
        pieces.push_back(text.substr(piece_start, start - piece_start));
      }
      piece_start = std::string_view::npos;
    } else if (piece_start == std::string_view::npos) {
      piece_start = start;
    }
  }
  if (piece_start != std::string_view::npos) pieces.push_back(text.substr(piece_start));
  return pieces;
}

}  // namespace quorlet::unicode
