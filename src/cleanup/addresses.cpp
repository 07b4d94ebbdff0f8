/*
 * Turns spoken e-mail and web addresses into written ones. Each of the two rewriting functions has
 * one rule, built on its first call and kept, whose pattern finds the phrase and whose callback
 * builds the replacement from the captured groups. The callbacks lower-case what they capture, so
 * the result does not depend on how the words were capitalised.
 */
#include "cleanup/addresses.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/unicode.h"
#include "rewrite/rewrite.h"

namespace quorlet::cleanup {

namespace {

// These are matched as whole words: in "host dot community" neither "com" nor "co" is accepted,
// because the pattern's closing \b needs a word end there.
constexpr const char* k_domain_endings =
    "com|io|co|net|org|edu|gov|mil|dev|ai|app|xyz|me|us|uk|cn|jp|kr|de|fr|ca|au";

// The words of `text` split at white space.
std::vector<std::string_view> words_of(std::string_view text) {
  // `start` is where the current word begins and `pos` the character being looked at. A second
  // space in a row finds `pos` equal to `start`, so no empty word is added. The results are views
  // into `text`, which must outlive them.
  std::vector<std::string_view> words;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    if (unicode::is_white_space(unicode::decode_next(text, next))) {
      if (pos > start) words.push_back(text.substr(start, pos - start));
      start = next;
    }
    pos = next;
  }
  if (pos > start) words.push_back(text.substr(start, pos - start));
  return words;
}

const Regex& spoken_dot() {
  static const Regex regex("addresses: spoken dot", "(?i)\\s+dot\\s+");
  return regex;
}

const Regex& spoken_slash() {
  static const Regex regex("addresses: spoken slash", "(?i)\\s+slash\\s+");
  return regex;
}

std::optional<std::string> email_address(const Match& m) {
  // Kept in a named string because the words below are views into it.
  const std::string spoken_local = unicode::to_lower(m.str(1));
  std::string local;
  for (std::string_view word : words_of(spoken_local)) {
    local += digit_word_char(word);
  }
  std::string domain;
  for (char c : spoken_dot().replace_all(unicode::to_lower(m.str(2)), ".")) {
    if (c != ' ') domain.push_back(c);
  }
  if (domain.find('.') == std::string::npos || domain.find('@') != std::string::npos) {
    return std::nullopt;
  }
  return local + "@" + domain;
}

std::optional<std::string> web_address(const Match& m) {
  std::string address = unicode::to_lower(m.str(1)) + "." + unicode::to_lower(m.str(2));
  if (const auto second_level = m.group(3); second_level && !second_level->empty()) {
    address += spoken_dot().replace_all(unicode::to_lower(*second_level), ".");
  }
  if (const auto path = m.group(4); path && !path->empty()) {
    address += spoken_slash().replace_all(unicode::to_lower(*path), "/");
  }
  return "https://" + address;
}

}  // namespace

std::string digit_word_char(std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> k_digits = {{
      {"oh", "0"},
      {"zero", "0"},
      {"one", "1"},
      {"two", "2"},
      {"three", "3"},
      {"four", "4"},
      {"five", "5"},
      {"six", "6"},
      {"seven", "7"},
      {"eight", "8"},
      {"nine", "9"},
  }};
  // The comparison is exact, so callers lower-case first; "ten" and longer numbers pass through as
  // words.
  for (const auto& [name, digit] : k_digits) {
    if (name == word) return std::string(digit);
  }
  return std::string(word);
}

std::string spoken_emails(std::string_view text) {
  // One to three spoken dots are taken, so a domain has two to four labels.
  static const Rule rule(
      "addresses: spoken e-mail",
      "(?i)\\b([a-z][a-z0-9._-]*(?:\\s+[a-z0-9]+)?)\\s+at\\s+([a-z0-9]+(?:\\s+dot\\s+[a-z0-9]+){1,"
      "3})"
      "\\b",
      email_address);
  return rule.apply(text);
}

std::string spoken_web_addresses(std::string_view text) {
  static const Rule rule("addresses: spoken web address",
                         "(?i)\\b([a-z][a-z0-9-]*)\\s+dot\\s+(" + std::string(k_domain_endings) +
                             ")(\\s+dot\\s+[a-z]{2,4})?((?:\\s+slash\\s+[a-z0-9._/-]+)*)\\b",
                         web_address);
  return rule.apply(text);
}

}  // namespace quorlet::cleanup
