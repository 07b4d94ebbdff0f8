#pragma once

// Hesitation words, stutters and recognizer tags removed without a model, and the
// script-based language guess.

#include <string>
#include <string_view>

namespace quorlet::cleanup {

// "en", "ko", "ja" or "zh", from the share of Han, kana and Hangul characters.
std::string detect_text_language(std::string_view text);
std::string remove_markers(std::string_view text);
std::string remove_fillers(std::string_view text);
std::string remove_stutters(std::string_view text);
std::string tidy_punctuation(std::string_view text);
std::string collapse_whitespace(std::string_view text);
std::string tidy_whitespace(std::string_view text);

}  // namespace quorlet::cleanup
