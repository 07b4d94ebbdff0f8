/*
 * Cleans an answer in passes whose order matters. Links are reduced to their text first, because a
 * link is a word starting with "[" and the address pass only drops words that start with an
 * address. That pass also joins the remaining words with single spaces, which makes the answer one
 * line.
 */
#include "ask/answer.h"

#include "core/unicode.h"

namespace quorlet::ask {

namespace {

// "[text](target)" → "text".
std::string strip_markdown_links(std::string_view text) {
  std::string out;
  for (;;) {
    const auto open = text.find('[');
    // Each search runs only if the one before it succeeded, so npos carries through to close and
    // the rest is kept as it is. "see [a](b) now" gives "see a now".
    const auto middle = open == std::string_view::npos ? open : text.find("](", open + 1);
    const auto close = middle == std::string_view::npos ? middle : text.find(')', middle + 2);
    if (close == std::string_view::npos) break;
    out.append(text.substr(0, open));
    out.append(text.substr(open + 1, middle - open - 1));
    text.remove_prefix(close + 1);
  }
  out.append(text);
  return out;
}

bool is_web_address(std::string_view word) {
  const std::string lower = unicode::ascii_lower(word.substr(0, 8));
  return lower.starts_with("http://") || lower.starts_with("https://");
}

std::string without_web_addresses(std::string_view text) {
  std::string out;
  for (const auto word : unicode::split_white_space(text)) {
    if (is_web_address(word)) continue;
    if (!out.empty()) out.push_back(' ');
    out.append(word);
  }
  return out;
}

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// "[12]" goes; "[]" and "[a1]" stay.
std::string without_numeric_citations(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '[') {
      std::size_t end = pos + 1;
      while (end < text.size() && is_ascii_digit(text[end]))
        ++end;
      // At least one digit is required. For "[12]" at 0, end stops at 3 and copying resumes at 4;
      // otherwise the bracket is copied like any other character.
      if (end > pos + 1 && end < text.size() && text[end] == ']') {
        pos = end + 1;
        continue;
      }
    }
    out.push_back(text[pos++]);
  }
  return out;
}

}  // namespace

std::string clean_answer(std::string_view answer) {
  std::string text = strip_markdown_links(unicode::trim(answer));
  text = without_web_addresses(text);
  text = without_numeric_citations(text);
  // Removing a citation at the end leaves a space: "Yes [1]" becomes "Yes " and then "Yes".
  return std::string(unicode::trim(text));
}

}  // namespace quorlet::ask
