/*
 * Turns a model's raw answer into the text to deliver, or gives `input` back unchanged. The answer
 * is first stripped of reasoning, markers and wrapping quotes, and only what remains is judged by
 * its length and by the phrase lists. That order matters: a reasoning block would otherwise count
 * towards the length and its words could match a phrase. The phrases are compared with a
 * lower-cased copy, so a new entry must be written in lower case.
 */
#include "polish/output.h"

#include <array>

#include "core/unicode.h"

namespace quorlet::polish {

namespace {

constexpr std::string_view k_think_open = "<think>";
constexpr std::string_view k_think_close = "</think>";

// Pairs the first open tag with the first close tag and searches from the start again after each
// cut, since erasing shifts the text. In "<think>a</think>b" the tags are at 0 and 8, so 16
// characters go and "b" stays.
void remove_reasoning(std::string& s) {
  for (;;) {
    const auto open = s.find(k_think_open);
    const auto close = s.find(k_think_close);
    // The order test guards the unsigned length below: for "</think><think>" it would be 0 + 8 - 8
    // = 0, and the loop would erase nothing for ever.
    if (open == std::string::npos || close == std::string::npos || open >= close) break;
    s.erase(open, close + k_think_close.size() - open);
  }
  // An unclosed block hides everything after it.
  if (const auto open = s.find(k_think_open); open != std::string::npos) s.erase(open);
}

// The search resumes at the place of the cut, where the following text has moved up. `marker` must
// not be empty, because an empty one is found at the same place endlessly.
void remove_all(std::string& s, std::string_view marker) {
  for (auto at = s.find(marker); at != std::string::npos; at = s.find(marker, at)) {
    s.erase(at, marker.size());
  }
}

std::string trimmed(std::string_view s) {
  return std::string(unicode::trim(s));
}

// Compares whole characters, not bytes, because a curly quote takes three bytes in UTF-8. At least
// two characters are required, or a lone quote would count as both ends of a pair.
std::string without_quote_wrapper(const std::string& s) {
  if (unicode::char_count(s) < 2) return s;
  std::size_t front = 0;
  const char32_t first = unicode::decode_next(s, front);
  std::size_t back = s.size();
  const char32_t last = unicode::decode_previous(s, back);
  const bool wrapped = (first == U'"' && last == U'"') || (first == U'\'' && last == U'\'') ||
                       (first == U'\u201C' && last == U'\u201D');
  if (!wrapped) return s;
  return trimmed(std::string_view(s).substr(front, back - front));
}

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& needles) {
  for (const auto needle : needles) {
    if (text.find(needle) != std::string_view::npos) return true;
  }
  return false;
}

template <std::size_t N>
bool starts_with_any(std::string_view text, const std::array<std::string_view, N>& prefixes) {
  for (const auto prefix : prefixes) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

// One hit anywhere discards the whole answer. Keep the array size equal to the number of entries:
// a size too large leaves empty strings at the end, and an empty string is found in every text, so
// every answer would be rejected.
constexpr std::array<std::string_view, 16> k_chat_reply = {"欢迎",
                                                           "有什么问题",
                                                           "可以帮你",
                                                           "可以分享",
                                                           "想要问我",
                                                           "与我交流",
                                                           "我来帮",
                                                           "请问有什么",
                                                           "我可以为你",
                                                           "how can i help",
                                                           "what would you like",
                                                           "welcome",
                                                           "i'm here to",
                                                           "feel free to ask",
                                                           "let me know if",
                                                           "i'd be happy to"};

// Tested only at the start of the answer. A match alone rejects nothing; it only allows the cut at
// the first colon.
constexpr std::array<std::string_view, 24> k_preamble = {
    "sure",         "here's",      "here is",     "rewritten", "revised",       "updated",
    "i changed",    "i rewrote",   "i made",      "this is",   "the rewritten", "the final",
    "the polished", "here is the", "here's the",  "of course", "certainly",     "i'd be happy",
    "let me",       "the answer",  "in response", "to answer", "yes,",          "no,"};

constexpr std::array<std::string_view, 6> k_refusal = {"i'm unable to",    "i am unable to",
                                                       "please clarify",   "please provide",
                                                       "could you please", "unable to format"};

}  // namespace

std::string clean_polish_output(std::string_view answer, std::string_view input) {
  std::string s = trimmed(answer);
  if (s.empty()) return std::string(input);

  remove_reasoning(s);
  remove_all(s, "[START]");
  remove_all(s, "[END]");
  // The markers usually stand on lines of their own: "[START]\nHi\n[END]" is now "\nHi\n". The
  // quote test needs the quotes at the very ends, hence the second trim.
  s = trimmed(s);
  if (s.empty()) return std::string(input);

  s = without_quote_wrapper(s);
  // Nothing but a pair of quotes: delivering an empty text would lose the dictation.
  if (s.empty()) return std::string(input);

  // Counted in characters, so that scripts with longer encodings are measured alike. With 20
  // characters of input, an answer of 60 passes and one of 61 is rejected; inputs of up to 10
  // characters may grow freely.
  const std::size_t input_chars = unicode::char_count(input);
  if (input_chars > 10 && unicode::char_count(s) > 3 * input_chars) return std::string(input);

  const std::string low = unicode::to_lower(s);
  if (contains_any(low, k_chat_reply)) return std::string(input);

  if (starts_with_any(low, k_preamble)) {
    // The colon is sought in `s`, not in `low`, because lower-casing can change byte lengths and
    // so shift positions. "Here is the text: Meet at 5" gives "Meet at 5"; with no colon, or
    // nothing after it, the answer goes on whole to the refusal test.
    if (const auto colon = s.find(':'); colon != std::string::npos) {
      std::string rest = trimmed(std::string_view(s).substr(colon + 1));
      if (!rest.empty()) return rest;
    }
  }

  if (contains_any(low, k_refusal)) return std::string(input);
  return s;
}

}  // namespace quorlet::polish
