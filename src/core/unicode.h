#pragma once

// UTF-8 text helpers and Unicode character data (ICU). Lengths are in scalar values.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorlet::unicode {

bool valid_utf8(std::string_view text);
enum class Utf8Kind { invalid, ascii, multibyte };
// One scan: whether the text is valid UTF-8, and whether it is plain ASCII.
Utf8Kind classify_utf8(std::string_view text);

// Decodes the scalar value starting at byte `pos` and moves `pos` past it. A malformed
// sequence yields U+FFFD and advances by one byte, so every walk terminates.
char32_t decode_next(std::string_view text, std::size_t& pos);
// The scalar value ending just before byte `pos`; moves `pos` to its start.
char32_t decode_previous(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);
std::string to_utf8(std::u32string_view text);
std::u32string to_utf32(std::string_view text);
// UTF-16, the form Windows hands text over in; an unpaired surrogate becomes U+FFFD.
std::string from_utf16(std::u16string_view text);
// A malformed UTF-8 sequence becomes U+FFFD.
std::u16string to_utf16(std::string_view text);
std::size_t char_count(std::string_view text);

// Full case mappings of the root locale (one character may become several).
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);
std::string to_upper(char32_t c);
std::string ascii_lower(std::string_view text);
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);
// The first byte offset at or after `from` where `needle` occurs, ASCII letters compared
// without regard to case (other bytes exactly); npos when there is none. Linear time.
std::size_t find_ignore_ascii_case(std::string_view text, std::string_view needle,
                                   std::size_t from = 0);

bool is_white_space(char32_t c);
bool is_alphabetic(char32_t c);
// General categories Nd, Nl and No.
bool is_numeric(char32_t c);
bool is_alphanumeric(char32_t c);
bool is_lowercase(char32_t c);
bool is_uppercase(char32_t c);
bool is_han(char32_t c);
// Kana, Hangul compatibility jamo, CJK extension A, CJK unified ideographs, Hangul syllables.
bool is_cjk(char32_t c);
bool contains_cjk(std::string_view text);

// Trimming of Unicode White_Space.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// The pieces between runs of White_Space, without empty ones.
std::vector<std::string_view> split_white_space(std::string_view text);

}  // namespace quorlet::unicode
