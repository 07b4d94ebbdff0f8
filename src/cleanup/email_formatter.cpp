/*
 * Recognises instructions that ask for an e-mail and wraps a body in a greeting and a closing. The
 * name in the greeting is searched for in the instruction, not in the body, and falls back to a
 * neutral word. The two public functions are independent: format_email does not check the intent
 * itself.
 */
#include "cleanup/email_formatter.h"

#include <array>

#include "core/unicode.h"
#include "rules/shared_rules.h"

namespace quorlet::cleanup {

namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool is_name_stop(char32_t c) {
  // The last two are the full-width comma and colon of Chinese text. White space also stops a
  // name, so "to Mary Ann" yields "Mary".
  return unicode::is_white_space(c) || c == U',' || c == U':' || c == U'\uFF0C' || c == U'\uFF1A';
}

// The text up to its first name stop.
std::string_view cut_at_name_stop(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // Decoding moves `i` past the character, so its start is kept to leave the stop out of the
    // result.
    const std::size_t at = i;
    if (is_name_stop(unicode::decode_next(text, i))) return text.substr(0, at);
  }
  return text;
}

// The recipient named after the first marker that yields a usable name.
std::string recipient_name(std::string_view instruction) {
  // "to " is deliberately case-sensitive and matches inside words as well.
  static constexpr std::array<std::string_view, 4> k_markers = {"to ", "给", "發給", "发给"};
  // Markers are tried in this order, each at its first occurrence only. "reply to the client"
  // yields "the", which is passed over, and with no other marker the greeting is "Hi there".
  for (auto marker : k_markers) {
    const std::size_t at = instruction.find(marker);
    if (at == std::string_view::npos) continue;
    const auto rest = unicode::trim(instruction.substr(at + marker.size()));
    const auto name = unicode::trim(cut_at_name_stop(rest));
    if (name.empty()) continue;
    const std::string lower = unicode::to_lower(name);
    // Lower case serves the comparison only; the name is returned as it was written.
    if (lower != "the" && lower != "this") return std::string(name);
  }
  return "there";
}

}  // namespace

bool is_email_intent(std::string_view instruction) {
  const std::string lower = unicode::to_lower(instruction);
  for (const auto& keyword : rules::email_intent_keywords()) {
    if (contains(lower, unicode::to_lower(keyword))) return true;
  }
  // The Chinese test needs a word for replying and the word for mail, anywhere and in either
  // order.
  return (contains(instruction, "回复") || contains(instruction, "回覆")) &&
         contains(instruction, "邮件");
}

std::string format_email(std::string_view instruction, std::string_view body) {
  const std::string lower_body = unicode::to_lower(body);
  // A body that already greets is returned unchanged, without the closing either. The trailing
  // space keeps a word such as "History" from passing as a greeting.
  if (lower_body.starts_with("hi ") || lower_body.starts_with("hello ")) return std::string(body);
  std::string email = "Hi " + recipient_name(instruction) + ",\n\n";
  email.append(body);
  email.append("\n\nThank you");
  return email;
}

}  // namespace quorlet::cleanup
